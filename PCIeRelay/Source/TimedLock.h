// Shared tryLock(millisec) rule of the two Boost-backed mutexes.
#ifndef BRANTEL_TIMED_LOCK_H
#define BRANTEL_TIMED_LOCK_H

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread_time.hpp>

namespace Brantel {

// A negative wait means "no limit"; otherwise the deadline is absolute on the system clock.
template <class TimedMutex>
bool timedLock(TimedMutex& mutex, int millisec)
{
    if (millisec < 0) {
        mutex.lock();
        return true;
    }
    return mutex.timed_lock(boost::get_system_time() + boost::posix_time::milliseconds(millisec));
}

}  // namespace Brantel

#endif
