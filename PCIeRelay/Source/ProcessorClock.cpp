#include "ProcessorClock.h"

#include "TimeArithmetic.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#error "ProcessorClock reads the x86 time-stamp counter"
#endif

namespace Brantel {

namespace {

constexpr double kUndeterminedRate = -1.0;
constexpr double kMicrosecondsPerSecond = 1e6;

std::atomic<std::int64_t> g_previousTicks{0};

}  // namespace

std::atomic<double> ProcessorClock::m_ProcessorClockrate{kUndeterminedRate};

double ProcessorClock::getProcessorClockrate()
{
    return m_ProcessorClockrate.load();
}

std::int64_t ProcessorClock::readProcessorClock()
{
    return static_cast<std::int64_t>(__rdtsc());
}

double ProcessorClock::readSeconds()
{
    return static_cast<double>(readProcessorClock()) / m_ProcessorClockrate.load();
}

double ProcessorClock::getClockInMicroSeconds(bool bIsToCalculate)
{
    const std::int64_t now = readProcessorClock();
    const std::int64_t previous = g_previousTicks.exchange(now);
    if (!bIsToCalculate) {
        return 0.0;
    }
    return static_cast<double>(elapsedTicks(previous, now)) / (m_ProcessorClockrate.load() / kMicrosecondsPerSecond);
}

}  // namespace Brantel
