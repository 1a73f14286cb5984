/*
 * Windows half of ProcessorClock: the rate is read once from the first processor's "~MHz" registry
 * value and scaled to hertz; intervals are not measured here.
 */
#include "ProcessorClock.h"

#include <windows.h>

namespace Brantel {

namespace {

constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* kMegahertzValue = "~MHz";
constexpr double kHertzPerMegahertz = 1000000.0;

}  // namespace

bool ProcessorClock::determineProcessorClockrate()
{
    if (m_ProcessorClockrate.load() < 0.0) {
        DWORD megahertz = 0;
        DWORD size = sizeof(megahertz);
        // A missing key or value leaves the rate undetermined.
        if (RegGetValueA(HKEY_LOCAL_MACHINE, kProcessorKey, kMegahertzValue, RRF_RT_REG_DWORD, nullptr, &megahertz,
                         &size) == ERROR_SUCCESS) {
            // E.g. 2400 MHz stores 2.4e9 Hz, above the 10 MHz floor, so the call returns true.
            m_ProcessorClockrate.store(static_cast<double>(megahertz) * kHertzPerMegahertz);
        }
    }
    return m_ProcessorClockrate.load() > kMinimumPlausibleClockRate;
}

// Not measured on this platform.
double ProcessorClock::getClockInMicroSeconds(bool)
{
    return 0.0;
}

}  // namespace Brantel
