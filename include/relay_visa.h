/* VISA-shaped types, status codes and attribute identifiers shared by the relay libraries.
 * Written for this project from the VISA type model; usable from C and C++. */
#ifndef RELAY_VISA_H
#define RELAY_VISA_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The VISA-named types, status codes, attributes and constants below can be
 * left out: define RELAY_NO_VISA_NAMES and include a VISA library's header
 * first, which then supplies them. The relay-named parts stay in either case. */
#ifndef RELAY_NO_VISA_NAMES
typedef uint8_t ViByte;
/* Byte pointer for data going out, as pcWrite's buf takes it; it is not const-qualified, so
   passing a const buffer needs a cast. */
typedef ViByte* ViBuf;
/* Same type as ViBuf and used as pcRead's receiving buffer; the two names differ only in intent,
   so the compiler will not catch a send buffer passed where a receive buffer belongs. */
typedef ViByte* ViPBuf;
/* Plain char, whose signedness depends on the platform, so a text byte above 0x7F may read as
   negative. */
typedef char ViChar;
/* Non-const text pointer; the format parameters of the V-printf, V-scanf and V-query exports use
   it, which is why the variadic front ends cast their const char* formats. */
typedef ViChar* ViString;
/* Read-only counterpart of ViString. */
typedef const ViChar* ViConstString;
/* Pointer to a text pointer, the shape of a parameter through which a call stores a ViString. */
typedef ViString* ViPString;
/* A resource name is just a ViString; the structure pcOpen expects
   (PCIE::manufacturer::device::serial::INSTR) is checked at run time, not by this type. */
typedef ViString ViRsrc;
/* 16-bit unsigned; the base of ViBoolean and the target width of pcReadSTB. */
typedef uint16_t ViUInt16;
typedef ViUInt16* ViPUInt16;
typedef int16_t ViInt16;
/* 32-bit unsigned counts and handles; a ViUInt32 can hold up to 2^32 - 1, but pcWrite refuses a
   cnt above 2^31 - 1. */
typedef uint32_t ViUInt32;
/* Where a call stores a 32-bit count, such as pcRead's retCnt, which may be null there. */
typedef ViUInt32* ViPUInt32;
/* Signed 32-bit; also the base of ViStatus, so a code written as 0xBFFF.... reads back negative. */
typedef int32_t ViInt32;
/* Used by pcEnumeratePCIeDevices both for the serial-number array and for the room/count value it
   reads on entry and overwrites on return. */
typedef ViInt32* ViPInt32;
/* Double-precision value of the real-valued fast set and query calls. */
typedef double ViReal64;
typedef ViReal64* ViPReal64;
/* Signed, so the sign carries the meaning: negative is an error, positive a warning, zero success.
   For example, 0xBFFF0000 (VI_ERROR_SYSTEM_ERROR) is -1073807360 as a ViStatus, while 0x3FFF0085
   stays positive. */
typedef ViInt32 ViStatus;
/* Unsigned 32-bit handle; calls that take a ViObject accept both session handles and the
   resource-manager handle. */
typedef ViUInt32 ViObject;
/* An alias rather than a distinct type, so the compiler does not separate a session from the
   resource-manager handle; PCIERELAY_RM_HANDLE is itself a ViSession. */
typedef ViObject ViSession;
/* Out parameter through which pcOpenDefaultRM and pcOpen hand back a handle. */
typedef ViSession* ViPSession;
/* Attribute identifiers are unsigned 32-bit; several share the 0xBFFF high half with error codes,
   so compare them only against other ViAttr values. */
typedef ViUInt32 ViAttr;
/* Type of pcOpen's mode argument, which pcOpen does not use. */
typedef ViUInt32 ViAccessMode;
/* 16 bits wide, which is why pcGetAttribute writes 2 bytes for the boolean attributes such as
   VI_ATTR_TERMCHAR_EN. */
typedef ViUInt16 ViBoolean;
/* Untyped address; nothing about the pointee's size or type is carried. */
typedef void* ViAddr;
/* The va_list itself, so the va_list built by va_start in the variadic front ends passes straight
   through; once the callee has consumed it, the caller may only call va_end on it, as those front
   ends do. */
typedef va_list ViVAList;
#if UINTPTR_MAX > 0xFFFFFFFFu
/* UINTPTR_MAX above 0xFFFFFFFF selects this branch, so the width follows the pointer size and a
   pointer-sized value fits in pcSetAttribute's argument. */
typedef uint64_t ViAttrState; /* 64 bits wide on 64-bit platforms; the libraries use the low 32 */
#else
/* On 32-bit platforms pointers and the attribute value are both 32 bits. */
typedef uint32_t ViAttrState;
#endif

/* Plain 0, usable both as a null pointer constant and as an integer zero. */
#define VI_NULL 0
/* A ViBoolean holding a non-zero value other than 1 is true in C but does not equal VI_TRUE, so
   testing against VI_FALSE is the reliable check. */
#define VI_TRUE 1
#define VI_FALSE 0
#endif /* RELAY_NO_VISA_NAMES */

/* Every status code the system describes, with its text: one list, the rest derives from it. */
#define RELAY_STATUS_LIST(X)                                                                                           \
    X(VI_SUCCESS, 0x00000000, "Operation completed successfully.")                                                     \
    X(VI_SUCCESS_EVENT_EN, 0x3FFF0002,                                                                                 \
      "Specified event is already enabled for at least one of the specified mechanisms.")                              \
    X(VI_SUCCESS_EVENT_DIS, 0x3FFF0003,                                                                                \
      "Specified event is already disabled for at least one of the specified mechanisms.")                             \
    X(VI_SUCCESS_QUEUE_EMPTY, 0x3FFF0004, "Operation completed successfully, but queue was already empty.")            \
    X(VI_SUCCESS_TERM_CHAR, 0x3FFF0005, "The specified termination character was read.")                               \
    X(VI_SUCCESS_MAX_CNT, 0x3FFF0006, "The number of bytes read is equal to the input count.")                         \
    X(VI_WARN_QUEUE_OVERFLOW, 0x3FFF000C,                                                                              \
      "The event queue for the specified type has overflowed (usually due to previous events not having been "         \
      "closed).")                                                                                                      \
    X(VI_WARN_CONFIG_NLOADED, 0x3FFF0077,                                                                              \
      "The specified configuration either does not exist or could not be loaded; using VISA-specified defaults.")      \
    X(VI_SUCCESS_DEV_NPRESENT, 0x3FFF007D,                                                                             \
      "Session opened successfully, but the device at the specified address is not responding.")                       \
    X(VI_SUCCESS_TRIG_MAPPED, 0x3FFF007E, "The path from trigSrc to trigDest is already mapped.")                      \
    X(VI_SUCCESS_QUEUE_NEMPTY, 0x3FFF0080,                                                                             \
      "Wait terminated successfully on receipt of an event notification. There is still at least one more event "      \
      "occurrence of the requested type(s) available for this session.")                                               \
    X(VI_WARN_NULL_OBJECT, 0x3FFF0082, "The specified object reference is uninitialized.")                             \
    X(VI_WARN_NSUP_ATTR_STATE, 0x3FFF0084,                                                                             \
      "Although the specified state of the attribute is valid, it is not supported by this resource implementation.")  \
    X(VI_WARN_UNKNOWN_STATUS, 0x3FFF0085, "The status code passed to the operation could not be interpreted.")         \
    X(VI_WARN_NSUP_BUF, 0x3FFF0088, "The specified buffer is not supported.")                                          \
    X(VI_SUCCESS_NCHAIN, 0x3FFF0098,                                                                                   \
      "Event handled successfully. Do not invoke any other handlers on this session for this event.")                  \
    X(VI_SUCCESS_NESTED_SHARED, 0x3FFF0099,                                                                            \
      "Operation completed successfully, and this session has nested shared locks.")                                   \
    X(VI_SUCCESS_NESTED_EXCLUSIVE, 0x3FFF009A,                                                                         \
      "Operation completed successfully, and this session has nested exclusive locks.")                                \
    X(VI_SUCCESS_SYNC, 0x3FFF009B, "Asynchronous operation request was actually performed synchronously.")             \
    X(VI_WARN_EXT_FUNC_NIMPL, 0x3FFF00A9,                                                                              \
      "The operation succeeded, but a lower level driver did not implement the extended functionality.")               \
    X(VI_ERROR_SYSTEM_ERROR, 0xBFFF0000, "Unknown system error (miscellaneous error).")                                \
    X(VI_ERROR_INV_OBJECT, 0xBFFF000E, "The given session or object reference is invalid.")                            \
    X(VI_ERROR_RSRC_LOCKED, 0xBFFF000F,                                                                                \
      "Specified type of lock cannot be obtained or specified operation cannot be performed, because the resource is " \
      "locked.")                                                                                                       \
    X(VI_ERROR_INV_EXPR, 0xBFFF0010, "Invalid expression specified for search.")                                       \
    X(VI_ERROR_RSRC_NFOUND, 0xBFFF0011,                                                                                \
      "Insufficient location information or the device or resource is not present in the system.")                     \
    X(VI_ERROR_INV_RSRC_NAME, 0xBFFF0012, "Invalid resource reference specified. Parsing error.")                      \
    X(VI_ERROR_INV_ACC_MODE, 0xBFFF0013, "Invalid access mode.")                                                       \
    X(VI_ERROR_TMO, 0xBFFF0015, "Timeout expired before operation completed.")                                         \
    X(VI_ERROR_CLOSING_FAILED, 0xBFFF0016,                                                                             \
      "Unable to deallocate the previously allocated data structures corresponding to this session or object "         \
      "reference.")                                                                                                    \
    X(VI_ERROR_INV_DEGREE, 0xBFFF001B, "Specified degree is invalid.")                                                 \
    X(VI_ERROR_INV_JOB_ID, 0xBFFF001C, "Specified job identifier is invalid.")                                         \
    X(VI_ERROR_NSUP_ATTR, 0xBFFF001D,                                                                                  \
      "The specified attribute is not defined or supported by the referenced session, event, or find list.")           \
    X(VI_ERROR_NSUP_ATTR_STATE, 0xBFFF001E,                                                                            \
      "The specified state of the attribute is not valid, or is not supported as defined by the session, event, or "   \
      "find list.")                                                                                                    \
    X(VI_ERROR_ATTR_READONLY, 0xBFFF001F, "The specified attribute is read-only.")                                     \
    X(VI_ERROR_INV_LOCK_TYPE, 0xBFFF0020, "The specified type of lock is not supported by this resource.")             \
    X(VI_ERROR_INV_ACCESS_KEY, 0xBFFF0021, "The access key to the resource associated with this session is invalid.")  \
    X(VI_ERROR_INV_EVENT, 0xBFFF0026, "Specified event type is not supported by the resource.")                        \
    X(VI_ERROR_INV_MECH, 0xBFFF0027, "Invalid mechanism specified.")                                                   \
    X(VI_ERROR_HNDLR_NINSTALLED, 0xBFFF0028, "A handler is not currently installed for the specified event.")          \
    X(VI_ERROR_INV_HNDLR_REF, 0xBFFF0029, "The given handler reference is invalid.")                                   \
    X(VI_ERROR_INV_CONTEXT, 0xBFFF002A, "Specified event context is invalid.")                                         \
    X(VI_ERROR_NENABLED, 0xBFFF002F,                                                                                   \
      "The session must be enabled for events of the specified type in order to receive them.")                        \
    X(VI_ERROR_ABORT, 0xBFFF0030, "The operation was aborted.")                                                        \
    X(VI_ERROR_RAW_WR_PROT_VIOL, 0xBFFF0034, "Violation of raw write protocol occurred during transfer.")              \
    X(VI_ERROR_RAW_RD_PROT_VIOL, 0xBFFF0035, "Violation of raw read protocol occurred during transfer.")               \
    X(VI_ERROR_OUTP_PROT_VIOL, 0xBFFF0036, "Device reported an output protocol error during transfer.")                \
    X(VI_ERROR_INP_PROT_VIOL, 0xBFFF0037, "Device reported an input protocol error during transfer.")                  \
    X(VI_ERROR_BERR, 0xBFFF0038, "Bus error occurred during transfer.")                                                \
    X(VI_ERROR_IN_PROGRESS, 0xBFFF0039,                                                                                \
      "Unable to queue the asynchronous operation because there is already an operation in progress.")                 \
    X(VI_ERROR_INV_SETUP, 0xBFFF003A,                                                                                  \
      "Unable to start operation because setup is invalid (due to attributes being set to an inconsistent state).")    \
    X(VI_ERROR_QUEUE_ERROR, 0xBFFF003B, "Unable to queue asynchronous operation.")                                     \
    X(VI_ERROR_ALLOC, 0xBFFF003C, "Insufficient system resources to perform necessary memory allocation.")             \
    X(VI_ERROR_INV_MASK, 0xBFFF003D, "Invalid buffer mask specified.")                                                 \
    X(VI_ERROR_IO, 0xBFFF003E, "Could not perform operation because of I/O error.")                                    \
    X(VI_ERROR_INV_FMT, 0xBFFF003F, "A format specifier in the format string is invalid.")                             \
    X(VI_ERROR_NSUP_FMT, 0xBFFF0041, "A format specifier in the format string is not supported.")                      \
    X(VI_ERROR_LINE_IN_USE, 0xBFFF0042, "The specified trigger line is currently in use.")                             \
    X(VI_ERROR_NSUP_MODE, 0xBFFF0046, "The specified mode is not supported by this VISA implementation.")              \
    X(VI_ERROR_SRQ_NOCCURRED, 0xBFFF004A, "Service request has not been received for the session.")                    \
    X(VI_ERROR_INV_SPACE, 0xBFFF004E, "Invalid address space specified.")                                              \
    X(VI_ERROR_INV_OFFSET, 0xBFFF0051, "Invalid offset specified.")                                                    \
    X(VI_ERROR_INV_WIDTH, 0xBFFF0052, "Invalid source or destination width specified.")                                \
    X(VI_ERROR_NSUP_OFFSET, 0xBFFF0054, "Specified offset is not accessible from this hardware.")                      \
    X(VI_ERROR_NSUP_VAR_WIDTH, 0xBFFF0055, "Cannot support source and destination widths that are different.")         \
    X(VI_ERROR_WINDOW_NMAPPED, 0xBFFF0057, "The specified session is not currently mapped.")                           \
    X(VI_ERROR_RESP_PENDING, 0xBFFF0059, "A previous response is still pending, causing a multiple query error.")      \
    X(VI_ERROR_NLISTENERS, 0xBFFF005F, "No Listeners condition is detected (both NRFD and NDAC are deasserted).")      \
    X(VI_ERROR_NCIC, 0xBFFF0060,                                                                                       \
      "The interface associated with this session is not currently the controller in charge.")                         \
    X(VI_ERROR_NSYS_CNTLR, 0xBFFF0061, "The interface associated with this session is not the system controller.")     \
    X(VI_ERROR_NSUP_OPER, 0xBFFF0067, "The given session or object reference does not support this operation.")        \
    X(VI_ERROR_INTR_PENDING, 0xBFFF0068, "An interrupt is still pending from a previous call.")                        \
    X(VI_ERROR_ASRL_PARITY, 0xBFFF006A, "A parity error occurred during transfer.")                                    \
    X(VI_ERROR_ASRL_FRAMING, 0xBFFF006B, "A framing error occurred during transfer.")                                  \
    X(VI_ERROR_ASRL_OVERRUN, 0xBFFF006C,                                                                               \
      "An overrun error occurred during transfer. A character was not read from the hardware before the next "         \
      "character arrived.")                                                                                            \
    X(VI_ERROR_TRIG_NMAPPED, 0xBFFF006E, "The path from trigSrc to trigDest is not currently mapped.")                 \
    X(VI_ERROR_NSUP_ALIGN_OFFSET, 0xBFFF0070,                                                                          \
      "The specified offset is not properly aligned for the access width of the operation.")                           \
    X(VI_ERROR_USER_BUF, 0xBFFF0071,                                                                                   \
      "A specified user buffer is not valid or cannot be accessed for the required size.")                             \
    X(VI_ERROR_RSRC_BUSY, 0xBFFF0072, "The resource is valid, but VISA cannot currently access it.")                   \
    X(VI_ERROR_NSUP_WIDTH, 0xBFFF0076, "Specified width is not supported by this hardware.")                           \
    X(VI_ERROR_INV_PARAMETER, 0xBFFF0078, "The value of some parameter,which parameter is not known,is invalid.")      \
    X(VI_ERROR_INV_PROT, 0xBFFF0079, "The protocol specified is invalid.")                                             \
    X(VI_ERROR_INV_SIZE, 0xBFFF007B, "Invalid size of window specified.")                                              \
    X(VI_ERROR_WINDOW_MAPPED, 0xBFFF0080, "The specified session currently contains a mapped window.")                 \
    X(VI_ERROR_NIMPL_OPER, 0xBFFF0081, "The given operation is not implemented.")                                      \
    X(VI_ERROR_INV_LENGTH, 0xBFFF0083, "Invalid length specified.")                                                    \
    X(VI_ERROR_INV_MODE, 0xBFFF0091, "The specified mode is invalid.")                                                 \
    X(VI_ERROR_SESN_NLOCKED, 0xBFFF009C, "The current session did not have any lock on the resource.")                 \
    X(VI_ERROR_MEM_NSHARED, 0xBFFF009D, "The device does not export any memory.")                                      \
    X(VI_ERROR_LIBRARY_NFOUND, 0xBFFF009E, "A code library required by VISA could not be located or loaded.")          \
    X(VI_ERROR_NSUP_INTR, 0xBFFF009F,                                                                                  \
      "The interface cannot generate an interrupt on the requested level or with the requested statusID value.")       \
    X(VI_ERROR_INV_LINE, 0xBFFF00A0, "The value specified by the line parameter is invalid.")                          \
    X(VI_ERROR_FILE_ACCESS, 0xBFFF00A1,                                                                                \
      "An error occurred while trying to open the specified file. Possible reasons include an invalid path or lack "   \
      "of access rights.")                                                                                             \
    X(VI_ERROR_FILE_IO, 0xBFFF00A2, "An error occurred while performing I/O on the specified file.")                   \
    X(VI_ERROR_NSUP_LINE, 0xBFFF00A3,                                                                                  \
      "One of the specified lines (trigSrc or trigDest) is not supported by this VISA implementation, or the "         \
      "combination of lines is not a valid mapping.")                                                                  \
    X(VI_ERROR_NSUP_MECH, 0xBFFF00A4, "The specified mechanism is not supported by the given event type.")             \
    X(VI_ERROR_INTF_NUM_NCONFIG, 0xBFFF00A5,                                                                           \
      "The interface type is valid but the specified interface number is not configured.")                             \
    X(VI_ERROR_CONN_LOST, 0xBFFF00A6, "The connection for the given session has been lost.")                           \
    X(VI_ERROR_NPERMISSION, 0xBFFF00A8, "Access to the resource or remote machine is denied.")

#ifndef RELAY_NO_VISA_NAMES
/* Defined only with the VISA names; RELAY_STATUS_LIST stays defined regardless, so the status-text
   table can still be built when a VISA header supplies these enumerators. */
enum RelayStatusCode {
/* Each list entry becomes "name = (ViStatus)(code),", dropping the text. The cast keeps values
   such as 0xBFFF0015 (VI_ERROR_TMO) within a signed 32-bit enumerator, which comes out negative. */
#define RELAY_STATUS_ENUM(name, code, text) name = (ViStatus)(code),
    /* The expansion leaves a trailing comma; RELAY_STATUS_LIST_END absorbs it, and because it is 0
       it shares VI_SUCCESS's value, so code walking the enum must not count it as a status. */
    RELAY_STATUS_LIST(RELAY_STATUS_ENUM)
#undef RELAY_STATUS_ENUM
        RELAY_STATUS_LIST_END = 0
};

/* Standard codes used by the system that have no text in the table. */
#define VI_ERROR_QUEUE_OVERFLOW ((ViStatus)0xBFFF002Du)
/* Like the queue-overflow code above, this code is not in RELAY_STATUS_LIST, so a status-text
   lookup for it falls back to VI_ERROR_UNKNOWN_STATUS_TEXT with VI_WARN_UNKNOWN_STATUS. */
#define VI_ERROR_MACHINE_NAVAIL ((ViStatus)0xBFFF00A7u)
/* The fallback text pcStatusDesc copies for any code without an entry; with its NUL it fits well
   inside RELAY_STATUS_DESC_SIZE. */
#define VI_ERROR_UNKNOWN_STATUS_TEXT "Error Code not defined"

/* Attribute identifiers */
#define VI_ATTR_USER_DATA ((ViAttr)0x3FFF0007u)
/* Stored by pcSetAttribute and read back as 2 bytes; storing it does not change how data is sent. */
#define VI_ATTR_SEND_END_EN ((ViAttr)0x3FFF0016u)
/* Read back as a single byte, so only the low 8 bits of a stored value survive a round trip. */
#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018u)
/* In milliseconds and read back as 4 bytes; the one stored attribute that changes behaviour, as
   the limit within which pcRead's reply must arrive whole. */
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001Au)
/* Read and write buffer modes are only stored and read back as 2 bytes each. */
#define VI_ATTR_RD_BUF_OPER_MODE ((ViAttr)0x3FFF002Au)
#define VI_ATTR_WR_BUF_OPER_MODE ((ViAttr)0x3FFF002Du)
/* Stored and read back as 2 bytes; no shown export terminates reads on VI_ATTR_TERMCHAR. */
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038u)
/* Not among the attributes the PCIe library stores or answers, so both set and get give
   VI_ERROR_NSUP_ATTR for it. */
#define VI_ATTR_RM_SESSION ((ViAttr)0x3FFF00C4u)
/* Read back as 2 bytes. */
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9u)
/* Read back as 2 bytes. */
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DFu)
/* Not answered by the PCIe library's get call, which gives VI_ERROR_NSUP_ATTR for it. */
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171u)
/* Answered for any handle, open session or not, with PCIERELAY_VENDOR_ID in 2 bytes. */
#define VI_ATTR_RSRC_MANF_ID ((ViAttr)0x3FFF0175u)
/* The value equals VI_ERROR_RSRC_BUSY's code, 0xBFFF0072, so an attribute id and a status can
   coincide numerically; the answer is a NUL-terminated text of at most RELAY_ATTR_STRING_SIZE
   bytes, available for any handle. */
#define VI_ATTR_MANF_NAME ((ViAttr)0xBFFF0072u)
/* Text attribute answered only for an open session, within RELAY_ATTR_STRING_SIZE bytes including
   the NUL. */
#define VI_ATTR_MODEL_NAME ((ViAttr)0xBFFF0077u)
/* Text attribute answered for any handle, like VI_ATTR_MANF_NAME. */
#define VI_ATTR_RSRC_MANF_NAME ((ViAttr)0xBFFF0174u)
#endif /* RELAY_NO_VISA_NAMES */

/* Library-specific attributes */
#define RELAY_ATTR_REG_CHANNEL ((ViAttr)0x1FFF0000u) /* 1 when the register path is usable */
/* Read back as 4 bytes; in the 0x1FFF.... range the libraries use for their own attributes, apart
   from the VISA 0x3FFF and 0xBFFF ids. */
#define RELAY_ATTR_PCIE_SERIAL ((ViAttr)0x1FFF0100u)

/* Bytes a caller gives a status text (scStatusDesc, pcStatusDesc) and a text
 * attribute's value (VI_ATTR_MANF_NAME, VI_ATTR_RSRC_MANF_NAME,
 * VI_ATTR_MODEL_NAME): the longest text and its NUL fit, and no more is ever
 * written. */
#define RELAY_STATUS_DESC_SIZE 256
/* Same size as RELAY_STATUS_DESC_SIZE, so one 256-byte buffer serves both a status text and a name
   attribute. */
#define RELAY_ATTR_STRING_SIZE 256

#ifndef RELAY_NO_VISA_NAMES
/* Interface types */
#define VI_INTF_USB 7
/* Interface type values are not in ascending order of their names above: USB is 7, TCPIP 6, PXI 5. */
#define VI_INTF_TCPIP 6
#define VI_INTF_PXI 5

/* scSetBuf masks */
#define VI_READ_BUF 1
/* Bit masks: VI_READ_BUF | VI_WRITE_BUF is 3 and selects both; pcSetBuf ignores the mask anyway. */
#define VI_WRITE_BUF 2
#endif /* RELAY_NO_VISA_NAMES */

/* Instrument types */
typedef enum DEVICETYPE {
    DEVICETYPE_PAX = 0,
    /* "NEL" is also one of the type names a PCIe resource string may use in its device field. */
    DEVICETYPE_NEL = 1,
    DEVICETYPE_VOR = 2,
    /* UNKNOWN and COUNT share the value 3: a loop from 0 to DEVICETYPE_COUNT - 1 visits PAX, NEL
       and VOR and stops before UNKNOWN, and a switch cannot hold cases for both names. */
    DEVICETYPE_UNKNOWN = 3,
    DEVICETYPE_COUNT = 3
} DEVICETYPE;

/* One byte range of a register transfer. */
typedef struct TransmissionUnit {
    /* Start of the bytes of this range. */
    const void* pData;
    /* Where the range starts within the transfer, as a 32-bit value. */
    uint32_t nOffset;
    /* Number of bytes taken from pData. */
    uint32_t nByteCount;
} TransmissionUnit;

/* Selects how a ParaItem's pData is read: PARATYPE_INT32 as a ViInt32, PARATYPE_REAL64 as a
   ViReal64. */
typedef enum PARATYPE { PARATYPE_INT32 = 0, PARATYPE_REAL64 = 1 } PARATYPE;

/* Element of a multiple fast-set list. */
typedef struct ParaItem {
    /* Parameter id as the single fast-set calls take it; an id past the instrument's table makes
       the multiple set return VI_ERROR_INV_PARAMETER. */
    uint32_t Id;
    /* An enum member, whose storage size in C is chosen by the compiler, so the struct layout
       follows the compiler's enum size. */
    PARATYPE Type;
    /* Read only during pcFastSetMultiple; a null pData gives VI_ERROR_USER_BUF and nothing in the
       list is sent. */
    const void* pData;
} ParaItem;

#ifdef __cplusplus
}
#endif

#endif
