// The PCIe client over a device in memory: the receive loop's chunks and bounds, the failure
// paths, the stored attributes and their widths.
#include "FakeDevice.h"
#include "PCIeClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using sessiontest::FakeDevice;
using sessiontest::FakeInterface;

// The serial under test is listed second, after another NEL device with serial 100001, so
// connecting must search past the first entry.
constexpr int kSerial = 100123;

class PCIeClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_ifc.devices[DEVICETYPE_NEL].push_back({100001, &m_other});
        m_ifc.devices[DEVICETYPE_NEL].push_back({kSerial, &m_device});
        m_client = std::make_unique<CPCIeClient>(&m_ifc);
        ASSERT_EQ(m_client->connectToServer(DEVICETYPE_NEL, kSerial), 0);
    }

    // One receive; the reply as a string (its terminator checked) and the status.
    int Receive(std::string& reply)
    {
        // raw starts null and count starts at 12345, so a receive that returns no buffer must
        // still set count to 0.
        char* raw = nullptr;
        unsigned count = 12345;
        const int status = m_client->receive(raw, count);
        // The caller owns the reply buffer, and it is freed here with delete[].
        std::unique_ptr<char[]> owned(raw);
        reply.clear();
        if (owned) {
            // The buffer holds count bytes plus a terminating NUL.
            EXPECT_EQ(owned[count], '\0');
            reply.assign(owned.get(), count);
        } else {
            EXPECT_EQ(count, 0u);
        }
        return status;
    }

    FakeInterface m_ifc;
    FakeDevice m_device;
    FakeDevice m_other;
    std::unique_ptr<CPCIeClient> m_client;
};

// Connecting cleared only the chosen device's input, exactly once, and set a 256-byte block for
// the type. Sends go only to that device.
TEST_F(PCIeClientTest, ConnectingFindsTheSerialClearsItsInputAndSetsTheBlockSize)
{
    EXPECT_TRUE(m_client->isConnected());
    EXPECT_EQ(m_client->getDeviceType(), DEVICETYPE_NEL);
    EXPECT_EQ(m_device.clears, 1);
    EXPECT_EQ(m_other.clears, 0);
    EXPECT_EQ(m_ifc.blockSize[DEVICETYPE_NEL], 256u);
    ASSERT_EQ(m_client->transmit(reinterpret_cast<const unsigned char*>("*IDN?\n"), 6), 0);
    EXPECT_EQ(m_device.sent, "*IDN?\n");
    EXPECT_TRUE(m_other.sent.empty());
}

// An unlisted serial, a type with no entry for that serial, an unknown type and a null interface
// all return 1 and leave the client unconnected.
TEST_F(PCIeClientTest, ConnectingToAnUnlistedSerialOrTypeFails)
{
    CPCIeClient client(&m_ifc);
    EXPECT_EQ(client.connectToServer(DEVICETYPE_NEL, 4711), 1);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.connectToServer(DEVICETYPE_PAX, kSerial), 1);
    EXPECT_EQ(client.connectToServer(DEVICETYPE_UNKNOWN, kSerial), 1);
    EXPECT_FALSE(client.isConnected());
    CPCIeClient orphan(nullptr);
    EXPECT_EQ(orphan.connectToServer(DEVICETYPE_NEL, kSerial), 1);
}

struct ChunkCase {
    std::size_t length;
    int status;
    std::size_t reads;  // ReceiveMsg calls that delivered bytes
};

class PCIeClientChunks : public PCIeClientTest, public testing::WithParamInterface<ChunkCase> {};

TEST_P(PCIeClientChunks, ReplyEndsWithTheFirstShortChunk)
{
    const ChunkCase& c = GetParam();
    std::string text(c.length, 'a');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    // The instrument's reply lies in the node whole; the client reads it in its own chunks.
    m_device.pieces.push_back(text);
    std::string reply;
    EXPECT_EQ(Receive(reply), c.status);
    EXPECT_EQ(reply, text);
    // A full last chunk makes the loop wait once more (in vain) for the rest.
    const std::size_t expectedWaits = c.reads + (c.length % CPCIeClient::uBufLenRecvRead == 0 ? 1 : 0);
    EXPECT_EQ(m_device.waits.size(), expectedWaits);
    EXPECT_TRUE(m_client->isConnected());
}

INSTANTIATE_TEST_SUITE_P(Lengths, PCIeClientChunks,
                         testing::Values(ChunkCase{1, VI_SUCCESS, 1}, ChunkCase{999, VI_SUCCESS, 1},
                                         ChunkCase{1000, VI_ERROR_TMO, 1}, ChunkCase{1001, VI_SUCCESS, 2},
                                         ChunkCase{2500, VI_SUCCESS, 3}, ChunkCase{3000, VI_ERROR_TMO, 3}),
                         [](const testing::TestParamInfo<ChunkCase>& info) {
                             // Names the instances by reply length, for example bytes2500.
                             return "bytes" + std::to_string(info.param.length);
                         });

// With nothing queued there is exactly one wait, bounded by the 250 ms timeout. The reply stays
// empty and the connection is kept.
TEST_F(PCIeClientTest, NothingWithinTheTimeoutIsATimeoutAndKeepsTheDevice)
{
    m_client->setTimeoutValue(250);
    std::string reply;
    EXPECT_EQ(Receive(reply), VI_ERROR_TMO);
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(m_device.waits.size(), 1u);
    EXPECT_GT(m_device.waits[0], 0);
    EXPECT_LE(m_device.waits[0], 250);
    EXPECT_TRUE(m_client->isConnected());
}

// A failing read (-1) gives VI_ERROR_IO and drops the device. Afterwards every call fails without
// reaching it: receive reports VI_ERROR_CONN_LOST even with data queued, and sendRegs stays 0.
TEST_F(PCIeClientTest, ReadErrorForgetsTheDeviceAndLaterCallsSaySo)
{
    m_device.readFails = true;
    std::string reply;
    EXPECT_EQ(Receive(reply), VI_ERROR_IO);
    EXPECT_FALSE(m_client->isConnected());
    m_device.readFails = false;
    m_device.pieces.push_back("late\n");
    EXPECT_EQ(Receive(reply), VI_ERROR_CONN_LOST);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(m_client->transmit(reinterpret_cast<const unsigned char*>("x"), 1), 1);
    unsigned mask[2] = {};
    EXPECT_NE(m_client->queryCapabilities(mask, sizeof mask), 0);
    const std::uint32_t bits = 2;
    const TransmissionUnit unit{&bits, 0, sizeof bits};
    EXPECT_NE(m_client->transmitReg(&unit, 1), 0);
    EXPECT_NE(m_client->transmitControlMessage(2), 0);
    EXPECT_EQ(m_device.sendRegs, 0);
}

// A node that polls readable but reads 0 bytes is treated like a read error.
TEST_F(PCIeClientTest, NodeThatReadsEmptyIsALostDevice)
{
    m_device.nodeGone = true;
    std::string reply;
    EXPECT_EQ(Receive(reply), VI_ERROR_IO);
    EXPECT_FALSE(m_client->isConnected());
}

// Every read fills the whole buffer, so the reply stops at kMaxReplyBytes with VI_SUCCESS_MAX_CNT,
// and the device's input is cleared to drop the rest.
TEST_F(PCIeClientTest, EndlessReplyIsCutAtItsBoundAndTheRestDiscarded)
{
    m_device.endlessChunks = true;
    std::string reply;
    EXPECT_EQ(Receive(reply), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(reply.size(), CPCIeClient::kMaxReplyBytes);
    EXPECT_EQ(m_device.clears, 2);  // at connection and after the cut
    EXPECT_TRUE(m_client->isConnected());
}

TEST_F(PCIeClientTest, EmptyOrNullTextIsNotSent)
{
    // A zero, negative or null length returns 1 and sends nothing.
    EXPECT_EQ(m_client->transmit(reinterpret_cast<const unsigned char*>("x"), 0), 1);
    EXPECT_EQ(m_client->transmit(nullptr, 3), 1);
    EXPECT_EQ(m_client->transmit(reinterpret_cast<const unsigned char*>("x"), -1), 1);
    EXPECT_TRUE(m_device.sent.empty());
}

TEST_F(PCIeClientTest, BusyFifoOrRefusedBlockIsAFailedTransfer)
{
    const std::uint32_t bits = 2;
    const double value = 1e9;
    const TransmissionUnit units[2] = {{&bits, 0, sizeof bits}, {&value, 8, sizeof value}};
    EXPECT_EQ(m_client->transmitReg(units, 2), 0);
    EXPECT_EQ(m_device.sendRegs, 1);

    // When SetReg fails, SendReg is never called. A failed SendReg, a failed control message, null
    // units and a zero unit count each return 1.
    m_device.setRegResult = 1;  // the FIFO never became free: nothing was written
    EXPECT_EQ(m_client->transmitReg(units, 2), 1);
    EXPECT_EQ(m_device.sendRegs, 1);

    m_device.setRegResult = 0;
    m_device.sendRegResult = -4;  // not acknowledged
    EXPECT_EQ(m_client->transmitReg(units, 2), 1);
    m_device.controlResult = -3;
    EXPECT_EQ(m_client->transmitControlMessage(1), 1);
    EXPECT_EQ(m_client->transmitReg(nullptr, 2), 1);
    EXPECT_EQ(m_client->transmitReg(units, 0), 1);
    EXPECT_NE(m_client->queryReg(2, nullptr, 8, 8), 0);
}

TEST_F(PCIeClientTest, TimeoutGoesToTheDevice)
{
    // Connecting already passed the default timeout down to the device.
    EXPECT_EQ(m_device.timeoutMs, CPCIeClient::kDefaultTimeoutMs);
    EXPECT_EQ(m_client->SetAttribute(VI_ATTR_TMO_VALUE, 1234), VI_SUCCESS);
    EXPECT_EQ(m_device.timeoutMs, 1234u);
    EXPECT_EQ(m_client->getTimeoutValue(), 1234u);
}

// Each attribute is written at its own width: the bytes after it stay as they were.
struct AttributeCase {
    ViAttr attr;
    std::uint32_t set;  // value set first (when settable)
    bool settable;
    std::uint32_t expected;  // value read back
    std::size_t width;
};

class PCIeClientAttributes : public PCIeClientTest, public testing::WithParamInterface<AttributeCase> {};

TEST_P(PCIeClientAttributes, ReadBackAtItsWidth)
{
    const AttributeCase& c = GetParam();
    if (c.settable) {
        ASSERT_EQ(m_client->SetAttribute(c.attr, c.set), VI_SUCCESS);
    }
    unsigned char bytes[8];
    std::memset(bytes, 0xEE, sizeof bytes);
    ASSERT_EQ(m_client->GetAttribute(c.attr, bytes), VI_SUCCESS);
    std::uint32_t value = 0;
    // Only width bytes are copied into the zeroed value, and they are compared as its low-order
    // bytes, which holds on a little-endian host. For example, the default TERMCHAR reads as 10
    // with width 1.
    std::memcpy(&value, bytes, c.width);
    EXPECT_EQ(value, c.expected);
    for (std::size_t i = c.width; i < sizeof bytes; ++i) {
        EXPECT_EQ(bytes[i], 0xEE) << "byte " << i << " written past the attribute";
    }
}

// Unset entries check the defaults. RELAY_ATTR_REG_CHANNEL set to 0 still reads back 1 while
// connected, and the read-only serial reads back as kSerial.
INSTANTIATE_TEST_SUITE_P(
    Table, PCIeClientAttributes,
    testing::Values(
        AttributeCase{VI_ATTR_TMO_VALUE, 777, true, 777, 4}, AttributeCase{VI_ATTR_TERMCHAR, 0, false, 10, 1},
        AttributeCase{VI_ATTR_TERMCHAR, 13, true, 13, 1}, AttributeCase{VI_ATTR_TERMCHAR_EN, 0, false, 1, 2},
        AttributeCase{VI_ATTR_TERMCHAR_EN, 0, true, 0, 2}, AttributeCase{VI_ATTR_SEND_END_EN, 0, false, 1, 2},
        AttributeCase{VI_ATTR_RD_BUF_OPER_MODE, 0, false, 0, 2}, AttributeCase{VI_ATTR_RD_BUF_OPER_MODE, 3, true, 3, 2},
        AttributeCase{VI_ATTR_WR_BUF_OPER_MODE, 2, true, 2, 2}, AttributeCase{RELAY_ATTR_REG_CHANNEL, 0, true, 1, 4},
        AttributeCase{RELAY_ATTR_PCIE_SERIAL, 0, false, static_cast<std::uint32_t>(kSerial), 4}));

TEST_F(PCIeClientTest, UnknownOrReadOnlyAttributesAreRefused)
{
    std::uint32_t value = 0;
    // The serial is read-only, and an attribute outside the table is unsupported either way. A
    // null output buffer gives VI_ERROR_USER_BUF.
    EXPECT_EQ(m_client->SetAttribute(RELAY_ATTR_PCIE_SERIAL, 5), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(m_client->SetAttribute(VI_ATTR_USER_DATA, 5), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(m_client->GetAttribute(VI_ATTR_USER_DATA, &value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(m_client->GetAttribute(VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_USER_BUF);
}

TEST_F(PCIeClientTest, TermCharIsOnlyStoredAndRepliesStillEndByLength)
{
    ASSERT_EQ(m_client->SetAttribute(VI_ATTR_TERMCHAR, 13), VI_SUCCESS);
    // The '\r' sits inside the reply, but the reply still ends by length, not at the stored
    // termination character.
    m_device.pieces.push_back("a\rb\n");
    std::string reply;
    EXPECT_EQ(Receive(reply), VI_SUCCESS);
    EXPECT_EQ(reply, "a\rb\n");
}

TEST_F(PCIeClientTest, RegisterPathIsReportedGoneWithTheDevice)
{
    m_client->disconnect();
    std::uint32_t value = 7;
    // After disconnect, the register channel reads 0, where the table reads 1 while connected.
    ASSERT_EQ(m_client->GetAttribute(RELAY_ATTR_REG_CHANNEL, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0u);
}

}  // namespace
