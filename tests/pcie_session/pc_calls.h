// Variadic front ends of the PCIe library's va_list exports, as a C caller writes them; shared by
// the tests and the benchmark.
#ifndef PCIE_SESSION_PC_CALLS_H
#define PCIE_SESSION_PC_CALLS_H

#include <cstdarg>

#include "pcierelay.h"

namespace pccalls {

inline ViStatus Printf(ViSession vi, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const ViStatus status = pcVPrintf(vi, const_cast<ViString>(format), ap);
    va_end(ap);
    return status;
}

inline ViStatus Scanf(ViSession vi, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const ViStatus status = pcVScanf(vi, const_cast<ViString>(format), ap);
    va_end(ap);
    return status;
}

inline ViStatus Queryf(ViSession vi, const char* write, const char* read, ...)
{
    va_list ap;
    va_start(ap, read);
    const ViStatus status = pcVQueryf(vi, const_cast<ViString>(write), const_cast<ViString>(read), ap);
    va_end(ap);
    return status;
}

}  // namespace pccalls

#endif
