// Sleep and spin lengths of the Windows thread runtime as pure arithmetic: the platform sleeps
// in whole milliseconds and spins on the tick counter.
#ifndef BRANTEL_SLEEP_DURATION_H
#define BRANTEL_SLEEP_DURATION_H

#include <cstdint>
#include <limits>

namespace Brantel {

// Sleeps below this take kJitterFreeSleepMs when jitter is circumvented.
constexpr double kJitterFreeBelowMicroseconds = 2000.0;
constexpr std::uint32_t kJitterFreeSleepMs = 2;
// The platform reads the all-ones value as "no limit"; a finite sleep stops one short of it.
constexpr std::uint32_t kLongestSleepMs = 0xFFFFFFFEU;
constexpr double kMicrosecondsPerMillisecond = 1000.0;
constexpr double kMicrosecondsPerSecondF = 1000000.0;

// Milliseconds to sleep for numUs microseconds (whole milliseconds, rounded down). NaN and
// negative lengths sleep nothing, overlong ones kLongestSleepMs.
inline std::uint32_t sleepMillisecondsForMicroseconds(double numUs, bool circumventJitter)
{
    const double us = numUs > 0.0 ? numUs : 0.0;
    if (circumventJitter && us < kJitterFreeBelowMicroseconds) {
        return kJitterFreeSleepMs;
    }
    const double ms = us / kMicrosecondsPerMillisecond;
    if (ms >= static_cast<double>(kLongestSleepMs)) {
        return kLongestSleepMs;
    }
    return static_cast<std::uint32_t>(ms);
}

inline std::uint32_t sleepMillisecondsForSeconds(double numSec, bool circumventJitter)
{
    return sleepMillisecondsForMicroseconds(numSec * kMicrosecondsPerSecondF, circumventJitter);
}

// Ticks in numSec at ticksPerSecond, truncated; 0 for NaN or anything not positive, the largest
// count for what does not fit.
inline std::int64_t tickBudget(double numSec, double ticksPerSecond)
{
    const double ticks = numSec * ticksPerSecond;
    if (!(ticks > 0.0)) {
        return 0;
    }
    // 2^63: the first value that no longer fits.
    constexpr double kFirstUnrepresentable = 9223372036854775808.0;
    if (ticks >= kFirstUnrepresentable) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(ticks);
}

}  // namespace Brantel

#endif
