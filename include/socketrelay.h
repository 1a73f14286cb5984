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

/* Failures and ownership. Every export returns a status: negative for an
 * error, positive for a warning; an unexpected internal failure gives
 * VI_ERROR_SYSTEM_ERROR. Every buffer belongs to the caller: the library reads
 * or fills it during the call, keeps no pointer to it, and hands out nothing
 * the caller must free. A session is the library's from scOpen to scClose. A
 * handle that names no open session makes a call return VI_SUCCESS and touch
 * nothing, unless its comment says otherwise. */

/* Stores SOCKETRELAY_RM_HANDLE in *vi (nothing when vi is null). VI_SUCCESS. */
ViStatus scOpenDefaultRM(ViPSession vi);
/* Connects to "TCPIP::host::port::SOCKET" (any letter case) and asks for the
 * identification; sesn, mode and timeout are not used. On success *vi is a
 * handle from 0 to 99. On failure *vi is 0 and the status says why:
 * VI_ERROR_INV_EXPR (malformed resource), VI_ERROR_USER_BUF (vi is null),
 * VI_ERROR_RSRC_NFOUND (no connection), VI_ERROR_IO or VI_ERROR_TMO (the
 * identification broke its bounds), VI_ERROR_ALLOC (all 100 handles in use). */
ViStatus scOpen(ViSession sesn, ViRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
/* Closes the connections and frees the session. VI_SUCCESS, also for the
 * resource-manager handle and a handle that is not open. */
ViStatus scClose(ViObject vi);
/* VI_ATTR_USER_DATA (low 32 bits kept) and VI_ATTR_TMO_VALUE (milliseconds)
 * are stored; VI_ATTR_SEND_END_EN, VI_ATTR_TERMCHAR_EN and the two buffer
 * modes are accepted and ignored. Any other attribute, or a handle that is not
 * open: VI_ERROR_NSUP_ATTR. */
ViStatus scSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
/* Writes the value at its VISA width: 2 bytes for VI_ATTR_INTF_TYPE and the
 * buffer modes, 4 for VI_ATTR_USER_DATA, VI_ATTR_TMO_VALUE and
 * RELAY_ATTR_REG_CHANNEL. VI_ATTR_MANF_NAME and VI_ATTR_RSRC_MANF_NAME write a
 * NUL-terminated text for any handle, at most RELAY_ATTR_STRING_SIZE bytes.
 * VI_ATTR_SEND_END_EN succeeds and writes nothing. A null attrValue succeeds
 * and writes nothing. Any other attribute, or a handle that is not open:
 * VI_ERROR_NSUP_ATTR, nothing written. */
ViStatus scGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
/* Sends cnt bytes of buf; retCnt is not written. VI_ERROR_USER_BUF (buf null
 * with cnt > 0), VI_ERROR_INV_LENGTH (cnt above 2^31 - 1), VI_ERROR_CONN_LOST
 * (connection closed), VI_ERROR_IO (send failed). */
ViStatus scWrite(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* Receives one reply under the bounds above and copies at most cnt bytes of it
 * into buf, with no NUL added; *retCnt (when not null) is the number copied. A
 * reply longer than cnt keeps its rest for the next receive. On an error
 * (VI_ERROR_USER_BUF for buf null with cnt > 0, or the receive's status) buf
 * and *retCnt are untouched. */
ViStatus scRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* Formats into the session's write buffer (1000 bytes unless scSetBuf changes
 * it) and sends the text. A text that does not fit with its NUL is refused with
 * VI_ERROR_INV_LENGTH and nothing is sent; a null format gives
 * VI_ERROR_INV_FMT. The send's own outcome is not reported: scWrite reports it. */
ViStatus scVPrintf(ViSession vi, ViString writeFmt, ViVAList params);
/* Receives one reply under the bounds above and scans it into the targets of
 * params; the caller sizes each target for its conversion (a width such as
 * "%255s" bounds a text). Returns the receive's status: a reply that matches
 * no conversion leaves the targets untouched and is not an error. */
ViStatus scVScanf(ViSession vi, ViString readFmt, ViVAList params);
/* scVPrintf's writing, then scVScanf's reading; params holds the write
 * arguments, then the scan targets. A write format with a conversion whose
 * argument cannot be skipped is refused with VI_ERROR_NSUP_FMT before
 * anything is sent. */
ViStatus scVQueryf(ViSession vi, ViString writeFmt, ViString readFmt, ViVAList params);
/* Not offered on the LAN: VI_SUCCESS, *stat not written, nothing sent. */
ViStatus scReadSTB(ViSession vi, ViPUInt16 stat);
/* The LAN channel has no device clear: VI_SUCCESS, nothing sent. */
ViStatus scClear(ViObject vi);
/* Replaces the read (VI_READ_BUF) and/or write (VI_WRITE_BUF) buffer with one
 * of size bytes; VI_ERROR_ALLOC when that memory is not to be had, the old
 * buffer then stays. */
ViStatus scSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
/* Copies the text of stat and its NUL into desc, which holds
 * RELAY_STATUS_DESC_SIZE bytes; vi is not used. VI_SUCCESS, or
 * VI_WARN_UNKNOWN_STATUS with "Error Code not defined" for a code without a
 * text. A null desc gets nothing. */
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
 * that came after its set timed out), are passed over until the timeout.
 * A null supported or pValue gives VI_ERROR_USER_BUF. A check whose
 * capability query fails stores 0 and returns VI_ERROR_SYSTEM_ERROR; a
 * setting check on a session without a register channel stores 0 and returns
 * VI_SUCCESS. A multiple set reads paraListItemCount items (each pData a ViInt32 or a
 * ViReal64 by its Type) during the call only; a negative count
 * (VI_ERROR_INV_PARAMETER), a null list or pData (VI_ERROR_USER_BUF) or an
 * unknown index sends nothing. */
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

/* Finds the instruments on every adapter. info: an array of *infoCount
 * pointers, each to a caller's entry of SOCKETRELAY_DISCOVERY_ENTRY_SIZE bytes
 * (a null pointer is skipped), or null to count only. On return *infoCount is
 * the number found; each entry reads "type,serial,host". Too small a list
 * gives VI_ERROR_ALLOC and leaves the host texts unrewritten. A null infoCount
 * gives VI_ERROR_USER_BUF, a negative one with a list VI_ERROR_INV_PARAMETER. */
ViStatus scEnumerateSocketDevices(ViPString info, ViPInt32 infoCount);

#ifdef __cplusplus
}
#endif

#endif
