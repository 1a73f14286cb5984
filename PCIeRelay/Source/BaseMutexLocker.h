#ifndef BRANTEL_BASE_MUTEX_LOCKER_H
#define BRANTEL_BASE_MUTEX_LOCKER_H

#include "relay_export.h"

namespace Brantel {

class CBaseMutex;

// Holds a CBaseMutex for its scope; may give it up and take it again in between.
class RELAY_EXPORT CBaseMutexLocker {
public:
    explicit CBaseMutexLocker(CBaseMutex* m);
    ~CBaseMutexLocker();
    CBaseMutexLocker(const CBaseMutexLocker&) = delete;
    CBaseMutexLocker& operator=(const CBaseMutexLocker&) = delete;

    // Both are no-ops when the locker is already in the requested state, so a second unlock
    // cannot release a mutex someone else holds and a second relock cannot deadlock.
    void unlock();
    void relock();

private:
    CBaseMutex* m_mutex;
    bool m_locked;
};

}  // namespace Brantel

#endif
