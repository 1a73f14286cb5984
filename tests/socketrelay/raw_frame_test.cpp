/*
 * Tests the raw-frame layer: building frames with a fixed header layout, numbering transactions,
 * parsing and checking replies, the kernel reply filter and matching ARP-table lines. ReplyFrame
 * builds frames with the MACs swapped, so they look as if the instrument sent them to the host,
 * and ParseFrame followed by CheckDataReply judges them. The ReplyChecks table passes each frame
 * through both TakeDataReply and the program from ReplyFilter, recording what each of them lets
 * through.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ArpTable.h"
#include "RawFrame.h"
#include "ReplyFilter.h"

namespace {

// 0x02 in the first byte marks a locally administered address; the last byte tells instrument and
// host apart.
const uint8_t kInstrumentMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07};
const uint8_t kHostMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

TEST(RawFrame, DataFrameMatchesHandWrittenBytes)
{
    const uint8_t payload[] = {'A', 'c', 'k', '\n'};
    const rawframe::LMXA_HEADER header{rawframe::kFrameTypeData, rawframe::kDirectionToInstrument, 0x1234, 4};
    uint8_t frame[rawframe::kFrameBufferSize];
    // 24 = 6 destination + 6 source + 2 EtherType + a 6-byte header (type, direction, two 16-bit
    // fields) + 4 payload bytes.
    ASSERT_EQ(rawframe::BuildFrame(frame, sizeof frame, kInstrumentMac, kHostMac, header, payload), 24u);
    const uint8_t expected[24] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07,  // destination
                                  0x02, 0x00, 0x00, 0x00, 0x00, 0x01,  // source
                                  0x88, 0x8E,                          // EtherType
                                  0xAB, 'S',                           // frame type, direction
                                  0x12, 0x34,                          // transaction, big-endian
                                  0x00, 0x04,                          // payload size, big-endian
                                  'A',  'c',  'k',  '\n'};
    EXPECT_EQ(0, std::memcmp(frame, expected, sizeof expected));
}

TEST(RawFrame, PayloadLimitIsTheFrameBuffer)
{
    // One byte over kMaxPayload, so the same vector serves both the largest accepted frame and the
    // refused one.
    std::vector<uint8_t> payload(rawframe::kMaxPayload + 1, 0x5A);
    uint8_t frame[rawframe::kFrameBufferSize];
    rawframe::LMXA_HEADER header{rawframe::kFrameTypeData, 'S', 1, static_cast<uint16_t>(rawframe::kMaxPayload)};
    // A full payload fills the frame buffer exactly, so the returned length equals
    // kFrameBufferSize.
    EXPECT_EQ(rawframe::BuildFrame(frame, sizeof frame, kInstrumentMac, kHostMac, header, payload.data()),
              rawframe::kFrameBufferSize);
    header.PayloadSize = static_cast<uint16_t>(rawframe::kMaxPayload + 1);
    // Claiming one byte more is refused with length 0, leaving nothing to send.
    EXPECT_EQ(rawframe::BuildFrame(frame, sizeof frame, kInstrumentMac, kHostMac, header, payload.data()), 0u);
}

TEST(RawFrame, TransactionNumbersWrapAfter32767ToZero)
{
    uint16_t number = 0;
    number = rawframe::NextTransactionNumber(number);
    EXPECT_EQ(number, 1);
    // These 32767 calls take 1 up to 32767, and the last step wraps to 0, so numbers stay within
    // 0..32767.
    for (int sent = 1; sent < 32768; ++sent)
        number = rawframe::NextTransactionNumber(number);
    EXPECT_EQ(number, 0) << "the 32768th frame carries 0";
    EXPECT_EQ(rawframe::NextTransactionNumber(number), 1);
}

class ReplyFrame : public ::testing::Test {
protected:
    // BuildFrame takes the destination first, so this frame goes from kInstrumentMac to kHostMac;
    // the vector is trimmed to the returned length so ParseFrame sees only the frame.
    std::vector<uint8_t> Reply(uint8_t type, char direction, uint16_t transaction, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> frame(rawframe::kFrameBufferSize);
        const rawframe::LMXA_HEADER header{type, direction, transaction, static_cast<uint16_t>(payload.size())};
        frame.resize(
            rawframe::BuildFrame(frame.data(), frame.size(), kHostMac, kInstrumentMac, header, payload.data()));
        return frame;
    }
    rawframe::ParsedFrame parsed{};
};

TEST_F(ReplyFrame, AcceptedWhenAddressedToUsAndAnsweringTheLastFrame)
{
    const auto frame = Reply(rawframe::kFrameTypeData, 'R', 7, {'A', 'c', 'k', '\n'});
    ASSERT_EQ(rawframe::ParseFrame(frame.data(), frame.size(), parsed), rawframe::ParseResult::Ok);
    EXPECT_EQ(parsed.header.PayloadSize, 4);
    EXPECT_EQ(0, std::memcmp(parsed.payload, "Ack\n", 4));
    // Accepted because the frame is addressed to kHostMac, is a data reply ('R') and answers
    // transaction 7.
    EXPECT_EQ(rawframe::CheckDataReply(parsed, kHostMac, 7), rawframe::ReplyCheck::Ok);
}

TEST_F(ReplyFrame, RefusedForEachWrongHeaderField)
{
    struct Case {
        uint8_t type;
        char direction;
        uint16_t transaction;
    };
    // Each case gets one field wrong: an older transaction, the request direction, the
    // discovery-reply type. All of them parse, but none passes the header check.
    for (const Case c : {Case{rawframe::kFrameTypeData, 'R', 6}, Case{rawframe::kFrameTypeData, 'S', 7},
                         Case{rawframe::kFrameTypeDiscoveryReply, 'R', 7}}) {
        const auto frame = Reply(c.type, c.direction, c.transaction, {1, 2, 3});
        ASSERT_EQ(rawframe::ParseFrame(frame.data(), frame.size(), parsed), rawframe::ParseResult::Ok);
        EXPECT_EQ(rawframe::CheckDataReply(parsed, kHostMac, 7), rawframe::ReplyCheck::WrongHeader);
    }
}

TEST_F(ReplyFrame, RefusedWhenAddressedToAnotherHost)
{
    const auto frame = Reply(rawframe::kFrameTypeData, 'R', 7, {1});
    ASSERT_EQ(rawframe::ParseFrame(frame.data(), frame.size(), parsed), rawframe::ParseResult::Ok);
    // Giving kInstrumentMac as our own address makes the host-addressed frame look like someone
    // else's.
    EXPECT_EQ(rawframe::CheckDataReply(parsed, kInstrumentMac, 7), rawframe::ReplyCheck::WrongDestination);
}

TEST_F(ReplyFrame, PayloadSizeBeyondTheBytesReadIsRefused)
{
    auto frame = Reply(rawframe::kFrameTypeData, 'R', 7, {'A', 'c', 'k', '\n'});
    // Byte 18 is the high byte of PayloadSize: 14 bytes of addresses and EtherType, then 1 type, 1
    // direction and 2 transaction.
    frame[18] = 0x03;  // claims 0x0304 bytes
    EXPECT_EQ(rawframe::ParseFrame(frame.data(), frame.size(), parsed), rawframe::ParseResult::PayloadBeyondFrame);
    // 19 bytes end inside the PayloadSize field, so the parse stops as too short before reading
    // it.
    EXPECT_EQ(rawframe::ParseFrame(frame.data(), 19, parsed), rawframe::ParseResult::TooShort);
}

TEST(ArpTable, FindsTheEntryOfTheAddress)
{
    uint32_t wanted;
    const uint8_t bytes[4] = {192, 0, 2, 7};
    std::memcpy(&wanted, bytes, sizeof wanted);
    unsigned char mac[6] = {};
    // A line in the kernel's ARP-table layout; the MAC column is what gets copied into mac.
    EXPECT_TRUE(arptable::MatchLine("192.0.2.7       0x1         0x2         02:00:00:00:00:07     *        veth0\n",
                                    wanted, mac));
    EXPECT_EQ(0, std::memcmp(mac, kInstrumentMac, 6));
    struct Miss {
        const char* line;
    };
    // Misses: another address, no MAC column, a MAC that is not hex, an out-of-range octet and an
    // empty line; each one must leave the target untouched.
    for (const Miss m : {Miss{"192.0.2.8 0x1 0x2 02:00:00:00:00:08 * veth0\n"}, Miss{"192.0.2.7 0x1 0x2\n"},
                         Miss{"192.0.2.7 0x1 0x2 zz:00:00:00:00:07 * veth0\n"},
                         Miss{"192.0.2.700 0x1 0x2 a:b:c:d:e:f * x\n"}, Miss{""}}) {
        unsigned char untouched[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(arptable::MatchLine(m.line, wanted, untouched)) << m.line;
        EXPECT_EQ(untouched[0], 9);
    }
}

}  // namespace

namespace {

const uint8_t kOtherMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};

// One frame, the verdict TakeDataReply should give, and whether the kernel filter should keep it.
struct FrameCase {
    const char* what;
    const uint8_t* dst;
    const uint8_t* src;
    uint8_t type;
    char direction;
    uint16_t transaction;
    bool claimsMore;  // PayloadSize beyond the frame
    rawframe::ReplyVerdict verdict;
    bool kernelKeeps;  // what the endpoint's filter lets through
};

// What the register channel makes of each frame while it waits for the reply
// to transaction 7 from kInstrumentMac, in the kernel filter and after it.
const FrameCase kFrameCases[] = {
    {"the reply", kHostMac, kInstrumentMac, 0xAB, 'R', 7, false, rawframe::ReplyVerdict::Accepted, true},
    {"another instrument's reply", kHostMac, kOtherMac, 0xAB, 'R', 7, false, rawframe::ReplyVerdict::WrongSource,
     false},
    {"an older reply", kHostMac, kInstrumentMac, 0xAB, 'R', 6, false, rawframe::ReplyVerdict::WrongHeader, true},
    {"a discovery reply", kHostMac, kInstrumentMac, 0xAD, 'R', 7, false, rawframe::ReplyVerdict::ForeignType, false},
    {"a request", kHostMac, kInstrumentMac, 0xAB, 'S', 7, false, rawframe::ReplyVerdict::ForeignType, false},
    {"to another host", kOtherMac, kInstrumentMac, 0xAB, 'R', 7, false, rawframe::ReplyVerdict::WrongDestination,
     false},
    {"a broadcast", rawframe::kBroadcastMac, kInstrumentMac, 0xAB, 'R', 7, false,
     rawframe::ReplyVerdict::WrongDestination, false},
    {"the reply, claiming more than it holds", kHostMac, kInstrumentMac, 0xAB, 'R', 7, true,
     rawframe::ReplyVerdict::PayloadBeyondFrame, true},
    {"an older reply, claiming more", kHostMac, kInstrumentMac, 0xAB, 'R', 6, true, rawframe::ReplyVerdict::WrongHeader,
     true},
};

TEST(ReplyChecks, OnlyTheInstrumentsReplyToTheLastFrameEndsTheWait)
{
    // Run returns how many bytes the filter keeps, which here is either the whole frame or
    // nothing.
    const std::vector<replyfilter::Instruction> filter = replyfilter::ReplyFilter(kHostMac, kInstrumentMac);
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.what);
        const uint8_t payload[] = {'A', 'c', 'k', '\n'};
        const rawframe::LMXA_HEADER header{c.type, c.direction, c.transaction, sizeof payload};
        std::vector<uint8_t> frame(rawframe::kFrameBufferSize);
        frame.resize(rawframe::BuildFrame(frame.data(), frame.size(), c.dst, c.src, header, payload));
        if (c.claimsMore)
            frame[19] = 0x40;  // PayloadSize low byte: 64 bytes claimed, 4 there
        rawframe::ParsedFrame parsed{};
        std::unique_ptr<char[]> copied;
        const rawframe::ReplyVerdict verdict =
            rawframe::TakeDataReply(frame.data(), frame.size(), kHostMac, kInstrumentMac, 7, parsed, copied);
        EXPECT_EQ(verdict, c.verdict);
        // Only an accepted reply has its payload copied out; every other verdict leaves copied
        // null.
        EXPECT_EQ(copied != nullptr, c.verdict == rawframe::ReplyVerdict::Accepted);
        const uint32_t kept = replyfilter::Run(filter, frame.data(), static_cast<uint32_t>(frame.size()));
        // The filter keeps the older reply and the over-claiming frames, which TakeDataReply then
        // refuses, so the user-space checks are still needed after the filter.
        EXPECT_EQ(kept, c.kernelKeeps ? frame.size() : 0u);
    }
    // Discovery takes replies from anyone: without an instrument address the
    // source is not checked.
    const uint8_t payload[] = {'A', 'c', 'k', '\n'};
    const rawframe::LMXA_HEADER header{0xAB, 'R', 7, sizeof payload};
    std::vector<uint8_t> frame(rawframe::kFrameBufferSize);
    frame.resize(rawframe::BuildFrame(frame.data(), frame.size(), kHostMac, kOtherMac, header, payload));
    rawframe::ParsedFrame parsed{};
    std::unique_ptr<char[]> copied;
    EXPECT_EQ(rawframe::TakeDataReply(frame.data(), frame.size(), kHostMac, nullptr, 7, parsed, copied),
              rawframe::ReplyVerdict::Accepted);
    // A frame too short to hold the checked fields is dropped by the filter.
    EXPECT_EQ(replyfilter::Run(filter, frame.data(), 15), 0u);
}

}  // namespace
