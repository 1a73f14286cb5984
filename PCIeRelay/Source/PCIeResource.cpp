/*
 * Parses a PCIe resource name into a device id, an upper-cased device name and a serial. The name
 * is copied in lower case into a stack buffer, which SplitAtSeparator cuts in place at each "::"
 * so that every token ends in a NUL. The device and serial tokens are then read with
 * LeadingDigitsValue, which saturates at INT_MAX instead of overflowing.
 */
#include "PCIeResource.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace pcieresource {

namespace {

constexpr char kSeparator[] = "::";
constexpr std::size_t kSeparatorLength = 2;
constexpr char kFirstTokenPrefix[] = "pcie";
constexpr std::size_t kFirstTokenPrefixLength = 4;
constexpr char kLastToken[] = "instr";
constexpr char kHexPrefix[] = "0x";
constexpr std::size_t kHexPrefixLength = 2;
constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;

// Cuts the text at the next separator. Returns the text after it, or null when there is no
// separator or nothing follows it.
char* SplitAtSeparator(char* text)
{
    char* separator = std::strstr(text, kSeparator);
    if (!separator) {
        return nullptr;
    }
    *separator = '\0';
    char* rest = separator + kSeparatorLength;
    // Only a separator at the very end is refused; an empty token between two separators passes.
    return *rest ? rest : nullptr;
}

int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Only lower-case hex letters are needed because the whole name was lowered before parsing.
    if (base == kHexBase && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The value of the leading digits, 0 without any; held at INT_MAX instead of overflowing.
int LeadingDigitsValue(const char* text, int base)
{
    long long value = 0;
    for (int digit; (digit = DigitValue(*text, base)) >= 0; ++text) {
        value = value * base + digit;
        // Clamping at each step keeps value at most INT_MAX, so the next value * 16 + 15 still
        // fits in a long long.
        if (value > INT_MAX) {
            value = INT_MAX;
        }
    }
    return static_cast<int>(value);
}

}  // namespace

bool ParsePCIeResource(const char* name, PCIeResource& out)
{
    if (!name) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    // A name of exactly 1000 characters is refused, since its NUL must fit as well.
    if (length >= kWorkBufferSize) {
        return false;
    }
    char work[kWorkBufferSize];
    // The bound i <= length copies the terminating NUL too.
    for (std::size_t i = 0; i <= length; ++i) {
        work[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }

    char* manufacturer = SplitAtSeparator(work);
    if (!manufacturer || std::strncmp(work, kFirstTokenPrefix, kFirstTokenPrefixLength) != 0) {
        return false;
    }
    char* device = SplitAtSeparator(manufacturer);
    if (!device) {
        return false;
    }
    char* serial = SplitAtSeparator(device);
    if (!serial) {
        return false;
    }
    char* kind = SplitAtSeparator(serial);
    // Extra tokens stay attached to kind, so e.g. "instr::x" fails the comparison.
    if (!kind || std::strcmp(kind, kLastToken) != 0) {
        return false;
    }

    out.deviceName[0] = '\0';
    // E.g. "0x1a" gives deviceId 26 and an empty deviceName; "12ab" gives deviceId 12 and
    // deviceName "12AB".
    if (std::strncmp(device, kHexPrefix, kHexPrefixLength) == 0) {
        out.deviceId = LeadingDigitsValue(device + kHexPrefixLength, kHexBase);
    } else {
        out.deviceId = LeadingDigitsValue(device, kDecimalBase);
        std::size_t i = 0;
        for (; device[i] && i + 1 < kDeviceNameSize; ++i) {
            out.deviceName[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(device[i])));
        }
        out.deviceName[i] = '\0';
    }
    out.serial = LeadingDigitsValue(serial, kDecimalBase);
    return true;
}

}  // namespace pcieresource
