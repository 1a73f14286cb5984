/*
 * Implements CBaseMutex as a thin wrapper over a heap-held boost::timed_mutex, so blocking, try
 * and timed locking all forward to that one mutex.
 */
#include "BaseMutex.h"

#include "TimedLock.h"

#include <boost/thread/mutex.hpp>

namespace Brantel {

struct TimedMutex {
    boost::timed_mutex mutex;
};

CBaseMutex::CBaseMutex() : m_mutex(std::make_unique<TimedMutex>()) {}
CBaseMutex::~CBaseMutex() = default;

void CBaseMutex::lock()
{
    m_mutex->mutex.lock();
}

bool CBaseMutex::tryLock()
{
    return m_mutex->mutex.try_lock();
}

bool CBaseMutex::tryLock(int millisec)
{
    return timedLock(m_mutex->mutex, millisec);
}

void CBaseMutex::unlock()
{
    m_mutex->mutex.unlock();
}

}  // namespace Brantel
