/*
 * Parses SCPI numeric arguments and booleans, and formats doubles for replies. A numeric argument
 * is either decimal with an optional unit suffix or a #H, #Q or #B integer. parseNumber checks the
 * mantissa and exponent by hand, converts them with std::from_chars, then scales the value by the
 * suffix multiplier from the table for the requested unit class. parseBoolean accepts ON and OFF
 * and otherwise reuses parseNumber with no unit. Failures come back as a ScpiError inside the
 * result and are not queued here.
 */
#include "model/scpi_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "model/scpi_lexer.h"
#include "model/text_util.h"

namespace sim {

namespace {

struct Suffix {
    const char* text;
    double multiplier;
};

// "MHZ" is megahertz by SCPI convention (not milli); "MAHZ" is accepted too.
const Suffix kFrequencySuffixes[] = {{"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"MAHZ", 1e6}, {"GHZ", 1e9}};
// Level and decibel suffixes only confirm the unit; their multiplier of 1 leaves the value
// unchanged.
const Suffix kLevelSuffixes[] = {{"DBM", 1}};
const Suffix kDecibelSuffixes[] = {{"DB", 1}};

template <std::size_t N>
bool lookup(const Suffix (&table)[N], std::string_view suffix, double& multiplier)
{
    for (const Suffix& entry : table) {
        if (equalsIgnoreCase(suffix, entry.text)) {
            multiplier = entry.multiplier;
            return true;
        }
    }
    return false;
}

bool suffixMultiplier(UnitClass unit, std::string_view suffix, double& multiplier)
{
    switch (unit) {
    case UnitClass::Frequency:
        return lookup(kFrequencySuffixes, suffix, multiplier);
    case UnitClass::Level:
        return lookup(kLevelSuffixes, suffix, multiplier);
    case UnitClass::Decibel:
        return lookup(kDecibelSuffixes, suffix, multiplier);
    // UnitClass::None has no table, so any suffix on a unit-less number becomes InvalidSuffix.
    case UnitClass::None:
        return false;
    }
    return false;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

NumberResult parseNonDecimal(std::string_view argument)
{
    // "#H1F", "#Q17", "#B101"
    NumberResult result;
    // The argument needs a '#', a base letter and at least one digit, so "#H" alone is too short.
    if (argument.size() < 3) {
        result.error = ScpiError::NumericDataError;
        return result;
    }
    int base = 0;
    switch (argument[1]) {
    case 'H':
    case 'h':
        base = 16;
        break;
    case 'Q':
    case 'q':
        base = 8;
        break;
    case 'B':
    case 'b':
        base = 2;
        break;
    default:
        result.error = ScpiError::NumericDataError;
        return result;
    }
    const std::string_view digits = argument.substr(2);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Results above 32 bits are out of range: "#HFFFFFFFF" gives 4294967295, while "#H100000000"
    // gives DataOutOfRange. Digits left unread, such as the 2 in "#B102", give NumericDataError.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && value > 0xFFFFFFFFull))
        result.error = ScpiError::DataOutOfRange;
    else if (ec != std::errc() || end != digits.data() + digits.size())
        result.error = ScpiError::NumericDataError;
    else
        result.value = static_cast<double>(value);
    return result;
}

}  // namespace

NumberResult parseNumber(std::string_view argument, UnitClass unit)
{
    NumberResult result;
    argument = trim(argument);
    if (argument.empty()) {
        result.error = ScpiError::MissingParameter;
        return result;
    }
    if (argument.front() == '#')
        return parseNonDecimal(argument);
    // A quoted string, or a word such as MAX, cannot start a number and is a data type error
    // rather than a numeric one.
    if (isQuotedString(argument) ||
        !(isDigit(argument.front()) || argument.front() == '+' || argument.front() == '-' || argument.front() == '.')) {
        result.error = ScpiError::DataTypeError;
        return result;
    }

    // Mantissa and exponent: [+-] digits [. digits] [E [+-] digits], at least one mantissa digit.
    std::size_t i = 0;
    if (argument[i] == '+' || argument[i] == '-')
        ++i;
    // Digits on both sides of '.' count together, so ".5" and "5." pass while "." or "-" alone
    // fail.
    std::size_t mantissaDigits = 0;
    while (i < argument.size() && isDigit(argument[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < argument.size() && argument[i] == '.') {
        ++i;
        while (i < argument.size() && isDigit(argument[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        result.error = ScpiError::NumericDataError;
        return result;
    }
    // The exponent is taken only when it has a digit. "1E+" is NumericDataError, while a bare "1E"
    // leaves i at the E, which then fails as the suffix "E" with InvalidSuffix.
    if (i < argument.size() && (argument[i] == 'e' || argument[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < argument.size() && (argument[j] == '+' || argument[j] == '-'))
            ++j;
        std::size_t exponentDigits = 0;
        while (j < argument.size() && isDigit(argument[j])) {
            ++j;
            ++exponentDigits;
        }
        // "1E" alone is no exponent; "1EHZ" would be mantissa and a suffix starting with E.
        if (exponentDigits > 0)
            i = j;
        else if (j > i + 1) {
            result.error = ScpiError::NumericDataError;
            return result;
        }
    }
    std::string_view number = argument.substr(0, i);
    if (number.front() == '+')
        number.remove_prefix(1);  // from_chars takes no '+'
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value beyond the range of double, as in "1E999", is DataOutOfRange.
    if (ec == std::errc::result_out_of_range) {
        result.error = ScpiError::DataOutOfRange;
        return result;
    }
    if (ec != std::errc() || end != number.data() + number.size()) {
        result.error = ScpiError::NumericDataError;
        return result;
    }

    // Blanks between the number and the suffix are allowed, so "1 GHz" and "1GHz" both give 1 ×
    // 1e9 = 1e9 for Frequency. A blank or symbol inside the suffix gives NumericDataError.
    const std::string_view suffix = trim(argument.substr(i));
    if (!suffix.empty()) {
        for (char c : suffix) {
            if (!isAlpha(c)) {
                result.error = ScpiError::NumericDataError;
                return result;
            }
        }
        double multiplier = 1;
        if (!suffixMultiplier(unit, suffix, multiplier)) {
            result.error = ScpiError::InvalidSuffix;
            return result;
        }
        value *= multiplier;
    }
    result.value = value;
    return result;
}

BooleanResult parseBoolean(std::string_view argument)
{
    BooleanResult result;
    argument = trim(argument);
    if (equalsIgnoreCase(argument, "ON")) {
        result.value = true;
        return result;
    }
    if (equalsIgnoreCase(argument, "OFF"))
        return result;
    // Any other word, such as TRUE, is rejected as InvalidCharacterData.
    if (!argument.empty() && isAlpha(argument.front())) {
        result.error = ScpiError::InvalidCharacterData;
        return result;
    }
    // With UnitClass::None, "1 Hz" is InvalidSuffix, and an empty argument reaches parseNumber and
    // becomes MissingParameter. The rounding below turns "0.4" into off and "-0.5" into on.
    const NumberResult number = parseNumber(argument, UnitClass::None);
    if (number.error != ScpiError::NoError) {
        result.error = number.error;
        return result;
    }
    // Rounded to the nearest integer, halves away from zero: non-zero from 0.5 on.
    result.value = std::fabs(number.value) >= 0.5;
    return result;
}

std::string formatReal(double value)
{
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero and magnitudes from 1e-6 up to below 1e16 use fixed notation. Everything else uses the
    // shortest form, which may be scientific: 1e20 gives "1e+20".
    const bool plain = value == 0 || (magnitude >= 1e-6 && magnitude < 1e16);
    const auto [end, ec] = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                                 : std::to_chars(buffer, buffer + sizeof buffer, value);
    // A failed conversion yields "0" rather than an empty reply.
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}

}  // namespace sim
