// The thread that watches the doorbells of every opened node. A doorbell is a plain store into
// memory, so it can only be polled: right after activity the thread spins, so that a busy bus
// answers within microseconds, and the longer the bus stays idle the longer it sleeps between
// looks, so that an idle bus costs next to nothing.
#ifndef SIMPCIE_DOORBELL_WATCHER_LINUX_H
#define SIMPCIE_DOORBELL_WATCHER_LINUX_H

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace simpcie {

constexpr std::chrono::microseconds kSpinAfterActivity{100};
constexpr std::chrono::microseconds kShortestSleep{20};
constexpr std::chrono::microseconds kLongestSleep{2000};

class DoorbellWatcher {
public:
    // `scan` looks at every doorbell once and tells whether any was rung. Starts the thread;
    // throws std::system_error when it cannot.
    explicit DoorbellWatcher(std::function<bool()> scan);
    // Stops and joins the thread.
    ~DoorbellWatcher();

    DoorbellWatcher(const DoorbellWatcher&) = delete;
    DoorbellWatcher& operator=(const DoorbellWatcher&) = delete;

private:
    void run();

    std::function<bool()> m_scan;
    std::atomic<bool> m_stop{false};
    int m_stopFd = -1;
    std::thread m_thread;
};

// The sleep after `idle` without activity: a quarter of the idle time, within the bounds above.
std::chrono::nanoseconds idleSleepStep(std::chrono::nanoseconds idle);

}  // namespace simpcie

#endif
