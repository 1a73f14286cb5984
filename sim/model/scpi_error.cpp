/*
 * Maps each error to its text through the shared error list, and to the event status bit chosen by
 * its code's numeric range (none for code 0).
 */
#include "model/scpi_error.h"

namespace sim {

const char* errorText(ScpiError error)
{
    switch (error) {
#define SIM_SCPI_ERROR_TEXT(name, code, text) \
    case ScpiError::name:                     \
        return text;
        SIM_SCPI_ERRORS(SIM_SCPI_ERROR_TEXT)
#undef SIM_SCPI_ERROR_TEXT
    }
    return "Unknown error";
}

std::uint8_t esrBitFor(ScpiError error)
{
    const int code = errorCode(error);
    if (code == 0)
        return 0;
    if (code > 0)
        return esr::kDeviceError;
    if (code <= -100 && code > -200)
        return esr::kCommandError;
    if (code <= -200 && code > -300)
        return esr::kExecutionError;
    if (code <= -400 && code > -500)
        return esr::kQueryError;
    // Codes that match no range, such as -350 for QueueOverflow, fall through to the
    // device-dependent bit.
    return esr::kDeviceError;
}

}  // namespace sim
