// Pure time arithmetic behind the timed waits and the tick clock; no platform types.
#ifndef BRANTEL_TIME_ARITHMETIC_H
#define BRANTEL_TIME_ARITHMETIC_H

#include <cstdint>
#include <limits>

namespace Brantel {

constexpr long kNanosecondsPerSecond = 1000000000L;
constexpr long kNanosecondsPerMillisecond = 1000000L;
constexpr unsigned long kMillisecondsPerSecond = 1000UL;

// A point on a clock: whole seconds and the nanoseconds into the next second (0..999999999).
struct AbsoluteTime {
    std::int64_t seconds;
    long nanoseconds;
};

// `now` plus numMs milliseconds, nanoseconds kept below one second.
constexpr AbsoluteTime deadlineAfter(AbsoluteTime now, unsigned long numMs)
{
    AbsoluteTime deadline{
        now.seconds + static_cast<std::int64_t>(numMs / kMillisecondsPerSecond),
        now.nanoseconds + static_cast<long>(numMs % kMillisecondsPerSecond) * kNanosecondsPerMillisecond};
    // Both parts are below one second, so one carry is always enough.
    if (deadline.nanoseconds >= kNanosecondsPerSecond) {
        deadline.seconds += 1;
        deadline.nanoseconds -= kNanosecondsPerSecond;
    }
    return deadline;
}

// Ticks from `previous` to `now` on a counter that wraps from the largest signed value to 0.
// Computed unsigned so that no intermediate value overflows.
constexpr std::uint64_t elapsedTicks(std::int64_t previous, std::int64_t now)
{
    if (now >= previous) {
        return static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(previous);
    }
    return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - static_cast<std::uint64_t>(previous) +
           1U + static_cast<std::uint64_t>(now);
}

}  // namespace Brantel

#endif
