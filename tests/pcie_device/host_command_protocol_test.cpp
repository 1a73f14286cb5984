/*
 * Table tests for the host command text. SplitHostCommand accepts only a text that begins with the
 * exact prefix and has at least one byte after it, and hands back the body that follows.
 * ParseHostCommand classifies that body and reads a link's two numbers, marking them invalid when
 * they overflow an int. FormatHostCommandAnswer writes the reply line for a result. Every parse
 * stays within the length given, and a null text is refused.
 */
#include "HostCommandProtocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <string>

namespace Brantel {
namespace {

// One row. The last four fields are checked only when the text is a host command.
struct CommandCase {
    const char* text;
    bool isHostCommand;
    CMD cmd;
    int slaveType;
    int slaveSerial;
    bool argumentsValid;
};

std::ostream& operator<<(std::ostream& os, const CommandCase& c)
{
    return os << '"' << c.text << '"';
}

class HostCommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(HostCommandTest, IsSplitAndClassified)
{
    const CommandCase& c = GetParam();
    const char* body = nullptr;
    std::size_t bodyLength = 0;
    // The length passed is strlen, so the parser is handed no terminator to rely on.
    ASSERT_EQ(SplitHostCommand(c.text, std::strlen(c.text), body, bodyLength), c.isHostCommand);
    if (!c.isHostCommand) {
        return;
    }
    // The body points into the caller's text right after the prefix, so nothing is copied.
    EXPECT_EQ(body, c.text + kHostCommandPrefixLength);
    EXPECT_EQ(bodyLength, std::strlen(c.text) - kHostCommandPrefixLength);
    const HostCommand command = ParseHostCommand(body, bodyLength);
    EXPECT_EQ(command.cmd, c.cmd);
    EXPECT_EQ(command.nSlaveType, c.slaveType);
    EXPECT_EQ(command.nSlaveSerial, c.slaveSerial);
    EXPECT_EQ(command.bArgumentsValid, c.argumentsValid);
}

// "SCAN?" is matched as a leading word, so trailing text is ignored, but "SCAN" without '?' is
// unknown. "UNLINKED" counts as UNLINK. Numbers are read as "%d,%d": "2;5" stops after 2, and "1
// ,5" stops at the blank before the comma. An overflow keeps the numbers already read, so
// "1,2147483648" still gives type 1.
INSTANTIATE_TEST_SUITE_P(
    Table, HostCommandTest,
    testing::Values(
        // Not host commands: the prefix alone, a shorter text, another case or prefix.
        CommandCase{"SPHC01:", false, CMD_UNK, 0, 0, true}, CommandCase{"SPHC01", false, CMD_UNK, 0, 0, true},
        CommandCase{"", false, CMD_UNK, 0, 0, true}, CommandCase{"sphc01:SCAN?", false, CMD_UNK, 0, 0, true},
        CommandCase{"SPHC02:SCAN?", false, CMD_UNK, 0, 0, true},
        // Host commands.
        CommandCase{"SPHC01:SCAN?", true, CMD_SCAN, 0, 0, true},
        CommandCase{"SPHC01:SCAN?more", true, CMD_SCAN, 0, 0, true},
        CommandCase{"SPHC01:SCAN", true, CMD_UNK, 0, 0, true},
        CommandCase{"SPHC01:UNLINK", true, CMD_UNLINK, 0, 0, true},
        CommandCase{"SPHC01:UNLINKED", true, CMD_UNLINK, 0, 0, true},
        CommandCase{"SPHC01:unlink", true, CMD_UNK, 0, 0, true}, CommandCase{"SPHC01:X", true, CMD_UNK, 0, 0, true},
        // Link: "LINK? " with its blank, then "%d,%d"; what is absent stays 0.
        CommandCase{"SPHC01:LINK? 1,100123", true, CMD_LINK, 1, 100123, true},
        CommandCase{"SPHC01:LINK?1,100123", true, CMD_UNK, 0, 0, true},
        CommandCase{"SPHC01:LINK?", true, CMD_UNK, 0, 0, true},
        CommandCase{"SPHC01:LINK? ", true, CMD_LINK, 0, 0, true},
        CommandCase{"SPHC01:LINK? 2", true, CMD_LINK, 2, 0, true},
        CommandCase{"SPHC01:LINK? 2;5", true, CMD_LINK, 2, 0, true},
        CommandCase{"SPHC01:LINK? 1 ,5", true, CMD_LINK, 1, 0, true},
        CommandCase{"SPHC01:LINK?   -1, +7\n", true, CMD_LINK, -1, 7, true},
        CommandCase{"SPHC01:LINK? x,5", true, CMD_LINK, 0, 0, true},
        CommandCase{"SPHC01:LINK? -2147483648,2147483647", true, CMD_LINK, INT_MIN, INT_MAX, true},
        // Numbers no int holds name no instrument.
        CommandCase{"SPHC01:LINK? 99999999999,1", true, CMD_LINK, 0, 0, false},
        CommandCase{"SPHC01:LINK? 1,2147483648", true, CMD_LINK, 1, 0, false},
        CommandCase{"SPHC01:LINK? 1,-99999999999999999999999", true, CMD_LINK, 1, 0, false}));

TEST(HostCommandBoundsTest, ReadsNoFurtherThanTheGivenLength)
{
    const char text[] = "SPHC01:SCAN?";
    const char* body = nullptr;
    std::size_t bodyLength = 0;
    // Length 7 covers only the prefix, so there is no command. Length 10 leaves the body "SCA",
    // which is unknown.
    ASSERT_FALSE(SplitHostCommand(text, 7, body, bodyLength));
    ASSERT_TRUE(SplitHostCommand(text, 10, body, bodyLength));
    EXPECT_EQ(ParseHostCommand(body, bodyLength).cmd, CMD_UNK);

    // The serial number's digits end where the length ends, not at the terminator.
    const char link[] = "LINK? 1,12345";
    // sizeof link is 14 with the terminator, so length 11 ends after "LINK? 1,123" and the serial
    // reads 123.
    const HostCommand command = ParseHostCommand(link, sizeof link - 3);
    EXPECT_EQ(command.cmd, CMD_LINK);
    EXPECT_EQ(command.nSlaveSerial, 123);

    EXPECT_FALSE(SplitHostCommand(nullptr, 20, body, bodyLength));
    EXPECT_EQ(ParseHostCommand(nullptr, 20).cmd, CMD_UNK);
}

TEST(HostCommandAnswerTest, FormatsTheResult)
{
    struct Case {
        int result;
        const char* text;
    };
    // INT_MIN checks that the most negative result is written out in full.
    for (const Case& c : {Case{0, "SPHC01:0\n"}, Case{1, "SPHC01:1\n"}, Case{-1, "SPHC01:-1\n"},
                          Case{INT_MIN, "SPHC01:-2147483648\n"}}) {
        char buffer[kHostCommandAnswerSize];
        // The return is the length written, without the terminator: 9 for "SPHC01:0\n".
        EXPECT_EQ(FormatHostCommandAnswer(c.result, buffer, sizeof buffer), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(HostCommandAnswerTest, RefusesABufferTooSmall)
{
    char buffer[9];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatHostCommandAnswer(0, buffer, sizeof buffer), -1);  // needs 10 bytes with the terminator
    // On refusal the buffer holds an empty string, neither the 'x' fill nor a cut-off answer.
    EXPECT_STREQ(buffer, "");
    // A null buffer is refused even when a size of 32 is claimed.
    EXPECT_EQ(FormatHostCommandAnswer(0, nullptr, 32), -1);
}

}  // namespace
}  // namespace Brantel
