/* Optional variadic front ends of the va_list exports: scPrintf, scScanf and
 * scQueryf for the LAN library, pcPrintf, pcScanf and pcQueryf for the PCIe
 * library. They are static inline functions compiled into the caller, not
 * exports, so a program links only the library whose front ends it calls; each
 * builds the va_list and returns the export's status unchanged. A query takes
 * the write arguments first, then the scan targets. */
#ifndef RELAY_VARARGS_H
#define RELAY_VARARGS_H

#include <stdarg.h>

#include "pcierelay.h"
#include "socketrelay.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline ViStatus scPrintf(ViSession vi, const char* writeFmt, ...)
{
    va_list ap;
    va_start(ap, writeFmt);
    ViStatus status = scVPrintf(vi, (ViString)writeFmt, ap);
    va_end(ap);
    return status;
}

static inline ViStatus scScanf(ViSession vi, const char* readFmt, ...)
{
    va_list ap;
    va_start(ap, readFmt);
    ViStatus status = scVScanf(vi, (ViString)readFmt, ap);
    va_end(ap);
    return status;
}

static inline ViStatus scQueryf(ViSession vi, const char* writeFmt, const char* readFmt, ...)
{
    va_list ap;
    va_start(ap, readFmt);
    ViStatus status = scVQueryf(vi, (ViString)writeFmt, (ViString)readFmt, ap);
    va_end(ap);
    return status;
}

static inline ViStatus pcPrintf(ViSession vi, const char* writeFmt, ...)
{
    va_list ap;
    va_start(ap, writeFmt);
    ViStatus status = pcVPrintf(vi, (ViString)writeFmt, ap);
    va_end(ap);
    return status;
}

static inline ViStatus pcScanf(ViSession vi, const char* readFmt, ...)
{
    va_list ap;
    va_start(ap, readFmt);
    ViStatus status = pcVScanf(vi, (ViString)readFmt, ap);
    va_end(ap);
    return status;
}

static inline ViStatus pcQueryf(ViSession vi, const char* writeFmt, const char* readFmt, ...)
{
    va_list ap;
    va_start(ap, readFmt);
    ViStatus status = pcVQueryf(vi, (ViString)writeFmt, (ViString)readFmt, ap);
    va_end(ap);
    return status;
}

#ifdef __cplusplus
}
#endif

#endif
