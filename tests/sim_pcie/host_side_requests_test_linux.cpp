// Host commands, out-of-band texts, links between nodes, the fault switches and the control
// interface's own refusals.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "node_fixture.h"

namespace {

using simpcie_test::kLongWaitMs;
using simpcie_test::Node;
using simpcie_test::SimPcieBus;

// Shortened because every wait in the host-command and wait-fault tests names this interrupt.
constexpr std::uint32_t kHostIrq = simpcie::kIrqHostCommand;

// Fills the buffer with 'x' before the ioctl and measures it with strnlen bounded by its size, so
// a text without terminator still gives a bounded string; a failed ioctl gives "<failed>", which
// differs from the empty text returned when no command waits.
std::string fetchHostCommand(Node& node)
{
    char text[simpcie::kDriverTextBufferSize];
    std::memset(text, 'x', sizeof text);
    if (::ioctl(node.fd(), simpcie::PAX_GET_HOST_COMMAND, text) != 0)
        return "<failed>";
    return std::string(text, strnlen(text, sizeof text));
}

// A negative result is an error code and comes back as "<error N>", so a failed read shows its
// code in the mismatch message; otherwise exactly length bytes are taken.
std::string oobText(int node, int index)
{
    char text[simpcie::kDriverTextBufferSize] = {};
    const int length = simpcie_oob_text(node, index, text, sizeof text);
    return length < 0 ? "<error " + std::to_string(length) + ">" : std::string(text, static_cast<std::size_t>(length));
}

using HostCommands = SimPcieBus;

// Two commands are queued at once; each fetch takes the oldest, the interrupt is reported again
// while one is still waiting, and no longer once the queue is empty.
TEST_F(HostCommands, RaisedCommandInterruptsAndIsFetchedInOrder)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    EXPECT_EQ(fetchHostCommand(node), "");  // none waits

    // The node is opened first: raising with no open node is refused with -ENOTCONN, as the next
    // test shows.
    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:LINK? 1,100123"), 0);
    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:UNLINK"), 0);
    EXPECT_EQ(simpcie_pending_host_commands(simpcie_test::kPax), 2);
    EXPECT_EQ(node.waitIrq(kLongWaitMs, kHostIrq), 4);
    EXPECT_EQ(fetchHostCommand(node), "SPHC01:LINK? 1,100123");
    // The second one raises its interrupt again.
    EXPECT_EQ(node.waitIrq(0, kHostIrq), 4);
    EXPECT_EQ(fetchHostCommand(node), "SPHC01:UNLINK");
    // With a timeout of 0 and nothing left queued, no interrupt is reported.
    EXPECT_EQ(node.waitIrq(0, kHostIrq), 0);
    EXPECT_EQ(simpcie_pending_host_commands(simpcie_test::kPax), 0);

    // errno is cleared before each refused ioctl so the check reads the value this call set, not
    // one left from earlier.
    errno = 0;
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_GET_HOST_COMMAND, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
}

// 256 characters are refused with -E2BIG while "SPHC01:" plus 248 characters, 255 in all, is
// accepted; that entry and 15 more fill the queue and a seventeenth gets -EAGAIN. Node 1 is not on
// the bus (-ENOENT), 17 is out of range and a null text is refused (-EINVAL).
TEST_F(HostCommands, RaisingIsBounded)
{
    EXPECT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), -ENOTCONN);
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    EXPECT_EQ(simpcie_raise_host_command(simpcie_test::kPax, std::string(256, 'x').c_str()), -E2BIG);
    const std::string longest = "SPHC01:" + std::string(248, 'x');
    EXPECT_EQ(simpcie_raise_host_command(simpcie_test::kPax, longest.c_str()), 0);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), 0);
    EXPECT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), -EAGAIN);
    // The queue is first in, first out, so the first fetch returns the long entry raised before
    // the fifteen others.
    EXPECT_EQ(fetchHostCommand(node), longest);
    EXPECT_EQ(simpcie_raise_host_command(1, "SPHC01:SCAN?"), -ENOENT);
    EXPECT_EQ(simpcie_raise_host_command(17, "SPHC01:SCAN?"), -EINVAL);
    EXPECT_EQ(simpcie_raise_host_command(simpcie_test::kPax, nullptr), -EINVAL);
}

// Both accepted texts are recorded for the node in the order sent and the refused ones not at all;
// the doorbell rung in between is counted in the node's statistics.
TEST_F(HostCommands, OutOfBandTextsReachTheInstrument)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok() && node.map());
    char answer[simpcie::kDriverTextBufferSize] = "SPHC01:0\n";
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_OOB_MESSAGE, answer), 0);
    node.ring(simpcie::kDoorbellOutOfBand);
    std::string longest(255, 'r');
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_OOB_MESSAGE, longest.c_str()), 0);

    char unterminated[simpcie::kDriverTextBufferSize];
    std::memset(unterminated, 'u', sizeof unterminated);
    errno = 0;
    // A buffer of 'u' with no terminator anywhere in its size is refused with EINVAL.
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_OOB_MESSAGE, unterminated), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_OOB_MESSAGE, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);

    ASSERT_EQ(simpcie_oob_count(simpcie_test::kPax), 2);
    EXPECT_EQ(oobText(simpcie_test::kPax, 0), "SPHC01:0\n");
    EXPECT_EQ(oobText(simpcie_test::kPax, 1), longest);
    // Exactly one out-of-band doorbell is counted for the single ring; waitUntil lets the count
    // arrive after the ioctl calls have returned.
    EXPECT_TRUE(simpcie_test::waitUntil([] { return simpcie_test::statsOf(simpcie_test::kPax).oob_doorbells == 1; }));
}

using Links = SimPcieBus;

TEST_F(Links, LinkToAnInstrumentOfTheBusAndUnlink)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    // -ENOLINK is the answer while the node has no link.
    EXPECT_EQ(simpcie_linked_node(simpcie_test::kPax), -ENOLINK);
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_LINK, simpcie_test::kNel), 0);
    EXPECT_EQ(simpcie_linked_node(simpcie_test::kPax), simpcie_test::kNel);

    const struct {
        int minor;
        int error;
    } refused[] = {{simpcie_test::kPax, EINVAL}, {16, EINVAL}, {-1, EINVAL}, {5, ENODEV}};
    for (const auto& r : refused) {
        errno = 0;
        EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_LINK, r.minor), -1) << r.minor;
        EXPECT_EQ(errno, r.error) << r.minor;
    }
    EXPECT_EQ(simpcie_linked_node(simpcie_test::kPax), simpcie_test::kNel);

    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_UNLINK), 0);
    EXPECT_EQ(simpcie_linked_node(simpcie_test::kPax), -ENOLINK);
    // Unlinking again with no link left is still accepted.
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_UNLINK), 0);
}

using Faults = SimPcieBus;

// With the stall switch set the rung block is neither consumed nor announced within 20 ms;
// clearing the switch lets that same block through, moving the read position by one 256-byte block
// and raising one interrupt.
TEST_F(Faults, StalledInstrumentConsumesNothingUntilResumed)
{
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok() && node.map());
    ASSERT_EQ(simpcie_set_faults(simpcie_test::kNel, SIMPCIE_FAULT_STALL_BLOCKS), 0);
    node.ring(simpcie::kDoorbellRootComplexBlock);
    EXPECT_EQ(node.waitIrq(20, simpcie::kIrqBlockConsumedRootComplex), 0);
    EXPECT_EQ(node.readPosition(), 0u);
    ASSERT_EQ(simpcie_set_faults(simpcie_test::kNel, 0), 0);
    EXPECT_EQ(node.waitIrq(kLongWaitMs, simpcie::kIrqBlockConsumedRootComplex), 1);
    EXPECT_EQ(node.readPosition(), 256u);
}

// The block is consumed and the read position advances, but no interrupt is raised or counted; the
// position is polled because nothing else signals the consumption.
TEST_F(Faults, ConsumedBlockWithoutInterrupt)
{
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok() && node.map());
    ASSERT_EQ(simpcie_set_faults(simpcie_test::kNel, SIMPCIE_FAULT_NO_BLOCK_IRQ), 0);
    node.ring(simpcie::kDoorbellRootComplexBlock);
    ASSERT_TRUE(simpcie_test::waitUntil([&node] { return node.readPosition() == 256u; }));
    EXPECT_EQ(node.waitIrq(0, simpcie::kIrqBlockConsumedRootComplex), 0);
    EXPECT_EQ(simpcie_test::statsOf(simpcie_test::kNel).block_interrupts, 0u);
}

// The wait fails with EIO even though a host command is queued, so the failure comes from the
// switch and not from an empty queue.
TEST_F(Faults, WaitRequestFails)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    ASSERT_EQ(simpcie_set_faults(simpcie_test::kPax, SIMPCIE_FAULT_WAIT_FAILS), 0);
    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), 0);
    errno = 0;
    EXPECT_EQ(node.waitIrq(kLongWaitMs, kHostIrq), -1);
    EXPECT_EQ(errno, EIO);
}

TEST_F(Faults, SilentToIdentificationOnly)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    ASSERT_EQ(simpcie_set_faults(simpcie_test::kPax, SIMPCIE_FAULT_SILENT_IDN), 0);
    EXPECT_EQ(node.query("*IDN?\n*OPC?\n"), "1\n");
    EXPECT_EQ(simpcie_test::lineOf(simpcie_test::kPax, 0), "*IDN?");
}

// With the switch set both unlink and link fail with EIO, and the link made before the switch
// stays.
TEST_F(Faults, LinkRequestsFail)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    ASSERT_EQ(::ioctl(node.fd(), simpcie::PAX_LINK, simpcie_test::kNel), 0);
    ASSERT_EQ(simpcie_set_faults(simpcie_test::kPax, SIMPCIE_FAULT_LINK_FAILS), 0);
    errno = 0;
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_UNLINK), -1);
    EXPECT_EQ(errno, EIO);
    errno = 0;
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_LINK, simpcie_test::kNel), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(simpcie_linked_node(simpcie_test::kPax), simpcie_test::kNel);
}

// A mask with a bit beyond SIMPCIE_FAULT_ALL is refused and leaves the switches unchanged; node 2
// is not on the bus.
TEST_F(Faults, SwitchesAreCheckedAndKept)
{
    EXPECT_EQ(simpcie_set_faults(simpcie_test::kPax, SIMPCIE_FAULT_ALL + 1), -EINVAL);
    EXPECT_EQ(simpcie_faults(simpcie_test::kPax), 0);
    EXPECT_EQ(simpcie_set_faults(simpcie_test::kPax, SIMPCIE_FAULT_ALL), 0);
    EXPECT_EQ(simpcie_faults(simpcie_test::kPax), static_cast<int>(SIMPCIE_FAULT_ALL));
    EXPECT_EQ(simpcie_set_faults(2, 0), -ENOENT);
}

using ControlInterface = SimPcieBus;

// A refused configuration names the bad entry and keeps the old bus; a valid one is refused with
// -EBUSY while a node is open, and once accepted it replaces the whole bus: pax1 appears with
// serial 42 and the old kPax slot is gone.
TEST_F(ControlInterface, ConfigurationIsReplacedOnlyWhenValidAndAllClosed)
{
    char error[128] = {};
    EXPECT_EQ(simpcie_configure("pax0 type=PAX\npax1 type=BOGUS", error, sizeof error), -EINVAL);
    EXPECT_NE(std::string(error).find("entry 2: type must be"), std::string::npos) << error;
    // is_open gives 0 for a configured node that is closed and -ENOENT for a slot not on the bus.
    EXPECT_EQ(simpcie_is_open(simpcie_test::kNel), 0);  // the old bus is still there
    EXPECT_EQ(simpcie_is_open(1), -ENOENT);

    {
        Node node("/dev/pax0");
        ASSERT_TRUE(node.ok());
        EXPECT_EQ(simpcie_configure("pax1 type=NEL", error, sizeof error), -EBUSY);
    }
    ASSERT_EQ(simpcie_configure("pax1 type=NEL serial=42", error, sizeof error), 0);
    EXPECT_EQ(simpcie_is_open(1), 0);
    EXPECT_EQ(simpcie_is_open(simpcie_test::kPax), -ENOENT);
    Node fresh("/dev/pax1");
    EXPECT_TRUE(fresh.ok());
    EXPECT_EQ(fresh.query("*IDN?\n"), "Brantel,NEL,SIM1000/42,3.20.348\n");
}

// The records of a closed node stay readable. simpcie_line with a null buffer returns the line's
// length, 5 for "*IDN?"; a 3-byte buffer is refused with -ENOSPC, while 5 bytes suffice because
// the text is copied without a terminator.
TEST_F(ControlInterface, ReadersReportTheirRefusals)
{
    {
        Node node("/dev/pax0");
        ASSERT_TRUE(node.ok());
        EXPECT_EQ(node.query("*IDN?\n").back(), '\n');
    }
    char small[3];
    EXPECT_EQ(simpcie_line(simpcie_test::kPax, 0, nullptr, 0), 5);
    EXPECT_EQ(simpcie_line(simpcie_test::kPax, 0, small, sizeof small), -ENOSPC);
    char exact[5];
    EXPECT_EQ(simpcie_line(simpcie_test::kPax, 0, exact, sizeof exact), 5);
    EXPECT_EQ(std::string(exact, 5), "*IDN?");
    // Line index 1 does not exist with one line recorded, and negative indexes and nodes are
    // refused with -EINVAL; node 4 is not on the bus.
    EXPECT_EQ(simpcie_line(simpcie_test::kPax, 1, exact, sizeof exact), -EINVAL);
    EXPECT_EQ(simpcie_line(simpcie_test::kPax, -1, exact, sizeof exact), -EINVAL);
    EXPECT_EQ(simpcie_line(-1, 0, exact, sizeof exact), -EINVAL);
    EXPECT_EQ(simpcie_line(4, 0, exact, sizeof exact), -ENOENT);
    // Nothing was ever reported for the link state or neighbours, so both give -ENODATA; the
    // interrupt waiter count needs an open node.
    EXPECT_EQ(simpcie_link_state(simpcie_test::kPax), -ENODATA);
    EXPECT_EQ(simpcie_neighbour_text(simpcie_test::kPax, exact, sizeof exact), -ENODATA);
    EXPECT_EQ(simpcie_irq_waiters(simpcie_test::kPax), -ENOTCONN);
    unsigned char block[255];
    EXPECT_EQ(simpcie_register_block(simpcie_test::kPax, block, sizeof block), -EINVAL);
    // Clearing the records drops the recorded line, so the count goes back to 0.
    EXPECT_EQ(simpcie_clear_records(simpcie_test::kPax), 0);
    EXPECT_EQ(simpcie_line_count(simpcie_test::kPax), 0);
}

}  // namespace
