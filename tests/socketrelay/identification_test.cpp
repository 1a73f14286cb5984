/*
 * Tests ParseIdentification on four-field, comma-separated identification replies. Each IdnCase
 * pairs a reply with the expected device type, version text and the registerChannel and
 * oldBehavior flags, and the parameterized test checks all four for each reply. The cases show the
 * type chosen from words in the reply, leading zeros dropped from the version, and the flags
 * chosen by comparing version text. The bounds tests cover an over-long version word and a null
 * reply.
 */
#include <gtest/gtest.h>

#include <string>

#include "Identification.h"

namespace {

struct IdnCase {
    const char* reply;
    DEVICETYPE type;
    const char* version;
    // Set only for a recognised type whose version is recent enough: the Generator case has a good
    // version but an unknown type, and gets false.
    bool registerChannel;
    bool oldBehavior;
};

class IdentificationGate : public ::testing::TestWithParam<IdnCase> {};

TEST_P(IdentificationGate, TypeVersionAndRegisterChannel)
{
    const IdnCase& c = GetParam();
    const identification::Identity id = identification::ParseIdentification(c.reply);
    EXPECT_EQ(id.type, c.type) << c.reply;
    EXPECT_STREQ(id.version, c.version) << c.reply;
    EXPECT_EQ(id.registerChannel, c.registerChannel) << c.reply;
    EXPECT_EQ(id.oldBehavior, c.oldBehavior) << c.reply;
}

// The version cases bracket the thresholds: 3.20.300 gets no register channel, 3.20.326 and
// 3.20.330 get it with oldBehavior, and 3.20.348 and later get it without.
INSTANTIATE_TEST_SUITE_P(
    Replies, IdentificationGate,
    ::testing::Values(
        IdnCase{"Varnholt,NEL4000,4000/100123,3.20.348\n", DEVICETYPE_NEL, "3.20.348", true, false},
        IdnCase{"Varnholt,NEL4000,4000/100123,03.20.348\n", DEVICETYPE_NEL, "3.20.348", true, false},
        IdnCase{"Varnholt,NEL4000,4000/100123,3.20.330\n", DEVICETYPE_NEL, "3.20.330", true, true},
        IdnCase{"Varnholt,NEL4000,4000/100123,3.20.326\n", DEVICETYPE_NEL, "3.20.326", true, true},
        IdnCase{"Varnholt,NEL4000,4000/100123,3.20.300\n", DEVICETYPE_NEL, "3.20.300", false, false},
        // Compared as text: a two-digit major version sorts below "3.".
        IdnCase{"Varnholt,NEL4000,4000/100123,10.0.0\n", DEVICETYPE_NEL, "10.0.0", false, false},
        IdnCase{"Varnholt,PAX2000,2000/100001,3.21.0\n", DEVICETYPE_PAX, "3.21.0", true, false},
        IdnCase{"Varnholt,VOR6000,6000/100002,3.20.400\n", DEVICETYPE_VOR, "3.20.400", true, false},
        // A '-' anywhere selects the word after the first '-' of the fourth field.
        IdnCase{"Varnholt,NEL4000,4000/100123,FW-3.20.330 build\n", DEVICETYPE_NEL, "3.20.330", true, true},
        IdnCase{"Varnholt,SIG-GEN,1/2,3.20.348\n", DEVICETYPE_UNKNOWN, "", false, false},
        IdnCase{"Varnholt,Generator,4000/100123,3.20.348\n", DEVICETYPE_UNKNOWN, "3.20.348", false, false},
        IdnCase{"only one field\n", DEVICETYPE_UNKNOWN, "", false, false},
        IdnCase{"", DEVICETYPE_UNKNOWN, "", false, false},
        // PAX wins over NEL wherever the words stand.
        IdnCase{"Varnholt,NEL-PAX,1/2,x-3.20.348\n", DEVICETYPE_PAX, "3.20.348", true, false}));

TEST(IdentificationBounds, VersionWordLongerThan99CharactersIsCut)
{
    // 8 + 200 = 208 characters; the parsed version keeps the first 99, and because that still
    // begins with 3.20.348 the register channel is chosen.
    const std::string word = "3.20.348" + std::string(200, '9');
    const std::string reply = "Varnholt,NEL4000,4000/100123," + word + "\n";
    const identification::Identity id = identification::ParseIdentification(reply.c_str());
    EXPECT_EQ(std::string(id.version), word.substr(0, 99));
    EXPECT_TRUE(id.registerChannel);
}

TEST(IdentificationBounds, NullReplyIsUnknown)
{
    // A null reply gives the same result as an empty one.
    const identification::Identity id = identification::ParseIdentification(nullptr);
    EXPECT_EQ(id.type, DEVICETYPE_UNKNOWN);
    EXPECT_FALSE(id.registerChannel);
}

}  // namespace
