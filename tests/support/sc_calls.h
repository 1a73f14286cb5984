// The tests' and the benchmark's names for the LAN library's variadic front
// ends, which the public relay_varargs.h provides.
#ifndef SIMSUPPORT_SC_CALLS_H
#define SIMSUPPORT_SC_CALLS_H

#include "relay_varargs.h"

namespace sccalls {

constexpr auto Printf = &scPrintf;
constexpr auto Scanf = &scScanf;
constexpr auto Queryf = &scQueryf;

}  // namespace sccalls

#endif
