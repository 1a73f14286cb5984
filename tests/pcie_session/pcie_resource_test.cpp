// The PCIe resource grammar, without a driver.
#include "PCIeResource.h"

#include <gtest/gtest.h>

#include <string>

using pcieresource::ParsePCIeResource;
using pcieresource::PCIeResource;

namespace {

// One row of the grammar table. deviceName is compared as a C string, so "" means the name stays
// empty, which is what a hex device token gives; a decimal token such as 11039 fills both deviceId
// and deviceName.
struct ResourceCase {
    const char* text;
    bool accepted;
    int deviceId;
    const char* deviceName;
    int serial;
};

// Lets gtest print a failing row as its quoted resource text instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const ResourceCase& c)
{
    return os << '"' << c.text << '"';
}

class PCIeResourceGrammar : public testing::TestWithParam<ResourceCase> {};

TEST_P(PCIeResourceGrammar, ParsesOrRefuses)
{
    const ResourceCase& c = GetParam();
    PCIeResource resource{};
    // ASSERT ends the case on a wrong verdict. For a refused input no field is compared, so the
    // zeros in those rows are never read.
    ASSERT_EQ(ParsePCIeResource(c.text, resource), c.accepted);
    if (!c.accepted) {
        return;
    }
    EXPECT_EQ(resource.deviceId, c.deviceId);
    EXPECT_STREQ(resource.deviceName, c.deviceName);
    EXPECT_EQ(resource.serial, c.serial);
}

// Prefixes match in any case and may carry a digit (PCIE0, pcie1). A named device is upper-cased
// and gives id 0. The serial is taken from its leading digits, so 42abc gives 42 and serialnoNEL
// gives 0. A bare or bad hex id gives 0. A wrong interface, a wrong or missing last token, or any
// extra token is refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, PCIeResourceGrammar,
    testing::Values(
        ResourceCase{"PCIE::0x1e5d::0x2b1f::100123::INSTR", true, 0x2b1f, "", 100123},
        ResourceCase{"pcie::0x1e5d::0X2B1F::100123::instr", true, 0x2b1f, "", 100123},
        ResourceCase{"PCIe::0x01e5d::nel::100123::INSTR", true, 0, "NEL", 100123},
        ResourceCase{"PCIE::7773::11039::100123::INSTR", true, 11039, "11039", 100123},
        ResourceCase{"PCIE0::x::Nel::42abc::INSTR", true, 0, "NEL", 42},
        ResourceCase{"pcie1::x::vor::serialnoNEL::Instr", true, 0, "VOR", 0},
        ResourceCase{"PCIE::x::0x::1::INSTR", true, 0, "", 1}, ResourceCase{"PCIE::x::0xzz::1::INSTR", true, 0, "", 1},
        // Values that do not fit an int are held at its largest value.
        ResourceCase{"PCIE::x::0xFFFFFFFFFFFF::99999999999999::INSTR", true, 2147483647, "", 2147483647},
        ResourceCase{"PCIE::x::nel::1::SOCKET", false, 0, "", 0},
        ResourceCase{"TCPIP::x::nel::1::INSTR", false, 0, "", 0},
        ResourceCase{"PCI::x::nel::1::INSTR", false, 0, "", 0}, ResourceCase{"PCIE::x::nel::1", false, 0, "", 0},
        ResourceCase{"PCIE::x::nel::1::", false, 0, "", 0}, ResourceCase{"PCIE::x::nel::1::INSTR::", false, 0, "", 0},
        ResourceCase{"PCIE::x::nel::1::extra::INSTR", false, 0, "", 0}, ResourceCase{"PCIE::", false, 0, "", 0},
        ResourceCase{"", false, 0, "", 0}, ResourceCase{"pcie", false, 0, "", 0}));

TEST(PCIeResourceLimits, NullIsRefused)
{
    PCIeResource resource{};
    EXPECT_FALSE(ParsePCIeResource(nullptr, resource));
}

TEST(PCIeResourceLimits, TextOf999CharactersFitsAndOf1000IsRefused)
{
    // 6 characters of head, 15 of tail and 978 of 'm' make exactly 999.
    const std::string head = "PCIE::";
    const std::string tail = "::nel::7::INSTR";
    std::string name = head + std::string(999 - head.size() - tail.size(), 'm') + tail;
    ASSERT_EQ(name.size(), 999u);
    PCIeResource resource{};
    EXPECT_TRUE(ParsePCIeResource(name.c_str(), resource));
    EXPECT_EQ(resource.serial, 7);

    // The extra character goes inside the vendor token, so only the length changes and the refusal
    // comes from the limit alone.
    name.insert(head.size(), "m");
    EXPECT_FALSE(ParsePCIeResource(name.c_str(), resource));
}

TEST(PCIeResourceLimits, LongDeviceTokenIsCutTo99Characters)
{
    // 150 'n' come back as 99 'N', cut and upper-cased. The serial after the long token still
    // parses, so the cut does not shift the tokens that follow.
    const std::string token(150, 'n');
    const std::string name = "PCIE::x::" + token + "::5::INSTR";
    PCIeResource resource{};
    ASSERT_TRUE(ParsePCIeResource(name.c_str(), resource));
    EXPECT_EQ(std::string(resource.deviceName), std::string(99, 'N'));
    EXPECT_EQ(resource.serial, 5);
}

}  // namespace
