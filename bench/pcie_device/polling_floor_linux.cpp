/*
 * Stands in for device and driver with one anonymous two-page mapping and a responder thread; the
 * first page holds the read position, host message and FIFO, the second the doorbell. roundTrip
 * writes a block and rings, and the responder copies it into the image, advances the read position
 * and signals the interrupt eventfd that roundTrip polls. start must succeed before roundTrip is
 * called.
 */
#include "polling_floor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace benchpcie {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageSize = 4096;
constexpr std::uint32_t kFifoSize = 4080;
constexpr std::size_t kReadPositionOffset = 0;
constexpr std::size_t kHostMessageOffset = 4;
constexpr std::size_t kFifoOffset = 8;
constexpr std::uint64_t kDoorbellBlock = 1;
constexpr int kWaitTimeoutMs = 5000;
// The pacing of the simulated driver's doorbell poller.
constexpr std::chrono::microseconds kSpinAfterActivity{100};
constexpr std::chrono::nanoseconds kShortestSleep{20000};
constexpr std::chrono::nanoseconds kLongestSleep{1000000};
constexpr unsigned long kTimerSlackNanoseconds = 1;
constexpr long kNanosecondsPerSecond = 1000000000;

// Wraps to 0 when the next block would not leave a full block before the FIFO's end: 3328 advances
// to 3584, but 3584 wraps, since 3840 is not below 3824.
std::uint32_t NextBlock(std::uint32_t position)
{
    return position + PollingFloor::kBlockSize < kFifoSize - PollingFloor::kBlockSize
               ? position + PollingFloor::kBlockSize
               : 0;
}

std::uint32_t* Word32(unsigned char* page, std::size_t offset)
{
    return reinterpret_cast<std::uint32_t*>(page + offset);
}

std::uint64_t* Word64(unsigned char* page)
{
    return reinterpret_cast<std::uint64_t*>(page);
}

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

PollingFloor::~PollingFloor()
{
    if (m_responder.joinable()) {
        // Setting the flag and then waking ppoll through the stop eventfd lets the responder see
        // the flag without sleeping out its step.
        m_stop = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
        m_responder.join();
    }
    if (m_irqFd >= 0) {
        close(m_irqFd);
    }
    if (m_stopFd >= 0) {
        close(m_stopFd);
    }
    if (m_shared != nullptr) {
        munmap(m_shared, 2 * kPageSize);
    }
}

bool PollingFloor::start()
{
    void* pages = mmap(nullptr, 2 * kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        return false;
    }
    m_shared = static_cast<unsigned char*>(pages);
    m_registers = m_shared + kPageSize;
    m_irqFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // On failure, the mapping and any eventfd that did open stay set for the destructor to
    // release.
    if (m_irqFd < 0 || m_stopFd < 0) {
        return false;
    }
    m_responder = std::thread([this] { respond(); });
    return true;
}

bool PollingFloor::roundTrip(std::uint32_t bits, unsigned offset, double value)
{
    unsigned char* block = m_shared + kFifoOffset + m_writePosition;
    std::memcpy(block, &bits, sizeof bits);
    std::memcpy(block + offset, &value, sizeof value);
    // The next write position is derived from the read position before ringing, so the host
    // follows the responder rather than its own count.
    const std::uint32_t sent = __atomic_load_n(Word32(m_shared, kReadPositionOffset), __ATOMIC_ACQUIRE);
    m_writePosition = NextBlock(sent);
    __atomic_store_n(Word64(m_registers), kDoorbellBlock, __ATOMIC_RELEASE);

    pollfd entry{m_irqFd, POLLIN, 0};
    if (poll(&entry, 1, kWaitTimeoutMs) <= 0) {
        return false;
    }
    std::uint64_t count = 0;
    // Reading resets the eventfd counter, so the next poll waits for the next interrupt.
    if (read(m_irqFd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
        return false;
    }
    return __atomic_load_n(Word32(m_shared, kReadPositionOffset), __ATOMIC_ACQUIRE) != sent;
}

double PollingFloor::appliedValue(unsigned offset) const
{
    double value = 0;
    std::memcpy(&value, m_image + offset, sizeof value);
    return value;
}

bool PollingFloor::serviceDoorbell()
{
    if (__atomic_load_n(Word64(m_registers), __ATOMIC_ACQUIRE) == 0) {
        return false;
    }
    const std::uint64_t doorbell = __atomic_exchange_n(Word64(m_registers), std::uint64_t{0}, __ATOMIC_ACQ_REL);
    // Any other nonzero doorbell is cleared and counted as activity, but it moves no block.
    if (doorbell != kDoorbellBlock) {
        return true;
    }
    const std::uint32_t position = __atomic_load_n(Word32(m_shared, kReadPositionOffset), __ATOMIC_ACQUIRE);
    std::memcpy(m_image, m_shared + kFifoOffset + position, kBlockSize);
    // The read position is published before the interrupt, so roundTrip sees it move once poll
    // wakes.
    __atomic_store_n(Word32(m_shared, kHostMessageOffset), 0u, __ATOMIC_RELEASE);
    __atomic_store_n(Word32(m_shared, kReadPositionOffset), NextBlock(position), __ATOMIC_RELEASE);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_irqFd, &one, sizeof one);
    return true;
}

void PollingFloor::respond()
{
    // A 1 ns timer slack keeps the short ppoll sleeps close to the requested length.
    prctl(PR_SET_TIMERSLACK, kTimerSlackNanoseconds, 0, 0, 0);
    Clock::time_point lastActivity = Clock::now();
    while (!m_stop.load(std::memory_order_acquire)) {
        if (serviceDoorbell()) {
            lastActivity = Clock::now();
            continue;
        }
        const Clock::duration idle = Clock::now() - lastActivity;
        // Spins for 100 µs after the last doorbell, then sleeps a quarter of the idle time,
        // clamped to 20 µs to 1 ms: 400 µs idle sleeps 100 µs, and 10 ms idle sleeps 1 ms.
        if (idle < kSpinAfterActivity) {
            CpuRelax();
            continue;
        }
        const std::chrono::nanoseconds step = std::clamp<std::chrono::nanoseconds>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(idle) / 4, kShortestSleep, kLongestSleep);
        timespec timeout{static_cast<time_t>(step.count() / kNanosecondsPerSecond),
                         static_cast<long>(step.count() % kNanosecondsPerSecond)};
        pollfd entry{m_stopFd, POLLIN, 0};
        ppoll(&entry, 1, &timeout, nullptr);
    }
}

}  // namespace benchpcie
