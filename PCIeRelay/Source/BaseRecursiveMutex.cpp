#include "BaseRecursiveMutex.h"

#include "TimedLock.h"

namespace Brantel {

CBaseRecursiveMutex::CBaseRecursiveMutex() = default;
CBaseRecursiveMutex::~CBaseRecursiveMutex() = default;

void CBaseRecursiveMutex::lock()
{
    m_mutex.lock();
}

bool CBaseRecursiveMutex::tryLock()
{
    return m_mutex.try_lock();
}

bool CBaseRecursiveMutex::tryLock(int millisec)
{
    return timedLock(m_mutex, millisec);
}

void CBaseRecursiveMutex::unlock()
{
    m_mutex.unlock();
}

}  // namespace Brantel
