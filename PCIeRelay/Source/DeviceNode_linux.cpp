#include "DeviceNode.h"

#include "PCIeSharedMemory.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Brantel {

namespace {

constexpr long long kMicrosecondsPerSecond = 1000000;
constexpr long long kNanosecondsPerMicrosecond = 1000;
constexpr short kReadableEvents = POLLIN | POLLPRI | POLLERR | POLLHUP | POLLNVAL;

int Failure()
{
    return -errno;
}

}  // namespace

int DeviceNodeOpen(const char* path)
{
    const int handle = ::open(path, O_RDWR | O_CLOEXEC);
    return handle < 0 ? Failure() : handle;
}

int DeviceNodeClose(int handle)
{
    // Not retried on EINTR: the handle is released whatever close reports.
    return ::close(handle) < 0 ? Failure() : 0;
}

int DeviceNodeMapPage(int handle, long offset, void*& page)
{
    page = nullptr;
    void* mapped = ::mmap(nullptr, PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, handle, offset);
    if (mapped == MAP_FAILED) {
        return Failure();
    }
    page = mapped;
    return 0;
}

int DeviceNodeUnmapPage(void* page)
{
    return ::munmap(page, PAGE_SIZE) < 0 ? Failure() : 0;
}

long DeviceNodeWrite(int handle, const char* data, unsigned nBytes)
{
    for (;;) {
        const ssize_t n = ::write(handle, data, nBytes);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            return Failure();
        }
    }
}

long DeviceNodeRead(int handle, char* buffer, unsigned nBytes)
{
    for (;;) {
        const ssize_t n = ::read(handle, buffer, nBytes);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            return Failure();
        }
    }
}

int DeviceNodeWaitReadable(int handle, long long timeoutUs)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutUs < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(forever ? 0 : timeoutUs);
    for (;;) {
        pollfd entry{handle, POLLIN, 0};
        timespec remaining{};
        if (!forever) {
            const long long leftUs =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            const long long clampedUs = leftUs > 0 ? leftUs : 0;
            remaining.tv_sec = static_cast<time_t>(clampedUs / kMicrosecondsPerSecond);
            remaining.tv_nsec = static_cast<long>((clampedUs % kMicrosecondsPerSecond) * kNanosecondsPerMicrosecond);
        }
        const int ready = ::ppoll(&entry, 1, forever ? nullptr : &remaining, nullptr);
        if (ready > 0) {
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

int DeviceNodeWaitIrq(int handle, wait_mask_t& record)
{
    const int result = ::ioctl(handle, PAX_WAIT_IRQ, &record);
    return result < 0 ? Failure() : result;
}

int DeviceNodeSendOutOfBand(int handle, const char (&text)[kDriverTextSize])
{
    const int result = ::ioctl(handle, PAX_OOB_MESSAGE, text);
    return result < 0 ? Failure() : result;
}

int DeviceNodeGetHostCommand(int handle, char (&buffer)[kDriverTextSize])
{
    const int result = ::ioctl(handle, PAX_GET_HOST_COMMAND, buffer);
    return result < 0 ? Failure() : result;
}

int DeviceNodeLink(int handle, int slaveMinor)
{
    const int result = ::ioctl(handle, PAX_LINK, static_cast<unsigned long>(slaveMinor));
    return result < 0 ? Failure() : result;
}

int DeviceNodeUnlink(int handle)
{
    const int result = ::ioctl(handle, PAX_UNLINK);
    return result < 0 ? Failure() : result;
}

void ReportSystemError(const char* what, int errorNumber)
{
    errno = errorNumber;
    std::perror(what);
}

}  // namespace Brantel
