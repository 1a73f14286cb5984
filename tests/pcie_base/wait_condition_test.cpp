#include "OrxWaitCondition.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace {

using namespace pcie_base_test;
using Brantel::OrxWaitCondition;
using Clock = std::chrono::steady_clock;

// Starts the wait where the deadline's nanoseconds pass a whole second, so the carry is needed:
// without it the platform rejects the deadline and the wait returns early.
TEST(OrxWaitConditionTest, TimedWaitAcrossASecondBoundaryLastsItsTimeout)
{
    constexpr unsigned long kTimeoutMs = 1500;
    constexpr auto kEarliestFraction = std::chrono::milliseconds(550);
    constexpr auto kLatestFraction = std::chrono::milliseconds(950);
    // The wait runs on the real-time clock, the measurement on the steady one; allow their drift.
    constexpr auto kClockDrift = std::chrono::milliseconds(10);

    const auto giveUp = Clock::now() + kBound;
    auto fraction = [] {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return sinceEpoch - std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    };
    while (!(fraction() >= kEarliestFraction && fraction() < kLatestFraction)) {
        ASSERT_LT(Clock::now(), giveUp);
    }

    OrxWaitCondition condition;
    const auto began = Clock::now();
    EXPECT_FALSE(condition.wait(kTimeoutMs));
    const auto waited = Clock::now() - began;
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs) - kClockDrift);
    EXPECT_LT(waited, std::chrono::milliseconds(kTimeoutMs) + kBound);
}

// Signals (SIGUSR1 has a no-op handler once a thread object exists) must not end a wait early.
TEST(OrxWaitConditionTest, SignalsDoNotEndWaits)
{
    constexpr unsigned long kTimeoutMs = 300;
    OrxWaitCondition condition;
    std::atomic<bool> woken{false};
    std::atomic<bool> timedResult{true};
    std::atomic<bool> foreverResult{false};
    std::atomic<bool> wokenBeforeReturn{false};
    Clock::duration timedWait{};
    FunctionThread waiter("waiter", 0, [&](FunctionThread&) {
        const auto began = Clock::now();
        timedResult = condition.wait(kTimeoutMs);
        timedWait = Clock::now() - began;
        foreverResult = condition.wait(OrxWaitCondition::kWaitForever);
        wokenBeforeReturn = woken.load();
    });
    ASSERT_TRUE(waiter.start(0));

    // Keep signalling through the timed wait and a while into the unlimited one.
    const auto signalUntil = Clock::now() + std::chrono::milliseconds(kTimeoutMs + 200);
    while (Clock::now() < signalUntil) {
        ASSERT_EQ(waiter.kill(SIGUSR1), 0);
        Brantel::CBaseThreadOS::yield();
    }
    woken = true;
    condition.wakeOne();
    ASSERT_TRUE(waiter.wait(0));

    EXPECT_FALSE(timedResult.load());
    EXPECT_GE(timedWait, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_TRUE(foreverResult.load());
    EXPECT_TRUE(wokenBeforeReturn.load());
}

}  // namespace
