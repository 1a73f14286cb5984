/*
 * Holds the table of status codes and texts used by vhnel_error_message. The rows generated by
 * RELAY_STATUS_LIST come first, followed by the driver's own parameter, ID-query,
 * unsupported-operation, instrument and buffer codes. vhnel_LookupMessage scans the table in order
 * and returns the first matching text, or null, and vhnel_MessageTableSize reports its row count.
 */
#include <cstddef>

#include "vhnel.h"

namespace {

struct DriverMessage {
    ViStatus code;
    const char* text;
};

// The driver files the event-queue overflow text under the error code, not the warning.
constexpr ViStatus DriverTableCode(ViStatus code)
{
    // Only that one warning is remapped; every other code passes through unchanged.
    return code == VI_WARN_QUEUE_OVERFLOW ? VI_ERROR_QUEUE_OVERFLOW : code;
}

// Each RELAY_STATUS_LIST entry expands to one row; the name argument is not used.
constexpr DriverMessage kDriverMessages[] = {
#define DRIVER_MESSAGE_ROW(name, code, text) {DriverTableCode(static_cast<ViStatus>(code)), text},
    RELAY_STATUS_LIST(DRIVER_MESSAGE_ROW)
#undef DRIVER_MESSAGE_ROW
        {static_cast<ViStatus>(0xBFFC0001u), "Parameter 1 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0002u), "Parameter 2 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0003u), "Parameter 3 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0004u), "Parameter 4 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0005u), "Parameter 5 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0006u), "Parameter 6 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0007u), "Parameter 7 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0008u), "Parameter 8 out of range, or error trying to set it."},
    {static_cast<ViStatus>(0xBFFC0011u), "Instrument failed the ID Query."},
    {static_cast<ViStatus>(0xBFFC0012u), "Invalid response from instrument."},
    {static_cast<ViStatus>(0x3FFC0101u), "Identification query not supported."},
    {static_cast<ViStatus>(0x3FFC0102u), "Reset operation not supported."},
    {static_cast<ViStatus>(0x3FFC0103u), "Self test operation not supported."},
    {static_cast<ViStatus>(0x3FFC0104u), "Error query operation not supported."},
    {static_cast<ViStatus>(0x3FFC0105u), "Revision query not supported."},
    {static_cast<ViStatus>(0xBFFC09F0u), "ERROR: Instrument status error"},
    {static_cast<ViStatus>(0xBFFC09F1u), "ERROR: Instrument configuration error"},
    {static_cast<ViStatus>(0xBFFC09F2u), "ERROR: Option not installed"},
    {static_cast<ViStatus>(0xBFFC09F3u), "ERROR: Required Instrument model is not available."},
    {static_cast<ViStatus>(0xBFFC09F4u), "ERROR: Instrument settings conflict."},
    {static_cast<ViStatus>(0xBFFC09F5u), "ERROR: Calibration failed."},
    {static_cast<ViStatus>(0xBFFC09F6u), "ERROR: Data not available."},
    {static_cast<ViStatus>(0x3FFC09F1u), "WARNING: Buffer too small"},
};

constexpr int kDriverMessageCount = static_cast<int>(sizeof kDriverMessages / sizeof kDriverMessages[0]);
// Adding or removing any row, whether in the list or below, stops compilation until this count is
// changed too.
static_assert(kDriverMessageCount == 121, "98 VISA rows and 23 driver rows");

}  // namespace

const char* vhnel_LookupMessage(ViStatus status)
{
    // Linear scan in table order, so where two rows share a code the earlier row wins.
    for (const DriverMessage& row : kDriverMessages) {
        if (row.code == status)
            return row.text;
    }
    return nullptr;
}

int vhnel_MessageTableSize()
{
    return kDriverMessageCount;
}
