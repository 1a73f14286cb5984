// The scan's texts: bond bit in both reply forms and its write-back, scan reply, neighbour text.
#include "ScanText.h"

#include "relay_visa.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace Brantel;

// One reply as the instrument sends it, whether TakeBondBit reports the bond bit for it, and the
// reply bytes expected after the call.
struct BondCase {
    std::string reply;
    bool bond;
    std::string afterwards;
};

// Prints the reply as hex byte values so gtest's parameter names stay readable with bytes such as
// 0x85 and NUL; the mask keeps a signed char from sign-extending, so '\x85' prints as 85, not
// ffffff85.
std::ostream& operator<<(std::ostream& os, const BondCase& c)
{
    os << "reply";
    for (const char ch : c.reply) {
        os << ' ' << std::hex << (static_cast<unsigned>(ch) & 0xFFu);
    }
    return os;
}

class BondBitTest : public testing::TestWithParam<BondCase> {};

TEST_P(BondBitTest, TakesAndClearsOnlyTheBondBit)
{
    const BondCase& c = GetParam();
    // A copy, because TakeBondBit writes into the buffer it is given, while c.reply must stay as
    // the input for printing.
    std::string reply = c.reply;
    EXPECT_EQ(TakeBondBit(reply.data(), reply.size()), c.bond);
    EXPECT_EQ(reply, c.afterwards);
}

// The block replies are built with an explicit length so their embedded NULs count. In "#14" the
// digit 1 says one length digit follows, the 4 gives four data bytes, and data starts at offset 3;
// in "#204" the data starts at offset 4. 0x80 in a later data byte is not the bond bit.
INSTANTIATE_TEST_SUITE_P(
    Replies, BondBitTest,
    testing::Values(
        // Block form: bit 7 of the first data byte; the other bits stay.
        BondCase{std::string("#14\x85\x00\x00\x00\n", 8), true, std::string("#14\x05\x00\x00\x00\n", 8)},
        BondCase{std::string("#14\x05\x00\x00\x00\n", 8), false, std::string("#14\x05\x00\x00\x00\n", 8)},
        BondCase{std::string("#14\x7f\xff\xff\xff\n", 8), false, std::string("#14\x7f\xff\xff\xff\n", 8)},
        // Two length digits: the data starts one byte later.
        BondCase{std::string("#204\x00\x80\x00\x00\n", 9), false, std::string("#204\x00\x80\x00\x00\n", 9)},
        BondCase{std::string("#204\x80\x00\x00\x00\n", 9), true, std::string("#204\x00\x00\x00\x00\n", 9)},
        // A block cut short, or with a broken header, carries no bond bit and is left alone.
        BondCase{"#14", false, "#14"}, BondCase{"#", false, "#"},
        BondCase{std::string("#0\x80\n", 4), false, std::string("#0\x80\n", 4)},
        BondCase{std::string("#1x\x80\n", 5), false, std::string("#1x\x80\n", 5)},
        // ASCII form: a first character "1" becomes "0".
        BondCase{"1\n", true, "0\n"}, BondCase{"1,0,0,0\n", true, "0,0,0,0\n"}, BondCase{"0\n", false, "0\n"},
        BondCase{"11\n", true, "01\n"}, BondCase{" 1\n", false, " 1\n"}));

// A null buffer or a zero size reports no bond bit, and the byte behind the pointer is left
// unchanged.
TEST(BondBit, EmptyAndNullRepliesHaveNone)
{
    EXPECT_FALSE(TakeBondBit(nullptr, 4));
    char one = '1';
    EXPECT_FALSE(TakeBondBit(&one, 0));
    EXPECT_EQ(one, '1');
}

// Each known type has its own node name in both texts. The command ends in a comma so that reply
// data can follow it. An unknown type, or an out-of-range value such as 99, gives nullptr.
TEST(AttentionBits, TextsPerType)
{
    EXPECT_STREQ(AttentionBitQuery(DEVICETYPE_PAX), ":GEN:NBIT? \"IdPLumaxAttentionBits\",0,0,0,0\n");
    EXPECT_STREQ(AttentionBitQuery(DEVICETYPE_NEL), ":GEN:NBIT? \"IdPNelAttentionBits\",0,0,0,0\n");
    EXPECT_STREQ(AttentionBitQuery(DEVICETYPE_VOR), ":GEN:NBIT? \"IdPVorAttentionBits\",0,0,0,0\n");
    EXPECT_STREQ(AttentionBitCommand(DEVICETYPE_PAX), ":GEN:NBIT \"IdPLumaxAttentionBits\",0,0,0,0,");
    EXPECT_STREQ(AttentionBitCommand(DEVICETYPE_NEL), ":GEN:NBIT \"IdPNelAttentionBits\",0,0,0,0,");
    EXPECT_STREQ(AttentionBitCommand(DEVICETYPE_VOR), ":GEN:NBIT \"IdPVorAttentionBits\",0,0,0,0,");
    EXPECT_EQ(AttentionBitQuery(DEVICETYPE_UNKNOWN), nullptr);
    EXPECT_EQ(AttentionBitCommand(99), nullptr);
}

// The write-back is the command text followed by the reply bytes unchanged, embedded NULs
// included. An unknown type gives an empty string.
TEST(AttentionBits, WriteBackCarriesTheReplyAsReceived)
{
    const std::string block("#14\x05\x00\x00\x00\n", 8);
    EXPECT_EQ(AttentionBitWriteBack(DEVICETYPE_NEL, block.data(), block.size()),
              std::string(":GEN:NBIT \"IdPNelAttentionBits\",0,0,0,0,") + block);
    EXPECT_EQ(AttentionBitWriteBack(DEVICETYPE_PAX, "0\n", 2), ":GEN:NBIT \"IdPLumaxAttentionBits\",0,0,0,0,0\n");
    EXPECT_EQ(AttentionBitWriteBack(DEVICETYPE_UNKNOWN, "0\n", 2), "");
}

// The prefix and newline come even with no items. Each item is type, name, serial and a 1/0 flag
// inside quotes, and an empty name leaves two commas side by side.
TEST(ScanReply, ItemsQuotedAndSeparatedByOneComma)
{
    EXPECT_EQ(BuildScanReply({}), "SPHC01:\n");
    EXPECT_EQ(BuildScanReply({{"PAX", "Left Pax", 100001, true}}), "SPHC01:\"PAX,Left Pax,100001,1\"\n");
    EXPECT_EQ(BuildScanReply({{"PAX", "Left Pax", 100001, false}, {"NEL", "", 100123, true}}),
              "SPHC01:\"PAX,Left Pax,100001,0\",\"NEL,,100123,1\"\n");
}

// Only the first colon splits the reply, so the colon in the name "a:b" survives. A reply with no
// colon, or a null one, gives an empty text.
TEST(NeighborText, EverythingAfterTheFirstColon)
{
    EXPECT_EQ(BuildNeighborText("SPHC01:\"PAX,Left Pax,100001,0\",\"NEL,a:b,100123,1\"\n"),
              ":EXT:PCIe:NEIG \"PAX,Left Pax,100001,0\",\"NEL,a:b,100123,1\"\n");
    EXPECT_EQ(BuildNeighborText("SPHC01:\n"), ":EXT:PCIe:NEIG \n");
    EXPECT_EQ(BuildNeighborText("no colon"), "");
    EXPECT_EQ(BuildNeighborText(nullptr), "");
}

// The firmware is compared with "3.01" byte by byte. "3.1" is above it because '1' > '0' at index
// 2. "3.01.1" is above it because it is longer with the same prefix. "3.0" is below it, being a
// shorter prefix, and "" is below it too.
TEST(NeighborText, FirmwareAbove301AsAByteString)
{
    struct Case {
        const char* firmware;
        bool takes;
    };
    for (const Case& c : {Case{"3.01", false}, Case{"3.0", false}, Case{"3.1", true}, Case{"3.01.1", true},
                          Case{"3.20.348", true}, Case{"", false}, Case{"4", true}}) {
        EXPECT_EQ(FirmwareTakesNeighborText(c.firmware), c.takes) << c.firmware;
    }
    EXPECT_FALSE(FirmwareTakesNeighborText(nullptr));
}

}  // namespace
