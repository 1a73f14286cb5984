#include "BaseMutex.h"

#include "TimedLock.h"

namespace Brantel {

CBaseMutex::CBaseMutex() = default;
CBaseMutex::~CBaseMutex() = default;

void CBaseMutex::lock()
{
    m_mutex.lock();
}

bool CBaseMutex::tryLock()
{
    return m_mutex.try_lock();
}

bool CBaseMutex::tryLock(int millisec)
{
    return timedLock(m_mutex, millisec);
}

void CBaseMutex::unlock()
{
    m_mutex.unlock();
}

}  // namespace Brantel
