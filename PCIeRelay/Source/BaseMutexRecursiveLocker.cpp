/*
 * Implements the scoped locker for CBaseRecursiveMutex: the constructor asserts a mutex and locks
 * it, and m_locked records whether this locker holds its lock, so the destructor calls unlock only
 * then.
 */
#include "BaseMutexRecursiveLocker.h"

#include "BaseAssert.h"
#include "BaseRecursiveMutex.h"

namespace Brantel {

CBaseMutexRecursiveLocker::CBaseMutexRecursiveLocker(CBaseRecursiveMutex* m) : m_mutex(m), m_locked(false)
{
    BRANTEL_ASSERT(m_mutex != nullptr);
    m_mutex->lock();
    m_locked = true;
}

CBaseMutexRecursiveLocker::~CBaseMutexRecursiveLocker()
{
    if (m_locked) {
        m_mutex->unlock();
    }
}

void CBaseMutexRecursiveLocker::unlock()
{
    if (m_locked) {
        m_mutex->unlock();
        m_locked = false;
    }
}

void CBaseMutexRecursiveLocker::relock()
{
    if (!m_locked) {
        m_mutex->lock();
        m_locked = true;
    }
}

}  // namespace Brantel
