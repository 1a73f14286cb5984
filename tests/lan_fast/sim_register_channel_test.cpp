// The simulated instrument's register channel without a network: the reply
// to each kind of frame, per firmware and mode, and its fault options.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "lan/register_channel.h"

namespace {

// Six-byte addresses: the host sends from kHost, the channel under test is given kOwn as its own
// address, kOther matches no channel here, and kBroadcast is all ones.
const uint8_t kHost[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t kOwn[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07};
const uint8_t kOther[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A frame from the host, written field by field from the wire format.
std::vector<uint8_t> Frame(const uint8_t* destination, uint8_t type, uint16_t transaction,
                           const std::vector<uint8_t>& payload, char direction = 'S')
{
    std::vector<uint8_t> frame(destination, destination + 6);
    frame.insert(frame.end(), kHost, kHost + 6);
    // Header bytes 12 to 19 are 0x88 0x8E, the frame type, the direction letter ('S' for requests,
    // 'R' in replies), the transaction and the payload size, each high byte first. Transaction 7
    // becomes 0x00 0x07, a 264-byte image gives size bytes 0x01 0x08, and the payload starts at
    // byte 20.
    frame.insert(frame.end(), {0x88, 0x8E, type, static_cast<uint8_t>(direction),
                               static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction & 0xFF),
                               static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size() & 0xFF)});
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// The 264-byte image: read position 0, message code, block.
std::vector<uint8_t> Image(uint32_t message, uint32_t bits = 0, size_t valueOffset = 0,
                           const std::vector<uint8_t>& value = {})
{
    std::vector<uint8_t> image(264, 0);
    // The message code goes in bytes 4 to 7 and the bit mask in 8 to 11, both in host byte order.
    // valueOffset counts from byte 8, where the mask opens the block, so offset 8 puts a double at
    // image bytes 16 to 23, parameter 1's slot in the checks below.
    std::memcpy(image.data() + 4, &message, 4);
    std::memcpy(image.data() + 8, &bits, 4);
    std::copy(value.begin(), value.end(), image.begin() + 8 + static_cast<long>(valueOffset));
    return image;
}

template <class T>
std::vector<uint8_t> Bytes(T value)
{
    // The value's raw bytes in host byte order, which is the order the image and the reply block
    // are compared in.
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

uint16_t Transaction(const sim::RawReply& reply)
{
    // Reply header bytes 16 and 17, high byte first, as Frame writes them.
    return static_cast<uint16_t>((reply.frame[16] << 8) | reply.frame[17]);
}
uint16_t PayloadSize(const sim::RawReply& reply)
{
    return static_cast<uint16_t>((reply.frame[18] << 8) | reply.frame[19]);
}
std::vector<uint8_t> Payload(const sim::RawReply& reply)
{
    // Everything from byte 20 to the end of the frame, whatever the size field in bytes 18 and 19
    // says; the oversize check needs the two to differ.
    return std::vector<uint8_t>(reply.frame.begin() + 20, reply.frame.end());
}
bool IsAck(const std::optional<sim::RawReply>& reply)
{
    // No reply counts as no acknowledgement; otherwise the payload must be exactly the four bytes
    // Ack and newline.
    return reply && Payload(*reply) == std::vector<uint8_t>{'A', 'c', 'k', '\n'};
}

class SimRegisterChannel : public ::testing::Test {
protected:
    std::optional<sim::RawReply> Send(const std::vector<uint8_t>& frame)
    {
        // Every request is handled as if it arrived at kOwn.
        return channel().handleFrame(frame.data(), frame.size(), kOwn);
    }
    std::optional<sim::RawReply> SendImage(uint16_t transaction, const std::vector<uint8_t>& image)
    {
        return Send(Frame(kOwn, 0xAB, transaction, image));
    }
    sim::RegisterChannel& channel()
    {
        // The channel is built on first use from the current options and instrument, so a test
        // changes either one and then resets m_channel for the change to take effect.
        if (!m_channel)
            m_channel = std::make_unique<sim::RegisterChannel>(instrument(), options, "192.0.2.11");
        return *m_channel;
    }
    sim::Instrument& instrument() { return *m_instrument; }
    // A new instrument with that firmware, and a new channel to it.
    void Firmware(const char* version)
    {
        sim::Identity identity = sim::defaultIdentity(sim::InstrumentType::Nel);
        identity.firmware = version;
        // Dropped before the instrument is replaced, so the next channel() builds a channel for
        // the new instrument.
        m_channel.reset();
        m_instrument = std::make_unique<sim::Instrument>(identity);
    }

    sim::RawChannelOptions options;
    std::unique_ptr<sim::Instrument> m_instrument =
        std::make_unique<sim::Instrument>(sim::defaultIdentity(sim::InstrumentType::Nel));
    std::unique_ptr<sim::RegisterChannel> m_channel;
};

TEST_F(SimRegisterChannel, SetAppliesTheBitsAndIsAcknowledgedToTheRequester)
{
    // Message code 0 with bit 1 set writes the double at block offset 8 into parameter 1. The
    // reply swaps the addresses, keeps the type and transaction, turns 'S' into 'R' and carries
    // the 4-byte Ack.
    const auto reply = SendImage(7, Image(0, 1u << 1, 8, Bytes(2.5e9)));
    ASSERT_TRUE(IsAck(reply));
    const std::vector<uint8_t> header(reply->frame.begin(), reply->frame.begin() + 20);
    const std::vector<uint8_t> expected = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01,  // back to the host
                                           0x02, 0x00, 0x00, 0x00, 0x00, 0x07,  // from us
                                           0x88, 0x8E, 0xAB, 'R',  0x00, 0x07, 0x00, 0x04};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(std::get<double>(*instrument().parameter(1)), 2.5e9);

    // Values whose bit is not set stay as they are.
    SendImage(8, Image(0, 1u << 2, 8, Bytes(3.5e9)));
    EXPECT_EQ(std::get<double>(*instrument().parameter(1)), 2.5e9);
}

TEST_F(SimRegisterChannel, AcknowledgementsFollowFirmwareAndMode)
{
    struct Case {
        const char* firmware;
        bool synchronousSetAcked;
        bool asynchronousSetAcked;
    };
    // From 3.20.348 on, sets are acknowledged in both modes. 3.20.330 and 03.20.326 acknowledge
    // them only in synchronous mode, with the leading zero of 03 still read as major version 3.
    for (const Case c : {Case{"3.20.348", true, true}, Case{"3.20.400", true, true}, Case{"10.1", true, true},
                         Case{"3.20.330", true, false}, Case{"03.20.326", true, false}}) {
        Firmware(c.firmware);
        m_channel.reset();
        // Message code 2 switches to asynchronous mode and code 1 back to synchronous. Every case
        // expects a new channel to acknowledge a set before any switch.
        EXPECT_EQ(IsAck(SendImage(1, Image(0))), c.synchronousSetAcked) << c.firmware;
        EXPECT_TRUE(IsAck(SendImage(2, Image(2)))) << "mode switches are always acknowledged";
        EXPECT_FALSE(channel().synchronous());
        EXPECT_EQ(IsAck(SendImage(3, Image(0))), c.asynchronousSetAcked) << c.firmware;
        EXPECT_TRUE(IsAck(SendImage(4, Image(9)))) << "so are other control messages";
        EXPECT_TRUE(IsAck(SendImage(5, Image(1))));
        EXPECT_TRUE(channel().synchronous());
    }
}

TEST_F(SimRegisterChannel, FirmwareWithoutChannelAnswersNoDataFrame)
{
    // With 3.20.325, data frames of type 0xAB get no reply at all, while the 0xAC discovery frame
    // is still answered.
    Firmware("3.20.325");
    EXPECT_FALSE(SendImage(1, Image(1)));
    EXPECT_FALSE(SendImage(2, Image(4)));
    EXPECT_TRUE(Send(Frame(kBroadcast, 0xAC, 0, {'E', 'n', 'u', 'm', 'e', 'r', 'a', 't', 'e'})));
}

TEST_F(SimRegisterChannel, QueryAnswersTheBlockWithValuesAtTheirOffsets)
{
    instrument().setParameter(1, 4.25e9);
    instrument().setParameter(3, std::uint32_t{1});
    // Message code 4 is a query. Only bit 1 is set, yet the 256-byte block also carries parameter
    // 3 as a 4-byte unsigned value at offset 24.
    const auto reply = SendImage(9, Image(4, 1u << 1));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Transaction(*reply), 9);
    const std::vector<uint8_t> block = Payload(*reply);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.begin() + 16), Bytes(4.25e9));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 24, block.begin() + 28), Bytes<uint32_t>(1));
}

TEST_F(SimRegisterChannel, CapabilityReplyCarriesMarkerAndMask)
{
    struct Case {
        bool marker;
        std::optional<uint32_t> mask;
        uint32_t expectedMarker;
        uint32_t expectedMask;
    };
    // The marker sits at payload bytes 4 to 7 and the mask at 8 to 11. With no override the mask
    // is 0xFFF, one bit for each of the twelve NEL parameters. options.capabilities replaces it,
    // here with 0x2A, and turning the marker off leaves zero.
    for (const Case c : {Case{true, std::nullopt, 0x1F2E3C4B, 0xFFF}, Case{true, 0x2A, 0x1F2E3C4B, 0x2A},
                         Case{false, std::nullopt, 0, 0xFFF}}) {
        options.marker = c.marker;
        options.capabilities = c.mask;
        m_channel.reset();
        const auto reply = SendImage(3, Image(5));
        ASSERT_TRUE(reply);
        const std::vector<uint8_t> payload = Payload(*reply);
        ASSERT_GE(payload.size(), 12u);
        uint32_t marker = 0, mask = 0;
        std::memcpy(&marker, payload.data() + 4, 4);
        std::memcpy(&mask, payload.data() + 8, 4);
        EXPECT_EQ(marker, c.expectedMarker);
        EXPECT_EQ(mask, c.expectedMask) << "NEL has parameters 0 to 11";
    }
}

TEST_F(SimRegisterChannel, DiscoveryIsAnsweredWithTheAddressText)
{
    // Discovery is type 0xAC to the broadcast address. The reply is type 0xAD with direction 'R',
    // goes back to the host and carries the address text the channel was built with.
    const auto reply = Send(Frame(kBroadcast, 0xAC, 0, {'E', 'n', 'u', 'm', 'e', 'r', 'a', 't', 'e'}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->frame[14], 0xAD);
    EXPECT_EQ(reply->frame[15], 'R');
    EXPECT_EQ(std::vector<uint8_t>(reply->frame.begin(), reply->frame.begin() + 6),
              std::vector<uint8_t>(kHost, kHost + 6));
    const std::vector<uint8_t> payload = Payload(*reply);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "192.0.2.11");
    options.silent = true;  // silence is about the register channel only
    m_channel.reset();
    // With silent set, even an empty discovery payload is answered.
    EXPECT_TRUE(Send(Frame(kBroadcast, 0xAC, 0, {})));
}

TEST_F(SimRegisterChannel, FramesNotForThisInstrumentAreIgnored)
{
    // Each frame fails one check: destination, a broadcast data frame, direction, frame type, a
    // 7-byte payload that cannot hold the code at bytes 4 to 7, or fewer than the 20 header bytes.
    const std::vector<std::vector<uint8_t>> frames = {
        Frame(kOther, 0xAB, 1, Image(1)),             // another instrument's
        Frame(kBroadcast, 0xAB, 1, Image(1)),         // data frames are never broadcast
        Frame(kOwn, 0xAB, 1, Image(1), 'R'),          // a reply, not a request
        Frame(kOwn, 0xAD, 1, {'x'}),                  // a discovery reply
        Frame(kOwn, 0xAB, 1, {0, 0, 0, 0, 1, 0, 0}),  // too short to hold a message code
        std::vector<uint8_t>(19, 0),                  // shorter than the header
    };
    for (const auto& frame : frames)
        EXPECT_FALSE(Send(frame));
}

TEST_F(SimRegisterChannel, PayloadSizeBeyondTheFrameReadsOnlyWhatArrived)
{
    std::vector<uint8_t> frame = Frame(kOwn, 0xAB, 4, Image(0, 1u << 1, 8, Bytes(2e9)));
    // 44 bytes remain: the 20-byte header and image bytes 0 to 23, ending with the double at 16 to
    // 23. Setting byte 18 to 0x03 makes the declared size 0x0308, that is 776 bytes, against the
    // 24 present.
    frame.resize(20 + 24);  // the value arrived, the rest of the block did not
    frame[18] = 0x03;       // while the header claims 0x0308 bytes
    EXPECT_TRUE(IsAck(Send(frame)));
    EXPECT_EQ(std::get<double>(*instrument().parameter(1)), 2e9);
}

TEST_F(SimRegisterChannel, FaultOptionsSpareTheModeSwitches)
{
    // noAck drops acknowledgements of sets (code 0) and of other control messages (code 7). The
    // switch to synchronous mode (code 1) is still acknowledged, and queries still get their
    // block.
    options.noAck = true;
    EXPECT_TRUE(IsAck(SendImage(1, Image(1))));
    EXPECT_FALSE(SendImage(2, Image(0)));
    EXPECT_FALSE(SendImage(3, Image(7)));
    EXPECT_TRUE(SendImage(4, Image(4))) << "queries are still answered";

    options = {};
    options.wrongTransaction = true;
    m_channel.reset();
    // With wrongTransaction, only the mode switch keeps its transaction; the other replies come
    // back one lower, so 9 becomes 8 and 0 becomes 0x7FFF.
    EXPECT_EQ(Transaction(*SendImage(1, Image(1))), 1);
    EXPECT_EQ(Transaction(*SendImage(0, Image(0))), 0x7FFF);
    EXPECT_EQ(Transaction(*SendImage(9, Image(4))), 8);

    options = {};
    options.oversizePayload = true;
    m_channel.reset();
    const auto ack = SendImage(2, Image(0));
    ASSERT_TRUE(ack);
    // The frame holds 20 header bytes plus the 4-byte Ack, while its size field claims more than
    // 4.
    EXPECT_EQ(ack->frame.size(), 24u);
    EXPECT_GT(PayloadSize(*ack), 4u);

    options = {};
    options.lateAckMs = 300;
    m_channel.reset();
    // The delay applies to the set's acknowledgement, not to the mode switch.
    EXPECT_EQ(SendImage(1, Image(1))->delayMs, 0u);
    EXPECT_EQ(SendImage(2, Image(0))->delayMs, 300u);

    options = {};
    options.silent = true;
    m_channel.reset();
    // silent drops register-channel replies, even to a mode switch.
    EXPECT_FALSE(SendImage(1, Image(1)));
}

TEST(SimFirmware, RegisterChannelGenerations)
{
    struct Case {
        const char* firmware;
        bool channel;
        bool acksEverySet;
    };
    // The channel starts at 3.20.326 and acknowledgement of every set at 3.20.348. A text prefix
    // such as FW- still parses, while an empty string or one without digits counts as neither.
    for (const Case c : {Case{"3.20.325", false, false}, Case{"3.20.326", true, false}, Case{"3.20.347", true, false},
                         Case{"3.20.348", true, true}, Case{"3.21", true, true}, Case{"10.0.0", true, true},
                         Case{"2.99.999", false, false}, Case{"FW-3.20.350", true, true}, Case{"", false, false},
                         Case{"abc", false, false},
                         // past 32 bits: wraps to 2.99 where an unsigned long is 32 bits wide
                         Case{"4294967298.99", true, true}, Case{"3.20.4294967322", true, true}}) {
        // 4294967298 is 2^32 + 2 and 4294967322 is 2^32 + 26. Cut to 32 bits they would read as
        // 2.99 and 3.20.26 and fall below both thresholds, so true for both needs the full numbers
        // compared.
        EXPECT_EQ(sim::firmwareHasRegisterChannel(c.firmware), c.channel) << c.firmware;
        EXPECT_EQ(sim::firmwareAcknowledgesEverySet(c.firmware), c.acksEverySet) << c.firmware;
    }
}

}  // namespace
