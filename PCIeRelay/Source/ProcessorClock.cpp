/*
 * Reads the x86 time-stamp counter and converts ticks to seconds with a rate held in an atomic;
 * the platform files set the rate, which reads -1.0 until then.
 */
#include "ProcessorClock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#error "ProcessorClock reads the x86 time-stamp counter"
#endif

namespace Brantel {

namespace {

constexpr double kUndeterminedRate = -1.0;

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
    // Before the rate is determined the divisor is -1.0, so the result is negative.
    return static_cast<double>(readProcessorClock()) / m_ProcessorClockrate.load();
}

}  // namespace Brantel
