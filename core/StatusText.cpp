/*
 * Holds a table of status codes and texts built from the status list macro, checks at compile time
 * that every text fits the callers' buffer, and looks codes up by a linear scan.
 */
#include "StatusText.h"

#include <cstring>

namespace relaycore {

namespace {

struct StatusEntry {
    ViStatus code;
    const char* text;
};

constexpr StatusEntry kStatusTable[] = {
#define RELAY_STATUS_ROW(name, code, text) {name, text},
    RELAY_STATUS_LIST(RELAY_STATUS_ROW)
#undef RELAY_STATUS_ROW
};

constexpr size_t LongestStatusText()
{
    // sizeof of the fallback literal counts its NUL, hence the -1; the fallback is measured too,
    // since DescribeStatus may copy it.
    size_t longest = sizeof VI_ERROR_UNKNOWN_STATUS_TEXT - 1;
    for (const StatusEntry& entry : kStatusTable) {
        size_t length = 0;
        while (entry.text[length] != '\0')
            ++length;
        if (length > longest)
            longest = length;
    }
    return longest;
}
// Callers size the text buffer by the header's constant.
static_assert(LongestStatusText() < RELAY_STATUS_DESC_SIZE, "a status text outgrew RELAY_STATUS_DESC_SIZE");

}  // namespace

const char* FindStatusText(ViStatus status)
{
    // With a code listed twice, the first row wins.
    for (const StatusEntry& entry : kStatusTable) {
        if (entry.code == status)
            return entry.text;
    }
    return nullptr;
}

ViStatus DescribeStatus(ViStatus status, ViChar* desc)
{
    const char* text = FindStatusText(status);
    const ViStatus result = text ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
    if (!text)
        text = VI_ERROR_UNKNOWN_STATUS_TEXT;
    if (desc)
        std::memcpy(desc, text, std::strlen(text) + 1);
    return result;
}

}  // namespace relaycore
