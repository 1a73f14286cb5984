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

/* The most instruments of one type the library serves: the room a caller gives
 * pcEnumeratePCIeDevices to learn every serial number. */
#define PCIERELAY_MAX_DEVICES 16

/* Formatted output fits in this many bytes with its NUL (pcVPrintf), a query's
 * text in PCIERELAY_QUERY_BUFFER_SIZE (pcVQueryf); pcSetBuf changes neither. */
#define PCIERELAY_WRITE_BUFFER_SIZE 1000
#define PCIERELAY_QUERY_BUFFER_SIZE 2048

/* Failures and ownership. Every export returns a status: negative for an
 * error, positive for a warning; an unexpected internal failure gives
 * VI_ERROR_SYSTEM_ERROR. Every buffer belongs to the caller: the library reads
 * or fills it during the call, keeps no pointer to it, and hands out nothing
 * the caller must free. A session is the library's from pcOpen to pcClose. A
 * handle that names no open session makes a call return VI_SUCCESS and touch
 * nothing, unless its comment says otherwise. Unlike the LAN library, a null
 * pointer where a result must be stored gives VI_ERROR_USER_BUF (pcRead's
 * retCnt may be null). */

/* Stores PCIERELAY_RM_HANDLE in *vi; VI_ERROR_USER_BUF when vi is null. */
ViStatus pcOpenDefaultRM(ViPSession vi);
/* Resources read PCIE::manufacturer::device::serial::INSTR in any letter case; the device is a
 * type name ("NEL"), a hexadecimal PCI device id ("0x2b1f") or a decimal one ("11039").
 * The first open opens the driver; the close that leaves no session open closes it again, and so
 * does closing the resource manager while no session is open.
 * sesn, mode and timeout are not used. On success *vi is a handle from 0 to 99.
 * On failure *vi is 0 and the status says why: VI_ERROR_INV_EXPR (malformed
 * resource), VI_ERROR_USER_BUF (vi is null), VI_ERROR_RSRC_NFOUND (no such
 * instrument, or no driver), VI_ERROR_ALLOC (all 100 handles in use). */
ViStatus pcOpen(ViSession sesn, ViRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
/* Frees the session. VI_SUCCESS, also for the resource-manager handle and a
 * handle that is not open. */
ViStatus pcClose(ViObject vi);
/* VI_ATTR_TMO_VALUE (milliseconds), VI_ATTR_TERMCHAR, VI_ATTR_TERMCHAR_EN,
 * VI_ATTR_SEND_END_EN and the two buffer modes are stored (only the timeout
 * changes what the library does); RELAY_ATTR_REG_CHANNEL is accepted. Any
 * other attribute, or a handle that is not open: VI_ERROR_NSUP_ATTR. */
ViStatus pcSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
/* Writes the value at its VISA width: 1 byte for VI_ATTR_TERMCHAR; 2 for
 * VI_ATTR_TERMCHAR_EN, VI_ATTR_SEND_END_EN, the buffer modes, VI_ATTR_MANF_ID,
 * VI_ATTR_MODEL_CODE and VI_ATTR_RSRC_MANF_ID; 4 for VI_ATTR_TMO_VALUE,
 * RELAY_ATTR_REG_CHANNEL and RELAY_ATTR_PCIE_SERIAL. VI_ATTR_MANF_NAME,
 * VI_ATTR_RSRC_MANF_NAME and VI_ATTR_MODEL_NAME write a NUL-terminated text of
 * at most RELAY_ATTR_STRING_SIZE bytes. VI_ATTR_RSRC_MANF_ID and the two maker
 * names answer for any handle. A null attrValue: VI_ERROR_USER_BUF. Any other
 * attribute, or a handle that is not open: VI_ERROR_NSUP_ATTR, nothing
 * written. */
ViStatus pcGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
/* Sends cnt bytes of buf; retCnt is not written. VI_ERROR_IO when the device
 * is lost or the send fails, VI_ERROR_USER_BUF (buf null with cnt > 0),
 * VI_ERROR_INV_LENGTH (cnt above 2^31 - 1). */
ViStatus pcWrite(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* Receives the whole reply; copies at most cnt bytes and drops the rest.
 * No NUL is added; *retCnt (when not null) is set to 0 first, then to the
 * number copied. A reply must arrive whole within the timeout
 * (VI_ERROR_TMO) and is cut at 1,000,000 bytes (VI_SUCCESS_MAX_CNT). On an
 * error buf is untouched: VI_ERROR_USER_BUF (buf null with cnt > 0),
 * VI_ERROR_TMO, VI_ERROR_IO (the device is gone; later reads give
 * VI_ERROR_CONN_LOST), VI_ERROR_ALLOC. */
ViStatus pcRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* Formatted output up to 999 characters; a longer text is refused with VI_ERROR_INV_LENGTH.
 * Nothing is sent then; a null format gives VI_ERROR_INV_FMT. The send's own
 * outcome is not reported: pcWrite reports it. */
ViStatus pcVPrintf(ViSession vi, ViString writeFmt, ViVAList params);
/* Receives one reply as pcRead does and scans it into the targets of params;
 * the caller sizes each target for its conversion (a width such as "%255s"
 * bounds a text). Returns the receive's status: a reply that matches no
 * conversion leaves the targets untouched and is not an error. */
ViStatus pcVScanf(ViSession vi, ViString readFmt, ViVAList params);
/* The query text up to 2047 characters; a longer text is refused with VI_ERROR_INV_LENGTH.
 * params holds the write arguments, then the scan targets. A null write
 * format gives VI_ERROR_INV_FMT; a write conversion whose argument cannot be
 * skipped, VI_ERROR_NSUP_FMT. Nothing is sent on any of these; the reading is
 * pcVScanf's. */
ViStatus pcVQueryf(ViSession vi, ViString writeFmt, ViString readFmt, ViVAList params);
/* Not offered: VI_ERROR_NSUP_ATTR, stat untouched. */
ViStatus pcReadSTB(ViSession vi, ViPUInt16 stat);
/* Discards the pending input of the session's instrument. VI_SUCCESS. */
ViStatus pcClear(ViObject vi);
/* Does nothing. VI_SUCCESS. */
ViStatus pcSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
/* Copies the text of stat and its NUL into desc, which holds
 * RELAY_STATUS_DESC_SIZE bytes; vi is not used. VI_SUCCESS, or
 * VI_WARN_UNKNOWN_STATUS with "Error Code not defined" for a code without a
 * text; VI_ERROR_USER_BUF when desc is null. */
ViStatus pcStatusDesc(ViObject vi, ViStatus stat, ViChar desc[]);

/* Fast settings through the instrument's register block, as in the LAN library.
 * The register block is always there: a check asks the instrument while its
 * cached mask is 0, stores 0 and returns VI_ERROR_SYSTEM_ERROR when that
 * fails. A null supported or pValue gives VI_ERROR_USER_BUF; a failed query
 * stores 9999999 or 9999999.9999 and returns VI_ERROR_SYSTEM_ERROR; an index
 * past the instrument's table gives VI_ERROR_INV_PARAMETER and sends nothing.
 * A set, multiple set or control message that cannot be sent gives
 * VI_ERROR_IO. A multiple set reads paraListItemCount items (each pData a
 * ViInt32 or a ViReal64 by its Type) during the call only; a negative count
 * (VI_ERROR_INV_PARAMETER) or a null list or pData (VI_ERROR_USER_BUF) sends
 * nothing. */
ViStatus pcFastSettingSupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported);
ViStatus pcFastQuerySupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported);
ViStatus pcFastSetReal64(ViSession vi, ViUInt32 paraId, ViReal64 value);
ViStatus pcFastSetInt32(ViSession vi, ViUInt32 paraId, ViInt32 value);
ViStatus pcFastSetMultiple(ViSession vi, const ParaItem* paraList, ViInt32 paraListItemCount);
ViStatus pcFastQueryReal64(ViSession vi, ViUInt32 paraId, ViReal64* pValue);
ViStatus pcFastQueryInt32(ViSession vi, ViUInt32 paraId, ViInt32* pValue);
ViStatus pcFastSendControlMessage(ViSession vi, ViInt32 message);

/* Serial numbers of the instruments of one type (vendor and PCI device id) on the bus.
 * *serialNumberCount: on entry the room in serialNumbers, on return the number stored.
 * Room for PCIERELAY_MAX_DEVICES holds every serial number; with less room
 * the first ones are stored and the call still succeeds. serialNumbers may be
 * null only with a room of 0. VI_ERROR_USER_BUF (serialNumberCount null, or
 * serialNumbers null with room), VI_ERROR_INV_PARAMETER (negative room),
 * VI_ERROR_RSRC_NFOUND (a vendor and device id of no instrument type, 0
 * stored). Opens the driver for the call when no session has it open. */
ViStatus pcEnumeratePCIeDevices(ViInt32 vendorId, ViInt32 deviceId, ViPInt32 serialNumbers, ViPInt32 serialNumberCount);
/* Stores 1 in *pInfo (one ViInt32); VI_ERROR_USER_BUF when pInfo is null. */
ViStatus pcModuleInfo(ViPInt32 pInfo);

#ifdef __cplusplus
}
#endif

#endif
