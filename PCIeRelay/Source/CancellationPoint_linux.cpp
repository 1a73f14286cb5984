/*
 * Linux side of prepareForCancellationPoint: under the address sanitizer it clears stack poison
 * only when the calling thread has cancellation enabled.
 */
#include "CancellationPoint.h"

#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRANTEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BRANTEL_ADDRESS_SANITIZER 1
#endif

#if defined(BRANTEL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace Brantel {

void prepareForCancellationPoint()
{
#if defined(BRANTEL_ADDRESS_SANITIZER)
    int state = PTHREAD_CANCEL_DISABLE;
    // Reading the state means setting one, so DISABLE is set briefly and the old state is restored
    // at once.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    pthread_setcancelstate(state, nullptr);
    if (state == PTHREAD_CANCEL_ENABLE) {
        __asan_handle_no_return();
    }
#endif
}

}  // namespace Brantel
