/*
 * Turns a double into short decimal text for commands. Magnitudes below 1e32 get fifteen
 * significant digits and %g takes over beyond that; trailing zeros and a bare point are then
 * dropped.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vhnel.h"

namespace {
constexpr int kSignificantDigits = 15;
// Beyond this decimal exponent plain %g takes over.
constexpr double kFixedExponentLimit = 32;
constexpr int kWorkSize = 256;
}  // namespace

void vhnel_FormatReal(ViReal64 value, ViChar text[], ViInt32 maxLength)
{
    if (text == nullptr || maxLength < 0)
        return;
    char work[kWorkSize];
    double exponent = value == 0 ? 0 : std::log10(std::fabs(value));
    if (std::fabs(exponent) < kFixedExponentLimit) {
        // e is the power of ten of the last kept digit; e.g. 123.456 gives ceil(2.09 - 15) = -12,
        // so %1.12f prints 123.456000000000, which the trim shortens to 123.456.
        int e = static_cast<int>(std::ceil(exponent - kSignificantDigits));
        if (e < 0) {
            char format[16];
            std::snprintf(format, sizeof format, "%%1.%df", -e);
            std::snprintf(work, sizeof work, format, value);
        } else {
            // Round to 10^e so that exactly fifteen significant digits remain, then scale back.
            double scaled = std::floor(value / std::pow(10.0, e) + 0.5);
            std::snprintf(work, sizeof work, "%f", scaled);
            // e.g. 1.5e20 gives e = 6; scaled prints as 150000000000000.000000, the fraction is
            // cut, and six zeros are appended, which the trim keeps because no point is left.
            if (char* point = std::strchr(work, '.'))
                *point = '\0';
            size_t length = std::strlen(work);
            for (int i = 0; i < e && length + 1 < sizeof work; ++i)
                work[length++] = '0';
            work[length] = '\0';
        }
    } else {
        std::snprintf(work, sizeof work, "%g", value);
    }
    const char* start = work;
    while (*start == ' ')
        ++start;
    if (std::strchr(start, '.') != nullptr) {
        size_t length = std::strlen(start);
        while (length > 0 && start[length - 1] == '0')
            --length;
        if (length > 0 && start[length - 1] == '.')
            --length;
        work[(start - work) + length] = '\0';
    }
    std::strncpy(text, start, static_cast<size_t>(maxLength));
    // text must hold maxLength + 1 bytes.
    text[maxLength] = '\0';
}
