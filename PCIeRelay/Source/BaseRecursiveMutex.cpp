/*
 * Forwards lock, try-lock, timed lock and unlock to a Boost recursive timed mutex kept in a
 * heap-allocated struct, so the header needs only a forward declaration.
 */
#include "BaseRecursiveMutex.h"

#include "TimedLock.h"

#include <boost/thread/recursive_mutex.hpp>

namespace Brantel {

struct RecursiveTimedMutex {
    boost::recursive_timed_mutex mutex;
};

CBaseRecursiveMutex::CBaseRecursiveMutex() : m_mutex(std::make_unique<RecursiveTimedMutex>()) {}
CBaseRecursiveMutex::~CBaseRecursiveMutex() = default;

void CBaseRecursiveMutex::lock()
{
    m_mutex->mutex.lock();
}

bool CBaseRecursiveMutex::tryLock()
{
    return m_mutex->mutex.try_lock();
}

bool CBaseRecursiveMutex::tryLock(int millisec)
{
    return timedLock(m_mutex->mutex, millisec);
}

void CBaseRecursiveMutex::unlock()
{
    m_mutex->mutex.unlock();
}

}  // namespace Brantel
