// A library built twice from the shared session core, with one and the same
// client type, the way each relay library compiles the core into itself.
#include "VirtualInstrument.h"

// Deliberately outside an anonymous namespace: both libraries instantiate the
// very same template, as two libraries sharing a client type would.
struct ProbeClient {};
using Session = relaycore::CVirtualInstrumentT<ProbeClient, false>;

#define PROBE_EXPORT __attribute__((visibility("default")))
#define PROBE_JOIN2(prefix, name) prefix##_##name
#define PROBE_JOIN(prefix, name) PROBE_JOIN2(prefix, name)
#define PROBE_NAME(name) PROBE_JOIN(PROBE_PREFIX, name)

extern "C" {

PROBE_EXPORT int PROBE_NAME(AddSession)()
{
    return Session::AddSession(new Session(new ProbeClient()));
}

PROBE_EXPORT int PROBE_NAME(SessionCount)()
{
    int count = 0;
    for (int i = 0; i < relaycore::kMaxSessions; ++i)
        count += Session::GetSession(i) ? 1 : 0;
    return count;
}

PROBE_EXPORT void PROBE_NAME(SetQueryMask)(int handle, unsigned mask)
{
    Session::SetFastQueryBitmask(handle, mask);
}
PROBE_EXPORT unsigned PROBE_NAME(QueryMask)(int handle)
{
    return Session::GetFastQueryBitmask(handle);
}

PROBE_EXPORT void PROBE_NAME(CloseAll)()
{
    for (int i = 0; i < relaycore::kMaxSessions; ++i) {
        delete Session::GetSession(i);
        Session::RemoveSession(i);
    }
}
}
