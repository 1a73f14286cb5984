#include "process_handles.h"

#include <cstdint>

namespace processhandles {

namespace {
// Handle values are multiples of four from four on; a test process holds a few
// hundred, far below this.
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uintptr_t kHighestProbed = 1 << 18;
}  // namespace

DWORD Count()
{
    DWORD reported = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &reported) && reported > 0)
        return reported;
    DWORD open = 0;
    for (std::uintptr_t value = kHandleStep; value <= kHighestProbed; value += kHandleStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++open;
    }
    return open;
}

}  // namespace processhandles
