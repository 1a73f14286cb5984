// The register channel against the simulated instrument: sets, queries, capability queries and
// control messages through the FIFO of the shared page.
#include "PCIeDriverContract.h"
#include "SimDevice.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace devicetest {
namespace {

using Brantel::CHwPCIeClientDevice;
using testsupport::waitUntil;

// The upconverter's frequency: parameter 1, a double at offset 8 of the block.
constexpr std::uint32_t kFrequencyBit = 1u << 1;
// Byte offset of the frequency double inside the block, just after the mask word at offset 0.
constexpr unsigned kFrequencyOffset = 8;
// One capability bit per parameter of the upconverter (12).
constexpr std::uint32_t kNelCapabilities = 0x00000FFFu;
// Fill byte for the FIFO, so bytes the device did not write itself can be told apart.
constexpr unsigned char kStaleByte = 0xA5;
// 15 blocks of 256 bytes: the last one starts at 14 × 256 = 3584.
constexpr unsigned kLastBlock = 3584;  // of the 15 blocks of 256 bytes

// Returns the frequency as held in the instrument's copy of the block, or -1.0 if that copy cannot
// be read. No test sets -1.0, so the failure value never matches an expected frequency.
double FrequencyOfInstrument(int node)
{
    std::array<unsigned char, kBlockSize> block{};
    if (simpcie_register_block(node, block.data(), block.size()) < 0) {
        return -1.0;
    }
    double value = 0;
    // memcpy reads the double at offset 8 without any alignment or aliasing concern.
    std::memcpy(&value, block.data() + kFrequencyOffset, sizeof value);
    return value;
}

// Writes the mask word with only the frequency bit, then the double at offset 8, then sends the
// block. It stops at the first nonzero result and returns it.
int SetFrequency(CHwPCIeClientDevice& device, double hz)
{
    const std::uint32_t bits = kFrequencyBit;
    int result = device.SetReg(reinterpret_cast<const char*>(&bits), 0, sizeof bits);
    if (result != 0) {
        return result;
    }
    result = device.SetReg(reinterpret_cast<const char*>(&hz), kFrequencyOffset, sizeof hz);
    return result != 0 ? result : device.SendReg();
}

// A copy of the whole FIFO, used to show that an operation wrote nothing there.
std::array<unsigned char, Brantel::g_nFifoSizeInBytes> FifoSnapshot(const NodeHandles& node)
{
    std::array<unsigned char, Brantel::g_nFifoSizeInBytes> copy{};
    std::memcpy(copy.data(), node.shared->Fifo, copy.size());
    return copy;
}

// Blocks of 256 bytes lie at 0 .. 3584; the block after 3584 is 0.
struct PositionCase {
    unsigned start;
    unsigned afterOne;  // the next block
    unsigned afterTwo;  // the one after it
};

std::ostream& operator<<(std::ostream& os, const PositionCase& c)
{
    return os << "start " << c.start;
}

class RegisterPositionTest : public SimDeviceTest, public testing::WithParamInterface<PositionCase> {
protected:
    // Replaces the default set-up so the device's first write position is the row's start.
    void SetUp() override { SetUpDevice(kTwoInstruments, static_cast<int>(GetParam().start)); }
};

TEST_P(RegisterPositionTest, SetReachesTheInstrumentAndMovesOnOneBlock)
{
    const PositionCase& c = GetParam();
    EXPECT_EQ(m_device->GetNextWritePosition(), c.start);
    // A set uses exactly one block, so both the device's write position and the simulator's read
    // position advance to the next block.
    ASSERT_EQ(SetFrequency(*m_device, 2.5e9), CHwPCIeClientDevice::kRegOk);

    EXPECT_EQ(FrequencyOfInstrument(kNelNode), 2.5e9);
    EXPECT_EQ(simpcie_read_position(kNelNode), static_cast<int>(c.afterOne));
    EXPECT_EQ(m_device->GetNextWritePosition(), c.afterOne);
    EXPECT_EQ(Stats(kNelNode).register_sets, 1u);
}

TEST_P(RegisterPositionTest, QueryIsAnsweredFromTheBlockItSent)
{
    ASSERT_EQ(SetFrequency(*m_device, 3.25e9), CHwPCIeClientDevice::kRegOk);
    // Whatever the query does not write itself must not come back as its answer.
    std::memset(m_node.shared->Fifo, kStaleByte, Brantel::g_nFifoSizeInBytes);

    // The query goes into the block just after the set's block.
    const unsigned queried = m_device->GetNextWritePosition();
    ASSERT_EQ(queried, GetParam().afterOne);
    const std::uint32_t bits = kFrequencyBit;
    // The mask word picks which parameter the query asks for.
    ASSERT_EQ(m_device->SetReg(reinterpret_cast<const char*>(&bits), 0, sizeof bits), CHwPCIeClientDevice::kRegOk);
    double answer = 0;
    ASSERT_EQ(m_device->QueryReg(reinterpret_cast<char*>(&answer), kFrequencyOffset, sizeof answer),
              CHwPCIeClientDevice::kRegOk);

    EXPECT_EQ(answer, 3.25e9) << "query block at " << queried;
    EXPECT_EQ(Stats(kNelNode).register_queries, 1u);
    // A query also uses one block, so the position ends two blocks after the start.
    EXPECT_EQ(m_device->GetNextWritePosition(), GetParam().afterTwo);
}

TEST_P(RegisterPositionTest, CapabilityQueryReadsTheAnswerAfterTheMaskWord)
{
    std::memset(m_node.shared->Fifo, kStaleByte, Brantel::g_nFifoSizeInBytes);
    unsigned answer[2] = {};
    // The answer is a marker word followed by the capability mask, here 12 bits for the
    // upconverter.
    ASSERT_EQ(m_device->QueryCapabilities(answer, sizeof answer), CHwPCIeClientDevice::kRegOk);
    EXPECT_EQ(answer[0], 0x1F2E3C4Bu);  // marker
    EXPECT_EQ(answer[1], kNelCapabilities);
    EXPECT_EQ(Stats(kNelNode).capability_queries, 1u);
}

// From 3328 the query lands on the last block, whose next block is the first.
INSTANTIATE_TEST_SUITE_P(Positions, RegisterPositionTest,
                         testing::Values(PositionCase{0, 256, 512}, PositionCase{2816, 3072, 3328},
                                         PositionCase{3328, kLastBlock, 0}, PositionCase{kLastBlock, 0, 256}));

TEST_F(SimDeviceTest, ControlMessageIsPassedOnUnchangedWithoutBlockContent)
{
    const auto before = FifoSnapshot(m_node);
    // Control messages are passed on as plain numbers. The third, at index 2, is 77.
    for (unsigned message : {1u, 2u, 77u}) {
        ASSERT_EQ(m_device->SendControlMessage(message), CHwPCIeClientDevice::kRegOk) << message;
    }
    ASSERT_EQ(simpcie_control_message_count(kNelNode), 3);
    std::uint32_t message = 0;
    ASSERT_EQ(simpcie_control_message(kNelNode, 2, &message), 0);
    EXPECT_EQ(message, 77u);
    // Control messages leave the FIFO byte for byte as it was.
    EXPECT_EQ(before, FifoSnapshot(m_node));
    // A set afterwards is a plain set again.
    ASSERT_EQ(SetFrequency(*m_device, 1.5e9), CHwPCIeClientDevice::kRegOk);
    EXPECT_EQ(FrequencyOfInstrument(kNelNode), 1.5e9);
}

TEST_F(SimDeviceTest, SetsFollowEachOtherRoundTheRing)
{
    // Twice round the ring of 15 blocks, each value landing.
    for (int i = 0; i < 31; ++i) {
        const double hz = 1e9 + i * 1e6;
        ASSERT_EQ(SetFrequency(*m_device, hz), CHwPCIeClientDevice::kRegOk) << i;
        ASSERT_EQ(FrequencyOfInstrument(kNelNode), hz) << i;
    }
    EXPECT_EQ(Stats(kNelNode).register_sets, 31u);
}

// EitherWay means the test does not check whether the value reached the instrument.
enum class Applied { Yes, No, EitherWay };

struct FaultCase {
    const char* name;
    unsigned faults;
    int sendResult;
    Applied applied;
    const char* message;  // on standard error
};

class RegisterFaultTest : public SimDeviceTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(RegisterFaultTest, SendAndQueryReportTheFault)
{
    const FaultCase& c = GetParam();
    // A short timeout keeps the stall case from waiting a long time.
    m_device->SetTimeoutValue(kShortOperationTimeoutMs);
    ASSERT_EQ(simpcie_set_faults(kNelNode, c.faults), 0);

    testing::internal::CaptureStderr();
    const int sent = SetFrequency(*m_device, 7e9);
    const std::uint32_t bits = kFrequencyBit;
    // The mask is written again, for the query, after the set's block has gone.
    m_device->SetReg(reinterpret_cast<const char*>(&bits), 0, sizeof bits);
    const double untouched = -5.0;
    double answer = untouched;
    const int queried = m_device->QueryReg(reinterpret_cast<char*>(&answer), kFrequencyOffset, sizeof answer);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(sent, c.sendResult);
    // The query fails in the same way as the set.
    EXPECT_EQ(queried, c.sendResult);
    if (c.sendResult != CHwPCIeClientDevice::kRegOk) {
        // On failure the caller's buffer keeps its previous value.
        EXPECT_EQ(answer, untouched) << "a failed query copies nothing";
    }
    if (c.applied == Applied::Yes) {
        EXPECT_TRUE(waitUntil([] { return FrequencyOfInstrument(kNelNode) == 7e9; }));
    } else if (c.applied == Applied::No) {
        EXPECT_NE(FrequencyOfInstrument(kNelNode), 7e9);
    }
    EXPECT_EQ(errors, c.message);
    // Faults are cleared so the rest of the fixture's life runs without them.
    simpcie_set_faults(kNelNode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RegisterFaultTest,
    testing::Values(
        // The block stays where it is: the time-out is no acknowledgement.
        FaultCase{"Stall", SIMPCIE_FAULT_STALL_BLOCKS, CHwPCIeClientDevice::kRegNotAcknowledged, Applied::No, ""},
        // The block was taken, only its interrupt is missing: the transfer happened.
        FaultCase{"NoInterrupt", SIMPCIE_FAULT_NO_BLOCK_IRQ, CHwPCIeClientDevice::kRegOk, Applied::Yes, ""},
        FaultCase{"WaitFails", SIMPCIE_FAULT_WAIT_FAILS, CHwPCIeClientDevice::kRegTransferFailed, Applied::EitherWay,
                  "ioctl PAX_WAIT_IRQ: Input/output error\n"
                  "ioctl PAX_WAIT_IRQ: Input/output error\n"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Block sizes from half the FIFO on leave no second block: the FIFO never counts as free.
class FifoNeverFreeTest : public SimDeviceTest, public testing::WithParamInterface<unsigned> {};

TEST_P(FifoNeverFreeTest, SetAndQueryGiveUpAfterTenWaitsAndWriteNothing)
{
    // Block sizes 0 and 2040 are both accepted, but neither leaves room for the FIFO to count as
    // free.
    ASSERT_TRUE(m_device->SetTransferBlockSize(GetParam()));
    const auto before = FifoSnapshot(m_node);
    const std::uint32_t bits = kFrequencyBit;

    testing::internal::CaptureStdout();
    const int set = m_device->SetReg(reinterpret_cast<const char*>(&bits), 0, sizeof bits);
    const std::string printed = testing::internal::GetCapturedStdout();
    char answer[8] = {};
    testing::internal::CaptureStdout();
    const int query = m_device->QueryReg(answer, 0, sizeof answer);
    // The query prints the same waiting lines; only the set's lines are checked.
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(set, CHwPCIeClientDevice::kRegFifoBusy);
    EXPECT_EQ(query, CHwPCIeClientDevice::kRegFifoBusy);
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        expected += "Waiting for device";
    }
    expected += "Timeout waiting for device";
    // Ten waiting lines with no separators, then the timeout line.
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(before, FifoSnapshot(m_node));
    // The query stopped before sending, so the instrument counted none.
    EXPECT_EQ(Stats(kNelNode).register_queries, 0u);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, FifoNeverFreeTest, testing::Values(0u, 2040u));

TEST_F(SimDeviceTest, RangesOutsideTheBlockAreRefusedAndWriteNothing)
{
    const auto before = FifoSnapshot(m_node);
    const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    char answer[8] = {};
    unsigned mask = 0;
    struct Case {
        const char* what;
        int result;
    };
    // Each call runs as the array is built, in order, and each must be refused. An offset of
    // 0xFFFFFFFF with a length of 2 would wrap round to 1 if the two were simply added.
    const Case cases[] = {
        {"set past the block end", m_device->SetReg(data, kBlockSize - 4, 8)},
        {"set at an offset that wraps", m_device->SetReg(data, 0xFFFFFFFFu, 2)},
        {"set from no data", m_device->SetReg(nullptr, 0, 4)},
        {"query past the block end", m_device->QueryReg(answer, kBlockSize - 4, 8)},
        {"query into no buffer", m_device->QueryReg(nullptr, 0, 4)},
        {"capabilities past the block end", m_device->QueryCapabilities(&mask, kBlockSize)},
        {"out-of-band text of 256 characters", m_device->SendOutOfBandMessage(std::string(256, 'x').c_str())},
        {"no out-of-band text", m_device->SendOutOfBandMessage(nullptr)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, CHwPCIeClientDevice::kRegBadArgument) << c.what;
    }
    EXPECT_EQ(before, FifoSnapshot(m_node));
    const simpcie_stats stats = Stats(kNelNode);
    // None of the refused calls reached the instrument in any way.
    EXPECT_EQ(stats.register_sets + stats.register_queries + stats.capability_queries + stats.oob_doorbells, 0u);

    // The last bytes of the block are still writable.
    EXPECT_EQ(m_device->SetReg(data, kBlockSize - 8, 8), CHwPCIeClientDevice::kRegOk);
    EXPECT_EQ(m_device->SetReg(data, kBlockSize, 0), CHwPCIeClientDevice::kRegOk);
}

TEST_F(SimDeviceTest, BlockSizeLargerThanTheFifoIsRefused)
{
    // An over-large size is refused and the earlier size of kBlockSize stays.
    EXPECT_FALSE(m_device->SetTransferBlockSize(Brantel::g_nFifoSizeInBytes + 1));
    EXPECT_EQ(m_device->GetTransferBlockSize(), kBlockSize);
    // A size of exactly the FIFO is accepted.
    EXPECT_TRUE(m_device->SetTransferBlockSize(Brantel::g_nFifoSizeInBytes));
    EXPECT_EQ(m_device->GetTransferBlockSize(), Brantel::g_nFifoSizeInBytes);
}

TEST_F(SimDeviceTest, OutOfBandTextReachesTheInstrumentWithItsDoorbell)
{
    // 255 characters is the longest text accepted; 256 is refused.
    const std::string longest(255, 'y');
    // One at a time: two rings of the same doorbell in quick succession may be seen as one.
    EXPECT_EQ(m_device->SendOutOfBandMessage("SPHC01:0\n"), CHwPCIeClientDevice::kRegOk);
    ASSERT_TRUE(waitUntil([] { return Stats(kNelNode).oob_doorbells == 1; }));
    EXPECT_EQ(m_device->SendOutOfBandMessage(longest.c_str()), CHwPCIeClientDevice::kRegOk);
    ASSERT_TRUE(waitUntil([] { return Stats(kNelNode).oob_doorbells == 2; }));
    const std::vector<std::string> texts = OutOfBandTexts(kNelNode);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "SPHC01:0\n");
    EXPECT_EQ(texts[1], longest);
}

TEST_F(SimDeviceTest, EveryOperationOnAClosedDeviceIsRefusedWithoutTouchingIt)
{
    m_device->Close();
    const char data[4] = {};
    char buffer[16] = {'k'};
    unsigned mask = 0;
    // Every register operation reports kRegClosed.
    EXPECT_EQ(m_device->SetReg(data, 0, sizeof data), CHwPCIeClientDevice::kRegClosed);
    EXPECT_EQ(m_device->SendReg(), CHwPCIeClientDevice::kRegClosed);
    EXPECT_EQ(m_device->QueryReg(buffer, 0, 4), CHwPCIeClientDevice::kRegClosed);
    EXPECT_EQ(m_device->QueryCapabilities(&mask, sizeof mask), CHwPCIeClientDevice::kRegClosed);
    EXPECT_EQ(m_device->SendControlMessage(1), CHwPCIeClientDevice::kRegClosed);
    EXPECT_EQ(m_device->SendOutOfBandMessage("x"), CHwPCIeClientDevice::kRegClosed);
    // Message operations on a closed device return 0 rather than an error code.
    EXPECT_EQ(m_device->SendMsg("*IDN?\n", 6), 0);
    EXPECT_EQ(m_device->ReceiveMsg(buffer, sizeof buffer), 0);
    // ReceiveMsg left the buffer untouched.
    EXPECT_EQ(buffer[0], 'k');
    // Would wait without limit on an open device.
    EXPECT_FALSE(m_device->IsDataAvailable(0));
    // Query also returns 0 after Close, without its one-second wait.
    EXPECT_EQ(m_device->Query("*IDN?\n", buffer, sizeof buffer), 0);
    m_device->ClearBuffers();
    // Nothing sent after Close reached the instrument.
    EXPECT_EQ(Lines(kNelNode).size(), 0u);
}

TEST_F(SimDeviceTest, EndpointDeviceRingsTheEndpointDoorbell)
{
    // The fixture's device is destroyed first, before the endpoint device is set up.
    m_device.reset();
    char error[256] = {};
    // Sets up the simulated endpoint node with its own type and serial.
    ASSERT_EQ(simpcie_configure("ep type=VOR serial=100777\n", error, sizeof error), 0) << error;
    NodeHandles endpoint;
    ASSERT_TRUE(OpenDriverNode("/dev/pcie_ep", Brantel::kEndpointSharedPageOffset, Brantel::kEndpointRegisterPageOffset,
                               endpoint));
    CHwPCIeClientDevice device(endpoint.fd, endpoint.shared, endpoint.registerPage, 2, 100777, 0, &m_recorder, false);
    // The block size is set explicitly on this device before the first set.
    ASSERT_TRUE(device.SetTransferBlockSize(kBlockSize));
    ASSERT_EQ(SetFrequency(device, 4.5e9), CHwPCIeClientDevice::kRegOk);
    EXPECT_EQ(FrequencyOfInstrument(SIMPCIE_NODE_ENDPOINT), 4.5e9);
    const simpcie_stats stats = Stats(SIMPCIE_NODE_ENDPOINT);
    EXPECT_EQ(stats.register_sets, 1u);
    // No doorbell the endpoint does not know was rung, so the set used the endpoint's own
    // doorbell.
    EXPECT_EQ(stats.unknown_doorbells, 0u);
    device.Close();
    // Close also releases the endpoint node.
    EXPECT_EQ(simpcie_is_open(SIMPCIE_NODE_ENDPOINT), 0);
}

}  // namespace
}  // namespace devicetest
