// Dotted addresses resolve without any lookup and come back as the same text; a missing host
// gives 0 and "0.0.0.0".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "TcpBaseClient.h"

namespace {

TEST(HostAddress, DottedTextRoundTrips)
{
    // Each dotted text is parsed without a lookup and formats back to exactly the same text.
    for (const char* text : {"192.0.2.7", "127.0.0.1", "0.0.0.1", "255.255.255.254"}) {
        EXPECT_NE(GetIpAddressForHost(text), 0ul) << text;
        EXPECT_EQ(GetIpAddressNameForHost(text), text);
    }
}

TEST(HostAddress, AddressIsInNetworkByteOrder)
{
    // In memory the octets read 192 first and 7 last, which is network byte order rather than host
    // order.
    const uint32_t address = static_cast<uint32_t>(GetIpAddressForHost("192.0.2.7"));
    unsigned char octets[sizeof address];
    std::memcpy(octets, &address, sizeof address);
    EXPECT_EQ(octets[0], 192u);
    EXPECT_EQ(octets[3], 7u);
}

TEST(HostAddress, MissingHostGivesZero)
{
    // Stdout is captured because a null host prints a message with an empty name between angle
    // brackets.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetIpAddressForHost(nullptr), 0ul);
    EXPECT_EQ(GetIpAddressNameForHost(nullptr), "0.0.0.0");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Cannot determine IP address for host <>"),
              std::string::npos);
}

}  // namespace
