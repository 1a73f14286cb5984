/* Exports of libsocketrelay.so: a VISA-shaped session API over the LAN. */
#ifndef SOCKETRELAY_H
#define SOCKETRELAY_H

#include "relay_visa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resource-manager handle handed out by scOpenDefaultRM. */
#define SOCKETRELAY_RM_HANDLE ((ViSession)0x131211u)

/* Threads. The library starts no threads and takes no locks. Calls on
 * different sessions may run on different threads at the same time. The
 * caller serialises:
 *  - all calls on one session (one thread at a time per session, the
 *    session's fast-setting calls included);
 *  - scOpen and scClose against every other call that names a session, on
 *    any session: they change the session table that every such call reads.
 * scOpenDefaultRM, scStatusDesc and scEnumerateSocketDevices share no state
 * with sessions (discovery opens endpoints and a connection of its own) and
 * may run beside any call. The library-wide default timeout is only read. */

/* Bounds of one receive on the message channel (scRead, scVScanf, scVQueryf):
 * a reply holds at most SOCKETRELAY_MAX_REPLY_BYTES; one that reaches it
 * without having ended gives VI_ERROR_IO, no data, and closes the connection.
 * Whatever keeps arriving, a receive ends after SOCKETRELAY_RECEIVE_TIME_MULTIPLE
 * times the session timeout (VI_ERROR_TMO, no data, connection closed; a
 * receive that simply sees no more bytes for one timeout keeps its connection
 * and what came, as before). A timeout of 0 waits without limit, under the size
 * bound. A closed connection answers later calls with VI_ERROR_CONN_LOST.
 * The identification that scOpen and discovery receive is bounded the same
 * way, with SOCKETRELAY_MAX_IDENTIFICATION_BYTES: a peer that breaks it makes
 * scOpen fail with that receive's status (VI_ERROR_IO or VI_ERROR_TMO) and
 * discovery list the host as UNKNOWN. */
#define SOCKETRELAY_MAX_REPLY_BYTES (64u * 1024u * 1024u)
#define SOCKETRELAY_MAX_IDENTIFICATION_BYTES (64u * 1024u)
#define SOCKETRELAY_RECEIVE_TIME_MULTIPLE 4u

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
 * cached mask is 0. A set, a multiple set or a control message returns
 * VI_SUCCESS only when its frame was sent and, where it waits for one (every
 * control message; every set from firmware 3.20.348 on, and in synchronous
 * mode before it), the instrument answered exactly "Ack\n". Anything else is
 * VI_ERROR_IO: a failed send (also for asynchronous sets, which wait for
 * nothing), another reply, or no reply within the session timeout. A failed
 * query stores 9999999 or 9999999.9999 and returns VI_ERROR_SYSTEM_ERROR.
 * A parameter index past the instrument's table gives VI_ERROR_INV_PARAMETER
 * and sends nothing.
 * Only the session's own instrument answers: a reply counts only when it
 * comes from the hardware address the session resolved when it opened and
 * carries the number of the request just sent. Frames of other instruments
 * and hosts, and replies to earlier requests (for example an acknowledgement
 * that came after its set timed out), are passed over until the timeout. */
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
