// What the thread object reports the same way on every platform.
#include "BaseThreadOS.h"

namespace Brantel {

const char* CBaseThreadOS::name() const
{
    return m_Name.c_str();
}

bool CBaseThreadOS::terminating() const
{
    return m_Terminating.load();
}

bool CBaseThreadOS::finished()
{
    return !running();
}

double CBaseThreadOS::getUserSeconds() const
{
    return m_UserSeconds.load();
}

double CBaseThreadOS::getKernelSeconds() const
{
    return m_KernelSeconds.load();
}

}  // namespace Brantel
