// A shared library that uses a node the way the PCIe library will: its calls to open, mmap, ioctl,
// munmap and close must reach the simulated driver, whether that is linked into the program or
// preloaded.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pcie/driver_abi.h"

namespace {
constexpr int kReplyWaitMs = 10000;
constexpr std::uint32_t kAcknowledgeWaitMs = 10000;
}  // namespace

// Identifies the instrument and posts one register block. Writes a one-line report into `report`
// and returns 0, or the failing step's errno (negative when the step failed without one).
extern "C" __attribute__((visibility("default"))) int simpcieProbeNode(const char* path, char* report, int size)
{
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        std::snprintf(report, static_cast<std::size_t>(size), "open failed: errno %d", error);
        return error;
    }
    int result = -1;
    void* shared =
        mmap(nullptr, simpcie::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, simpcie::kPaxSharedPageOffset);
    void* registers =
        mmap(nullptr, simpcie::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, simpcie::kPaxRegisterPageOffset);
    char reply[256] = {};
    pollfd entry{fd, POLLIN, 0};
    if (shared == MAP_FAILED || registers == MAP_FAILED) {
        std::snprintf(report, static_cast<std::size_t>(size), "mmap failed: errno %d", errno);
    } else if (write(fd, "*IDN?\n", 6) != 6 || poll(&entry, 1, kReplyWaitMs) != 1 ||
               read(fd, reply, sizeof reply - 1) <= 0) {
        std::snprintf(report, static_cast<std::size_t>(size), "no reply to *IDN?");
    } else {
        *static_cast<volatile std::uint64_t*>(registers) = simpcie::kDoorbellRootComplexBlock;
        simpcie::wait_mask_t wait{kAcknowledgeWaitMs, simpcie::kIrqBlockConsumedRootComplex};
        const int irq = ioctl(fd, simpcie::PAX_WAIT_IRQ, &wait);
        std::uint32_t position = 0;
        std::memcpy(&position, static_cast<const char*>(shared) + simpcie::kDeviceReadPositionOffset, sizeof position);
        reply[std::strcspn(reply, "\n")] = '\0';
        std::snprintf(report, static_cast<std::size_t>(size), "reply %s; interrupt %d; read position %u", reply, irq,
                      position);
        result = irq == 1 ? 0 : -1;
    }
    if (shared != MAP_FAILED)
        munmap(shared, simpcie::kPageSize);
    if (registers != MAP_FAILED)
        munmap(registers, simpcie::kPageSize);
    close(fd);
    return result;
}
