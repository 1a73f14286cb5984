// Instrument driver for the I/Q upconverter (type word NEL). Every function takes the
// session first and returns a VISA-style status; all I/O goes through the binder.
#ifndef NELDEMO_VHNEL_H
#define NELDEMO_VHNEL_H

#include "relay_visa.h"

// Driver status codes.
inline constexpr ViStatus VHNEL_ERROR_PARAMETER1 = static_cast<ViStatus>(0xBFFC0001u);
inline constexpr ViStatus VHNEL_ERROR_PARAMETER2 = static_cast<ViStatus>(0xBFFC0002u);
inline constexpr ViStatus VHNEL_ERROR_PARAMETER3 = static_cast<ViStatus>(0xBFFC0003u);
inline constexpr ViStatus VHNEL_ERROR_FAIL_ID_QUERY = static_cast<ViStatus>(0xBFFC0011u);
inline constexpr ViStatus VHNEL_ERROR_INSTRUMENT_STATUS = static_cast<ViStatus>(0xBFFC09F0u);
inline constexpr ViStatus VHNEL_WARN_BUFFER_TOO_SMALL = static_cast<ViStatus>(0x3FFC09F1u);

// Sizes the callers provide.
inline constexpr int VHNEL_IDENTITY_LENGTH = 256;      // identity buffers hold this + 1 bytes
inline constexpr int VHNEL_ERROR_MESSAGE_SIZE = 1024;  // vhnel_error_query's message buffer
inline constexpr int VHNEL_MESSAGE_TEXT_SIZE = 256;    // vhnel_error_message's text buffer

// Option bits of the instrument record.
inline constexpr ViInt32 VHNEL_OPTION_B26 = 1 << 0;
inline constexpr ViInt32 VHNEL_OPTION_B120 = 1 << 1;
inline constexpr ViInt32 VHNEL_OPTION_B120V = 1 << 2;
inline constexpr ViInt32 VHNEL_OPTION_B140 = 1 << 3;
inline constexpr ViInt32 VHNEL_OPTION_B140V = 1 << 4;

// Trigger output modes, in keyword-table order.
enum VhnelTriggerOutputMode : ViInt32 {
    VHNEL_TRIGGER_OUT_IN = 0,
    VHNEL_TRIGGER_OUT_LOW,
    VHNEL_TRIGGER_OUT_MLAT,
    VHNEL_TRIGGER_OUT_MARR,
    VHNEL_TRIGGER_OUT_HIGH,
    VHNEL_TRIGGER_OUT_FBF,
    VHNEL_TRIGGER_OUT_SVAL,
    VHNEL_TRIGGER_OUT_EO1,
    VHNEL_TRIGGER_OUT_EO2,
    VHNEL_TRIGGER_OUT_BLAN,
    VHNEL_TRIGGER_OUT_SNV,
    VHNEL_TRIGGER_OUT_PEMS,
    VHNEL_TRIGGER_OUT_COUNT
};

// Session, identification and errors.
ViStatus vhnel_init(ViConstString resource, ViBoolean idQuery, ViBoolean reset, ViPSession vi);
ViStatus vhnel_close(ViSession vi);
ViStatus vhnel_reset(ViSession vi);
ViStatus vhnel_DefaultSetup(ViSession vi);
ViStatus vhnel_IdentificationQuery(ViSession vi, ViChar text[]);
// text holds length + 1 bytes.
ViStatus vhnel_ErrorQueueQuery(ViSession vi, ViInt32 length, ViChar text[]);
// message holds VHNEL_ERROR_MESSAGE_SIZE bytes.
ViStatus vhnel_error_query(ViSession vi, ViInt32* code, ViChar message[]);
ViStatus vhnel_error_message(ViSession vi, ViStatus status, ViChar text[]);
ViStatus vhnel_CheckStatus(ViSession vi);
ViStatus vhnel_WriteCommand(ViSession vi, ViConstString command);
// buffer holds length + 1 bytes.
ViStatus vhnel_QueryString(ViSession vi, ViConstString query, ViChar buffer[], ViInt32 length,
                           ViStatus missingBufferStatus);
// The reply is allocated with malloc and released by the caller with free().
ViStatus vhnel_ReadReply(ViSession vi, ViChar** reply, ViUInt32* length);
// Text of the driver's own message table, or null when the code is not in it.
const char* vhnel_LookupMessage(ViStatus status);
int vhnel_MessageTableSize();

// Signal settings and fast mode.
ViStatus vhnel_SetFrequency(ViSession vi, ViReal64 frequency);
ViStatus vhnel_GetFrequency(ViSession vi, ViReal64* frequency);
ViStatus vhnel_SetLevel(ViSession vi, ViReal64 level);
ViStatus vhnel_GetLevel(ViSession vi, ViReal64* level);
ViStatus vhnel_SetRfState(ViSession vi, ViBoolean state);
ViStatus vhnel_GetRfState(ViSession vi, ViBoolean* state);
ViStatus vhnel_SetIqState(ViSession vi, ViBoolean state);
ViStatus vhnel_GetIqState(ViSession vi, ViBoolean* state);
ViStatus vhnel_GetLoFrequency(ViSession vi, ViReal64* frequency);
ViStatus vhnel_GetLoLevel(ViSession vi, ViReal64* level);
ViStatus vhnel_ApplySettings(ViSession vi);
ViStatus vhnel_SetFrequencyLevel(ViSession vi, ViReal64 frequency, ViReal64 level);
ViStatus vhnel_SetTriggerOutputMode(ViSession vi, ViInt32 mode);
ViStatus vhnel_SetFastMode(ViSession vi, ViBoolean fastMode, ViBoolean asyncSettings);
ViStatus vhnel_GetFastMode(ViSession vi, ViBoolean* fastMode, ViBoolean* asyncSettings);
ViStatus vhnel_WriteScpi(ViSession vi, ViConstString text);
ViStatus vhnel_ReadScpi(ViSession vi, ViUInt32 count, ViChar buffer[], ViUInt32* returnCount);

// SCPI primitives.
ViStatus vhnel_WriteReal(ViSession vi, ViConstString command, ViReal64 value, ViReal64 minimum, ViReal64 maximum,
                         ViStatus outOfRangeStatus);
ViStatus vhnel_WriteBoolean(ViSession vi, ViConstString command, ViBoolean value, ViStatus outOfRangeStatus);
ViStatus vhnel_WriteKeyword(ViSession vi, ViConstString command, ViInt32 index, const char* const keywords[],
                            ViInt32 keywordCount, ViStatus outOfRangeStatus);
ViStatus vhnel_WriteText(ViSession vi, ViConstString command, ViConstString text, ViStatus missingTextStatus);
ViStatus vhnel_QueryReal(ViSession vi, ViConstString query, ViReal64* value, ViStatus missingOutputStatus);
ViStatus vhnel_QueryBoolean(ViSession vi, ViConstString query, ViBoolean* value, ViStatus missingOutputStatus);
// VI_TRUE when the range check is on for the session and the value lies outside.
ViBoolean vhnel_RangeCheckReal(ViSession vi, ViReal64 value, ViReal64 minimum, ViReal64 maximum);
// Fifteen significant digits, no superfluous zeros; text holds maxLength + 1 bytes.
void vhnel_FormatReal(ViReal64 value, ViChar text[], ViInt32 maxLength);

#endif
