/*
 * Node helpers shared by both platforms: draining pending FIFO input, and tearing down a
 * half-set-up node through the platform's own unmap and close calls.
 */
#include "DeviceNode.h"

namespace Brantel {

namespace {
constexpr int kClearPasses = 1000;
constexpr long long kClearWaitUs = 1;
constexpr unsigned kClearChunkBytes = 1000;
}  // namespace

void ClearFifo(DeviceNodeHandle handle)
{
    char scratch[kClearChunkBytes];
    // At most 1000 passes of 1000 bytes are dropped, so a steady stream of input ends the loop
    // after the last pass rather than holding the caller.
    for (int pass = 0; pass < kClearPasses; ++pass) {
        if (DeviceNodeWaitReadable(handle, kClearWaitUs) <= 0) {
            return;
        }
        // A read that brings nothing (end or error) would repeat forever.
        if (DeviceNodeRead(handle, scratch, sizeof scratch) <= 0) {
            return;
        }
    }
}

void DeviceNodeDiscard(DeviceNodeHandle handle, void* sharedPage, void* registerPage)
{
    if (sharedPage != nullptr) {
        DeviceNodeUnmapPage(handle, sharedPage);
    }
    if (registerPage != nullptr) {
        DeviceNodeUnmapPage(handle, registerPage);
    }
    DeviceNodeClose(handle);
}

}  // namespace Brantel
