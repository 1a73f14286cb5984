// The binder: a VISA-shaped interface whose sessions are served by whichever library
// the resource string selects (VISA, LAN relay or PCIe relay), loaded at run time.
#ifndef NELDEMO_BINDER_H
#define NELDEMO_BINDER_H

#include "backend_table.h"
#include "relay_visa.h"

// Attributes the binder keeps itself.
inline constexpr ViAttr IO_ATTR_FAST_MODE = 0x1FFF0000u;
inline constexpr ViAttr IO_ATTR_ASYNC_SETTINGS = 0x1FFF0001u;
// The driver's user-data attribute; differs from the relay libraries' VI_ATTR_USER_DATA.
inline constexpr ViAttr IO_ATTR_USER_DATA = 0x3FFF000Au;

// Resource-manager handles carry this bit; session handles never do.
inline constexpr ViSession IO_RM_HANDLE_FLAG = 0x10000u;
// Handed out when the session table is full.
inline constexpr ViSession IO_NO_HANDLE = 0xFFFFFFFFu;
inline constexpr int IO_SESSION_SLOTS = 100;

ViStatus ioOpenDefaultRM(ViPSession rm);
ViStatus ioOpen(ViSession rm, ViConstString resource, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
ViStatus ioClose(ViObject handle);
ViStatus ioStatusDesc(ViObject vi, ViStatus status, ViChar text[]);
ViStatus ioSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value);
ViStatus ioGetAttribute(ViObject handle, ViAttr attribute, void* value);
ViStatus ioWrite(ViSession vi, ViBuf buffer, ViUInt32 count, ViPUInt32 returnCount);
ViStatus ioRead(ViSession vi, ViPBuf buffer, ViUInt32 count, ViPUInt32 returnCount);
ViStatus ioPrintf(ViSession vi, ViConstString format, ...);
ViStatus ioScanf(ViSession vi, ViConstString format, ...);
ViStatus ioQueryf(ViSession vi, ViConstString writeFormat, ViConstString readFormat, ...);
ViStatus ioSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
ViStatus ioClear(ViObject vi);

ViStatus ioFastSettingSupported(ViSession vi, ViUInt32 parameterId, ViPUInt32 supported);
ViStatus ioFastQuerySupported(ViSession vi, ViUInt32 parameterId, ViPUInt32 supported);
ViStatus ioFastSetReal64(ViSession vi, ViUInt32 parameterId, ViReal64 value);
ViStatus ioFastSetInt32(ViSession vi, ViUInt32 parameterId, ViInt32 value);
ViStatus ioFastSetMultiple(ViSession vi, const ParaItem* list, ViInt32 count);
ViStatus ioFastQueryReal64(ViSession vi, ViUInt32 parameterId, ViReal64* value);
ViStatus ioFastQueryInt32(ViSession vi, ViUInt32 parameterId, ViInt32* value);

ViStatus ioEnumeratePCIeDevices(ViInt32 vendorId, ViInt32 deviceId, ViInt32* serialNumbers, ViInt32* count);
ViStatus ioEnumerateSocketDevices(ViPString entries, ViPInt32 count);

// Library-level operations, reference counted per kind.
void LoadBackend(BackendKind kind);
void ReleaseBackend(BackendKind kind);
bool BackendLoaded(BackendKind kind);
int BackendLoadCount(BackendKind kind);

#endif
