// Register blocks through the shared FIFO page, the doorbell and the block-consumed interrupt, as
// the host side composes and posts them.
#include <string>
#include <vector>

#include "node_fixture.h"

namespace {

using simpcie_test::kLongWaitMs;
using simpcie_test::Node;
using simpcie_test::SimPcieBus;

// The word at offset 0 of a block is a field mask; these bits select the fields noted beside them.
constexpr std::uint32_t kNelFrequencyBit = 1u << 1;  // double at 8
constexpr std::uint32_t kNelRfStateBit = 1u << 3;    // word at 24
constexpr std::uint32_t kIrq = simpcie::kIrqBlockConsumedRootComplex;

class RegisterFifo : public SimPcieBus {
protected:
    // One posted block and its acknowledgement; the block's position.
    std::uint32_t transfer(Node& node, std::uint64_t doorbell = simpcie::kDoorbellRootComplexBlock,
                           std::uint32_t irq = kIrq)
    {
        // Read before ringing, because consuming the block moves the read position on by one
        // block.
        const std::uint32_t position = node.readPosition();
        node.ring(doorbell);
        // The wait must return exactly the expected interrupt bit within the long timeout.
        EXPECT_EQ(node.waitIrq(kLongWaitMs, irq), static_cast<int>(irq));
        return position;
    }

    std::string frequency()
    {
        char reply[64] = {};
        simpcie_execute(simpcie_test::kNel, ":FREQ?", reply, sizeof reply);
        return reply;
    }
};

// One block with mask bits for frequency and RF state, the frequency as a double at 8 and the
// state word at 24. After one transfer the position has moved by 256, the simulated instrument
// reports the frequency, and one set and one interrupt are counted.
TEST_F(RegisterFifo, SetIsAppliedAndTheReadPositionMovesOn)
{
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok() && node.map());
    const std::uint32_t position = node.readPosition();
    node.put32(position, 0, kNelFrequencyBit | kNelRfStateBit);
    node.putDouble(position, 8, 2.5e9);
    node.put32(position, 24, 1);
    transfer(node);
    EXPECT_EQ(node.readPosition(), position + simpcie_test::kBlockSize);
    // 2.5e9 comes back from :FREQ? as the integer text "2500000000".
    EXPECT_EQ(frequency(), "2500000000");
    unsigned char block[256];
    ASSERT_EQ(simpcie_register_block(simpcie_test::kNel, block, sizeof block), 256);
    EXPECT_EQ(block[24], 1);
    const simpcie_stats stats = simpcie_test::statsOf(simpcie_test::kNel);
    EXPECT_EQ(stats.register_sets, 1u);
    EXPECT_EQ(stats.block_interrupts, 1u);
}

// With the query host message, the device writes the current value of each masked field back into
// the same block: the 3 GHz set beforehand reads back at offset 8. The host message is then
// cleared, so the next block is handled as an ordinary set.
TEST_F(RegisterFifo, QueryIsAnsweredInTheBlockThatAskedIt)
{
    ASSERT_EQ(simpcie_execute(simpcie_test::kNel, ":FREQ 3GHz", nullptr, 0), 0);
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok() && node.map());
    const std::uint32_t position = node.readPosition();
    node.put32(position, 0, kNelFrequencyBit);
    node.setHostMessage(simpcie::ControlMessageQuery);
    EXPECT_EQ(transfer(node), position);
    EXPECT_EQ(node.getDouble(position, 8), 3e9);
    EXPECT_EQ(node.hostMessage(), 0u);  // the next plain set is not taken for a query

    // A set right after it leaves the host message alone and is applied.
    const std::uint32_t next = node.readPosition();
    node.put32(next, 0, kNelFrequencyBit);
    node.putDouble(next, 8, 1e9);
    transfer(node);
    EXPECT_EQ(frequency(), "1000000000");
    EXPECT_EQ(simpcie_test::statsOf(simpcie_test::kNel).register_queries, 1u);
}

TEST_F(RegisterFifo, CapabilityQueryAndControlMessage)
{
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok() && node.map());
    const std::uint32_t position = node.readPosition();
    node.setHostMessage(simpcie::ControlMessageQueryCapabilities);
    transfer(node);
    // The two capability words are written into the block that asked, at kCapabilityAnswerOffset
    // and 4 bytes past it.
    EXPECT_EQ(node.get32(position, simpcie::kCapabilityAnswerOffset), 0x1F2E3C4Bu);
    EXPECT_EQ(node.get32(position, simpcie::kCapabilityAnswerOffset + 4), 0xFFFu);

    // A host message that is no query is recorded as a control message in arrival order and then
    // cleared on the shared page.
    node.setHostMessage(9);
    transfer(node);
    ASSERT_EQ(simpcie_control_message_count(simpcie_test::kNel), 1);
    std::uint32_t message = 0;
    EXPECT_EQ(simpcie_control_message(simpcie_test::kNel, 0, &message), 0);
    EXPECT_EQ(message, 9u);
    EXPECT_EQ(node.hostMessage(), 0u);
}

// Seventeen blocks take positions 0, 256 … 3584 (fifteen values), then wrap to 0 and 256, leaving
// the position at 512. The position cannot be set while the node is open, and it persists into the
// next opening.
TEST_F(RegisterFifo, ReadPositionWrapsAndPersistsAcrossOpenings)
{
    std::vector<std::uint32_t> positions;
    {
        Node node("/dev/pax3");
        ASSERT_TRUE(node.ok() && node.map());
        for (int i = 0; i < 17; ++i)
            positions.push_back(transfer(node));
        EXPECT_EQ(simpcie_set_read_position(simpcie_test::kNel, 0), -EBUSY);
    }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t p = 0; p <= 3584; p += 256)
        expected.push_back(p);
    expected.push_back(0);
    expected.push_back(256);
    EXPECT_EQ(positions, expected);

    Node reopened("/dev/pax3");
    ASSERT_TRUE(reopened.ok() && reopened.map());
    EXPECT_EQ(reopened.readPosition(), 512u);
    EXPECT_EQ(simpcie_read_position(simpcie_test::kNel), 512);
}

TEST_F(RegisterFifo, ReadPositionCanBeSetToABlockStartWhileClosed)
{
    const struct {
        unsigned position;
        int result;
    } cases[] = {{3584, 0}, {0, 0}, {100, 0}, {3823, 0}, {3824, -EINVAL}, {3840, -EINVAL}, {4096, -EINVAL}};
    for (const auto& c : cases)
        EXPECT_EQ(simpcie_set_read_position(simpcie_test::kNel, c.position), c.result) << c.position;
    ASSERT_EQ(simpcie_set_read_position(simpcie_test::kNel, 3584), 0);
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok() && node.map());
    // The block at 3584 is the last before the wrap, so the next position is 0.
    EXPECT_EQ(transfer(node), 3584u);
    EXPECT_EQ(node.readPosition(), 0u);
}

TEST_F(RegisterFifo, EndpointTakesTheEndpointDoorbellOnly)
{
    Node node("/dev/pcie_ep");
    ASSERT_TRUE(node.ok() && node.map());
    node.ring(simpcie::kDoorbellRootComplexBlock);
    // No interrupt follows an ignored doorbell, so the test polls the statistics until the unknown
    // ring is counted.
    ASSERT_TRUE(
        simpcie_test::waitUntil([] { return simpcie_test::statsOf(simpcie_test::kEndpoint).unknown_doorbells == 1; }));
    EXPECT_EQ(node.readPosition(), 0u);

    // Only the endpoint doorbell is consumed here, and it raises the endpoint's own interrupt bit.
    transfer(node, simpcie::kDoorbellEndpointBlock, simpcie::kIrqBlockConsumedEndpoint);
    EXPECT_EQ(node.readPosition(), 256u);
}

TEST_F(RegisterFifo, RootComplexNodeIgnoresOtherDoorbells)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok() && node.map());
    node.ring(simpcie::kDoorbellEndpointBlock);
    ASSERT_TRUE(
        simpcie_test::waitUntil([] { return simpcie_test::statsOf(simpcie_test::kPax).unknown_doorbells == 1; }));
    node.ring(simpcie::kDoorbellOutOfBand);
    ASSERT_TRUE(simpcie_test::waitUntil([] { return simpcie_test::statsOf(simpcie_test::kPax).oob_doorbells == 1; }));
    EXPECT_EQ(node.readPosition(), 0u);
    // A zero timeout returns at once; 0 shows no block-consumed interrupt was raised.
    EXPECT_EQ(node.waitIrq(0, kIrq), 0);
}

// A doorbell written through a mapping after its descriptor was closed must not be applied: the
// set and interrupt counts stay at the one earlier transfer, the position does not move, and the
// 4.5 GHz frequency is never applied.
TEST_F(RegisterFifo, DoorbellRungThroughAMappingThatOutlivedItsNodeIsLeftAlone)
{
    Node other("/dev/pax0");  // keeps the bus watched
    Node closed("/dev/pax3");
    ASSERT_TRUE(other.ok() && other.map() && closed.ok() && closed.map());
    transfer(closed);  // the watcher has seen the node open
    const std::uint32_t position = closed.readPosition();
    ASSERT_EQ(closed.close(), 0);
    closed.put32(position, 0, kNelFrequencyBit);
    closed.putDouble(position, 8, 4.5e9);
    closed.ring(simpcie::kDoorbellRootComplexBlock);

    // Two blocks on the other node: the watcher has looked at every node after the ring since.
    transfer(other);
    transfer(other);
    const simpcie_stats stats = simpcie_test::statsOf(simpcie_test::kNel);
    EXPECT_EQ(stats.register_sets, 1u);
    EXPECT_EQ(stats.block_interrupts, 1u);
    // Still the position read before the ring.
    EXPECT_EQ(simpcie_read_position(simpcie_test::kNel), static_cast<int>(position));
    EXPECT_NE(frequency(), "4500000000");
}

}  // namespace
