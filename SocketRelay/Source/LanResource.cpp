#include "LanResource.h"

#include <cctype>
#include <cstring>

namespace lanresource {

namespace {

constexpr char kSeparator[] = "::";
constexpr size_t kSeparatorLength = 2;
constexpr long kPortCeiling = 65536;  // larger values stay out of range without overflowing

// Cuts the text at the next separator. Returns the text after it, or null
// when there is no separator or nothing follows it.
char* SplitAtSeparator(char* text)
{
    char* separator = std::strstr(text, kSeparator);
    if (!separator)
        return nullptr;
    *separator = '\0';
    char* rest = separator + kSeparatorLength;
    return *rest ? rest : nullptr;
}

int LeadingDigitsValue(const char* text)
{
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > kPortCeiling)
            value = kPortCeiling;
    }
    return static_cast<int>(value);
}

}  // namespace

bool ParseLanResource(const char* name, LanResource& out)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length >= kWorkBufferSize)
        return false;
    char work[kWorkBufferSize];
    for (size_t i = 0; i <= length; ++i)
        work[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));

    char* host = SplitAtSeparator(work);
    if (!host || std::strcmp(work, "tcpip") != 0)
        return false;
    char* port = SplitAtSeparator(host);
    if (!port)
        return false;
    char* kind = SplitAtSeparator(port);
    if (!kind || std::strcmp(kind, "socket") != 0)
        return false;

    std::memcpy(out.host, host, std::strlen(host) + 1);
    out.port = LeadingDigitsValue(port);
    return true;
}

}  // namespace lanresource
