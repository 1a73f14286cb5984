#ifndef BRANTEL_BASE_MUTEX_RECURSIVE_LOCKER_H
#define BRANTEL_BASE_MUTEX_RECURSIVE_LOCKER_H

#include "relay_export.h"

namespace Brantel {

class CBaseRecursiveMutex;

// Holds a CBaseRecursiveMutex for its scope; may give it up and take it again in between.
class RELAY_EXPORT CBaseMutexRecursiveLocker {
public:
    explicit CBaseMutexRecursiveLocker(CBaseRecursiveMutex* m);
    ~CBaseMutexRecursiveLocker();
    CBaseMutexRecursiveLocker(const CBaseMutexRecursiveLocker&) = delete;
    CBaseMutexRecursiveLocker& operator=(const CBaseMutexRecursiveLocker&) = delete;

    // Both are no-ops when the locker is already in the requested state, so a second unlock
    // cannot release a mutex someone else holds and a second relock cannot leave an extra lock behind.
    void unlock();
    void relock();

private:
    CBaseRecursiveMutex* m_mutex;
    bool m_locked;
};

}  // namespace Brantel

#endif
