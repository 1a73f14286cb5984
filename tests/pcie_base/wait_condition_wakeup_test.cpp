// The wake-ups of the wait object that every platform shares.
#include "OrxWaitCondition.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace pcie_base_test;
using Brantel::OrxWaitCondition;

// Long enough that the timed wait below should end because of the wake-up, not because the timeout
// ran out.
constexpr unsigned long kLongWaitMs = 10000;

// Two wakeOne calls with no waiter are both kept. The next two zero-timeout waits return true, and
// the third finds none left and returns false.
TEST(OrxWaitConditionTest, WakeUpsGivenBeforeWaitingAccumulate)
{
    OrxWaitCondition condition;
    condition.wakeOne();
    condition.wakeOne();
    EXPECT_TRUE(condition.wait(0));
    EXPECT_TRUE(condition.wait(0));
    EXPECT_FALSE(condition.wait(0));
}

TEST(OrxWaitConditionTest, WakeOneReleasesWaiter)
{
    for (unsigned long timeoutMs : {OrxWaitCondition::kWaitForever, kLongWaitMs}) {
        SCOPED_TRACE(timeoutMs);
        OrxWaitCondition condition;
        Event waiting;
        // The wait runs on its own thread so that this thread can wake it.
        auto woken = std::async(std::launch::async, [&] {
            waiting.set();
            return condition.wait(timeoutMs);
        });
        // The flag is set just before wait() starts, so wakeOne may arrive before the waiter
        // blocks. That early wake-up is kept, as the first test shows, so the result is the same
        // either way.
        ASSERT_TRUE(waiting.waitFor());
        condition.wakeOne();
        // The bound keeps a lost wake-up from hanging the run. Ready means wait() returned.
        ASSERT_EQ(woken.wait_for(kBound), std::future_status::ready);
        EXPECT_TRUE(woken.get());
    }
}

}  // namespace
