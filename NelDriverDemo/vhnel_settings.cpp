/*
 * Sets and reads the upconverter's frequency, level, RF and IQ states and LO readings, and sets
 * its trigger output mode, with the generic write and query helpers behind these. The frequency,
 * level, state and apply calls first ask the I/O layer whether their fast-setting identifier is
 * supported and use the fast API if so. Otherwise they send SCPI text through vhnel_WriteReal,
 * vhnel_WriteBoolean, vhnel_WriteText or vhnel_WriteCommand, which end with vhnel_CheckStatus.
 * Range checks read the session's InstrumentRecord and apply only while its rangeCheck flag is on.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "binder.h"
#include "vhnel.h"
#include "vhnel_record.h"

namespace {

// Fast-setting identifiers of the upconverter's parameters.
constexpr ViUInt32 kIdFrequency = 33;
constexpr ViUInt32 kIdLevel = 34;
constexpr ViUInt32 kIdRfState = 35;
constexpr ViUInt32 kIdIqState = 36;
constexpr ViUInt32 kIdLoFrequency = 38;
constexpr ViUInt32 kIdLoLevel = 39;
constexpr ViUInt32 kIdApply = 40;

// These limits matter only on the text path, and only when range checking is on.
constexpr ViReal64 kMinFrequency = 1e7;
constexpr ViReal64 kMaxFrequency = 4e10;
constexpr ViReal64 kMinLevel = -130;
constexpr ViReal64 kMaxLevel = 30;
// A span narrower than this counts as no range, so equal minimum and maximum turn the check off.
constexpr ViReal64 kRangeEpsilon = 1e-14;

constexpr ViInt32 kRealTextLength = 2048;
// Boolean replies go into five bytes; a longer reply is cut to four characters and reported as
// buffer too small.
constexpr int kBooleanReplyLength = 4;
constexpr size_t kFrequencyLevelSize = 100;

// Indexed by the mode passed to vhnel_SetTriggerOutputMode; e.g. mode 2 sends
// :CONNector:TRIGger:OMODe MLAT.
constexpr const char* kTriggerOutputModes[VHNEL_TRIGGER_OUT_COUNT] = {"IN",   "LOW", "MLAT", "MARR", "HIGH", "FBF",
                                                                      "SVAL", "EO1", "EO2",  "BLAN", "SNV",  "PEMS"};

bool CanSetFast(ViSession vi, ViUInt32 id)
{
    ViUInt32 supported = 0;
    // The returned status is not checked; only a nonzero flag selects the fast path.
    ioFastSettingSupported(vi, id, &supported);
    return supported != 0;
}

bool CanQueryFast(ViSession vi, ViUInt32 id)
{
    ViUInt32 supported = 0;
    ioFastQuerySupported(vi, id, &supported);
    return supported != 0;
}

ViStatus WriteLine(ViSession vi, std::string line)
{
    // Takes the line by value so that its own buffer can be passed as the non-const ViBuf.
    return ioWrite(vi, reinterpret_cast<ViBuf>(line.data()), static_cast<ViUInt32>(line.size()), nullptr);
}

ViStatus SetReal(ViSession vi, ViUInt32 id, const char* command, ViReal64 value, ViReal64 minimum, ViReal64 maximum)
{
    // The fast path skips both the range check and the instrument status check.
    if (CanSetFast(vi, id))
        return ioFastSetReal64(vi, id, value);
    return vhnel_WriteReal(vi, command, value, minimum, maximum, VHNEL_ERROR_PARAMETER2);
}

ViStatus GetReal(ViSession vi, ViUInt32 id, const char* query, ViReal64* value)
{
    if (value == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    if (CanQueryFast(vi, id))
        return ioFastQueryReal64(vi, id, value);
    return vhnel_QueryReal(vi, query, value, VHNEL_ERROR_PARAMETER2);
}

ViStatus SetState(ViSession vi, ViUInt32 id, const char* command, ViBoolean state)
{
    if (CanSetFast(vi, id))
        return ioFastSetInt32(vi, id, state);
    return vhnel_WriteBoolean(vi, command, state, VHNEL_ERROR_PARAMETER2);
}

ViStatus GetState(ViSession vi, ViUInt32 id, const char* query, ViBoolean* state)
{
    if (state == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    if (CanQueryFast(vi, id)) {
        ViInt32 value = 0;
        // *state is set from value even when the fast query fails, and the failing status is still
        // returned.
        ViStatus status = ioFastQueryInt32(vi, id, &value);
        *state = value != 0 ? VI_TRUE : VI_FALSE;
        return status;
    }
    return vhnel_QueryBoolean(vi, query, state, VHNEL_ERROR_PARAMETER2);
}

}  // namespace

ViStatus vhnel_SetFrequency(ViSession vi, ViReal64 frequency)
{
    return SetReal(vi, kIdFrequency, ":FREQ", frequency, kMinFrequency, kMaxFrequency);
}

ViStatus vhnel_GetFrequency(ViSession vi, ViReal64* frequency)
{
    return GetReal(vi, kIdFrequency, ":FREQ?", frequency);
}

ViStatus vhnel_SetLevel(ViSession vi, ViReal64 level)
{
    return SetReal(vi, kIdLevel, ":POW", level, kMinLevel, kMaxLevel);
}

ViStatus vhnel_GetLevel(ViSession vi, ViReal64* level)
{
    return GetReal(vi, kIdLevel, ":POW?", level);
}

ViStatus vhnel_SetRfState(ViSession vi, ViBoolean state)
{
    return SetState(vi, kIdRfState, ":OUTP", state);
}

ViStatus vhnel_GetRfState(ViSession vi, ViBoolean* state)
{
    return GetState(vi, kIdRfState, ":OUTP?", state);
}

ViStatus vhnel_SetIqState(ViSession vi, ViBoolean state)
{
    return SetState(vi, kIdIqState, ":SOUR:IQ:STAT", state);
}

ViStatus vhnel_GetIqState(ViSession vi, ViBoolean* state)
{
    return GetState(vi, kIdIqState, ":SOUR:IQ:STAT?", state);
}

ViStatus vhnel_GetLoFrequency(ViSession vi, ViReal64* frequency)
{
    return GetReal(vi, kIdLoFrequency, ":SOUR:LOSC:FREQ?", frequency);
}

ViStatus vhnel_GetLoLevel(ViSession vi, ViReal64* level)
{
    return GetReal(vi, kIdLoLevel, ":SOUR:LOSC:POW?", level);
}

ViStatus vhnel_ApplySettings(ViSession vi)
{
    if (CanSetFast(vi, kIdApply))
        return ioFastSetInt32(vi, kIdApply, 1);
    return vhnel_WriteCommand(vi, "SOUR:SETT:APPL");
}

ViStatus vhnel_SetFrequencyLevel(ViSession vi, ViReal64 frequency, ViReal64 level)
{
    // Support for the frequency identifier alone selects the two-item fast call that sets
    // frequency and level together.
    if (CanSetFast(vi, kIdFrequency)) {
        const ParaItem items[] = {{kIdFrequency, PARATYPE_REAL64, &frequency}, {kIdLevel, PARATYPE_REAL64, &level}};
        return ioFastSetMultiple(vi, items, 2);
    }
    char command[kFrequencyLevelSize] = {};
    // e.g. 1e9 and -10 give FREQ 1000000000.000000;POW -10.000000, and no range check applies on
    // this path.
    int length = std::snprintf(command, sizeof command, "FREQ %f;POW %f", frequency, level);
    // Huge values would be cut short; send nothing rather than a truncated command.
    if (length < 0 || static_cast<size_t>(length) >= sizeof command)
        return VHNEL_ERROR_PARAMETER2;
    return vhnel_WriteCommand(vi, command);
}

ViStatus vhnel_SetTriggerOutputMode(ViSession vi, ViInt32 mode)
{
    return vhnel_WriteKeyword(vi, ":CONNector:TRIGger:OMODe", mode, kTriggerOutputModes, VHNEL_TRIGGER_OUT_COUNT,
                              VHNEL_ERROR_PARAMETER2);
}

ViStatus vhnel_SetFastMode(ViSession vi, ViBoolean fastMode, ViBoolean asyncSettings)
{
    ViStatus status = ioSetAttribute(vi, IO_ATTR_FAST_MODE, fastMode);
    // Any status other than exactly VI_SUCCESS stops the sequence here, success-with-info codes
    // included.
    if (status != VI_SUCCESS)
        return status;
    // The async attribute is written only when fast mode is being turned on; turning it off leaves
    // that attribute unchanged.
    if (fastMode != 0) {
        status = ioSetAttribute(vi, IO_ATTR_ASYNC_SETTINGS, asyncSettings);
        if (status != VI_SUCCESS)
            return status;
    }
    return vhnel_CheckStatus(vi);
}

ViStatus vhnel_GetFastMode(ViSession vi, ViBoolean* fastMode, ViBoolean* asyncSettings)
{
    if (fastMode == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    if (asyncSettings == nullptr)
        return VHNEL_ERROR_PARAMETER3;
    ViUInt32 fast = 0;
    ViUInt32 async = 0;
    ViStatus status = ioGetAttribute(vi, IO_ATTR_FAST_MODE, &fast);
    // With fast mode off the async attribute is not read and is reported as false.
    if (status == VI_SUCCESS && fast != 0)
        status = ioGetAttribute(vi, IO_ATTR_ASYNC_SETTINGS, &async);
    *fastMode = fast != 0 ? VI_TRUE : VI_FALSE;
    *asyncSettings = async != 0 ? VI_TRUE : VI_FALSE;
    return status;
}

ViStatus vhnel_WriteScpi(ViSession vi, ViConstString text)
{
    if (text == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    return ioPrintf(vi, "%s\n", text);
}

ViStatus vhnel_ReadScpi(ViSession vi, ViUInt32 count, ViChar buffer[], ViUInt32* returnCount)
{
    if (buffer == nullptr)
        return VHNEL_ERROR_PARAMETER3;
    if (returnCount == nullptr)
        return static_cast<ViStatus>(0xBFFC0004u);
    *returnCount = 0;
    ViUInt32 received = 0;
    ViStatus status = ioRead(vi, reinterpret_cast<ViPBuf>(buffer), count, &received);
    if (status >= VI_SUCCESS)
        *returnCount = received < count ? received : count;
    return status;
}

ViBoolean vhnel_RangeCheckReal(ViSession vi, ViReal64 value, ViReal64 minimum, ViReal64 maximum)
{
    InstrumentRecord* record = nullptr;
    if (FindInstrumentRecord(vi, &record) < VI_SUCCESS || record == nullptr)
        return VI_FALSE;
    if (record->rangeCheck != VI_TRUE)
        return VI_FALSE;
    // True means the value is outside the limits; with no record, or with range checking off, the
    // result is always false.
    return (value < minimum || value > maximum) ? VI_TRUE : VI_FALSE;
}

ViStatus vhnel_WriteReal(ViSession vi, ViConstString command, ViReal64 value, ViReal64 minimum, ViReal64 maximum,
                         ViStatus outOfRangeStatus)
{
    if (command == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    // Both conditions must hold to reject; e.g. 5e10 against 1e7 to 4e10 is refused only while
    // rangeCheck is on.
    if (maximum - minimum > kRangeEpsilon && vhnel_RangeCheckReal(vi, value, minimum, maximum)) {
        return outOfRangeStatus;
    }
    char number[kRealTextLength + 1];
    vhnel_FormatReal(value, number, kRealTextLength);
    ViStatus status = WriteLine(vi, std::string(command) + " " + number + "\n");
    if (status < VI_SUCCESS)
        return status;
    return vhnel_CheckStatus(vi);
}

ViStatus vhnel_WriteBoolean(ViSession vi, ViConstString command, ViBoolean value, ViStatus outOfRangeStatus)
{
    InstrumentRecord* record = nullptr;
    FindInstrumentRecord(vi, &record);
    if (record != nullptr && record->rangeCheck == VI_TRUE && value >= 2)
        return outOfRangeStatus;
    // Only 1 sends ON; any other value, including 2 or more while checking is off, sends OFF.
    return vhnel_WriteText(vi, command, value == 1 ? "ON" : "OFF", outOfRangeStatus);
}

ViStatus vhnel_WriteKeyword(ViSession vi, ViConstString command, ViInt32 index, const char* const keywords[],
                            ViInt32 keywordCount, ViStatus outOfRangeStatus)
{
    if (keywords == nullptr || index < 0 || index >= keywordCount)
        return outOfRangeStatus;
    return vhnel_WriteText(vi, command, keywords[index], outOfRangeStatus);
}

ViStatus vhnel_WriteText(ViSession vi, ViConstString command, ViConstString text, ViStatus missingTextStatus)
{
    if (text == nullptr || command == nullptr)
        return missingTextStatus;
    ViStatus status = WriteLine(vi, std::string(command) + " " + text + "\n");
    if (status < VI_SUCCESS)
        return status;
    return vhnel_CheckStatus(vi);
}

ViStatus vhnel_QueryReal(ViSession vi, ViConstString query, ViReal64* value, ViStatus missingOutputStatus)
{
    if (value == nullptr)
        return missingOutputStatus;
    char text[kRealTextLength + 1] = {};
    // A warning from a cut reply is dropped, since only the result of the status check below is
    // returned.
    ViStatus status = vhnel_QueryString(vi, query, text, kRealTextLength, missingOutputStatus);
    if (status < VI_SUCCESS)
        return status;
    // If the text does not begin with a number, sscanf assigns nothing and *value keeps its
    // earlier content.
    std::sscanf(text, "%le", value);
    return vhnel_CheckStatus(vi);
}

ViStatus vhnel_QueryBoolean(ViSession vi, ViConstString query, ViBoolean* value, ViStatus missingOutputStatus)
{
    if (value == nullptr)
        return missingOutputStatus;
    char text[kBooleanReplyLength + 1] = {};
    ViStatus status = vhnel_QueryString(vi, query, text, kBooleanReplyLength, missingOutputStatus);
    if (status < VI_SUCCESS)
        return status;
    *value = (text[0] == '1' || std::strncmp(text, "ON", 2) == 0) ? VI_TRUE : VI_FALSE;
    // May return the buffer-too-small warning; a reply starting with 1 or ON gives true, and
    // anything else gives false.
    return status;
}
