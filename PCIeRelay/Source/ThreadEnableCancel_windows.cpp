#include "ThreadEnableCancel.h"

namespace Brantel {

// Threads here end by returning from run() once terminating() is set; there is no cancellation
// to enable, so the scope changes nothing.
ThreadEnableCancel::ThreadEnableCancel() : m_oldstate(0) {}

ThreadEnableCancel::~ThreadEnableCancel() = default;

}  // namespace Brantel
