/*
 * Table tests for two pure helpers. deadlineAfter adds milliseconds to a seconds-and-nanoseconds
 * time, carrying whole seconds. elapsedTicks counts ticks between two int64 readings, including a
 * wrap past the maximum back to zero.
 */
#include "TimeArithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using Brantel::AbsoluteTime;
using Brantel::deadlineAfter;
using Brantel::elapsedTicks;

struct DeadlineCase {
    AbsoluteTime now;
    unsigned long numMs;
    AbsoluteTime expected;
};

// Largest value tested, one below the unsigned long maximum.
constexpr unsigned long kLongest = std::numeric_limits<unsigned long>::max() - 1;

TEST(DeadlineArithmeticTest, AddsMillisecondsAndCarriesNanoseconds)
{
    // Example: 10.6 s plus 1500 ms splits into 1 s and 500000000 ns. 600000000 + 500000000 ns
    // passes a second, so the result is 12 s and 100000000 ns.
    const DeadlineCase cases[] = {
        {{10, 0}, 0, {10, 0}},
        {{10, 0}, 1500, {11, 500000000}},
        {{10, 499999999}, 500, {10, 999999999}},   // just below a second: no carry
        {{10, 500000000}, 500, {11, 0}},           // exactly a second: carry
        {{10, 600000000}, 1500, {12, 100000000}},  // the 1.5 s wait late in a second
        {{10, 999999999}, 999, {11, 998999999}},   // largest sum of the two parts
        {{10, 0},
         kLongest,
         {10 + static_cast<std::int64_t>(kLongest / 1000), static_cast<long>(kLongest % 1000) * 1000000L}},
    };
    for (const DeadlineCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.now.seconds << "s " << c.now.nanoseconds << "ns + " << c.numMs << "ms");
        const AbsoluteTime deadline = deadlineAfter(c.now, c.numMs);
        EXPECT_EQ(deadline.seconds, c.expected.seconds);
        EXPECT_EQ(deadline.nanoseconds, c.expected.nanoseconds);
    }
}

struct TickCase {
    std::int64_t previous;
    std::int64_t now;
    std::uint64_t expected;
};

TEST(TickArithmeticTest, ElapsedTicksIncludingWrapToZero)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // A reading below the previous one counts as a wrap to zero, not as negative time, so kMax to
    // 0 is a single tick.
    const TickCase cases[] = {
        {100, 250, 150},   {5, 5, 0}, {0, kMax, static_cast<std::uint64_t>(kMax)},
        {kMax - 9, 5, 15},  // 10 ticks up to the wrap, 5 after it
        {kMax, 0, 1},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.previous << " -> " << c.now);
        EXPECT_EQ(elapsedTicks(c.previous, c.now), c.expected);
    }
}

}  // namespace
