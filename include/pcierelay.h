/* Exports of libpcierelay.so: a VISA-shaped session API over the PCIe bus. */
#ifndef PCIERELAY_H
#define PCIERELAY_H

#include "relay_visa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resource-manager handle handed out by pcOpenDefaultRM. */
#define PCIERELAY_RM_HANDLE ((ViSession)0x131211u)

/* PCI vendor id of the instruments, answered for VI_ATTR_RSRC_MANF_ID. */
#define PCIERELAY_VENDOR_ID 0x1e5d

/* Resources read PCIE::manufacturer::device::serial::INSTR in any letter case; the device is a
 * type name ("NEL"), a hexadecimal PCI device id ("0x2b1f") or a decimal one ("11039").
 * The first open opens the driver; the close that leaves no session open closes it again, and so
 * does closing the resource manager while no session is open. */
ViStatus pcOpenDefaultRM(ViPSession vi);
ViStatus pcOpen(ViSession sesn, ViRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
ViStatus pcClose(ViObject vi);
ViStatus pcSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
ViStatus pcGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
ViStatus pcWrite(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* Receives the whole reply; copies at most cnt bytes and drops the rest. */
ViStatus pcRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* Formatted output up to 999 characters; a longer text is refused with VI_ERROR_INV_LENGTH. */
ViStatus pcVPrintf(ViSession vi, ViString writeFmt, ViVAList params);
ViStatus pcVScanf(ViSession vi, ViString readFmt, ViVAList params);
/* The query text up to 2047 characters; a longer text is refused with VI_ERROR_INV_LENGTH. */
ViStatus pcVQueryf(ViSession vi, ViString writeFmt, ViString readFmt, ViVAList params);
/* Not offered: VI_ERROR_NSUP_ATTR, stat untouched. */
ViStatus pcReadSTB(ViSession vi, ViPUInt16 stat);
/* Discards the pending input of the session's instrument. */
ViStatus pcClear(ViObject vi);
/* Does nothing. */
ViStatus pcSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
ViStatus pcStatusDesc(ViObject vi, ViStatus stat, ViChar desc[]);

/* Fast settings through the instrument's register block, as in the LAN library. */
ViStatus pcFastSettingSupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported);
ViStatus pcFastQuerySupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported);
ViStatus pcFastSetReal64(ViSession vi, ViUInt32 paraId, ViReal64 value);
ViStatus pcFastSetInt32(ViSession vi, ViUInt32 paraId, ViInt32 value);
ViStatus pcFastSetMultiple(ViSession vi, const ParaItem* paraList, ViInt32 paraListItemCount);
ViStatus pcFastQueryReal64(ViSession vi, ViUInt32 paraId, ViReal64* pValue);
ViStatus pcFastQueryInt32(ViSession vi, ViUInt32 paraId, ViInt32* pValue);
ViStatus pcFastSendControlMessage(ViSession vi, ViInt32 message);

/* Serial numbers of the instruments of one type (vendor and PCI device id) on the bus.
 * *serialNumberCount: on entry the room in serialNumbers, on return the number stored. */
ViStatus pcEnumeratePCIeDevices(ViInt32 vendorId, ViInt32 deviceId, ViPInt32 serialNumbers,
                                ViPInt32 serialNumberCount);
/* Stores 1. */
ViStatus pcModuleInfo(ViPInt32 pInfo);

#ifdef __cplusplus
}
#endif

#endif
