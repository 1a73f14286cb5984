// The neighbour scan, linking and unlinking, reached as the instruments reach them: host commands
// raised on the simulated driver and served by the devices' threads.
#include "HwPCIeClientDevice.h"
#include "HwPCIeClientIfc.h"
#include "IfcFixture.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace ifctest {
namespace {

using Brantel::CHwPCIeClientIfc;
using Brantel::NeighborEntry;
using testsupport::waitUntil;

constexpr int kPaxNode = 0;
constexpr int kNelNode = 1;
constexpr int kVorNode = 2;

// Waits until the node's instrument has received `count` out-of-band texts; the newest of them.
std::string AwaitOutOfBand(int node, std::size_t count)
{
    if (!waitUntil([&] { return OutOfBandTexts(node).size() >= count; })) {
        return "(no answer)";
    }
    return OutOfBandTexts(node)[count - 1];
}

// Waits for a line starting with "SPHC01:" at the node's instrument, the scan's answer.
std::string AwaitScanAnswer(int node)
{
    std::string answer = "(no answer)";
    waitUntil([&] {
        for (const std::string& line : Lines(node)) {
            if (line.rfind("SPHC01:", 0) == 0) {
                answer = line;
                return true;
            }
        }
        return false;
    });
    return answer;
}

std::string AttentionValue(int node, int& isBlock)
{
    char buffer[64] = {};
    const int n = simpcie_attention_value(node, buffer, sizeof buffer, &isBlock);
    return n < 0 ? std::string("(none)") : std::string(buffer, static_cast<std::size_t>(n));
}

class NeighborScanTest : public IfcTest {
protected:
    // Opens the driver on the instruments; the open runs the first scan.
    void Open(const char* configuration)
    {
        Configure(configuration);
        ASSERT_EQ(m_ifc->OpenDriver(), 0);
        ASSERT_TRUE(waitUntil([] { return simpcie_irq_waiters(0) >= 1; }));
    }

    std::vector<NeighborEntry> Table()
    {
        std::vector<NeighborEntry> entries;
        NeighborEntry entry;
        for (int i = 0; m_ifc->GetNeighbor(i, entry); ++i) {
            entries.push_back(entry);
        }
        return entries;
    }
};

TEST_F(NeighborScanTest, ScanFromTheOnlyDeviceAnswersAnEmptyList)
{
    Open("pax0 type=NEL serial=100123\n");
    ASSERT_EQ(simpcie_clear_records(0), 0);
    ASSERT_EQ(simpcie_raise_host_command(0, "SPHC01:SCAN?"), 0);
    EXPECT_EQ(AwaitScanAnswer(0), "SPHC01:");
    // Nothing is asked of the instrument that asked.
    EXPECT_EQ(CountLines(0, "*IDN?"), 0);
    const std::vector<NeighborEntry> table = Table();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].szTypeName, "NEL");
    EXPECT_STREQ(table[0].szSymbolicName, "");
    EXPECT_FALSE(table[0].bBond);
}

TEST_F(NeighborScanTest, ScanWithoutDevicesGivesNoReply)
{
    CHwPCIeClientIfc ifc;
    char* reply = reinterpret_cast<char*>(&ifc);
    EXPECT_EQ(ifc.Scan(nullptr, &reply), 0);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(ifc.GetNeighborCount(), 0);
}

TEST_F(NeighborScanTest, BondBitInBothFormsIsReportedAndWrittenBack)
{
    Open(
        "pax0 type=PAX serial=100001 name=\"Left Pax\" attention=block:85000000\n"
        "pax1 type=NEL serial=100123 attention=ascii:1\n"
        "pax2 type=VOR serial=100777 attention=ascii:0\n");
    // The open's scan: every instrument listed, with its bond bit.
    const std::string first = "\"PAX,Left Pax,100001,1\",\"NEL,NEL100123,100123,1\",\"VOR,VOR100777,100777,0\"";
    EXPECT_EQ(AwaitNeighborText(kPaxNode), first);
    const std::vector<NeighborEntry> table = Table();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(table[0].bBond);
    EXPECT_STREQ(table[0].szSymbolicName, "Left Pax");
    EXPECT_TRUE(table[1].bBond);
    EXPECT_FALSE(table[2].bBond);

    int isBlock = -1;
    EXPECT_EQ(AttentionValue(kPaxNode, isBlock), std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(isBlock, 1);
    EXPECT_EQ(AttentionValue(kNelNode, isBlock), "0");
    EXPECT_EQ(isBlock, 0);
    // A reply beginning with "0" is not written back.
    for (const std::string& line : Lines(kVorNode)) {
        EXPECT_EQ(line.rfind(":GEN:NBIT ", 0), std::string::npos) << line;
    }
    EXPECT_EQ(CountLines(kNelNode, ":GEN:NBIT \"IdPNelAttentionBits\",0,0,0,0,0"), 1);

    // A scan asked for by the third instrument: the bits are cleared now, and it is not listed.
    ASSERT_EQ(simpcie_raise_host_command(kVorNode, "SPHC01:SCAN?"), 0);
    EXPECT_EQ(AwaitScanAnswer(kVorNode), "SPHC01:\"PAX,Left Pax,100001,0\",\"NEL,NEL100123,100123,0\"");
}

TEST_F(NeighborScanTest, SilentSymbolicNameLeavesTheInstrumentOut)
{
    Configure("pax0 type=PAX serial=100001\npax1 type=NEL serial=100123\npax2 type=VOR serial=100777\n");
    ASSERT_EQ(simpcie_set_faults(kNelNode, SIMPCIE_FAULT_SILENT_SNAM), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("No reply to snam?\n"), std::string::npos) << output;
    EXPECT_EQ(AwaitNeighborText(kPaxNode), "\"PAX,PAX100001,100001,0\",\"VOR,VOR100777,100777,0\"");
    EXPECT_EQ(m_ifc->GetNeighborCount(), 2);
    // Still a device the sessions can use.
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 1);
    // Its unlink request finds it in no table.
    ASSERT_TRUE(waitUntil([] { return simpcie_irq_waiters(kNelNode) >= 1; }));
    ASSERT_EQ(simpcie_raise_host_command(kNelNode, "SPHC01:UNLINK"), 0);
    EXPECT_EQ(AwaitOutOfBand(kNelNode, 1), "SPHC01:-1\n");
}

TEST_F(NeighborScanTest, LinkAndUnlinkOnTheInstrumentsRequest)
{
    Open("pax0 type=PAX serial=100001\npax1 type=NEL serial=100123\n");
    ASSERT_EQ(simpcie_raise_host_command(kPaxNode, "SPHC01:LINK? 1,100123"), 0);
    EXPECT_EQ(AwaitOutOfBand(kPaxNode, 1), "SPHC01:0\n");
    EXPECT_EQ(simpcie_linked_node(kPaxNode), kNelNode);
    EXPECT_TRUE(waitUntil([] { return simpcie_link_state(kNelNode) == 1; }));
    EXPECT_EQ(CountLines(kNelNode, "GEN:SEL \"IdPNelRemoteControlPcieLinkState\",0,0,0,0,1"), 1);
    const std::vector<NeighborEntry> table = Table();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].pSlave, m_ifc->GetDevice(DEVICETYPE_NEL, 0));

    ASSERT_EQ(simpcie_raise_host_command(kPaxNode, "SPHC01:UNLINK"), 0);
    EXPECT_EQ(AwaitOutOfBand(kPaxNode, 2), "SPHC01:0\n");
    EXPECT_EQ(simpcie_linked_node(kPaxNode), -ENOLINK);
    EXPECT_TRUE(waitUntil([] { return simpcie_link_state(kNelNode) == 0; }));
}

struct LinkCase {
    const char* command;
    unsigned faults;  // on the asking node
    const char* answer;
};

std::ostream& operator<<(std::ostream& os, const LinkCase& c)
{
    return os << c.command << " faults " << c.faults;
}

class LinkAnswerTest : public NeighborScanTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkAnswerTest, AnswersOutOfBand)
{
    const LinkCase& c = GetParam();
    Open("pax0 type=PAX serial=100001\npax1 type=NEL serial=100123\n");
    ASSERT_EQ(simpcie_set_faults(kPaxNode, c.faults), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(simpcie_raise_host_command(kPaxNode, c.command), 0);
    const std::string answer = AwaitOutOfBand(kPaxNode, 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(simpcie_linked_node(kPaxNode), -ENOLINK);
    EXPECT_EQ(simpcie_link_state(kNelNode), -ENODATA);
    if (c.faults != 0 && std::string(c.command).find("LINK? ") != std::string::npos) {
        EXPECT_EQ(errors.rfind("ioctl PAX_LINK: ", 0), 0u) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LinkAnswerTest,
                         testing::Values(
                             // A slave the scan did not record, or the master itself as slave.
                             LinkCase{"SPHC01:LINK? 1,100999", 0, "SPHC01:1\n"},
                             LinkCase{"SPHC01:LINK? 2,100123", 0, "SPHC01:1\n"},
                             LinkCase{"SPHC01:LINK? 0,100001", 0, "SPHC01:1\n"},
                             LinkCase{"SPHC01:LINK? ", 0, "SPHC01:1\n"},
                             // The driver refuses.
                             LinkCase{"SPHC01:LINK? 1,100123", SIMPCIE_FAULT_LINK_FAILS, "SPHC01:-1\n"},
                             LinkCase{"SPHC01:UNLINK", SIMPCIE_FAULT_LINK_FAILS, "SPHC01:-1\n"},
                             // Unlink without a link: done, and no slave to tell.
                             LinkCase{"SPHC01:UNLINK", 0, "SPHC01:0\n"}));

TEST_F(NeighborScanTest, TableHoldsTwelveAndKeepsAPlaceForTheAsker)
{
    std::string configuration;
    const char* types[] = {"PAX", "NEL", "VOR"};
    for (int node = 0; node < 14; ++node) {
        configuration += "pax" + std::to_string(node) + " type=" + types[node % 3] +
                         " serial=" + std::to_string(100100 + node) + "\n";
    }
    Open(configuration.c_str());
    EXPECT_EQ(m_ifc->GetNeighborCount(), CHwPCIeClientIfc::MAXNEIGHBORS);
    // The open's list: twelve quoted items.
    const std::string text = AwaitNeighborText(kPaxNode);
    std::size_t quotes = 0;
    for (const char c : text) {
        quotes += c == '"' ? 1 : 0;
    }
    EXPECT_EQ(quotes, 24u) << text;

    // The last VOR, on node 11 (Pax 0,3,6,9,12; Nel 1,4,7,10,13; Vor 2,5,8,11), is the last in
    // table order and asks for a scan: it is recorded, eleven others are listed.
    ASSERT_TRUE(waitUntil([] { return simpcie_irq_waiters(11) >= 1; }));
    ASSERT_EQ(simpcie_raise_host_command(11, "SPHC01:SCAN?"), 0);
    const std::string answer = AwaitScanAnswer(11);
    quotes = 0;
    for (const char c : answer) {
        quotes += c == '"' ? 1 : 0;
    }
    EXPECT_EQ(quotes, 22u) << answer;
    EXPECT_EQ(answer.find("100111"), std::string::npos) << answer;
    const std::vector<NeighborEntry> table = Table();
    ASSERT_EQ(table.size(), 12u);
    EXPECT_EQ(table.back().pDevice, m_ifc->GetDevice(DEVICETYPE_VOR, 3));

    // It can link to a listed instrument.
    ASSERT_EQ(simpcie_raise_host_command(11, "SPHC01:LINK? 0,100100"), 0);
    EXPECT_EQ(AwaitOutOfBand(11, 1), "SPHC01:0\n");
    EXPECT_EQ(simpcie_linked_node(11), 0);
}

TEST_F(NeighborScanTest, ConcurrentHostCommandsShareTheTable)
{
    Open("pax0 type=PAX serial=100001\npax1 type=NEL serial=100123\npax2 type=VOR serial=100777\n");
    ASSERT_TRUE(waitUntil([] { return simpcie_irq_waiters(1) >= 1 && simpcie_irq_waiters(2) >= 1; }));
    ASSERT_EQ(simpcie_clear_records(kVorNode), 0);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(simpcie_raise_host_command(kNelNode, "SPHC01:SCAN?"), 0);
        ASSERT_EQ(simpcie_raise_host_command(kVorNode, "SPHC01:SCAN?"), 0);
        ASSERT_EQ(simpcie_raise_host_command(kPaxNode, "SPHC01:LINK? 1,100123"), 0);
    }
    // Every link is answered; each scan is answered on its own instrument.
    for (std::size_t n = 1; n <= 5; ++n) {
        const std::string answer = AwaitOutOfBand(kPaxNode, n);
        EXPECT_TRUE(answer == "SPHC01:0\n" || answer == "SPHC01:1\n") << answer;
    }
    EXPECT_TRUE(waitUntil([] {
        int answers = 0;
        for (const std::string& line : Lines(kVorNode)) {
            answers += line.rfind("SPHC01:", 0) == 0 ? 1 : 0;
        }
        return answers == 5;
    }));
}

}  // namespace
}  // namespace ifctest
