#ifndef BRANTEL_PROCESSOR_CLOCK_H
#define BRANTEL_PROCESSOR_CLOCK_H

#include "relay_export.h"

#include <atomic>
#include <cstdint>

namespace Brantel {

// A processor clock rate at or below this is taken as not determined.
constexpr double kMinimumPlausibleClockRate = 10000000.0;

// The processor's time-stamp counter and its rate.
class RELAY_EXPORT ProcessorClock {
public:
    // Reads the rate once (while it is still undetermined); true when it exceeds 10 MHz.
    static bool determineProcessorClockrate();
    // Ticks per second; -1.0 until determined.
    static double getProcessorClockrate();
    static std::int64_t readProcessorClock();
    static double readSeconds();
    // true: microseconds since the previous call; false: only restarts the interval, returns 0.
    // The Windows build always returns 0.
    static double getClockInMicroSeconds(bool bIsToCalculate);

private:
    static std::atomic<double> m_ProcessorClockrate;
};

}  // namespace Brantel

#endif
