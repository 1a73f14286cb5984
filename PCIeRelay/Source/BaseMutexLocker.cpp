/*
 * Implements a scoped lock on CBaseMutex: the constructor asserts that a mutex is given and locks
 * it, m_locked tracks ownership, and the destructor unlocks only while the locker holds it.
 */
#include "BaseMutexLocker.h"

#include "BaseAssert.h"
#include "BaseMutex.h"

namespace Brantel {

CBaseMutexLocker::CBaseMutexLocker(CBaseMutex* m) : m_mutex(m), m_locked(false)
{
    BRANTEL_ASSERT(m_mutex != nullptr);
    m_mutex->lock();
    m_locked = true;
}

CBaseMutexLocker::~CBaseMutexLocker()
{
    if (m_locked) {
        m_mutex->unlock();
    }
}

void CBaseMutexLocker::unlock()
{
    if (m_locked) {
        m_mutex->unlock();
        m_locked = false;
    }
}

void CBaseMutexLocker::relock()
{
    if (!m_locked) {
        m_mutex->lock();
        m_locked = true;
    }
}

}  // namespace Brantel
