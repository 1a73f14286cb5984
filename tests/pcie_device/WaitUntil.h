// Waiting for state that has no notification of its own (the simulated driver's records).
#ifndef PCIE_DEVICE_WAIT_UNTIL_H
#define PCIE_DEVICE_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace devicetest {

constexpr std::chrono::milliseconds kWaitBound{10000};
constexpr std::chrono::milliseconds kPollInterval{1};

// Checks `condition` until it holds or `bound` has passed; true when it holds.
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds bound = kWaitBound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

}  // namespace devicetest

#endif
