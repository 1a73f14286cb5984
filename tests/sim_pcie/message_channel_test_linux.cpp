// SCPI text through the node's descriptor: written and read with plain write, read and poll.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "node_fixture.h"

namespace {

using simpcie_test::Node;
using simpcie_test::SimPcieBus;

using MessageChannel = SimPcieBus;

TEST_F(MessageChannel, IdentificationComesBackInOneRead)
{
    const struct {
        const char* path;
        const char* identity;
    } cases[] = {
        {"/dev/pax0", "Brantel,PAX,SIM1000/100001,3.20.348\n"},
        {"/dev/pax3", "Brantel,NEL,SIM1000/100123,4.1-3.05.100\n"},
        {"/dev/pcie_ep", "Brantel,VOR,SIM1000/100777,3.20.348\n"},
    };
    for (const auto& c : cases) {
        Node node(c.path);
        ASSERT_TRUE(node.ok()) << c.path;
        // Polling with a zero timeout returns at once, and a result of 0 shows that no reply is
        // pending before anything is written.
        pollfd entry{node.fd(), POLLIN, 0};
        EXPECT_EQ(poll(&entry, 1, 0), 0) << "nothing to read before a query";
        EXPECT_EQ(node.query("*IDN?\n"), c.identity);
    }
}

TEST_F(MessageChannel, SettingsReachTheModel)
{
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok());
    // Three lines go out in one write; the combined query line answers both settings, joined by
    // ';', with 2.5GHz stored as 2500000000.
    EXPECT_EQ(node.query(":FREQ 2.5GHz\n:OUTP ON\n:FREQ?;:OUTP?\n"), "2500000000;1\n");
    char reply[64] = {};
    ASSERT_GT(simpcie_execute(simpcie_test::kNel, ":FREQ?", reply, sizeof reply), 0);
    EXPECT_STREQ(reply, "2500000000");
    EXPECT_EQ(simpcie_test::lineOf(simpcie_test::kNel, 0), ":FREQ 2.5GHz");
    // Only the three written lines are counted; the direct simpcie_execute call above adds none.
    EXPECT_EQ(simpcie_line_count(simpcie_test::kNel), 3);
}

TEST_F(MessageChannel, LargestWriteIsAcceptedWhole)
{
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok());
    std::string text;
    // Appends 5-byte "*CLS\n" while room remains for it and the closing 6-byte "*OPC?\n": 6552
    // copies make 32760 bytes, one padding line feed makes 32761, and "*OPC?\n" brings the total
    // to 32767.
    while (text.size() + 5 <= 32767 - 6)
        text += "*CLS\n";
    text += std::string(32767 - 6 - text.size(), '\n');
    text += "*OPC?\n";
    ASSERT_EQ(text.size(), 32767u);
    // The "1\n" reply to the final *OPC? shows that the write was taken in full, up to its last
    // line.
    EXPECT_EQ(node.query(text), "1\n");
}

TEST_F(MessageChannel, ReplyLargerThanTheReadComesInPiecesInOrder)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    ASSERT_EQ(::write(node.fd(), "*IDN?\n*OPC?\n", 12), 12);
    const std::string expected = "Brantel,PAX,SIM1000/100001,3.20.348\n1\n";
    std::string got;
    // A 10-byte buffer against the 38-byte reply forces at least four reads, and each read must
    // keep the order of the pieces.
    char piece[10];
    while (got.size() < expected.size()) {
        pollfd entry{node.fd(), POLLIN, 0};
        // Waits up to 10 s before each read, so a reply that is not yet ready does not make the
        // read fail.
        ASSERT_EQ(poll(&entry, 1, 10000), 1);
        const ssize_t n = ::read(node.fd(), piece, sizeof piece);
        ASSERT_GT(n, 0);
        EXPECT_LE(n, static_cast<ssize_t>(sizeof piece));
        got.append(piece, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, expected);
}

TEST_F(MessageChannel, PcieTextsTravelWithTheirBinaryBytes)
{
    Node pax("/dev/pax0");
    ASSERT_TRUE(pax.ok());
    EXPECT_EQ(pax.query("SNAM?\n"), "Left Pax\n");
    const std::string query = ":GEN:NBIT? \"IdPLumaxAttentionBits\",0,0,0,0\n";
    const std::string reply = pax.query(query);
    // An 8-byte reply with embedded NULs is built with an explicit length: '#', digit count 1,
    // length 4, four data bytes, and a line feed.
    ASSERT_EQ(reply, std::string("#14\x85\0\0\0\n", 8));

    // Written back with the bond bit cleared; a line feed among the block bytes must not cut it.
    std::string cleared = reply;
    cleared[3] = '\x05';
    // Indices 3 and 4 are the first two data bytes; the line feed placed at index 4 tests that the
    // block's length, not the newline, ends the text.
    cleared[4] = '\n';
    const std::string writeBack = ":GEN:NBIT \"IdPLumaxAttentionBits\",0,0,0,0," + cleared;
    ASSERT_EQ(::write(pax.fd(), writeBack.data(), writeBack.size()), static_cast<ssize_t>(writeBack.size()));
    EXPECT_EQ(pax.query(query), std::string("#14\x05\n\0\0\n", 8));
    EXPECT_EQ(simpcie_test::lineOf(simpcie_test::kPax, 2), writeBack.substr(0, writeBack.size() - 1));
    char value[8];
    int isBlock = 0;
    // Returns the four raw data bytes without the block header, and marks them as a block.
    EXPECT_EQ(simpcie_attention_value(simpcie_test::kPax, value, sizeof value, &isBlock), 4);
    EXPECT_EQ(isBlock, 1);
    EXPECT_EQ(std::string(value, 4), std::string("\x05\n\0\0", 4));
}

TEST_F(MessageChannel, NeighbourListAndLinkStateAreRecorded)
{
    Node nel("/dev/pax3");
    ASSERT_TRUE(nel.ok());
    const std::string texts =
        ":EXT:PCIe:NEIG \"PAX,Left Pax,100001,1\"\n"
        "GEN:SEL \"IdPNelRemoteControlPcieLinkState\",0,0,0,0,1\n";
    ASSERT_EQ(::write(nel.fd(), texts.data(), texts.size()), static_cast<ssize_t>(texts.size()));
    // Polls until the model has applied the link-state setting written above.
    ASSERT_TRUE(simpcie_test::waitUntil([] { return simpcie_link_state(simpcie_test::kNel) == 1; }));
    char list[64] = {};
    EXPECT_GT(simpcie_neighbour_text(simpcie_test::kNel, list, sizeof list), 0);
    EXPECT_STREQ(list, "\"PAX,Left Pax,100001,1\"");
    // An empty error queue shows that both texts were accepted.
    EXPECT_EQ(nel.query(":SYST:ERR?\n"), "0,\"No error\"\n");
}

}  // namespace
