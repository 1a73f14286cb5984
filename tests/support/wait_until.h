// Waiting, with a bound, for state that has no notification of its own (records of a simulator,
// a link coming up, lines in a file).
#ifndef TESTS_SUPPORT_WAIT_UNTIL_H
#define TESTS_SUPPORT_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace testsupport {

constexpr std::chrono::milliseconds kWaitBound{10000};
constexpr std::chrono::microseconds kPollStep{1000};

// Checks `condition` until it holds or `bound` has passed, pausing `step` between checks;
// true when it held. The condition is checked once more after the last pause.
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds bound = kWaitBound,
               std::chrono::microseconds step = kPollStep)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace testsupport

#endif
