// Measures the simulated bus: the processor time it takes while every node is open and idle, and
// the round-trip time of a register block and of an SCPI query. Not a test: the numbers depend on
// the machine.
//
//   simpcie_bus_measure [idle seconds, default 2]
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pcie/driver_abi.h"
#include "pcie/simpcie_control.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 20000;
constexpr int kQueries = 5000;
constexpr int kColdRoundTrips = 20;
// A pause after every node is opened and before processor time is counted, so the start-up work
// does not fall into the idle figure.
constexpr std::chrono::milliseconds kSettle{50};
// A pause before each cold sample, so that every sample starts from a bus that has been idle for
// that long.
constexpr std::chrono::milliseconds kColdPause{20};

struct OpenedNode {
    int fd = -1;
    std::uint8_t* shared = nullptr;
    std::uint8_t* registers = nullptr;
};

// Processor time of the whole process, user plus system, in seconds. RUSAGE_SELF covers every
// thread of the process, so it includes any bus threads running inside it.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The microsecond parts are added before dividing, so a sum above one million still converts
    // correctly.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sorts the samples in place and picks each percentile at floor(fraction × (n − 1)). With 20
// samples, for example, the median is index 9 and p99 is index 18. The vector must not be empty.
void report(const char* what, std::vector<double>& microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double fraction) {
        return microseconds[static_cast<std::size_t>(fraction * static_cast<double>(microseconds.size() - 1))];
    };
    std::printf("%-34s median %8.1f us   p99 %8.1f us   max %8.1f us   (%zu)\n", what, at(0.5), at(0.99),
                microseconds.back(), microseconds.size());
}

// Writes a one-parameter set block at the instrument's current read position, rings the
// root-complex doorbell and waits up to 1000 ms for the block-consumed interrupt. It returns the
// time from the doorbell to the interrupt in microseconds. The host message is not written: the
// consumer leaves a plain set there after every block.
double registerRoundTrip(const OpenedNode& node)
{
    std::uint32_t position = 0;
    std::memcpy(&position, node.shared + simpcie::kDeviceReadPositionOffset, sizeof position);
    const std::uint32_t bits = 1u << 3;  // RF state
    const std::uint32_t state = 1;
    std::memcpy(node.shared + simpcie::kFifoOffset + position, &bits, sizeof bits);
    std::memcpy(node.shared + simpcie::kFifoOffset + position + 24, &state, sizeof state);
    const auto start = Clock::now();
    *reinterpret_cast<volatile std::uint64_t*>(node.registers) = simpcie::kDoorbellRootComplexBlock;
    simpcie::wait_mask_t wait{1000, simpcie::kIrqBlockConsumedRootComplex};
    // Any result other than 1 counts as no acknowledgement and ends the program, since the
    // remaining samples would measure nothing.
    if (ioctl(node.fd, simpcie::PAX_WAIT_IRQ, &wait) != 1) {
        std::fprintf(stderr, "block not acknowledged\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // atof turns an argument that is not a number into 0 seconds of idle time.
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    std::string config;
    // Configures all sixteen pax nodes with one type and distinct serials, plus the endpoint;
    // minor 3, for example, becomes "pax3 type=NEL serial=100003".
    for (int minor = 0; minor < simpcie::kPaxNodeCount; ++minor)
        config += "pax" + std::to_string(minor) + " type=NEL serial=" + std::to_string(100000 + minor) + "\n";
    config += "ep type=PAX serial=200000\n";
    char error[256] = {};
    if (simpcie_configure(config.c_str(), error, sizeof error) != 0) {
        std::fprintf(stderr, "configuration refused: %s\n", error);
        return 1;
    }

    std::vector<OpenedNode> nodes;
    // Every slot is opened and both of its pages are mapped, so the idle figure covers a bus with
    // all nodes open.
    for (int slot = 0; slot < simpcie::kSlotCount; ++slot) {
        const bool endpoint = slot == simpcie::kEndpointSlot;
        const std::string path = endpoint ? "/dev/pcie_ep" : "/dev/pax" + std::to_string(slot);
        OpenedNode node;
        node.fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        // The endpoint and the pax nodes use different mmap offsets for their shared and register
        // pages.
        void* shared = mmap(nullptr, simpcie::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, node.fd,
                            endpoint ? simpcie::kEndpointSharedPageOffset : simpcie::kPaxSharedPageOffset);
        void* registers = mmap(nullptr, simpcie::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, node.fd,
                               endpoint ? simpcie::kEndpointRegisterPageOffset : simpcie::kPaxRegisterPageOffset);
        if (node.fd < 0 || shared == MAP_FAILED || registers == MAP_FAILED) {
            std::perror(path.c_str());
            return 1;
        }
        node.shared = static_cast<std::uint8_t*>(shared);
        node.registers = static_cast<std::uint8_t*>(registers);
        nodes.push_back(node);
    }

    std::this_thread::sleep_for(kSettle);
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    // The thread only sleeps here, so the processor time counted in this window is the bus's own
    // idle cost.
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    // The share of one processor; for example, 0.010 s used in 2.000 s prints 0.50 %.
    std::printf("idle bus, %d nodes open: %.3f s processor time in %.3f s = %.2f %% of one processor\n",
                simpcie::kSlotCount, cpu, wall, 100.0 * cpu / wall);

    std::vector<double> times;
    // Back-to-back samples ring each doorbell soon after the last block, while the watcher is
    // still spinning.
    for (int i = 0; i < kRoundTrips; ++i)
        times.push_back(registerRoundTrip(nodes[0]));
    report("register block, back to back", times);

    times.clear();
    for (int i = 0; i < kColdRoundTrips; ++i) {
        std::this_thread::sleep_for(kColdPause);
        times.push_back(registerRoundTrip(nodes[0]));
    }
    report("register block, after 20 ms idle", times);

    times.clear();
    char reply[256];
    for (int i = 0; i < kQueries; ++i) {
        const auto start = Clock::now();
        // Each sample writes the query line and reads the reply through the node's descriptor; a
        // short write or an empty read stops the program.
        if (write(nodes[0].fd, "*IDN?\n", 6) != 6 || read(nodes[0].fd, reply, sizeof reply) <= 0) {
            std::fprintf(stderr, "no reply to *IDN?\n");
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    report("SCPI *IDN? round trip", times);

    for (int slot = 0; slot < simpcie::kSlotCount; ++slot) {
        munmap(nodes[static_cast<std::size_t>(slot)].shared, simpcie::kPageSize);
        munmap(nodes[static_cast<std::size_t>(slot)].registers, simpcie::kPageSize);
        close(nodes[static_cast<std::size_t>(slot)].fd);
    }
    return 0;
}
