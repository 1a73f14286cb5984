// The process's peak resident memory so far, for tests that bound a call's memory.
#pragma once

#include <cstddef>

namespace boundstest {

size_t PeakResidentBytes();

}  // namespace boundstest
