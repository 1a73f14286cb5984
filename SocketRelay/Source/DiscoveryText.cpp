/*
 * Builds and reads the texts of discovery: the host text a reply carries, the type and serial
 * picked from an identification reply, and the "type,serial,host" entry, each kept within the
 * caller's buffer size.
 */
#include "DiscoveryText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace discovery {

#ifdef _WIN32
const char kRequestText[] = "Enumerate0";
#else
const char kRequestText[] = "Enumerate";
#endif
// Ties kRequestTextSize to the literal's length without its NUL.
static_assert(sizeof kRequestText == kRequestTextSize + 1, "request text and its size disagree");
const char kUnknownType[] = "UNKNOWN";

namespace {
constexpr char kUnnamedType[] = "Unknown";

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The decimal number at text, as "%d" reads it: blanks skipped, clamped to int.
int ReadSerial(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // No digits, as in "/abc" or an empty serial, gives 0.
    if (end == text)
        return 0;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

size_t CopyReplyText(char* entry, size_t entrySize, const uint8_t* payload, size_t payloadSize)
{
    if (!entry || entrySize == 0)
        return 0;
    size_t length = 0;
    if (payload) {
        // Three limits: a payload of 100 bytes without a NUL fills a 64-byte entry with 63
        // characters.
        while (length < payloadSize && length + 1 < entrySize && payload[length] != 0)
            ++length;
        std::memcpy(entry, payload, length);
    }
    entry[length] = '\0';
    return length;
}

InstrumentText ParseIdentificationForEntry(const char* reply)
{
    InstrumentText text{};
    if (!reply) {
        std::strcpy(text.type, kUnnamedType);
        return text;
    }
    // Example: "x,TYPE2 b,y/0042" gives serial 42 and, from the word after the first comma, type
    // "TYPE2".
    if (const char* slash = std::strchr(reply, '/'))
        text.serial = ReadSerial(slash + 1);

    const char* comma = std::strchr(reply, ',');
    const char* word = comma ? comma + 1 : nullptr;
    if (word)
        while (*word && IsBlank(*word))
            ++word;
    // A comma followed only by blanks, as in "x,   ", also gives "Unknown".
    if (!word || !*word) {
        std::strcpy(text.type, kUnnamedType);
        return text;
    }
    size_t length = 0;
    while (word[length] && !IsBlank(word[length]) && word[length] != ',' && length + 1 < kTypeCapacity)
        ++length;
    std::memcpy(text.type, word, length);
    text.type[length] = '\0';
    return text;
}

bool FormatEntry(char* entry, size_t entrySize, const char* type, int serial, const char* host)
{
    if (!entry || entrySize == 0 || !type || !host)
        return false;
    char serialText[16];
    // Serial 42 is written "000042" and -5 "-00005"; 16 bytes hold any int.
    std::snprintf(serialText, sizeof serialText, "%06d", serial);
    // Built apart first: host may be the entry's own text.
    const std::string tail = std::string(",") + serialText + "," + host;
    if (tail.size() + 1 > entrySize)
        return false;
    // With a 64-byte entry and a 20-character host the tail takes 28 characters, which leaves 35
    // for the type.
    const size_t room = entrySize - 1 - tail.size();
    const std::string text = std::string(type, std::min(std::strlen(type), room)) + tail;
    std::memcpy(entry, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace discovery
