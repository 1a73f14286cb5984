/*
 * Turns raw text from the command line and the keyboard into values for the demo: it splits an
 * input line into words, matches text in any letter case, reads frequencies with units and on/off
 * switches, maps list keys, and takes the host part of a discovery entry. Every function reads
 * only its arguments. EqualsIgnoreCase underlies the unit, switch and async matching.
 */
#include "demo_arguments.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "console.h"

namespace {

constexpr int kEscape = 27;
constexpr size_t kUnitLength = 3;

// At least one character must come before the three-letter unit, so "5mhz" matches but "mhz" alone
// does not.
bool EndsWithUnit(const char* text, const char* unit)
{
    size_t length = std::strlen(text);
    return length > kUnitLength && EqualsIgnoreCase(text + length - kUnitLength, unit);
}

}  // namespace

bool EqualsIgnoreCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // The strings are equal only when both ends are reached together, so "on" against "one" stops
    // with one side unfinished and fails.
    return *a == *b;
}

void SplitCommandLine(const std::string& line, CommandWords& words)
{
    // Clearing first leaves every unfilled slot as an empty string. Each copied word stays
    // terminated because at most kWordSize - 1 bytes are copied.
    std::memset(&words, 0, sizeof words);
    size_t position = 0;
    // Only the command word and two arguments are taken; text after the third word is ignored.
    for (int slot = 0; slot < 3; ++slot) {
        while (position < line.size() && std::isspace(static_cast<unsigned char>(line[position]))) {
            ++position;
        }
        if (position >= line.size())
            return;
        size_t end = position;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
            ++end;
        size_t length = end - position;
        if (length > kWordSize - 1)
            length = kWordSize - 1;
        std::memcpy(words.word[slot], line.data() + position, length);
        position = end;
    }
}

double ParseFrequencyArgument(const char* first, const char* second, bool secondCounts)
{
    double value = std::strtod(first, nullptr);
    // strtod reads the leading number, so "2.4ghz" gives 2.4e9. With secondCounts, "100" followed
    // by "mhz" gives 1e8.
    if (EndsWithUnit(first, "mhz") || (secondCounts && EqualsIgnoreCase(second, "mhz"))) {
        value *= 1e6;
    }
    if (EndsWithUnit(first, "ghz") || (secondCounts && EqualsIgnoreCase(second, "ghz"))) {
        value *= 1e9;
    }
    return value;
}

bool IsOnArgument(const char* argument)
{
    return EqualsIgnoreCase(argument, "on") || std::strcmp(argument, "1") == 0;
}

int AsyncArgument(const char* argument, int current)
{
    if (IsOnArgument(argument))
        return 1;
    if (EqualsIgnoreCase(argument, "off") || std::strcmp(argument, "0") == 0)
        return 0;
    return current;
}

int SelectionFromKey(int key, int count)
{
    if (key == kEscape || key == kEndOfInput)
        return kSelectionCancelled;
    int selection = key - '0';
    // Only single digit keys map. With count 3, '2' gives 2, while '5' or a letter gives 0, which
    // callers treat as a reason to keep waiting.
    return (selection >= 1 && selection <= count) ? selection : 0;
}

bool HostFromEntry(const char* entry, std::string& host)
{
    const char* comma = std::strrchr(entry, ',');
    if (comma == nullptr)
        return false;
    // The last comma counts, and everything after it, even nothing, becomes the host. Without a
    // comma, host keeps its old value.
    host = comma + 1;
    return true;
}
