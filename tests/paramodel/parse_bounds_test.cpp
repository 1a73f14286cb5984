// The limits of the parser and of the offset lookup: every one gives a clear result and writes
// nothing outside the caller's buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PCIeDeviceInfo.h"

namespace {

constexpr int kSentinel = -7777;
constexpr char kCanary = 'X';

std::string Repeat(const std::string& part, int n, const char* separator = ";")
{
    std::string line;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            line += separator;
        }
        line += part;
    }
    return line;
}

const std::string kFreqCommand = ":GENeric:NUMBer \"IdPNelFreq\",1e9";

// Capacities given to the checked form, with every buffer one element larger so that a write
// past the capacity shows up in the spare element.
struct CheckedCall {
    explicit CheckedCall(int nOutCap, int nArrayCap)
        : out(static_cast<std::size_t>(nOutCap) + 1, kCanary),
          paraId(static_cast<std::size_t>(nArrayCap) + 1, kSentinel),
          type(static_cast<std::size_t>(nArrayCap) + 1, kSentinel),
          select(static_cast<std::size_t>(nArrayCap) + 1, kSentinel),
          value(static_cast<std::size_t>(nArrayCap) + 1, kSentinel),
          nOutCapacity(nOutCap),
          nArrayCapacity(nArrayCap)
    {
    }

    int Run(int nType, const std::string& line)
    {
        return CPcieDeviceInfo::ParseCommmand(nType, line.data(), static_cast<int>(line.size()), out.data(),
                                              nOutCapacity, nBytesOut, paraId.data(), type.data(), select.data(),
                                              value.data(), nArrayCapacity);
    }

    bool ArraysUntouchedFrom(int first) const
    {
        for (std::size_t k = static_cast<std::size_t>(first); k < paraId.size(); ++k) {
            if (paraId[k] != kSentinel || type[k] != kSentinel || select[k] != kSentinel || value[k] != kSentinel) {
                return false;
            }
        }
        return true;
    }

    std::vector<char> out;
    std::vector<int> paraId, type, select;
    std::vector<double> value;
    int nOutCapacity;
    int nArrayCapacity;
    int nBytesOut = kSentinel;
};

TEST(ComputeOffsetBounds, IndexPastTheTableEnd)
{
    struct Case {
        int nType;
        unsigned lastRow;  // the terminating row
        int nTailOffset;
    };
    const Case cases[] = {{DEVICETYPE_PAX, 10, 68}, {DEVICETYPE_NEL, 12, 80}, {DEVICETYPE_VOR, 20, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nType);
        EXPECT_EQ(CPcieDeviceInfo::ComputeOffset(c.nType, c.lastRow), c.nTailOffset);
        for (unsigned index = c.lastRow + 1; index < 32; ++index) {
            EXPECT_EQ(CPcieDeviceInfo::ComputeOffset(c.nType, index), CPcieDeviceInfo::INVALID_OFFSET)
                << "index " << index;
        }
        // The index is masked before the lookup, so high identifiers reach the same rows.
        EXPECT_EQ(CPcieDeviceInfo::ComputeOffset(c.nType, 32 + c.lastRow + 1), CPcieDeviceInfo::INVALID_OFFSET);
    }
}

TEST(ParseBounds, PartLimit)
{
    // 40 parts, all commands: every entry of a 40-entry array is used.
    CheckedCall full(4000, CPcieDeviceInfo::MAXPARTS);
    ASSERT_EQ(full.Run(DEVICETYPE_NEL, Repeat(kFreqCommand, CPcieDeviceInfo::MAXPARTS)), CPcieDeviceInfo::MAXPARTS);
    EXPECT_EQ(full.paraId[CPcieDeviceInfo::MAXPARTS - 1], 1);
    EXPECT_TRUE(full.ArraysUntouchedFrom(CPcieDeviceInfo::MAXPARTS));

    // One part more is refused as a whole: no command taken, no text passed on.
    CheckedCall over(4000, CPcieDeviceInfo::MAXPARTS);
    EXPECT_EQ(over.Run(DEVICETYPE_NEL, Repeat(kFreqCommand, CPcieDeviceInfo::MAXPARTS + 1)),
              CPcieDeviceInfo::PARSESTATUS_TOO_MANY_PARTS);
    EXPECT_EQ(over.out[0], '\0');
    EXPECT_EQ(over.nBytesOut, 0);
    EXPECT_TRUE(over.ArraysUntouchedFrom(0));

    // Empty parts count like any other.
    CheckedCall empties(4000, CPcieDeviceInfo::MAXPARTS);
    EXPECT_EQ(empties.Run(DEVICETYPE_NEL, std::string(CPcieDeviceInfo::MAXPARTS, ';')),
              CPcieDeviceInfo::PARSESTATUS_TOO_MANY_PARTS);
    EXPECT_EQ(empties.Run(DEVICETYPE_NEL, std::string(CPcieDeviceInfo::MAXPARTS - 1, ';')), 0);
}

TEST(ParseBounds, LineLength)
{
    const std::string longest(CPcieDeviceInfo::MAXCHARS, 'a');
    CheckedCall fits(CPcieDeviceInfo::MAXCHARS + 2, 1);
    EXPECT_EQ(fits.Run(DEVICETYPE_NEL, longest), 0);
    EXPECT_EQ(fits.nBytesOut, CPcieDeviceInfo::MAXCHARS + 1);
    EXPECT_EQ(fits.out[CPcieDeviceInfo::MAXCHARS + 2], kCanary);

    // A longer line would lose its tail: refused instead of cut.
    CheckedCall tooLong(CPcieDeviceInfo::MAXCHARS + 3, 1);
    EXPECT_EQ(tooLong.Run(DEVICETYPE_NEL, longest + ";*RST"), CPcieDeviceInfo::PARSESTATUS_LINE_TOO_LONG);
    EXPECT_EQ(tooLong.out[0], '\0');
    EXPECT_EQ(tooLong.nBytesOut, 0);

    // A large count over a shorter, terminated text is fine: the text ends at its NUL.
    std::vector<char> buffer(4096, '\0');
    const std::string text = "*RST;" + kFreqCommand;
    std::copy(text.begin(), text.end(), buffer.begin());
    char out[16];
    int nBytesOut = 0;
    double value = 0;
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, buffer.data(), static_cast<int>(buffer.size()), out,
                                             sizeof out, nBytesOut, nullptr, nullptr, nullptr, &value, 1),
              1);
    EXPECT_STREQ(out, "*RST\n");
    EXPECT_EQ(value, 1e9);

    // Exactly MAXCHARS characters followed by the NUL inside the count.
    std::vector<char> exact(longest.begin(), longest.end());
    exact.push_back('\0');
    std::vector<char> out2(CPcieDeviceInfo::MAXCHARS + 2);
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, exact.data(), static_cast<int>(exact.size()), out2.data(),
                                             nBytesOut, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(nBytesOut, CPcieDeviceInfo::MAXCHARS + 1);
}

TEST(ParseBounds, OutputCapacity)
{
    const std::string line = "*RST;" + kFreqCommand + ";*CLS";  // passes on "*RST;*CLS\n"
    const int nNeeded = 11;                                     // ten characters and the NUL

    CheckedCall exact(nNeeded, 1);
    EXPECT_EQ(exact.Run(DEVICETYPE_NEL, line), 1);
    EXPECT_STREQ(exact.out.data(), "*RST;*CLS\n");
    EXPECT_EQ(exact.nBytesOut, 10);
    EXPECT_EQ(exact.out[static_cast<std::size_t>(nNeeded)], kCanary);

    CheckedCall shortOut(nNeeded - 1, 1);
    EXPECT_EQ(shortOut.Run(DEVICETYPE_NEL, line), CPcieDeviceInfo::PARSESTATUS_OUTPUT_TOO_SMALL);
    EXPECT_EQ(shortOut.out[0], '\0');
    EXPECT_EQ(shortOut.out[1], kCanary);
    EXPECT_EQ(shortOut.nBytesOut, 0);
    EXPECT_TRUE(shortOut.ArraysUntouchedFrom(0)) << "a refused line delivers no command";

    // Not even room for the NUL.
    CheckedCall none(0, 1);
    EXPECT_EQ(none.Run(DEVICETYPE_NEL, line), CPcieDeviceInfo::PARSESTATUS_BAD_ARGUMENT);
    EXPECT_EQ(none.out[0], kCanary);

    // A line of commands only needs one byte for the empty string.
    CheckedCall oneByte(1, 1);
    EXPECT_EQ(oneByte.Run(DEVICETYPE_NEL, kFreqCommand), 1);
    EXPECT_EQ(oneByte.out[0], '\0');
}

TEST(ParseBounds, ArrayCapacity)
{
    const std::string two = kFreqCommand + ";:GENeric:SELect \"IdPNelRfState\",1";

    CheckedCall tooFew(100, 1);
    EXPECT_EQ(tooFew.Run(DEVICETYPE_NEL, two), CPcieDeviceInfo::PARSESTATUS_ARRAYS_TOO_SMALL);
    EXPECT_TRUE(tooFew.ArraysUntouchedFrom(0));
    EXPECT_EQ(tooFew.out[0], '\0');

    CheckedCall enough(100, 2);
    EXPECT_EQ(enough.Run(DEVICETYPE_NEL, two), 2);
    EXPECT_EQ(enough.paraId[1], 3);
    EXPECT_EQ(enough.select[1], 1);
    EXPECT_TRUE(enough.ArraysUntouchedFrom(2));

    // A name under the wrong header leaves a stray entry after the found ones, but only where the
    // arrays have room for it.
    const std::string withStray = two + ";:GENeric:SELect \"IdPNelFreq\",5";
    CheckedCall full(100, 2);
    EXPECT_EQ(full.Run(DEVICETYPE_NEL, withStray), 2);
    EXPECT_TRUE(full.ArraysUntouchedFrom(2));
    CheckedCall roomy(100, 3);
    EXPECT_EQ(roomy.Run(DEVICETYPE_NEL, withStray), 2);
    EXPECT_EQ(roomy.paraId[2], 1);
    EXPECT_TRUE(roomy.ArraysUntouchedFrom(3));

    // Commands that are all found need no arrays at all.
    int nBytesOut = 0;
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, two.data(), static_cast<int>(two.size()), nullptr, 0,
                                             nBytesOut, nullptr, nullptr, nullptr, nullptr, 0),
              2);
}

TEST(ParseBounds, BadArguments)
{
    CheckedCall negCount(100, 4);
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, "*RST", -1, negCount.out.data(), negCount.nBytesOut,
                                             negCount.paraId.data(), nullptr, nullptr, nullptr),
              CPcieDeviceInfo::PARSESTATUS_BAD_ARGUMENT);
    EXPECT_EQ(negCount.out[0], '\0');
    EXPECT_EQ(negCount.nBytesOut, 0);

    char out[4] = {kCanary, kCanary, kCanary, kCanary};
    int nBytesOut = kSentinel;
    EXPECT_EQ(
        CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, nullptr, 5, out, nBytesOut, nullptr, nullptr, nullptr, nullptr),
        CPcieDeviceInfo::PARSESTATUS_BAD_ARGUMENT);
    EXPECT_EQ(
        CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, nullptr, 0, out, nBytesOut, nullptr, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(nBytesOut, 0);

    int paraId = kSentinel;
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, "*RST", 4, nullptr, 0, nBytesOut, &paraId, nullptr,
                                             nullptr, nullptr, -1),
              CPcieDeviceInfo::PARSESTATUS_BAD_ARGUMENT);
    EXPECT_EQ(paraId, kSentinel);
}

// The trusting form with buffers of exactly the documented size, on the heap so that the
// sanitizer build sees any write past them.
TEST(ParseBounds, DocumentedRoomIsEnough)
{
    // The longest line there is, in the most parts there may be, all passed through.
    const std::string passThrough = Repeat(std::string(49, 'a'), CPcieDeviceInfo::MAXPARTS) + "b";
    ASSERT_EQ(passThrough.size(), static_cast<std::size_t>(CPcieDeviceInfo::MAXCHARS));
    auto out = std::make_unique<char[]>(passThrough.size() + 2);
    auto paraId = std::make_unique<int[]>(CPcieDeviceInfo::MAXPARTS);
    auto type = std::make_unique<int[]>(CPcieDeviceInfo::MAXPARTS);
    int nBytesOut = 0;
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, passThrough.data(), static_cast<int>(passThrough.size()),
                                             out.get(), nBytesOut, paraId.get(), type.get(), nullptr, nullptr),
              0);
    EXPECT_EQ(nBytesOut, CPcieDeviceInfo::MAXCHARS + 1);

    // 39 commands and one name under a wrong header: the stray entry is the 40th.
    const std::string strays =
        Repeat(kFreqCommand, CPcieDeviceInfo::MAXPARTS - 1) + ";:GENeric:SELect \"IdPNelFreq\",5";
    auto out2 = std::make_unique<char[]>(strays.size() + 2);
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, strays.data(), static_cast<int>(strays.size()), out2.get(),
                                             nBytesOut, paraId.get(), type.get(), nullptr, nullptr),
              CPcieDeviceInfo::MAXPARTS - 1);
    EXPECT_EQ(paraId[CPcieDeviceInfo::MAXPARTS - 1], 1);
    EXPECT_STREQ(out2.get(), ":GENeric:SELect \"IdPNelFreq\",5\n");
}

}  // namespace
