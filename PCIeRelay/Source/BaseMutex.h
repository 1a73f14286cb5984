#ifndef BRANTEL_BASE_MUTEX_H
#define BRANTEL_BASE_MUTEX_H

#include "relay_export.h"

#include <memory>

namespace Brantel {

// Defined beside the implementation, so that no public header carries Boost.
struct TimedMutex;

// Non-recursive timed mutex.
class RELAY_EXPORT CBaseMutex {
public:
    CBaseMutex();
    ~CBaseMutex();
    CBaseMutex(const CBaseMutex&) = delete;
    CBaseMutex& operator=(const CBaseMutex&) = delete;

    void lock();
    bool tryLock();
    // millisec < 0 waits without limit and returns true.
    bool tryLock(int millisec);
    void unlock();

private:
    std::unique_ptr<TimedMutex> m_mutex;
};

}  // namespace Brantel

#endif
