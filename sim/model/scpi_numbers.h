// SCPI numeric and boolean program data, and the number format of replies.
#ifndef SIM_SCPI_NUMBERS_H
#define SIM_SCPI_NUMBERS_H

#include <string>
#include <string_view>

#include "model/scpi_error.h"

namespace sim {

// Which suffixes a number may carry (each optional): Hz with k/M/G multipliers, dBm, dB.
enum class UnitClass { None, Frequency, Level, Decibel };

struct NumberResult {
    ScpiError error = ScpiError::NoError;
    double value = 0;
};

// Decimal numbers in any SCPI form (1e9, 1000000000, 2000000000.000000, -10.000000, .5, +3E-2),
// optionally followed by a suffix of the unit class ("1GHz", "1 GHZ", "-10 dBm"), and the
// non-decimal forms #H, #Q and #B. Keywords such as MIN and MAX are not numbers here.
NumberResult parseNumber(std::string_view argument, UnitClass unit);

struct BooleanResult {
    ScpiError error = ScpiError::NoError;
    bool value = false;
};

// ON, OFF, or a number that is rounded (non-zero means on).
BooleanResult parseBoolean(std::string_view argument);

// Shortest text that reads back as the same double; plain digits for ordinary magnitudes
// (1e9 gives "1000000000", -10.5 gives "-10.5").
std::string formatReal(double value);

}  // namespace sim

#endif
