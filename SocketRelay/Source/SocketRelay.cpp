// Exports of the LAN library: the session table and the VISA-shaped API.
#include "socketrelay.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ExportGuard.h"
#include "LanResource.h"
#include "SessionOps.h"
#include "SocketPlatform.h"
#include "SocketRelaySession.h"
#include "StatusText.h"
#include "TcpClient.h"

using relaycore::GuardedExport;

namespace {

constexpr int kRegisterPort = 5001;
constexpr char kManufacturerName[] = "Varnholt";
// scGetAttribute copies sizeof kManufacturerName bytes, terminator included, so the name must fit
// in the buffer size that callers use for text attributes.
static_assert(sizeof kManufacturerName <= RELAY_ATTR_STRING_SIZE, "callers size text attributes by the header");

CVirtualInstrument* Find(ViObject vi)
{
    return CVirtualInstrument::GetSession(vi);
}

bool IsManufacturerName(ViAttr attr)
{
    return attr == VI_ATTR_MANF_NAME || attr == VI_ATTR_RSRC_MANF_NAME;
}

}  // namespace

extern "C" {

// No state is created. Every call hands out the same fixed handle, and a null pointer still
// returns success.
RELAY_EXPORT ViStatus scOpenDefaultRM(ViPSession vi)
{
    return GuardedExport([&] {
        if (vi)
            *vi = SOCKETRELAY_RM_HANDLE;
        return VI_SUCCESS;
    });
}

RELAY_EXPORT ViStatus scOpen(ViSession, ViRsrc name, ViAccessMode, ViUInt32, ViPSession vi)
{
    // The order matters. The handle is cleared first, so every failure leaves 0 in it. Networking
    // starts before the name is parsed. A bad name reports VI_ERROR_INV_EXPR even when vi is null.
    return GuardedExport([&]() -> ViStatus {
        if (vi)
            *vi = 0;
        if (!socketplatform::StartNetworking())
            return VI_ERROR_SYSTEM_ERROR;
        lanresource::LanResource resource;
        if (!lanresource::ParseLanResource(name, resource))
            return VI_ERROR_INV_EXPR;
        // Without a place for the handle the session could never be closed.
        if (!vi)
            return VI_ERROR_USER_BUF;
        std::unique_ptr<CTcpClient> client(new CTcpClient());
        // A negative result is handed back as the status itself. Any other nonzero result means no
        // instrument could be reached.
        const int connected = client->connectToServer(resource.host, resource.port, kRegisterPort);
        if (connected < 0)
            return connected;  // the instrument answered, but broke the channel doing so
        if (connected != 0)
            return VI_ERROR_RSRC_NFOUND;
        // The session takes over the client. Until AddSession succeeds, the unique_ptr still owns
        // the session, so on any return before release both the session and the client are freed.
        std::unique_ptr<CVirtualInstrument> session(new CVirtualInstrument(client.release()));
        const int handle = CVirtualInstrument::AddSession(session.get());
        // A full table hands out no handle; the session (and its connection) goes.
        if (handle < 0)
            return VI_ERROR_ALLOC;
        session.release();
        if (vi)
            *vi = static_cast<ViSession>(handle);
        return VI_SUCCESS;
    });
}

RELAY_EXPORT ViStatus scClose(ViObject vi)
{
    return GuardedExport([&] { return relaycore::SessionClose<CVirtualInstrument>(vi, SOCKETRELAY_RM_HANDLE); });
}

RELAY_EXPORT ViStatus scSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    return GuardedExport([&]() -> ViStatus {
        // An unknown handle, including the resource manager's, reports VI_ERROR_NSUP_ATTR.
        // VI_ATTR_USER_DATA stays in the session record, and every other attribute goes to the
        // client.
        CVirtualInstrument* session = Find(vi);
        if (!session)
            return VI_ERROR_NSUP_ATTR;
        const unsigned value = static_cast<unsigned>(attrValue);
        if (attrName == VI_ATTR_USER_DATA) {
            session->m_UserData = value;
            return VI_SUCCESS;
        }
        return session->m_pClient->SetAttribute(attrName, value);
    });
}

RELAY_EXPORT ViStatus scGetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
    return GuardedExport([&]() -> ViStatus {
        // The manufacturer name is answered before any session lookup, so it works for any handle,
        // even one with no session.
        if (IsManufacturerName(attrName)) {
            if (attrValue)
                std::memcpy(attrValue, kManufacturerName, sizeof kManufacturerName);
            return VI_SUCCESS;
        }
        CVirtualInstrument* session = Find(vi);
        if (!session)
            return VI_ERROR_NSUP_ATTR;
        if (attrName == VI_ATTR_USER_DATA) {
            // Copies the raw bytes of m_UserData, so the caller's buffer must hold at least sizeof
            // m_UserData bytes.
            if (attrValue)
                std::memcpy(attrValue, &session->m_UserData, sizeof session->m_UserData);
            return VI_SUCCESS;
        }
        return session->m_pClient->GetAttribute(attrName, attrValue);
    });
}

// The count pointer is ignored and never written.
RELAY_EXPORT ViStatus scWrite(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32)
{
    return GuardedExport([&] { return relaycore::SessionWrite<CVirtualInstrument>(vi, buf, cnt); });
}

RELAY_EXPORT ViStatus scRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return GuardedExport([&] { return relaycore::SessionRead<CVirtualInstrument>(vi, buf, cnt, retCnt); });
}

RELAY_EXPORT ViStatus scVPrintf(ViSession vi, ViString writeFmt, ViVAList params)
{
    return GuardedExport([&]() -> ViStatus {
        // An unknown handle returns VI_SUCCESS here, while scScanf and scQueryf leave that case to
        // the relaycore helpers.
        CVirtualInstrument* session = Find(vi);
        if (!session)
            return VI_SUCCESS;
        return relaycore::SessionPrintf(*session, writeFmt, params);
    });
}

RELAY_EXPORT ViStatus scVScanf(ViSession vi, ViString readFmt, ViVAList params)
{
    return GuardedExport([&] { return relaycore::SessionScanf<CVirtualInstrument>(vi, readFmt, params); });
}

RELAY_EXPORT ViStatus scVQueryf(ViSession vi, ViString writeFmt, ViString readFmt, ViVAList params)
{
    return GuardedExport([&] { return relaycore::SessionQueryf<CVirtualInstrument>(vi, writeFmt, readFmt, params); });
}

RELAY_EXPORT ViStatus scReadSTB(ViSession, ViPUInt16)
{
    return VI_SUCCESS;
}  // nothing is sent or stored

RELAY_EXPORT ViStatus scClear(ViObject)
{
    return VI_SUCCESS;
}  // the LAN channel has no device clear

RELAY_EXPORT ViStatus scSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    return GuardedExport([&] { return relaycore::SessionSetBuf<CVirtualInstrument>(vi, mask, size); });
}

RELAY_EXPORT ViStatus scStatusDesc(ViObject, ViStatus stat, ViChar desc[])
{
    return GuardedExport([&] { return relaycore::DescribeStatus(stat, desc); });
}

}  // extern "C"
