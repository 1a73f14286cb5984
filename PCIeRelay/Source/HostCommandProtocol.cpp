/*
 * Turns the instruments' host-command texts into HostCommand values and builds the out-of-band
 * answer. SplitHostCommand strips the prefix, ParseHostCommand matches the leading word and reads
 * the link arguments with ReadInt, and FormatHostCommandAnswer writes the reply. Every step works
 * on an explicit length, so a body need not carry a terminator.
 */
#include "HostCommandProtocol.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Brantel {

namespace {

// The trailing space is part of the word, so "LINK?5,3" matches no word and stays CMD_UNK; the
// sizeof - 1 in the comparisons leaves out only the terminator.
constexpr const char kLinkWord[] = "LINK? ";
constexpr const char kUnlinkWord[] = "UNLINK";
constexpr const char kScanWord[] = "SCAN?";
constexpr char kArgumentSeparator = ',';
constexpr int kDecimalBase = 10;
// Magnitude of INT_MIN, the largest one a negative int can have.
constexpr long long kLargestMagnitude = static_cast<long long>(INT_MAX) + 1;

bool StartsWith(const char* text, std::size_t length, const char* word, std::size_t wordLength)
{
    return length >= wordLength && std::memcmp(text, word, wordLength) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Absent leaves an argument at its default 0, while OutOfRange marks the arguments invalid.
enum class NumberRead { Ok, Absent, OutOfRange };

// Reads one decimal int as "%d" does (blanks, optional sign, digits) without its undefined
// behaviour on overflow. Moves `p` past the number only when one was read.
NumberRead ReadInt(const char*& p, const char* end, int& value)
{
    // Scans on a copy so that an absent or out-of-range number leaves p where it was.
    const char* q = p;
    while (q < end && IsBlank(*q)) {
        ++q;
    }
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    if (q == end || !IsDigit(*q)) {
        return NumberRead::Absent;
    }
    long long magnitude = 0;
    bool tooLarge = false;
    // After the first overflow the remaining digits are still passed over but no longer added, so
    // magnitude stays far inside long long however long the digit run is.
    for (; q < end && IsDigit(*q); ++q) {
        if (!tooLarge) {
            magnitude = magnitude * kDecimalBase + (*q - '0');
            tooLarge = magnitude > kLargestMagnitude;
        }
    }
    // INT_MIN's magnitude is allowed only with a minus: "-2147483648" gives INT_MIN, while
    // "2147483648" is out of range.
    if (tooLarge || (!negative && magnitude > INT_MAX)) {
        return NumberRead::OutOfRange;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    p = q;
    return NumberRead::Ok;
}

}  // namespace

bool SplitHostCommand(const char* text, std::size_t length, const char*& body, std::size_t& bodyLength)
{
    // "SPHC01:" with nothing after it is refused, like a null text or one with another prefix.
    if (text == nullptr || length <= kHostCommandPrefixLength ||
        !StartsWith(text, length, kHostCommandPrefix, kHostCommandPrefixLength)) {
        return false;
    }
    body = text + kHostCommandPrefixLength;
    bodyLength = length - kHostCommandPrefixLength;
    return true;
}

HostCommand ParseHostCommand(const char* body, std::size_t length)
{
    HostCommand command;
    if (body == nullptr) {
        return command;
    }
    // For "LINK? 5,17" the type is 5 and the serial 17. "LINK? 5" and "LINK? 5 ,17" leave the
    // serial 0, since the comma must follow the digits directly. "LINK? x" leaves both 0 with the
    // arguments still valid.
    if (StartsWith(body, length, kLinkWord, sizeof kLinkWord - 1)) {
        command.cmd = CMD_LINK;
        const char* p = body + sizeof kLinkWord - 1;
        const char* const end = body + length;
        int type = 0;
        const NumberRead typeRead = ReadInt(p, end, type);
        if (typeRead == NumberRead::OutOfRange) {
            command.bArgumentsValid = false;
        } else if (typeRead == NumberRead::Ok) {
            command.nSlaveType = type;
            if (p < end && *p == kArgumentSeparator) {
                ++p;
                int serial = 0;
                const NumberRead serialRead = ReadInt(p, end, serial);
                if (serialRead == NumberRead::OutOfRange) {
                    command.bArgumentsValid = false;
                } else if (serialRead == NumberRead::Ok) {
                    command.nSlaveSerial = serial;
                }
            }
        }
    } else if (StartsWith(body, length, kUnlinkWord, sizeof kUnlinkWord - 1)) {
        command.cmd = CMD_UNLINK;
    } else if (StartsWith(body, length, kScanWord, sizeof kScanWord - 1)) {
        command.cmd = CMD_SCAN;
    }
    return command;
}

int FormatHostCommandAnswer(int result, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    // snprintf reports the length it would have needed; a value at or above size means the answer
    // was cut, and the buffer is then emptied rather than left holding part of an answer.
    const int length = std::snprintf(buffer, size, "SPHC01:%d\n", result);
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return length;
}

}  // namespace Brantel
