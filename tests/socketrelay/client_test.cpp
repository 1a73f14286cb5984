// What the LAN client decides from the identification of a simulated instrument.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TcpClient.h"
#include "sim_process.h"

namespace {

// One firmware case: the simulator's firmware text and extra options, then the device type, the
// register-channel attempt and the old-behaviour flag the client must arrive at.
struct GateCase {
    const char* firmware;
    std::vector<std::string> extra;  // further simulator options
    DEVICETYPE type;
    bool attempted;
    bool oldBehavior;
};

// The test's name says which case it is; without a printer its bytes (addresses included) would
// become part of the listed name and change from one build to the next.
void PrintTo(const GateCase& c, std::ostream* out)
{
    *out << c.firmware;
}

class RegisterChannelGate : public ::testing::TestWithParam<GateCase> {};

// Starts a simulated NEL with the case's firmware and connects on port 5025 with 5001 as the
// register port. The client's decisions then rest on the identification alone.
TEST_P(RegisterChannelGate, DecidedFromTypeAndFirmware)
{
    const GateCase& c = GetParam();
    std::vector<std::string> args{"--type", "NEL", "--firmware", c.firmware};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    simsupport::SimProcess sim(args);
    CTcpClient client;
    ASSERT_EQ(client.connectToServer(sim.address().c_str(), 5025, 5001), 0);
    EXPECT_EQ(client.getDeviceType(), c.type) << c.firmware;
    EXPECT_EQ(client.registerChannelAttempted(), c.attempted) << c.firmware;
    EXPECT_EQ(client.registerClient().IsOldBehavior(), c.oldBehavior) << c.firmware;
    EXPECT_FALSE(client.supportsRegTransfer()) << "loopback has no ARP entry, so no register channel";
    EXPECT_TRUE(client.isConnected()) << "the session works over SCPI alone";
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, RegisterChannelGate,
    ::testing::Values(
        GateCase{"03.20.348", {}, DEVICETYPE_NEL, true, false}, GateCase{"3.20.348", {}, DEVICETYPE_NEL, true, false},
        GateCase{"3.20.330", {}, DEVICETYPE_NEL, true, true}, GateCase{"3.20.300", {}, DEVICETYPE_NEL, false, false},
        GateCase{"10.0.0", {}, DEVICETYPE_NEL, false, false},
        GateCase{"3.20.348", {"--idn", "Maker,Generator,1/100001,3.20.348"}, DEVICETYPE_UNKNOWN, false, false},
        GateCase{"3.20.348", {"--silent"}, DEVICETYPE_UNKNOWN, false, false}),
    [](const ::testing::TestParamInfo<GateCase>& info) {
        // Dots and dashes become underscores because test names allow only letters, digits and
        // underscores. The index keeps the two variant cases distinct, for example
        // fw_3_20_348_variant_5 and fw_3_20_348_variant_6.
        std::string name = std::string("fw_") + info.param.firmware + (info.param.extra.empty() ? "" : "_variant");
        for (char& c : name)
            if (c == '.' || c == '-')
                c = '_';
        return name + "_" + std::to_string(info.index);
    });

// On any port other than 5025 the client sends no *idn?, so the recording holds only the probe the
// test sends itself.
TEST(RegisterChannelGate, NoIdentificationOnAnotherPort)
{
    simsupport::SimConfig config;
    config.port = 0;  // any free port: not the SCPI port
    config.record = true;
    simsupport::SimProcess sim(config);
    CTcpClient client;
    ASSERT_EQ(client.connectToServer(sim.address().c_str(), sim.port(), 5001), 0);
    EXPECT_EQ(client.getDeviceType(), DEVICETYPE_UNKNOWN);
    const unsigned char probe[] = "*OPC?\n";
    ASSERT_EQ(client.transmit(probe, 6), 0);
    char* reply = nullptr;
    unsigned count = 0;
    ASSERT_EQ(client.receive(reply, count), 0);
    // receive hands back a buffer allocated with new[], which the caller frees.
    delete[] reply;
    const auto lines = sim.recordedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "*OPC?") << "no *idn? went out";
}

// A register port of 0 skips identification entirely: nothing reaches the simulator.
TEST(RegisterChannelGate, RegisterPortZeroSkipsIdentification)
{
    simsupport::SimConfig config;
    config.record = true;
    simsupport::SimProcess sim(config);
    CTcpClient client;
    ASSERT_EQ(client.connectToServer(sim.address().c_str(), 5025, 0), 0);
    EXPECT_FALSE(client.registerChannelAttempted());
    EXPECT_TRUE(sim.recordedLines().empty());
}

// Without a register channel every operation returns 0 and leaves the caller's buffers as they
// were. The channel attribute reads back as 0 (no channel).
TEST(RegisterClient, OperationsWithoutAChannelDoNothing)
{
    CTcpRegClient reg;
    const double value = 1e9;
    const unsigned bits = 1u << 3;
    const TransmissionUnit units[] = {{&bits, 0, 4}, {&value, 8, 8}};
    EXPECT_EQ(reg.transmitReg(units, 2), 0);
    char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(reg.queryReg(bits, data, 8, 8), 0);
    EXPECT_EQ(data[0], 1) << "nothing is copied";
    EXPECT_EQ(reg.queryReg(bits, nullptr, 8, 8), 0);
    unsigned caps[2] = {9, 9};
    EXPECT_EQ(reg.queryCapabilities(caps, 8), 0);
    EXPECT_EQ(caps[0], 9u);
    EXPECT_EQ(reg.SendControlMessage(2), 0);
    EXPECT_TRUE(reg.IsSynchronous()) << "nothing was sent, so the mode is unchanged";
    unsigned connected = 7;
    EXPECT_EQ(reg.GetAttribute(RELAY_ATTR_REG_CHANNEL, &connected), 0);
    EXPECT_EQ(connected, 0u);
}

// SetReg accepts a range only when offset plus count stays within 256: 248 + 8 passes, 249 + 8 =
// 257 is refused with 1. 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and is refused too. Only
// the accepted copy lands, writing 'x' at 248 and leaving 247 untouched.
TEST(RegisterClient, ImageRangesOutsideTheBlockAreRefused)
{
    CTcpRegClient reg;
    const char bytes[16] = {'x'};
    EXPECT_EQ(reg.SetReg(bytes, 248, 8), 0);
    EXPECT_EQ(reg.SetReg(bytes, 249, 8), 1);
    EXPECT_EQ(reg.SetReg(bytes, 0xFFFFFFF0u, 0x20), 1) << "no wrap-around of offset plus count";
    EXPECT_EQ(reg.SetReg(nullptr, 0, 4), 1);
    EXPECT_EQ(reg.image().Fifo[248], 'x');
    EXPECT_EQ(reg.image().Fifo[247], 0);
}

// A UDP interface is refused with 1 and leaves the client unconnected. Transmit then returns 0
// whatever the length.
TEST(BaseClient, UdpHasNoTransport)
{
    CTcpBaseClient client;
    EXPECT_EQ(client.connectToServer("127.0.0.1", 5025, CTcpBaseClient::IFC_TYPE_UDP), 1);
    EXPECT_FALSE(client.isConnected());
    const unsigned char byte = 'x';
    EXPECT_EQ(client.transmit(&byte, 1), 0) << "not connected: nothing sent";
    EXPECT_EQ(client.transmit(&byte, 0), 0);
}

// The timeout starts at 5000 and accepts 0; TERMCHAR is not supported. Receive on an unconnected
// client fails with VI_ERROR_CONN_LOST and resets both outputs; the non-null reply pointer and
// count of 10 show that they were overwritten.
TEST(BaseClient, TimeoutAttributeAndOthers)
{
    CTcpBaseClient client;
    EXPECT_EQ(client.getTimeoutValue(), 5000u);
    EXPECT_EQ(client.SetAttribute(VI_ATTR_TMO_VALUE, 0), 0);
    EXPECT_EQ(client.getTimeoutValue(), 0u);
    EXPECT_EQ(client.SetAttribute(VI_ATTR_TERMCHAR, 10), VI_ERROR_NSUP_ATTR);
    char* reply = reinterpret_cast<char*>(1);
    unsigned count = 10;
    EXPECT_EQ(client.receive(reply, count), VI_ERROR_CONN_LOST);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace

// The size bound of one receive, with a small bound on the message client and
// replies that come in one burst: a reply of exactly the bound is whole, one
// byte more is refused and closes the connection, and a count still caps.
struct SizeBoundCase {
    size_t replyBytes;
    unsigned wanted;  // 0: no count
    // The receive status and byte count expected back, and whether the connection must still be
    // open afterwards.
    int status;
    unsigned received;
    bool connected;
};

class ReplySizeBound : public ::testing::TestWithParam<SizeBoundCase> {};

// The bound set on the client for each case; one reply larger than this is refused unless a count
// caps it.
constexpr size_t kSmallBound = 16500;

TEST_P(ReplySizeBound, HoldsAtMostTheBound)
{
    const SizeBoundCase& c = GetParam();
    // The simulator answers BIG? with a reply of exactly replyBytes bytes.
    simsupport::SimProcess sim({"--blob", "BIG?=" + std::to_string(c.replyBytes)});
    CTcpMsgClient client;
    ASSERT_EQ(client.connectToServer(sim.address().c_str(), sim.port(), CTcpBaseClient::IFC_TYPE_TCP), 0);
    client.setMaxReplyBytes(kSmallBound);
    const char query[] = "BIG?\n";
    ASSERT_EQ(client.transmit(reinterpret_cast<const unsigned char*>(query), sizeof query - 1), 0);
    char* raw = nullptr;
    // received goes in as the wanted count; 0 asks for the whole reply.
    unsigned received = c.wanted;
    const int status = client.receive(raw, received);
    std::unique_ptr<char[]> reply(raw);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(reply != nullptr, c.received > 0);
    // A reply returned whole ends in its newline.
    if (reply && c.received == c.replyBytes) {
        EXPECT_EQ(reply[c.received - 1], '\n');
    }
    EXPECT_EQ(client.isConnected(), c.connected);
    client.disconnect();
}

// At 16499 and 16500 bytes the whole reply arrives. At 16501 and 66000 bytes the receive fails
// with VI_ERROR_IO, returns nothing and disconnects. With a count of 2000, the 66000-byte reply
// yields 2000 bytes with VI_SUCCESS_MAX_CNT and the connection stays open.
INSTANTIATE_TEST_SUITE_P(Bursts, ReplySizeBound,
                         ::testing::Values(SizeBoundCase{kSmallBound - 1, 0, VI_SUCCESS, kSmallBound - 1, true},
                                           SizeBoundCase{kSmallBound, 0, VI_SUCCESS, kSmallBound, true},
                                           SizeBoundCase{kSmallBound + 1, 0, VI_ERROR_IO, 0, false},
                                           SizeBoundCase{4 * kSmallBound, 0, VI_ERROR_IO, 0, false},
                                           SizeBoundCase{4 * kSmallBound, 2000, VI_SUCCESS_MAX_CNT, 2000, true}),
                         [](const ::testing::TestParamInfo<SizeBoundCase>& info) {
                             // Names such as reply_16501_count_0 are unique because no two cases
                             // share both size and count.
                             return "reply_" + std::to_string(info.param.replyBytes) + "_count_" +
                                    std::to_string(info.param.wanted);
                         });
