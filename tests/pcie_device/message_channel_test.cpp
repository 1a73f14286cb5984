// The message channel: the caller's bytes go to the node unchanged, in pieces the driver takes;
// replies are read as they come.
#include "HostCommandRecorder.h"
#include "HwPCIeClientDevice.h"
#include "SimDevice.h"
#include "TestNodes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace devicetest {
namespace {

using Brantel::CHwPCIeClientDevice;
using testsupport::waitUntil;
using Clock = std::chrono::steady_clock;

// A device on a socket pair whose peer sees every write as one record.
class SocketPairDeviceTest : public testing::Test {
protected:
    // If the pair failed, the fatal assertion stops set-up before a device is built on its
    // handles.
    void SetUp() override
    {
        ASSERT_TRUE(m_pair.ok());
        m_device =
            std::make_unique<CHwPCIeClientDevice>(m_pair.node().fd, m_pair.node().shared, m_pair.node().registerPage,
                                                  kNelType, kNelSerial, 3, &m_recorder, true);
    }

    // Members are destroyed in reverse order of declaration, so the device goes before the pair
    // and the recorder it uses.
    HostCommandRecorder m_recorder;
    SocketPairNode m_pair;
    std::unique_ptr<CHwPCIeClientDevice> m_device;
};

// The total size of one message, and the size of each write the peer should see, in order.
struct PieceCase {
    unsigned bytes;
    std::vector<long> pieces;
};

class SendPiecesTest : public SocketPairDeviceTest, public testing::WithParamInterface<PieceCase> {};

// The letters repeat every 26 bytes, so the content of each piece differs.
TEST_P(SendPiecesTest, WritesAtMost32767BytesAtATime)
{
    const PieceCase& c = GetParam();
    std::string message(c.bytes, '\0');
    for (unsigned i = 0; i < c.bytes; ++i) {
        message[i] = static_cast<char>('a' + i % 26);
    }
    // SendMsg returns the whole count, not the size of the last piece.
    EXPECT_EQ(m_device->SendMsg(message.data(), c.bytes), static_cast<int>(c.bytes));
    EXPECT_EQ(m_pair.takeWriteSizes(), c.pieces);
}

// 70000 splits into 32767 + 32767 + 4466, and 32768 into 32767 + 1. An empty message makes no
// write at all.
INSTANTIATE_TEST_SUITE_P(Table, SendPiecesTest,
                         testing::Values(PieceCase{70000, {32767, 32767, 4466}}, PieceCase{32767, {32767}},
                                         PieceCase{32768, {32767, 1}}, PieceCase{6, {6}}, PieceCase{0, {}}));

TEST_F(SocketPairDeviceTest, SendRefusesWhatItCannotSendWhole)
{
    const char byte = 'x';
    // A null buffer with a nonzero count is refused.
    EXPECT_EQ(m_device->SendMsg(nullptr, 4), CHwPCIeClientDevice::kMsgBadArgument);
    // The total is an int: a larger count is refused before anything is read from the buffer.
    EXPECT_EQ(m_device->SendMsg(&byte, static_cast<unsigned>(INT_MAX) + 1u), CHwPCIeClientDevice::kMsgBadArgument);
    // Neither refused call put anything on the wire.
    EXPECT_EQ(m_pair.drainPeer(), "");
}

TEST(DeviceOnReadOnlyHandleTest, RefusedWriteIsAFailureNotACount)
{
    SocketPairNode pair;
    ASSERT_TRUE(pair.ok());
    // The device gets a handle it cannot write to; the pages stay with the pair.
    const int readOnly = UnwritableDuplicate(pair.node().fd);
    ASSERT_GE(readOnly, 0);
    // Both page pointers and the interface are null; only sending is exercised.
    CHwPCIeClientDevice device(readOnly, nullptr, nullptr, kNelType, kNelSerial, 3, nullptr, true);
    // A failed write gives kMsgFailed, never a byte count.
    EXPECT_EQ(device.SendMsg("*IDN?\n", 6), CHwPCIeClientDevice::kMsgFailed);
}

TEST_F(SocketPairDeviceTest, ReceiveReadsAtMostTheBufferAndAddsNoTerminator)
{
    ASSERT_TRUE(m_pair.sendFromPeer("abcdef"));
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Only 4 of the 6 waiting bytes are read, and the rest of the buffer keeps its 'x' bytes.
    EXPECT_EQ(m_device->ReceiveMsg(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "abcdxxxx");
    // A zero length reads nothing and returns 0, even with bytes still waiting.
    EXPECT_EQ(m_device->ReceiveMsg(buffer, 0), 0);
    EXPECT_EQ(m_device->ReceiveMsg(nullptr, 4), CHwPCIeClientDevice::kMsgBadArgument);
}

TEST_F(SocketPairDeviceTest, DataAvailableWaitsAtMostTheTimeAndOnlyLooksWhenNegative)
{
    // A negative time checks without waiting. A positive time waits up to that many milliseconds.
    // Zero waits without limit, so it is only tried here once data is already waiting.
    EXPECT_FALSE(m_device->IsDataAvailable(-1));
    EXPECT_FALSE(m_device->IsDataAvailable(20));
    ASSERT_TRUE(m_pair.sendFromPeer("1\n"));
    EXPECT_TRUE(m_device->IsDataAvailable(-1));
    EXPECT_TRUE(m_device->IsDataAvailable(20));
    EXPECT_TRUE(m_device->IsDataAvailable(0));
}

TEST_F(SocketPairDeviceTest, DataAvailableWithoutLimitReturnsOnInput)
{
    // IsDataAvailable(0) runs on another thread, since it blocks until input arrives.
    auto waiting = std::async(std::launch::async, [this] { return m_device->IsDataAvailable(0); });
    // Without input it keeps waiting.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_TRUE(m_pair.sendFromPeer("x"));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

TEST_F(SocketPairDeviceTest, ClearBuffersDropsEveryPendingByte)
{
    for (int i = 0; i < 3; ++i) {
        // Three writes of 900 bytes leave 2700 bytes waiting.
        ASSERT_TRUE(m_pair.sendFromPeer(std::string(900, 'r')));
    }
    m_device->ClearBuffers();
    EXPECT_FALSE(m_device->IsDataAvailable(-1));
    // Later input is read as usual.
    ASSERT_TRUE(m_pair.sendFromPeer("fresh"));
    char buffer[16] = {};
    // Only the 5 bytes of "fresh" come back; none of the earlier bytes remain.
    EXPECT_EQ(m_device->ReceiveMsg(buffer, sizeof buffer), 5);
}

TEST_F(SocketPairDeviceTest, ClearBuffersEndsWhenTheNodeHasNoMoreToGive)
{
    ASSERT_TRUE(m_pair.sendFromPeer("left over"));
    // With the peer closed, the socket reports end of input as readable from then on.
    m_pair.closePeer();
    // Readable for ever once the peer is gone; the drain must still end.
    m_device->ClearBuffers();
    char buffer[16] = {};
    // At end of input, ReceiveMsg returns 0.
    EXPECT_EQ(m_device->ReceiveMsg(buffer, sizeof buffer), 0);
}

TEST_F(SocketPairDeviceTest, QueryReturnsTheReplyThatCame)
{
    ASSERT_TRUE(m_pair.sendFromPeer("Maker,NEL,x/100123,3.05\n"));
    char response[64];
    std::memset(response, 'x', sizeof response);
    // The reply is already waiting before Query sends "*IDN?\n". n is the reply's 24 bytes, and
    // only those are compared.
    const int n = m_device->Query("*IDN?\n", response, sizeof response);
    ASSERT_EQ(n, 24);
    EXPECT_EQ(std::string(response, 24), "Maker,NEL,x/100123,3.05\n");
    EXPECT_EQ(m_pair.drainPeer(), "*IDN?\n");
}

TEST_F(SocketPairDeviceTest, QueryWithoutReplyGivesNothingAfterASecond)
{
    char response[64];
    std::memset(response, 'x', sizeof response);
    testing::internal::CaptureStdout();
    const Clock::time_point begin = Clock::now();
    // With no reply, Query gives up after about a second, returns 0, leaves an empty string in the
    // buffer and prints a notice to standard output.
    const int n = m_device->Query("SNAM?\n", response, sizeof response);
    const Clock::duration waited = Clock::now() - begin;
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(n, 0);
    EXPECT_STREQ(response, "");
    EXPECT_EQ(printed, "100123: Query no data\n");
    // The bound is 950 ms rather than a full second, to allow for timer granularity.
    EXPECT_GE(waited, std::chrono::milliseconds(950));
}

TEST_F(SocketPairDeviceTest, QueryRefusesBadArgumentsWithoutSending)
{
    char response[8];
    // Each of a null command, a null response buffer and a zero size is refused before anything is
    // sent.
    EXPECT_EQ(m_device->Query(nullptr, response, sizeof response), CHwPCIeClientDevice::kMsgBadArgument);
    EXPECT_EQ(m_device->Query("*IDN?\n", nullptr, 8), CHwPCIeClientDevice::kMsgBadArgument);
    EXPECT_EQ(m_device->Query("*IDN?\n", response, 0), CHwPCIeClientDevice::kMsgBadArgument);
    EXPECT_EQ(m_pair.drainPeer(), "");
}

// The same channel through the simulated driver: what the instrument receives and answers.
TEST_F(SimDeviceTest, MessageOf70000BytesArrivesWhole)
{
    // 69999 letters plus a newline make 70000 bytes. The instrument sees them as one line, without
    // the newline.
    std::string message(69999, '\0');
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<char>('A' + i % 26);
    }
    message += '\n';
    ASSERT_EQ(m_device->SendMsg(message.data(), static_cast<unsigned>(message.size())), 70000);
    ASSERT_TRUE(waitUntil([] { return simpcie_line_count(kNelNode) == 1; }));
    const std::vector<std::string> lines = Lines(kNelNode);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], message.substr(0, 69999));
}

TEST_F(SimDeviceTest, QueryOfTheInstrument)
{
    char response[256] = {};
    // One byte is kept back so the zero-filled buffer always ends in a terminator.
    const int n = m_device->Query("*IDN?\n", response, sizeof response - 1);
    ASSERT_GT(n, 0);
    const std::string reply(response, static_cast<std::size_t>(n));
    EXPECT_NE(reply.find("NEL"), std::string::npos) << reply;
    EXPECT_NE(reply.find("/100123,"), std::string::npos) << reply;
    EXPECT_EQ(reply.back(), '\n');
}

TEST_F(SimDeviceTest, QueryOfASilentInstrumentGivesNothing)
{
    // This fault makes the simulated instrument leave "*IDN?" unanswered.
    ASSERT_EQ(simpcie_set_faults(kNelNode, SIMPCIE_FAULT_SILENT_IDN), 0);
    char response[256];
    testing::internal::CaptureStdout();
    const int n = m_device->Query("*IDN?\n", response, sizeof response);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(response, "");
    EXPECT_EQ(printed, "100123: Query no data\n");
}

TEST_F(SimDeviceTest, ClearBuffersDropsAPendingReply)
{
    ASSERT_EQ(m_device->SendMsg("*IDN?\n", 6), 6);
    // Waits up to 5 seconds for the reply, so there is something for ClearBuffers to drop.
    ASSERT_TRUE(m_device->IsDataAvailable(5000));
    m_device->ClearBuffers();
    EXPECT_FALSE(m_device->IsDataAvailable(-1));
}

}  // namespace
}  // namespace devicetest
