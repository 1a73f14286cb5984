// Reading type, serial number and firmware text out of "*IDN?" replies.
#include "IdentificationReply.h"

#include "relay_visa.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace Brantel;

struct ReplyCase {
    const char* reply;
    int type;
    int serial;
    const char* firmware;
};

std::ostream& operator<<(std::ostream& os, const ReplyCase& c)
{
    return os << '"' << c.reply << '"';
}

class IdentificationReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(IdentificationReplyTest, ReadsTypeSerialAndFirmware)
{
    const ReplyCase& c = GetParam();
    EXPECT_EQ(IdentifyDeviceType(c.reply), c.type);
    EXPECT_EQ(ReadSerialNumber(c.reply), c.serial);
    char firmware[100];
    ReadFirmwareVersion(c.reply, firmware, sizeof firmware);
    EXPECT_STREQ(firmware, c.firmware);
}

INSTANTIATE_TEST_SUITE_P(Replies, IdentificationReplyTest,
                         testing::Values(
                             // The firmware after the first "-" of the fourth field.
                             ReplyCase{"Brantel,SIM NEL,SIM1000/100123,4.1-3.05.100", DEVICETYPE_NEL, 100123,
                                       "3.05.100"},
                             // Without any "-": the whole fourth field.
                             ReplyCase{"Brantel,PAX,SIM1000/100001,3.20.348", DEVICETYPE_PAX, 100001, "3.20.348"},
                             // A "-" only before the fourth field: the fourth field has none, so no firmware text.
                             ReplyCase{"Bran-tel,VOR,SIM1000/100777,3.20.348", DEVICETYPE_VOR, 100777, ""},
                             // The first of PAX, NEL, VOR that occurs anywhere wins, in that order.
                             ReplyCase{"Brantel,NEL on PAX,SIM1000/5,1.0", DEVICETYPE_PAX, 5, "1.0"},
                             ReplyCase{"Brantel,VOR NEL,SIM1000/6,1.0", DEVICETYPE_NEL, 6, "1.0"},
                             // Type names are compared as written.
                             ReplyCase{"Brantel,nel,SIM1000/7,1.0", DEVICETYPE_UNKNOWN, 7, "1.0"},
                             // No "/": serial 0. A "/" first in the text has nothing before it: serial 0.
                             ReplyCase{"Brantel,NEL,SIM1000,1.0", DEVICETYPE_NEL, 0, "1.0"},
                             ReplyCase{"/100123,NEL,x,1.0", DEVICETYPE_NEL, 0, "1.0"},
                             // A serial number no int can hold is not read.
                             ReplyCase{"Brantel,NEL,SIM1000/99999999999,1.0", DEVICETYPE_NEL, 0, "1.0"},
                             ReplyCase{"Brantel,NEL,SIM1000/2147483647,1.0", DEVICETYPE_NEL, 2147483647, "1.0"},
                             // Missing or empty fields leave the firmware text empty.
                             ReplyCase{"Brantel,NEL,SIM1000/100123", DEVICETYPE_NEL, 100123, ""},
                             ReplyCase{"NEL,,SIM1000/100123,1.0", DEVICETYPE_NEL, 100123, ""},
                             // The firmware text is one word.
                             ReplyCase{"Brantel,NEL,SIM1000/1,3.20 beta", DEVICETYPE_NEL, 1, "3.20"},
                             ReplyCase{"", DEVICETYPE_UNKNOWN, 0, ""}));

TEST(IdentificationReply, FirmwareTextIsCutToItsBuffer)
{
    const std::string reply = "Brantel,NEL,SIM1000/1," + std::string(200, '7');
    char firmware[100];
    ReadFirmwareVersion(reply.c_str(), firmware, sizeof firmware);
    EXPECT_EQ(std::string(firmware), std::string(99, '7'));

    char tiny[4] = {'x', 'x', 'x', 'x'};
    ReadFirmwareVersion("Brantel,NEL,SIM1000/1,3.20.348", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "3.2");
}

TEST(IdentificationReply, NullTextsReadNothing)
{
    EXPECT_EQ(IdentifyDeviceType(nullptr), DEVICETYPE_UNKNOWN);
    EXPECT_EQ(ReadSerialNumber(nullptr), 0);
    char firmware[8] = "old";
    ReadFirmwareVersion(nullptr, firmware, sizeof firmware);
    EXPECT_STREQ(firmware, "");
    ReadFirmwareVersion("a,b,c,d", nullptr, 0);
}

TEST(IdentificationReply, TypeNamesFollowTheTypeValues)
{
    EXPECT_STREQ(devicenames[DEVICETYPE_PAX], "PAX");
    EXPECT_STREQ(devicenames[DEVICETYPE_NEL], "NEL");
    EXPECT_STREQ(devicenames[DEVICETYPE_VOR], "VOR");
    EXPECT_STREQ(devicenames[DEVICETYPE_UNKNOWN], "UNK");
}

}  // namespace
