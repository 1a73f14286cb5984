/*
 * Linux implementation of the device node calls on a file descriptor: open and close, mmap of one
 * page, reads and writes retried on EINTR, ppoll against a deadline, and ioctls for interrupt
 * waits, out-of-band text, host commands and linking. Every failure returns -errno, taken by
 * Failure right after the failing call. The event and minor parameters of the interrupt calls are
 * ignored, since a stop cancels the waiting thread instead. Release unmaps both pages, tells the
 * instrument READY and closes.
 */
#include "DeviceNode.h"

#include "PCIeSharedMemory.h"
#include "SharedPageAccess.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Brantel {

namespace {

constexpr long long kMicrosecondsPerSecond = 1000000;
constexpr long long kNanosecondsPerMicrosecond = 1000;
// Any of these in revents counts as readable: an error, a hangup or a bad descriptor makes the
// next read report instead of block.
constexpr short kReadableEvents = POLLIN | POLLPRI | POLLERR | POLLHUP | POLLNVAL;
// Tells the instrument that the host has let go of the node.
constexpr const char* kReadyText = "READY";

int Failure()
{
    // Must run before anything else touches errno, or the number of the failed call is lost.
    return -errno;
}

// Descriptors are ints; a handle that does not fit one is no descriptor.
int Descriptor(DeviceNodeHandle handle)
{
    // A negative or oversized handle becomes -1, so the system call fails with EBADF instead of
    // acting on a truncated descriptor.
    return handle >= 0 && handle <= INT_MAX ? static_cast<int>(handle) : -1;
}

}  // namespace

const DeviceNodeTraits kDeviceNodeTraits = {
    100000, "Waiting for device", "Timeout waiting for device", "ioctl PAX_WAIT_IRQ", "ioctl PAX_LINK",
};

DeviceNodeHandle DeviceNodeOpen(const char* path)
{
    const int handle = ::open(path, O_RDWR | O_CLOEXEC);
    return handle < 0 ? Failure() : handle;
}

int DeviceNodeClose(DeviceNodeHandle handle)
{
    // Not retried on EINTR: the handle is released whatever close reports.
    return ::close(Descriptor(handle)) < 0 ? Failure() : 0;
}

int DeviceNodeMapPage(DeviceNodeHandle handle, long location, void*& page)
{
    page = nullptr;
    // location is the mmap offset, so it has to be a multiple of the page size.
    void* mapped = ::mmap(nullptr, PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, Descriptor(handle), location);
    if (mapped == MAP_FAILED) {
        return Failure();
    }
    page = mapped;
    return 0;
}

int DeviceNodeUnmapPage(DeviceNodeHandle, void* page)
{
    return ::munmap(page, PAGE_SIZE) < 0 ? Failure() : 0;
}

long DeviceNodeWrite(DeviceNodeHandle handle, const char* data, unsigned nBytes)
{
    for (;;) {
        const ssize_t n = ::write(Descriptor(handle), data, nBytes);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            return Failure();
        }
    }
}

long DeviceNodeRead(DeviceNodeHandle handle, char* buffer, unsigned nBytes)
{
    for (;;) {
        const ssize_t n = ::read(Descriptor(handle), buffer, nBytes);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            return Failure();
        }
    }
}

int DeviceNodeWaitReadable(DeviceNodeHandle handle, long long timeoutUs)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutUs < 0;
    // A timeout of 0 still polls once without blocking; with a negative timeout the deadline is
    // never read.
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(forever ? 0 : timeoutUs);
    for (;;) {
        pollfd entry{Descriptor(handle), POLLIN, 0};
        timespec remaining{};
        if (!forever) {
            // The remaining time is recomputed on each pass, so a restart after EINTR waits only
            // what is left; e.g. 250 us left gives tv_sec 0 and tv_nsec 250000.
            const long long leftUs =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            const long long clampedUs = leftUs > 0 ? leftUs : 0;
            remaining.tv_sec = static_cast<time_t>(clampedUs / kMicrosecondsPerSecond);
            remaining.tv_nsec = static_cast<long>((clampedUs % kMicrosecondsPerSecond) * kNanosecondsPerMicrosecond);
        }
        const int ready = ::ppoll(&entry, 1, forever ? nullptr : &remaining, nullptr);
        if (ready > 0) {
            // A positive count whose revents holds none of the readable events returns 0, the same
            // as a time-out.
            return (entry.revents & kReadableEvents) != 0 ? 1 : 0;
        }
        if (ready == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return Failure();
        }
    }
}

int DeviceNodeWaitIrq(DeviceNodeHandle handle, wait_mask_t& record)
{
    const int result = ::ioctl(Descriptor(handle), PAX_WAIT_IRQ, &record);
    return result < 0 ? Failure() : result;
}

// minor and event only serve the Windows event; here the wait is the plain PAX_WAIT_IRQ ioctl.
int DeviceNodeWaitInterrupt(DeviceNodeHandle handle, int, wait_mask_t& record, std::uint64_t&)
{
    return DeviceNodeWaitIrq(handle, record);
}

int DeviceNodePrepareWait(int, std::uint32_t, std::uint64_t&)
{
    return 0;
}

void DeviceNodeWakeWaiter(std::uint64_t) {}

int DeviceNodeSendOutOfBand(DeviceNodeHandle handle, const char (&text)[kDriverTextSize])
{
    const int result = ::ioctl(Descriptor(handle), PAX_OOB_MESSAGE, text);
    return result < 0 ? Failure() : result;
}

int DeviceNodeGetHostCommand(DeviceNodeHandle handle, char (&buffer)[kDriverTextSize])
{
    const int result = ::ioctl(Descriptor(handle), PAX_GET_HOST_COMMAND, buffer);
    return result < 0 ? Failure() : result;
}

int DeviceNodeLink(DeviceNodeHandle handle, int slaveMinor)
{
    // The minor goes as the ioctl's integer argument, not through a pointer.
    const int result = ::ioctl(Descriptor(handle), PAX_LINK, static_cast<unsigned long>(slaveMinor));
    return result < 0 ? Failure() : result;
}

int DeviceNodeUnlink(DeviceNodeHandle handle)
{
    const int result = ::ioctl(Descriptor(handle), PAX_UNLINK);
    return result < 0 ? Failure() : result;
}

void DeviceNodeRingDoorbell(char* registerPage, std::uint64_t value)
{
    RingDoorbell(registerPage, value);
}

void DeviceNodeRelease(DeviceNodeHandle handle, void* sharedPage, void* registerPage, std::uint64_t&, std::uint64_t&)
{
    if (sharedPage != nullptr) {
        DeviceNodeUnmapPage(handle, sharedPage);
    }
    if (registerPage != nullptr) {
        DeviceNodeUnmapPage(handle, registerPage);
    }
    // The driver reads a whole kDriverTextSize buffer, so the text goes into a zero-filled one and
    // every byte past it is 0.
    char ready[kDriverTextSize] = {};
    std::memcpy(ready, kReadyText, std::strlen(kReadyText));
    // The results of the unmaps and of this message are ignored; the handle is closed even when
    // the message fails.
    DeviceNodeSendOutOfBand(handle, ready);
    DeviceNodeClose(handle);
}

void ReportSystemError(const char* what, int errorNumber)
{
    // perror reads errno, so the number to report is stored there first.
    errno = errorNumber;
    std::perror(what);
}

}  // namespace Brantel
