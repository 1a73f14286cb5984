// The C library calls the simulated driver takes over. Calls on the device nodes and on their
// descriptors and mappings go to the simulated bus; everything else goes on to the C library.
//
// This file deliberately does not include <sys/ioctl.h> or <sys/mman.h>: C++ sees their
// declarations as noexcept, and a thread cancellation inside the wait request must be able to
// unwind through ioctl.
//
// A sanitizer runtime calls some of these while it is still starting, so this file and the real
// calls are built without sanitizer instrumentation, and each call here decides from plain
// counters and the path's first bytes whether the bus is concerned at all.
#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>
#include <atomic>
#include <cstddef>
#include <optional>

#include "pcie/boundary_guard.h"
#include "pcie/node_config.h"
#include "pcie/real_calls_linux.h"
#include "pcie/sim_bus_linux.h"

#define SIMPCIE_INTERPOSED __attribute__((visibility("default")))

extern "C" {
SIMPCIE_INTERPOSED int open(const char* path, int flags, ...);
SIMPCIE_INTERPOSED int open64(const char* path, int flags, ...);
SIMPCIE_INTERPOSED int __open_2(const char* path, int flags);
SIMPCIE_INTERPOSED int __open64_2(const char* path, int flags);
SIMPCIE_INTERPOSED int openat(int dirfd, const char* path, int flags, ...);
SIMPCIE_INTERPOSED int openat64(int dirfd, const char* path, int flags, ...);
SIMPCIE_INTERPOSED int __openat_2(int dirfd, const char* path, int flags);
SIMPCIE_INTERPOSED int __openat64_2(int dirfd, const char* path, int flags);
SIMPCIE_INTERPOSED int close(int fd);
SIMPCIE_INTERPOSED int ioctl(int fd, unsigned long request, ...);
SIMPCIE_INTERPOSED void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
SIMPCIE_INTERPOSED void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset);
SIMPCIE_INTERPOSED int munmap(void* address, size_t length);
}

namespace {

using simpcie::SimBus;

void* const kFailedMapping = reinterpret_cast<void*>(-1);

bool mayNameNode(const char* path)
{
    constexpr char kDevicePrefix[] = "/dev/p";
    if (path == nullptr)
        return false;
    for (std::size_t i = 0; i + 1 < sizeof kDevicePrefix; ++i) {
        if (path[i] != kDevicePrefix[i])
            return false;
    }
    return true;
}

bool anyNodeOpen()
{
    return simpcie::g_openNodeCount.load(std::memory_order_acquire) != 0;
}

bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The node's descriptor, or the C library's open when the path names no node.
template <typename Fallback>
int openPath(const char* path, int flags, Fallback&& fallback)
{
    const std::optional<int> slot = mayNameNode(path) ? simpcie::slotForPath(path) : std::nullopt;
    if (!slot)
        return fallback();
    return simpcie::guardErrno(-1, [&] { return SimBus::instance().openNode(*slot, flags); });
}

template <typename Offset, typename Fallback>
void* mapRange(void* address, size_t length, int protection, int flags, int fd, Offset offset, Fallback&& fallback)
{
    if (fd >= 0 && anyNodeOpen()) {
        const std::optional<void*> mapped = simpcie::guardErrno(std::optional<void*>(kFailedMapping), [&] {
            return SimBus::instance().mapNode(address, length, protection, flags, fd, static_cast<long>(offset));
        });
        if (mapped)
            return *mapped;
    }
    return fallback();
}

}  // namespace

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openPath(path, flags, [&] { return simpcie::real::open(path, flags, mode); });
}

int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openPath(path, flags, [&] { return simpcie::real::open64(path, flags, mode); });
}

int __open_2(const char* path, int flags)
{
    return openPath(path, flags, [&] { return simpcie::real::open_2(path, flags); });
}

int __open64_2(const char* path, int flags)
{
    return openPath(path, flags, [&] { return simpcie::real::open64_2(path, flags); });
}

// A node is only recognised by its absolute name, whatever the directory descriptor.
int openat(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openPath(path, flags, [&] { return simpcie::real::openat(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openPath(path, flags, [&] { return simpcie::real::openat64(dirfd, path, flags, mode); });
}

int __openat_2(int dirfd, const char* path, int flags)
{
    return openPath(path, flags, [&] { return simpcie::real::openat_2(dirfd, path, flags); });
}

int __openat64_2(int dirfd, const char* path, int flags)
{
    return openPath(path, flags, [&] { return simpcie::real::openat64_2(dirfd, path, flags); });
}

int close(int fd)
{
    if (!anyNodeOpen())
        return simpcie::real::close(fd);
    const std::optional<int> result =
        simpcie::guardErrno(std::optional<int>(-1), [&] { return SimBus::instance().closeNode(fd); });
    return result ? *result : simpcie::real::close(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    // The third argument is a pointer or a value of pointer size; the caller may have passed none.
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (!anyNodeOpen())
        return simpcie::real::ioctl(fd, request, argument);
    const std::optional<int> result = simpcie::guardErrno(
        std::optional<int>(-1), [&] { return SimBus::instance().ioctlNode(fd, request, argument); });
    return result ? *result : simpcie::real::ioctl(fd, request, argument);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return mapRange(address, length, protection, flags, fd, offset,
                    [&] { return simpcie::real::mmap(address, length, protection, flags, fd, offset); });
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset)
{
    return mapRange(address, length, protection, flags, fd, offset,
                    [&] { return simpcie::real::mmap64(address, length, protection, flags, fd, offset); });
}

int munmap(void* address, size_t length)
{
    if (simpcie::g_nodeMappingCount.load(std::memory_order_acquire) == 0)
        return simpcie::real::munmap(address, length);
    const std::optional<int> result =
        simpcie::guardErrno(std::optional<int>(-1), [&] { return SimBus::instance().unmapNode(address, length); });
    return result ? *result : simpcie::real::munmap(address, length);
}
