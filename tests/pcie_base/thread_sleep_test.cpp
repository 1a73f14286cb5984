/*
 * Measures CBaseThreadOS sleeps against the steady clock. Each must last at least its time and end
 * within kBound. The cases include a busy wait with a whole-second part, one with a negative time,
 * and a sleep whose thread keeps receiving SIGUSR1.
 */
#include "BaseThread.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace {

using namespace pcie_base_test;
using Brantel::CBaseThreadOS;
using Clock = std::chrono::steady_clock;

// Runs any callable and returns how long it took on the steady clock.
template <class Sleep>
Clock::duration timed(Sleep sleep)
{
    const auto began = Clock::now();
    sleep();
    return Clock::now() - began;
}

TEST(ThreadSleepTest, SleepsLastAtLeastTheirTime)
{
    using std::chrono::milliseconds;
    const auto usleep = timed([] { CBaseThreadOS::usleep(50000); });
    EXPECT_GE(usleep, milliseconds(50));
    EXPECT_LT(usleep, milliseconds(50) + kBound);

    const auto fraction = timed([] { CBaseThreadOS::busyWaitSeconds(0.05, 0.0); });
    EXPECT_GE(fraction, milliseconds(50));
    EXPECT_LT(fraction, milliseconds(50) + kBound);

    // 1.05 s gives the wait both a whole-second part and a fractional part.
    const auto wholeAndFraction = timed([] { CBaseThreadOS::busyWaitSeconds(1.05, 0.0); });
    EXPECT_GE(wholeAndFraction, milliseconds(1050));
    EXPECT_LT(wholeAndFraction, milliseconds(1050) + kBound);

    // A negative time must return at once instead of waiting.
    EXPECT_LT(timed([] { CBaseThreadOS::busyWaitSeconds(-1.0, 0.0); }), kBound);
}

TEST(ThreadSleepTest, SignalsDoNotShortenASleep)
{
    constexpr unsigned int kSleepUs = 300000;
    std::atomic<bool> done{false};
    Clock::duration slept{};
    FunctionThread sleeper("sleeper", 0, [&](FunctionThread&) {
        slept = timed([] { CBaseThreadOS::usleep(kSleepUs); });
        done = true;
    });
    ASSERT_TRUE(sleeper.start(0));
    const auto giveUp = Clock::now() + kBound;
    // Signals keep coming until the sleeper reports done, with kBound as the limit if it never
    // does.
    while (!done.load() && Clock::now() < giveUp) {
        sleeper.kill(SIGUSR1);
        CBaseThreadOS::yield();
    }
    ASSERT_TRUE(sleeper.wait(0));
    // Despite the interruptions, the sleep must not end early.
    EXPECT_GE(slept, std::chrono::microseconds(kSleepUs));
    // Each interruption must not push the end further out.
    EXPECT_LT(slept, std::chrono::microseconds(kSleepUs) + kBound / 2);
}

}  // namespace
