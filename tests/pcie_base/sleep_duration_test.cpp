/*
 * Pins down the pure conversions used for sleeping: microseconds or seconds to a millisecond
 * count, with an optional floor, and a seconds-times-rate tick budget. Negative, NaN and
 * out-of-range inputs are covered for each.
 */
#include "SleepDuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using Brantel::kLongestSleepMs;
using Brantel::sleepMillisecondsForMicroseconds;
using Brantel::sleepMillisecondsForSeconds;
using Brantel::tickBudget;

TEST(SleepDurationTest, MillisecondsForMicroseconds)
{
    struct Case {
        double us;
        bool circumvent;
        std::uint32_t ms;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Without circumvent the value truncates, so 1999 us gives 1 ms. With circumvent the result is
    // at least 2 ms: 0, 1000 and 2999 us all give 2, while 7000 gives 7. Negative and NaN give 0,
    // or 2 with circumvent. Values of 4294967295 ms and above clamp to kLongestSleepMs.
    const Case cases[] = {
        {0.0, false, 0},
        {999.0, false, 0},
        {1000.0, false, 1},
        {1999.0, false, 1},
        {2500.0, false, 2},
        {0.0, true, 2},
        {1999.0, true, 2},
        {1000.0, true, 2},
        {2000.0, true, 2},
        {2999.0, true, 2},
        {7000.0, true, 7},
        {-5.0, false, 0},
        {nan, false, 0},
        {nan, true, 2},
        {4294967295000.0, false, kLongestSleepMs},
        {1e300, false, kLongestSleepMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.us << " us, circumvent " << c.circumvent);
        EXPECT_EQ(sleepMillisecondsForMicroseconds(c.us, c.circumvent), c.ms);
    }
}

TEST(SleepDurationTest, SecondsBecomeMillisecondsWithTheSameRules)
{
    EXPECT_EQ(sleepMillisecondsForSeconds(1.5, false), 1500U);
    // 0.0015 s is 1.5 ms, which truncates to 1, or is raised to the 2 ms floor with circumvent.
    EXPECT_EQ(sleepMillisecondsForSeconds(0.0015, false), 1U);
    EXPECT_EQ(sleepMillisecondsForSeconds(0.0015, true), 2U);
    EXPECT_EQ(sleepMillisecondsForSeconds(-1.0, false), 0U);
    // Never the platform's "no limit".
    EXPECT_EQ(sleepMillisecondsForSeconds(std::numeric_limits<double>::infinity(), false), kLongestSleepMs);
}

TEST(SleepDurationTest, TickBudgetTruncatesAndStaysInRange)
{
    // 0.5 s at 3e9 Hz is 1.5e9 ticks, and 1 s at 2.9 Hz truncates to 2. Negative or NaN inputs
    // give 0, and 1e20 * 3e9 saturates at the int64 maximum.
    EXPECT_EQ(tickBudget(0.5, 3e9), 1500000000);
    EXPECT_EQ(tickBudget(1.0, 2.9), 2);
    EXPECT_EQ(tickBudget(0.0, 3e9), 0);
    EXPECT_EQ(tickBudget(-1.0, 3e9), 0);
    EXPECT_EQ(tickBudget(1.0, -1.0), 0);
    EXPECT_EQ(tickBudget(std::numeric_limits<double>::quiet_NaN(), 3e9), 0);
    EXPECT_EQ(tickBudget(1e20, 3e9), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
