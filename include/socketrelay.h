/* Exports of libsocketrelay.so: a VISA-shaped session API over the LAN. */
#ifndef SOCKETRELAY_H
#define SOCKETRELAY_H

#include "relay_visa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resource-manager handle handed out by scOpenDefaultRM. */
#define SOCKETRELAY_RM_HANDLE ((ViSession)0x131211u)

ViStatus scOpenDefaultRM(ViPSession vi);
ViStatus scOpen(ViSession sesn, ViRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
ViStatus scClose(ViObject vi);
ViStatus scSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
ViStatus scGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
ViStatus scWrite(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus scRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus scVPrintf(ViSession vi, ViString writeFmt, ViVAList params);
ViStatus scVScanf(ViSession vi, ViString readFmt, ViVAList params);
ViStatus scVQueryf(ViSession vi, ViString writeFmt, ViString readFmt, ViVAList params);
ViStatus scReadSTB(ViSession vi, ViPUInt16 stat);
ViStatus scClear(ViObject vi);
ViStatus scSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
ViStatus scStatusDesc(ViObject vi, ViStatus stat, ViChar desc[]);

/* Fast settings: single parameters through the instrument's register block.
 * The checks answer from a per-slot cache and ask the instrument while the
 * cached mask is 0. A failed set or control message reports VI_ERROR_IO (or
 * the receive status); a failed query stores 9999999 or 9999999.9999 and
 * returns VI_ERROR_SYSTEM_ERROR. A parameter index past the instrument's
 * table gives VI_ERROR_INV_PARAMETER and sends nothing. */
ViStatus scFastSettingSupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported);
ViStatus scFastQuerySupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported);
ViStatus scFastSetReal64(ViSession vi, ViUInt32 paraId, ViReal64 value);
ViStatus scFastSetInt32(ViSession vi, ViUInt32 paraId, ViInt32 value);
ViStatus scFastSetMultiple(ViSession vi, const ParaItem* paraList, ViInt32 paraListItemCount);
ViStatus scFastQueryReal64(ViSession vi, ViUInt32 paraId, ViReal64* pValue);
ViStatus scFastQueryInt32(ViSession vi, ViUInt32 paraId, ViInt32* pValue);
ViStatus scFastSendControlMessage(ViSession vi, ViInt32 message);

/* Each entry of the discovery list holds at least this many bytes; at most
 * this many (text and NUL) are written into one. */
#define SOCKETRELAY_DISCOVERY_ENTRY_SIZE 64

/* Finds the instruments on every adapter. info: *infoCount entries of
 * SOCKETRELAY_DISCOVERY_ENTRY_SIZE bytes, or null to count only. On return
 * *infoCount is the number found; each entry reads "type,serial,host". Too
 * small a list gives VI_ERROR_ALLOC and leaves the host texts unrewritten. */
ViStatus scEnumerateSocketDevices(ViPString info, ViPInt32 infoCount);

#ifdef __cplusplus
}
#endif

#endif
