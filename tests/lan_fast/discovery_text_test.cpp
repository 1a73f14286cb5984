// Discovery texts: the host taken from a reply payload and the entry
// rewritten after identification, both within the caller's 64 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DiscoveryText.h"

namespace {

using discovery::kEntrySize;

// The length is taken from the string, so bytes after an embedded NUL are kept and no terminator
// is added.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(DiscoveryReplyText, CopyStopsAtNulPayloadEndOrEntryEnd)
{
    struct Case {
        std::string payload;
        size_t payloadSize;
        std::string expected;
    };
    const std::string longHost(200, 'h');
    const Case cases[] = {
        {"192.0.2.11", 10, "192.0.2.11"},                         // unterminated, as instruments send it
        {std::string("192.0.2.11\0junk", 15), 15, "192.0.2.11"},  // terminated inside the payload
        {"192.0.2.11", 7, "192.0.2"},                             // size says less than the text
        {longHost, longHost.size(), longHost.substr(0, kEntrySize - 1)},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        // The eight spare '#' bytes leave room to see an overrun at entry[kEntrySize] instead of
        // corrupting the stack.
        char entry[kEntrySize + 8];
        std::memset(entry, '#', sizeof entry);
        const auto payload = Bytes(c.payload);
        const size_t copied = discovery::CopyReplyText(entry, kEntrySize, payload.data(), c.payloadSize);
        EXPECT_EQ(copied, c.expected.size());
        EXPECT_EQ(std::string(entry), c.expected);
        EXPECT_EQ(entry[kEntrySize], '#') << "nothing written past the entry";
    }
}

TEST(DiscoveryReplyText, IdentificationGivesTypeAndSerial)
{
    struct Case {
        const char* reply;
        const char* type;
        int serial;
    };
    const Case cases[] = {
        {"Brantel,NEL,SIM1000/100001,3.20.348\n", "NEL", 100001},
        {"Brantel,VOR Vector,SIM/42,3.20.348", "VOR", 42},
        {"Brantel,PAX,SIM1000,3.20.348", "PAX", 0},  // the word is cut at its next ','
        {"no comma here/7", "Unknown", 7},
        {"maker,   \n", "Unknown", 0},
        {"a,b/99999999999999", "b/99999999999999", 2147483647},
    };
    for (const Case& c : cases) {
        const discovery::InstrumentText text = discovery::ParseIdentificationForEntry(c.reply);
        EXPECT_STREQ(text.type, c.type) << c.reply;
        EXPECT_EQ(text.serial, c.serial) << c.reply;
    }
    // The type is held in 99 characters.
    const std::string longWord = "m," + std::string(300, 'T');
    // The 300-character word is cut to 99, the size the type is held in.
    EXPECT_EQ(std::string(discovery::ParseIdentificationForEntry(longWord.c_str()).type), std::string(99, 'T'));
}

TEST(DiscoveryEntry, FormatKeepsTheHostWhole)
{
    char entry[kEntrySize];
    ASSERT_TRUE(discovery::FormatEntry(entry, sizeof entry, "NEL", 42, "192.0.2.11"));
    EXPECT_STREQ(entry, "NEL,000042,192.0.2.11");
    ASSERT_TRUE(discovery::FormatEntry(entry, sizeof entry, "UNKNOWN", 0, "192.0.2.12"));
    EXPECT_STREQ(entry, "UNKNOWN,000000,192.0.2.12");

    // A long type is shortened, the host is not.
    const std::string type(99, 'T');
    ASSERT_TRUE(discovery::FormatEntry(entry, sizeof entry, type.c_str(), 1234567, "192.0.2.200"));
    const std::string text(entry);
    EXPECT_EQ(text.size(), kEntrySize - 1);
    EXPECT_EQ(text.substr(text.size() - std::strlen(",1234567,192.0.2.200")), ",1234567,192.0.2.200");

    // The host may be the entry's own text.
    std::strcpy(entry, "192.0.2.13");
    // The host aliases the output buffer, so FormatEntry must read it before writing the entry.
    ASSERT_TRUE(discovery::FormatEntry(entry, sizeof entry, "VOR", 7, entry));
    EXPECT_STREQ(entry, "VOR,000007,192.0.2.13");
}

TEST(DiscoveryEntry, HostThatCannotFitLeavesTheEntryAlone)
{
    const std::string host(60, 'h');
    char entry[kEntrySize];
    std::strcpy(entry, host.c_str());
    EXPECT_FALSE(discovery::FormatEntry(entry, sizeof entry, "NEL", 1, entry));
    EXPECT_EQ(std::string(entry), host);
}

}  // namespace
