#ifndef BRANTEL_THREAD_ENABLE_CANCEL_H
#define BRANTEL_THREAD_ENABLE_CANCEL_H

#include "relay_export.h"

namespace Brantel {

// Inside this scope a stop() of the calling thread takes effect: at once when one is already
// pending, else at the next blocking wait. The scope restores the previous state on exit.
class RELAY_EXPORT ThreadEnableCancel {
public:
    ThreadEnableCancel();
    ~ThreadEnableCancel();
    ThreadEnableCancel(const ThreadEnableCancel&) = delete;
    ThreadEnableCancel& operator=(const ThreadEnableCancel&) = delete;

private:
    int m_oldstate;
};

}  // namespace Brantel

#endif
