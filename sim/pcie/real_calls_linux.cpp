/*
 * Forwards each call to the definition of the same symbol that comes after this object in the
 * lookup order, found with dlsym(RTLD_NEXT), so interposed wrappers can reach the C library
 * without calling themselves. Each wrapper looks up its symbol lazily and keeps the pointer in its
 * own atomic slot. When the lookup yields nothing, the int-returning wrappers fail with -1 and
 * ENOSYS. The mmap wrappers return the failed-mapping pointer with ENOSYS instead.
 */
#include "pcie/real_calls_linux.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

namespace simpcie::real {

namespace {

// Has the same value as MAP_FAILED, the pointer that mmap returns to report failure.
void* const kFailedMapping = reinterpret_cast<void*>(-1);

// Resolved on first use and kept; a racing first use resolves twice to the same address.
template <typename Function>
Function resolve(std::atomic<Function>& slot, const char* name)
{
    // The acquire load pairs with the release store below, so a thread that sees a pointer sees a
    // fully stored one.
    Function function = slot.load(std::memory_order_acquire);
    if (function == nullptr) {
        // RTLD_NEXT skips this object, so a wrapper named like the symbol is not found here and
        // called recursively.
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        // A failed lookup stores null, which leaves the slot empty, so the next call tries dlsym
        // again rather than failing for good.
        slot.store(function, std::memory_order_release);
    }
    return function;
}

using OpenFunction = int (*)(const char*, int, ...);
using Open2Function = int (*)(const char*, int);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using OpenAt2Function = int (*)(int, const char*, int);
using CloseFunction = int (*)(int);
using IoctlFunction = int (*)(int, unsigned long, ...);
using MmapFunction = void* (*)(void*, std::size_t, int, int, int, off_t);
using Mmap64Function = void* (*)(void*, std::size_t, int, int, int, off64_t);
using MunmapFunction = int (*)(void*, std::size_t);

// One slot per symbol name; open and open64 share a pointer type but are looked up and cached
// separately.
std::atomic<OpenFunction> g_open{nullptr};
std::atomic<OpenFunction> g_open64{nullptr};
std::atomic<Open2Function> g_open2{nullptr};
std::atomic<Open2Function> g_open64_2{nullptr};
std::atomic<OpenAtFunction> g_openat{nullptr};
std::atomic<OpenAtFunction> g_openat64{nullptr};
std::atomic<OpenAt2Function> g_openat2{nullptr};
std::atomic<OpenAt2Function> g_openat64_2{nullptr};
std::atomic<CloseFunction> g_close{nullptr};
std::atomic<IoctlFunction> g_ioctl{nullptr};
std::atomic<MmapFunction> g_mmap{nullptr};
std::atomic<Mmap64Function> g_mmap64{nullptr};
std::atomic<MunmapFunction> g_munmap{nullptr};

// Shared failure result for the int-returning wrappers whose symbol could not be found.
int missing()
{
    errno = ENOSYS;
    return -1;
}

}  // namespace

int open(const char* path, int flags, mode_t mode)
{
    const OpenFunction function = resolve(g_open, "open");
    // The mode is always passed on; the variadic C library open reads it only when the flags
    // create a file.
    return function != nullptr ? function(path, flags, mode) : missing();
}

int open64(const char* path, int flags, mode_t mode)
{
    const OpenFunction function = resolve(g_open64, "open64");
    return function != nullptr ? function(path, flags, mode) : missing();
}

int open_2(const char* path, int flags)
{
    // The two-argument entry point takes no mode, so none is forwarded.
    const Open2Function function = resolve(g_open2, "__open_2");
    return function != nullptr ? function(path, flags) : missing();
}

int open64_2(const char* path, int flags)
{
    const Open2Function function = resolve(g_open64_2, "__open64_2");
    return function != nullptr ? function(path, flags) : missing();
}

int openat(int dirfd, const char* path, int flags, mode_t mode)
{
    const OpenAtFunction function = resolve(g_openat, "openat");
    return function != nullptr ? function(dirfd, path, flags, mode) : missing();
}

int openat64(int dirfd, const char* path, int flags, mode_t mode)
{
    const OpenAtFunction function = resolve(g_openat64, "openat64");
    return function != nullptr ? function(dirfd, path, flags, mode) : missing();
}

int openat_2(int dirfd, const char* path, int flags)
{
    const OpenAt2Function function = resolve(g_openat2, "__openat_2");
    return function != nullptr ? function(dirfd, path, flags) : missing();
}

int openat64_2(int dirfd, const char* path, int flags)
{
    const OpenAt2Function function = resolve(g_openat64_2, "__openat64_2");
    return function != nullptr ? function(dirfd, path, flags) : missing();
}

int close(int fd)
{
    const CloseFunction function = resolve(g_close, "close");
    return function != nullptr ? function(fd) : missing();
}

int ioctl(int fd, unsigned long request, void* argument)
{
    const IoctlFunction function = resolve(g_ioctl, "ioctl");
    // The request's argument travels as one pointer through the variadic ioctl.
    return function != nullptr ? function(fd, request, argument) : missing();
}

void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    const MmapFunction function = resolve(g_mmap, "mmap");
    if (function == nullptr) {
        errno = ENOSYS;
        // mmap signals failure by this pointer and not by -1 as an int, hence the separate path
        // instead of missing().
        return kFailedMapping;
    }
    return function(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset)
{
    const Mmap64Function function = resolve(g_mmap64, "mmap64");
    if (function == nullptr) {
        errno = ENOSYS;
        return kFailedMapping;
    }
    return function(address, length, protection, flags, fd, offset);
}

int munmap(void* address, std::size_t length)
{
    const MunmapFunction function = resolve(g_munmap, "munmap");
    return function != nullptr ? function(address, length) : missing();
}

}  // namespace simpcie::real
