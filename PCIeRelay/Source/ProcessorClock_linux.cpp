#include "ProcessorClock.h"

#include "CpuInfoClock.h"

namespace Brantel {

namespace {

constexpr const char* kCpuInfoPath = "/proc/cpuinfo";
constexpr double kMinimumPlausibleRate = 10000000.0;

}  // namespace

bool ProcessorClock::determineProcessorClockrate()
{
    const double current = m_ProcessorClockrate.load();
    if (current < 0.0) {
        m_ProcessorClockrate.store(cpuClockHzFromFile(kCpuInfoPath, current));
    }
    return m_ProcessorClockrate.load() > kMinimumPlausibleRate;
}

}  // namespace Brantel
