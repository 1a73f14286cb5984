// Variadic front ends of the LAN library's va_list exports, as a C caller
// writes them; shared by the tests and the benchmark.
#ifndef SIMSUPPORT_SC_CALLS_H
#define SIMSUPPORT_SC_CALLS_H

#include <cstdarg>

#include "socketrelay.h"

namespace sccalls {

inline ViStatus Printf(ViSession vi, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const ViStatus status = scVPrintf(vi, const_cast<ViString>(format), ap);
  va_end(ap);
  return status;
}

inline ViStatus Scanf(ViSession vi, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const ViStatus status = scVScanf(vi, const_cast<ViString>(format), ap);
  va_end(ap);
  return status;
}

inline ViStatus Queryf(ViSession vi, const char* write, const char* read, ...) {
  va_list ap;
  va_start(ap, read);
  const ViStatus status = scVQueryf(vi, const_cast<ViString>(write), const_cast<ViString>(read), ap);
  va_end(ap);
  return status;
}

}  // namespace sccalls

#endif
