/* Stands in for a VISA library's header in the test of RELAY_NO_VISA_NAMES: the same
 * names, defined the way such a header does (status codes and constants as macros). */
#ifndef VISA_STAND_IN_H
#define VISA_STAND_IN_H

#include <stdarg.h>
#include <stdint.h>

typedef uint8_t ViByte;
typedef ViByte* ViBuf;
typedef ViByte* ViPBuf;
typedef char ViChar;
typedef ViChar* ViString;
typedef ViString ViRsrc;
typedef ViString* ViPString;
typedef uint16_t ViUInt16;
typedef ViUInt16* ViPUInt16;
typedef uint32_t ViUInt32;
typedef ViUInt32* ViPUInt32;
typedef int32_t ViInt32;
typedef ViInt32* ViPInt32;
typedef double ViReal64;
typedef ViReal64* ViPReal64;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViSession* ViPSession;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
typedef uint64_t ViAttrState;
typedef va_list ViVAList;

#define VI_SUCCESS (0L)
#define VI_NULL (0)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015UL)
#define VI_ATTR_TMO_VALUE (0x3FFF001AUL)

#endif
