/*
 * Enables pthread cancellation for the scope's lifetime, acting at once on a pending cancel, and
 * restores the previous state afterwards.
 */
#include "ThreadEnableCancel.h"

#include "CancellationPoint.h"

#include <pthread.h>

namespace Brantel {

ThreadEnableCancel::ThreadEnableCancel() : m_oldstate(PTHREAD_CANCEL_DISABLE)
{
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &m_oldstate);
    prepareForCancellationPoint();
    pthread_testcancel();
}

ThreadEnableCancel::~ThreadEnableCancel()
{
    pthread_setcancelstate(m_oldstate, nullptr);
}

}  // namespace Brantel
