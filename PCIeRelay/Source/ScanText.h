// Texts of the neighbour scan: the attention-bit query and write-back per instrument type, the
// bond bit in both reply forms, the scan reply, the neighbour text and the link-state texts.
#ifndef BRANTEL_SCAN_TEXT_H
#define BRANTEL_SCAN_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

namespace Brantel {

constexpr const char* kLinkedStateText = "GEN:SEL \"IdPNelRemoteControlPcieLinkState\",0,0,0,0,1\n";
constexpr const char* kUnlinkedStateText = "GEN:SEL \"IdPNelRemoteControlPcieLinkState\",0,0,0,0,0\n";

// Room the scan reply is given per recorded entry.
constexpr std::size_t kScanReplyBytesPerEntry = 256;

// The type's attention-bit query and the start of its write-back; null for a type outside
// DEVICETYPE_PAX..DEVICETYPE_VOR.
const char* AttentionBitQuery(unsigned type);
const char* AttentionBitCommand(unsigned type);

// Looks at an attention-bit reply of `length` bytes. A "#" block carries the bond bit in bit 7 of
// its first data byte, an ASCII reply as a first character "1". When the bit is set it is cleared
// in the reply (the byte loses bit 7, the "1" becomes "0") and true is returned. A block whose
// header or first data byte is missing from the reply has no bond bit.
bool TakeBondBit(char* reply, std::size_t length);

// What the instrument is sent back when the bond bit was set: the command, then the reply as
// received (any bytes).
std::string AttentionBitWriteBack(unsigned type, const char* reply, std::size_t length);

struct ScanReplyItem {
    std::string typeName;
    std::string symbolicName;
    int nSerial = 0;
    bool bBond = false;
};

// "SPHC01:" and the items "\"<type>,<name>,<serial>,<bond>\"" separated by ",", then "\n".
std::string BuildScanReply(const std::vector<ScanReplyItem>& items);

// ":EXT:PCIe:NEIG " followed by everything after the first ":" of a scan reply; empty when the
// reply has no ":".
std::string BuildNeighborText(const char* scanReply);

// Instruments whose firmware text compares above "3.01" as a byte string understand the
// neighbour text.
bool FirmwareTakesNeighborText(const char* firmware);

}  // namespace Brantel

#endif
