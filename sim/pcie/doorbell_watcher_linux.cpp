/*
 * Runs the doorbell scan on its own thread with a spin-then-back-off schedule. A scan that finds
 * work resets the activity clock. The first 100 µs of quiet are spent in pause loops; after that
 * the thread sleeps in ppoll on an eventfd for a quarter of the idle time, clamped between 20 µs
 * and 2 ms. The destructor sets the stop flag and signals the eventfd, so a sleeping thread wakes
 * at once instead of finishing its sleep.
 */
#include "pcie/doorbell_watcher_linux.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>

#include "pcie/real_calls_linux.h"

namespace simpcie {

namespace {

// Sleeps of a few microseconds are only worth taking with the timer slack at its minimum.
constexpr unsigned long kTimerSlackNanoseconds = 1;

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

std::chrono::nanoseconds idleSleepStep(std::chrono::nanoseconds idle)
{
    // Examples: 200 µs idle gives 50 µs; 40 µs would give 10 µs, which is raised to 20 µs; 1 s
    // gives 250 ms, which is cut to 2 ms.
    const std::chrono::nanoseconds step = idle / 4;
    return std::clamp<std::chrono::nanoseconds>(step, kShortestSleep, kLongestSleep);
}

DoorbellWatcher::DoorbellWatcher(std::function<bool()> scan) : m_scan(std::move(scan))
{
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        real::close(m_stopFd);
        throw;
    }
}

DoorbellWatcher::~DoorbellWatcher()
{
    m_stop.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    // The write result is ignored: the stop flag alone ends the loop at its next check, and the
    // eventfd only cuts a running sleep short.
    [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
    m_thread.join();
    real::close(m_stopFd);
}

void DoorbellWatcher::run()
{
    prctl(PR_SET_TIMERSLACK, kTimerSlackNanoseconds, 0, 0, 0);
    auto lastActivity = std::chrono::steady_clock::now();
    while (!m_stop.load(std::memory_order_acquire)) {
        if (m_scan()) {
            lastActivity = std::chrono::steady_clock::now();
            continue;
        }
        const std::chrono::nanoseconds idle = std::chrono::steady_clock::now() - lastActivity;
        if (idle < kSpinAfterActivity) {
            cpuRelax();
            continue;
        }
        const std::chrono::nanoseconds step = idleSleepStep(idle);
        timespec timeout{};
        timeout.tv_sec = static_cast<time_t>(step.count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(step.count() % 1000000000);
        pollfd entry{m_stopFd, POLLIN, 0};
        // The return value is not checked. A wake-up from the eventfd, a timeout or an
        // interruption all lead back to the stop check and the next scan.
        ppoll(&entry, 1, &timeout, nullptr);
    }
}

}  // namespace simpcie
