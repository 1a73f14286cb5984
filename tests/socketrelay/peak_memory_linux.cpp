/*
 * Reports the process's peak resident memory from getrusage, converting kilobytes to bytes, or 0
 * if the call fails.
 */
#include "peak_memory.h"

#include <sys/resource.h>

namespace boundstest {

size_t PeakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0)
        return 0;
    constexpr size_t kBytesPerUnit = 1024;  // ru_maxrss counts kilobytes
    return static_cast<size_t>(usage.ru_maxrss) * kBytesPerUnit;
}

}  // namespace boundstest
