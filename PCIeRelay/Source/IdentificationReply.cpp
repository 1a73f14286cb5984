/*
 * Parses an instrument's "*IDN?" reply into three independent results: the device type, found by
 * searching the text for each short name; the serial number, read by hand from the digits after
 * the first slash with the sign, blank and range rules of "%d"; and the firmware word, read by
 * sscanf from the fourth comma-separated field. The functions share no state, and a null reply
 * gives each its empty result.
 */
#include "IdentificationReply.h"

#include "relay_visa.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Brantel {

namespace {

constexpr int kDecimalBase = 10;
// The magnitude of INT_MIN: "/-2147483648" reaches exactly this value and still parses.
constexpr long long kLargestMagnitude = static_cast<long long>(INT_MAX) + 1;
// Working copy of a firmware word; replies are read in 256-byte pieces.
constexpr std::size_t kFirmwareWordSize = 257;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int IdentifyDeviceType(const char* reply)
{
    if (reply == nullptr) {
        return DEVICETYPE_UNKNOWN;
    }
    // The first name found wins in type order, not by position in the text: a reply with "VOR"
    // before "PAX" still yields PAX.
    for (int type = DEVICETYPE_PAX; type < DEVICETYPE_COUNT; ++type) {
        if (std::strstr(reply, devicenames[type]) != nullptr) {
            return type;
        }
    }
    return DEVICETYPE_UNKNOWN;
}

int ReadSerialNumber(const char* reply)
{
    if (reply == nullptr) {
        return 0;
    }
    const char* slash = std::strchr(reply, '/');
    // "%*[^/]" needs at least one character before the slash.
    if (slash == nullptr || slash == reply) {
        return 0;
    }
    const char* p = slash + 1;
    while (IsBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!IsDigit(*p)) {
        return 0;
    }
    long long magnitude = 0;
    for (; IsDigit(*p); ++p) {
        magnitude = magnitude * kDecimalBase + (*p - '0');
        // Checked after each digit, so a long run of digits stops early instead of overflowing the
        // long long.
        if (magnitude > kLargestMagnitude) {
            return 0;
        }
    }
    // A positive 2147483648 gets through the loop but does not fit an int, so only a negative
    // number may reach kLargestMagnitude.
    if (!negative && magnitude > INT_MAX) {
        return 0;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

void ReadFirmwareVersion(const char* reply, char* firmware, std::size_t size)
{
    if (firmware == nullptr || size == 0) {
        return;
    }
    firmware[0] = '\0';
    if (reply == nullptr) {
        return;
    }
    // The word is bounded by the reply, which is shorter than the working copy.
    char word[kFirmwareWordSize] = {};
    // A reply of 257 characters or more is refused, so the "%256s" word and its terminator always
    // fit the copy.
    if (std::strlen(reply) >= sizeof word) {
        return;
    }
    const bool hasDash = std::strchr(reply, '-') != nullptr;
    // For example, "M,X,1/2,FW-1.2.3" skips three fields and "FW-", leaving "1.2.3".
    const int read = hasDash ? std::sscanf(reply, "%*[^,],%*[^,],%*[^,],%*[^-]-%256s", word)
                             : std::sscanf(reply, "%*[^,],%*[^,],%*[^,],%256s", word);
    if (read != 1) {
        return;
    }
    // At most size - 1 characters are kept, so a small buffer gets only the start of the word.
    const std::size_t length = strnlen(word, size - 1);
    std::memcpy(firmware, word, length);
    firmware[length] = '\0';
}

}  // namespace Brantel
