/*
 * Builds and inspects the texts of the neighbour scan. The per-type query and command tables are
 * indexed by DEVICETYPE, with out-of-range types answered by null. TakeBondBit edits an
 * attention-bit reply in place, and the edited reply is what AttentionBitWriteBack appends to the
 * type's command. BuildScanReply turns the scan results into one reply line, and BuildNeighborText
 * rewrites such a line under the neighbour header.
 */
#include "ScanText.h"

#include "HostCommandProtocol.h"
#include "relay_visa.h"

#include <cstring>

namespace Brantel {

namespace {

constexpr const char* kAttentionBitQuery[DEVICETYPE_COUNT] = {
    ":GEN:NBIT? \"IdPLumaxAttentionBits\",0,0,0,0\n",
    ":GEN:NBIT? \"IdPNelAttentionBits\",0,0,0,0\n",
    ":GEN:NBIT? \"IdPVorAttentionBits\",0,0,0,0\n",
};
constexpr const char* kAttentionBitCommand[DEVICETYPE_COUNT] = {
    ":GEN:NBIT \"IdPLumaxAttentionBits\",0,0,0,0,",
    ":GEN:NBIT \"IdPNelAttentionBits\",0,0,0,0,",
    ":GEN:NBIT \"IdPVorAttentionBits\",0,0,0,0,",
};

constexpr char kBlockMark = '#';
constexpr unsigned char kBondBit = 0x80;
constexpr char kAsciiBondSet = '1';
constexpr char kAsciiBondClear = '0';
constexpr const char* kNeighborTextHeader = ":EXT:PCIe:NEIG ";
constexpr const char* kNeighborFirmwareFloor = "3.01";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

const char* AttentionBitQuery(unsigned type)
{
    return type < DEVICETYPE_COUNT ? kAttentionBitQuery[type] : nullptr;
}

const char* AttentionBitCommand(unsigned type)
{
    return type < DEVICETYPE_COUNT ? kAttentionBitCommand[type] : nullptr;
}

bool TakeBondBit(char* reply, std::size_t length)
{
    if (reply == nullptr || length == 0) {
        return false;
    }
    if (reply[0] == kBlockMark) {
        // "#<n><n digits of length><data>": the data starts after the n length digits.
        if (length < 2 || !IsDigit(reply[1]) || reply[1] == '0') {
            return false;
        }
        const std::size_t digits = static_cast<std::size_t>(reply[1] - '0');
        const std::size_t dataStart = 2 + digits;
        // E.g. "#3100" then the byte 0x81: there are 3 length digits, so the data starts at 5,
        // length must be at least 6, and the byte becomes 0x01.
        if (length <= dataStart) {
            return false;
        }
        // The length digits are only checked for being digits; their value is not read.
        for (std::size_t i = 2; i < dataStart; ++i) {
            if (!IsDigit(reply[i])) {
                return false;
            }
        }
        unsigned char& first = reinterpret_cast<unsigned char&>(reply[dataStart]);
        if ((first & kBondBit) == 0) {
            return false;
        }
        first = static_cast<unsigned char>(first & ~kBondBit);
        return true;
    }
    if (reply[0] == kAsciiBondSet) {
        reply[0] = kAsciiBondClear;
        return true;
    }
    return false;
}

std::string AttentionBitWriteBack(unsigned type, const char* reply, std::size_t length)
{
    const char* command = AttentionBitCommand(type);
    if (command == nullptr) {
        return std::string();
    }
    std::string text(command);
    if (reply != nullptr) {
        // Appending by length keeps embedded NULs and any other bytes of the reply.
        text.append(reply, length);
    }
    return text;
}

std::string BuildScanReply(const std::vector<ScanReplyItem>& items)
{
    std::string reply(kHostCommandPrefix);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) {
            reply += ',';
        }
        const ScanReplyItem& item = items[i];
        reply += '"';
        reply += item.typeName;
        reply += ',';
        reply += item.symbolicName;
        reply += ',';
        reply += std::to_string(item.nSerial);
        reply += ',';
        // E.g. items {"T","N",12,true} and {"U","M",3,false} give SPHC01:"T,N,12,1","U,M,3,0" and
        // a newline.
        reply += item.bBond ? '1' : '0';
        reply += '"';
    }
    reply += '\n';
    return reply;
}

std::string BuildNeighborText(const char* scanReply)
{
    if (scanReply == nullptr) {
        return std::string();
    }
    const char* colon = std::strchr(scanReply, ':');
    if (colon == nullptr) {
        return std::string();
    }
    // E.g. SPHC01:"T,N,12,1" and a newline become :EXT:PCIe:NEIG "T,N,12,1" and the newline.
    return std::string(kNeighborTextHeader) + (colon + 1);
}

bool FirmwareTakesNeighborText(const char* firmware)
{
    // A byte comparison, not a numeric one: "3.1" passes, "3.01" does not, and "10.0" fails
    // because '1' sorts below '3'.
    return firmware != nullptr && std::strcmp(firmware, kNeighborFirmwareFloor) > 0;
}

}  // namespace Brantel
