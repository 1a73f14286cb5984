/*
 * Linux half of ProcessorClock: the rate is read once from /proc/cpuinfo, and microsecond
 * intervals are measured from the tick count of the previous call, which is kept in one
 * process-wide atomic shared by all threads.
 */
#include "ProcessorClock.h"

#include "CpuInfoClock.h"
#include "TimeArithmetic.h"

namespace Brantel {

namespace {

constexpr const char* kCpuInfoPath = "/proc/cpuinfo";
constexpr double kMicrosecondsPerSecond = 1e6;

std::atomic<std::int64_t> g_previousTicks{0};

}  // namespace

bool ProcessorClock::determineProcessorClockrate()
{
    const double current = m_ProcessorClockrate.load();
    if (current < 0.0) {
        m_ProcessorClockrate.store(cpuClockHzFromFile(kCpuInfoPath, current));
    }
    return m_ProcessorClockrate.load() > kMinimumPlausibleClockRate;
}

double ProcessorClock::getClockInMicroSeconds(bool bIsToCalculate)
{
    const std::int64_t now = readProcessorClock();
    // The exchange records now even when no interval is wanted, which is how a false argument
    // restarts the interval.
    const std::int64_t previous = g_previousTicks.exchange(now);
    if (!bIsToCalculate) {
        return 0.0;
    }
    return static_cast<double>(elapsedTicks(previous, now)) / (m_ProcessorClockrate.load() / kMicrosecondsPerSecond);
}

}  // namespace Brantel
