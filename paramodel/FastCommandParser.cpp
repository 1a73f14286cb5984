#include "FastCommandParser.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "PCIeDeviceInfo.h"

namespace paramodel {
namespace {

constexpr int kMaxChars = CPcieDeviceInfo::MAXCHARS;
constexpr int kMaxParts = CPcieDeviceInfo::MAXPARTS;
// Pass-through text: at most the line itself, a line feed and the NUL.
constexpr int kTextCapacity = kMaxChars + 2;

// One slot of the caller's arrays, held back until the whole line has been accepted.
struct Entry {
    int nParaId = 0;
    int nType = 0;
    int nSelect = 0;
    double dDouble = 0.0;
    bool bHasIndex = false;
    bool bHasSelect = false;
    bool bHasDouble = false;
};

// Text built in automatic storage; every append is bounded.
class LocalText {
public:
    LocalText() { m_szText[0] = '\0'; }

    bool Append(const char* sz)
    {
        const std::size_t n = std::strlen(sz);
        if (m_nLength + n + 1 > sizeof m_szText) {
            return false;
        }
        std::memcpy(m_szText + m_nLength, sz, n + 1);
        m_nLength += n;
        return true;
    }

    bool Empty() const { return m_nLength == 0; }
    std::size_t Length() const { return m_nLength; }
    const char* Get() const { return m_szText; }

private:
    char m_szText[kTextCapacity];
    std::size_t m_nLength = 0;
};

// atoi semantics, but saturating instead of undefined on overflow.
int ReadSelect(const char* sz)
{
    const long value = std::strtol(sz, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

bool AnyArray(const ParseTarget& t)
{
    return t.nParaId != nullptr || t.nType != nullptr || t.nSelect != nullptr || t.dDouble != nullptr;
}

bool KnownKind(int32_t kind)
{
    return kind >= 0 && kind < PARAKIND_COUNT;
}

// Tries one part as a fast-setting command. Index and kind go into `entry` for every row whose
// name matches, even when the header then does not fit. The part is cut in place while it is
// examined and made whole again before returning.
bool ParsePart(const ParaInfoStruct* table, char* part, Entry& entry)
{
    char* open = std::strchr(part, '"');
    char* close = open != nullptr ? std::strchr(open + 1, '"') : nullptr;
    if (close == nullptr) {
        return false;
    }
    const char* name = open + 1;
    const char* lastComma = std::strrchr(part, ',');
    *close = '\0';

    // A question mark makes it a query and ends the header; otherwise the header ends at the last
    // blank, so exactly one blank may stand between header and name.
    char* question = std::strchr(part, '?');
    char* cut = question != nullptr ? question : std::strrchr(part, ' ');
    const char cutChar = cut != nullptr ? *cut : '\0';
    if (cut != nullptr) {
        *cut = '\0';
    }
    const char* header = part;

    bool found = false;
    for (int row = 1; table[row].paraId != nullptr; ++row) {
        if (std::strcmp(table[row].paraId, name) != 0) {
            continue;
        }
        const int32_t kind = table[row].type;
        entry.nParaId = row;
        entry.nType = kind;
        entry.bHasIndex = true;
        if (!KnownKind(kind) || std::strcmp(header, g_GenCommandStrings[kind]) != 0) {
            continue;  // a name that occurs twice gets its second row tried
        }
        found = true;
        if (question == nullptr && lastComma != nullptr) {
            if (kind == PARAKIND_SELECT) {
                entry.nSelect = ReadSelect(lastComma + 1);
                entry.bHasSelect = true;
            } else if (kind == PARAKIND_NUMBER) {
                entry.dDouble = std::strtod(lastComma + 1, nullptr);
                entry.bHasDouble = true;
            }
        }
        break;
    }

    *close = '"';
    if (cut != nullptr) {
        *cut = cutChar;
    }
    return found;
}

void Deliver(const Entry& e, int k, const ParseTarget& t)
{
    if (e.bHasIndex) {
        if (t.nParaId != nullptr) {
            t.nParaId[k] = e.nParaId;
        }
        if (t.nType != nullptr) {
            t.nType[k] = e.nType;
        }
    }
    if (e.bHasSelect && t.nSelect != nullptr) {
        t.nSelect[k] = e.nSelect;
    }
    if (e.bHasDouble && t.dDouble != nullptr) {
        t.dDouble[k] = e.dDouble;
    }
}

}  // namespace

int ParseFastCommandLine(const ParaInfoStruct* table, const char* szCommmandIn, int nBytesIn, const ParseTarget& target,
                         int& nBytesOut)
{
    nBytesOut = 0;
    if (target.szCommandOut != nullptr) {
        if (target.nOutCapacity < 1) {
            return CPcieDeviceInfo::PARSESTATUS_BAD_ARGUMENT;
        }
        target.szCommandOut[0] = '\0';
    }
    if (table == nullptr) {
        return 0;
    }
    if (nBytesIn < 0 || (szCommmandIn == nullptr && nBytesIn > 0) || (AnyArray(target) && target.nArrayCapacity < 0)) {
        return CPcieDeviceInfo::PARSESTATUS_BAD_ARGUMENT;
    }

    // The caller's line is never changed: work on a copy, read up to the count or the first NUL.
    char line[kMaxChars + 1];
    const int nCopy = nBytesIn < kMaxChars ? nBytesIn : kMaxChars;
    if (nCopy > 0) {
        std::memcpy(line, szCommmandIn, static_cast<std::size_t>(nCopy));
    }
    line[nCopy] = '\0';
    // Cutting a longer line would drop commands without anyone noticing.
    if (nBytesIn > kMaxChars && std::strlen(line) == static_cast<std::size_t>(kMaxChars) &&
        szCommmandIn[kMaxChars] != '\0') {
        return CPcieDeviceInfo::PARSESTATUS_LINE_TOO_LONG;
    }

    char* parts[kMaxParts];
    int nParts = 1;
    parts[0] = line;
    for (char* p = line; *p != '\0'; ++p) {
        if (*p == ';') {
            if (nParts == kMaxParts) {
                return CPcieDeviceInfo::PARSESTATUS_TOO_MANY_PARTS;
            }
            *p = '\0';
            parts[nParts++] = p + 1;
        }
    }

    Entry entries[kMaxParts];
    LocalText text;
    int nFound = 0;
    for (int k = 0; k < nParts; ++k) {
        // nFound <= k < nParts <= kMaxParts, so the entry always exists.
        if (ParsePart(table, parts[k], entries[nFound])) {
            ++nFound;
            continue;
        }
        // The text never outgrows the line, so these appends cannot fail; they stay bounded anyway.
        if ((!text.Empty() && !text.Append(";")) || !text.Append(parts[k])) {
            return CPcieDeviceInfo::PARSESTATUS_OUTPUT_TOO_SMALL;
        }
    }
    if (!text.Empty() && !text.Append("\n")) {
        return CPcieDeviceInfo::PARSESTATUS_OUTPUT_TOO_SMALL;
    }

    // Check every capacity before anything reaches the caller.
    const bool bWantText = target.szCommandOut != nullptr && !text.Empty();
    if (bWantText && text.Length() + 1 > static_cast<std::size_t>(target.nOutCapacity)) {
        return CPcieDeviceInfo::PARSESTATUS_OUTPUT_TOO_SMALL;
    }
    if (AnyArray(target) && nFound > target.nArrayCapacity) {
        return CPcieDeviceInfo::PARSESTATUS_ARRAYS_TOO_SMALL;
    }

    if (bWantText) {
        std::memcpy(target.szCommandOut, text.Get(), text.Length() + 1);
        nBytesOut = static_cast<int>(text.Length());
    }
    if (AnyArray(target)) {
        // Entry nFound may hold a name matched under the wrong header; it goes out only if it fits.
        const int nEntries = nFound < kMaxParts ? nFound + 1 : nFound;
        const int nDeliver = nEntries < target.nArrayCapacity ? nEntries : target.nArrayCapacity;
        for (int k = 0; k < nDeliver; ++k) {
            Deliver(entries[k], k, target);
        }
    }
    return nFound;
}

}  // namespace paramodel
