// The process's peak resident memory so far, for tests that bound a call's memory.
#ifndef TESTS_SOCKETRELAY_PEAK_MEMORY_H
#define TESTS_SOCKETRELAY_PEAK_MEMORY_H

#include <cstddef>

namespace boundstest {

size_t PeakResidentBytes();

}  // namespace boundstest

#endif
