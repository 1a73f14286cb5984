/*
 * Tests ParseLanResource, which accepts only names of the form TCPIP::host::port::SOCKET and fills
 * a LanResource with the host and port. The parameterized cases show the prefix and suffix matched
 * regardless of case, the host lower-cased and the port read as a leading number, while other
 * interface forms, missing or extra parts and another resource class are refused. The bounds tests
 * place the longest accepted name at one less than the work buffer and show that longer names are
 * refused rather than cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "LanResource.h"

namespace {

struct ResourceCase {
    const char* name;
    bool accepted;
    const char* host;
    int port;
};

class LanResourceGrammar : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(LanResourceGrammar, AcceptsOnlyTcpipHostPortSocket)
{
    const ResourceCase& c = GetParam();
    lanresource::LanResource out{};
    ASSERT_EQ(lanresource::ParseLanResource(c.name, out), c.accepted) << c.name;
    if (c.accepted) {
        EXPECT_STREQ(out.host, c.host);
        EXPECT_EQ(out.port, c.port);
    }
}

// The port takes whatever digits lead: 50x gives 50, a word gives 0, and an over-long number gives
// 65536.
INSTANTIATE_TEST_SUITE_P(Forms, LanResourceGrammar,
                         ::testing::Values(ResourceCase{"TCPIP::192.0.2.7::5025::SOCKET", true, "192.0.2.7", 5025},
                                           ResourceCase{"tcpip::address::5025::socket", true, "address", 5025},
                                           ResourceCase{"TcPiP::MyHost::5025::SoCkEt", true, "myhost", 5025},
                                           ResourceCase{"TCPIP::host::50x::SOCKET", true, "host", 50},
                                           ResourceCase{"TCPIP::host::port::SOCKET", true, "host", 0},
                                           ResourceCase{"TCPIP::host::99999999999999::SOCKET", true, "host", 65536},
                                           ResourceCase{"TCPIP0::address::5025::SOCKET", false, nullptr, 0},
                                           ResourceCase{"TCPIP::address::5025::INSTR", false, nullptr, 0},
                                           ResourceCase{"TCPIP::address::5025", false, nullptr, 0},
                                           ResourceCase{"TCPIP::address::5025::SOCKET::", false, nullptr, 0},
                                           ResourceCase{"TCPIP::address::", false, nullptr, 0},
                                           ResourceCase{"TCPIP::", false, nullptr, 0},
                                           ResourceCase{"TCPIP", false, nullptr, 0},
                                           ResourceCase{"", false, nullptr, 0},
                                           ResourceCase{"ASRL1::INSTR", false, nullptr, 0}));

TEST(LanResourceBounds, NullIsRefused)
{
    lanresource::LanResource out{};
    // A null name is refused without touching out.
    EXPECT_FALSE(lanresource::ParseLanResource(nullptr, out));
}

TEST(LanResourceBounds, LongestStringThatFitsTheWorkBufferIsParsed)
{
    const std::string prefix = "TCPIP::";
    const std::string suffix = "::5025::SOCKET";
    // kWorkBufferSize - 1 leaves room for the NUL; taking away the 7-character prefix and the
    // 14-character suffix gives the host length, and the total is pinned below at 999.
    const std::string host(lanresource::kWorkBufferSize - 1 - prefix.size() - suffix.size(), 'h');
    const std::string name = prefix + host + suffix;
    ASSERT_EQ(name.size(), 999u);
    lanresource::LanResource out{};
    ASSERT_TRUE(lanresource::ParseLanResource(name.c_str(), out));
    EXPECT_EQ(std::string(out.host), host);
}

TEST(LanResourceBounds, ThousandCharactersAreRefusedNotCut)
{
    // 7 + 979 + 14 = 1000 characters, which is kWorkBufferSize itself, so there is no room left
    // for the NUL.
    const std::string name = "TCPIP::" + std::string(979, 'h') + "::5025::SOCKET";
    ASSERT_EQ(name.size(), 1000u);
    lanresource::LanResource out{};
    EXPECT_FALSE(lanresource::ParseLanResource(name.c_str(), out));
}

}  // namespace
