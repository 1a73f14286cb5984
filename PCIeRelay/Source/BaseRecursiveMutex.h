#ifndef BRANTEL_BASE_RECURSIVE_MUTEX_H
#define BRANTEL_BASE_RECURSIVE_MUTEX_H

#include "relay_export.h"

#include <memory>

namespace Brantel {

// Defined beside the implementation, so that no public header carries Boost.
struct RecursiveTimedMutex;

// Recursive timed mutex: the holding thread may lock it again; each lock needs its unlock.
class RELAY_EXPORT CBaseRecursiveMutex {
public:
    CBaseRecursiveMutex();
    ~CBaseRecursiveMutex();
    CBaseRecursiveMutex(const CBaseRecursiveMutex&) = delete;
    CBaseRecursiveMutex& operator=(const CBaseRecursiveMutex&) = delete;

    void lock();
    bool tryLock();
    // millisec < 0 waits without limit and returns true.
    bool tryLock(int millisec);
    void unlock();

private:
    std::unique_ptr<RecursiveTimedMutex> m_mutex;
};

}  // namespace Brantel

#endif
