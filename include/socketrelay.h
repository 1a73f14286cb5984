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

#ifdef __cplusplus
}
#endif

#endif
