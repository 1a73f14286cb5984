// The register channel end to end: frames as they arrive at a simulated
// instrument in the other namespace, acknowledgements per firmware and mode,
// the state the instrument ends up in, and refused replies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "net_support.h"
#include "wait_until.h"

namespace {

using lanfast::LanSession;
using testhosts::RecordedFrame;

constexpr size_t kFrameSize = 284;
constexpr size_t kBlockInFrame = 28;  // 20 header bytes, read position, message code
constexpr int kOtherControlMessage = 7;

class RegisterFrame : public lanfast::TestHostsTest {
protected:
    void SetUp() override
    {
        TestHostsTest::SetUp();
        if (IsSkipped())
            return;
        testhosts::ClearRecord(record("newfw"));
    }
    std::vector<RecordedFrame> received(size_t count) const
    {
        return testhosts::WaitForFrames(record("newfw"), true, count);
    }
};

// The header and image of a data frame from the test side to the instrument.
std::vector<uint8_t> ExpectedFrame(const std::vector<uint8_t>& instrumentMac, const std::vector<uint8_t>& ownMac,
                                   uint8_t transactionHigh, uint8_t transactionLow, uint8_t message)
{
    std::vector<uint8_t> frame;
    frame.insert(frame.end(), instrumentMac.begin(), instrumentMac.end());
    frame.insert(frame.end(), ownMac.begin(), ownMac.end());
    const uint8_t header[] = {0x88,
                              0x8E,  // EtherType
                              0xAB,
                              0x53,  // data frame, 'S'
                              transactionHigh,
                              transactionLow,  // big-endian
                              0x01,
                              0x08,  // 264 payload bytes, big-endian
                              0x00,
                              0x00,
                              0x00,
                              0x00,  // read position
                              message,
                              0x00,
                              0x00,
                              0x00};  // message code, host order
    frame.insert(frame.end(), std::begin(header), std::end(header));
    frame.resize(kFrameSize, 0x00);  // the block, all zero so far
    return frame;
}

TEST_F(RegisterFrame, HandshakeAndSetArriveByteForByte)
{
    LanSession session(host("newfw"));
    ASSERT_EQ(session.openStatus(), VI_SUCCESS);
    ASSERT_TRUE(session.registerChannel());
    ASSERT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 1.25e9), VI_SUCCESS);

    const auto frames = received(2);
    ASSERT_EQ(frames.size(), 2u);
    const auto& instrumentMac = host("newfw").mac;
    const auto& ownMac = hosts_->OwnMac();
    ASSERT_EQ(ownMac.size(), 6u);

    // Control message 1 (synchronous mode) with an empty block, transaction 1.
    EXPECT_EQ(frames[0].bytes, ExpectedFrame(instrumentMac, ownMac, 0x00, 0x01, 0x01));

    // The set: Bits with bit 1, the double 1.25e9 at block offset 8.
    std::vector<uint8_t> set = ExpectedFrame(instrumentMac, ownMac, 0x00, 0x02, 0x00);
    const uint8_t bits[] = {0x02, 0x00, 0x00, 0x00};
    const uint8_t frequency[] = {0x00, 0x00, 0x00, 0x20, 0x5F, 0xA0, 0xD2, 0x41};
    std::copy(std::begin(bits), std::end(bits), set.begin() + kBlockInFrame);
    std::copy(std::begin(frequency), std::end(frequency), set.begin() + kBlockInFrame + 8);
    EXPECT_EQ(frames[1].bytes.size(), kFrameSize);
    EXPECT_EQ(frames[1].bytes, set);
}

TEST_F(RegisterFrame, SecondSetStillCarriesTheFirstValue)
{
    LanSession session(host("newfw"));
    ASSERT_TRUE(session.registerChannel());
    ASSERT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 1.25e9), VI_SUCCESS);
    ASSERT_EQ(scFastSetReal64(session.vi(), lanfast::kNelLevel, -12.5), VI_SUCCESS);

    const auto frames = received(3);
    ASSERT_EQ(frames.size(), 3u);
    const std::vector<uint8_t>& second = frames[2].bytes;
    ASSERT_EQ(second.size(), kFrameSize);
    const std::vector<uint8_t> bits(second.begin() + kBlockInFrame, second.begin() + kBlockInFrame + 4);
    const std::vector<uint8_t> frequency(second.begin() + kBlockInFrame + 8, second.begin() + kBlockInFrame + 16);
    const std::vector<uint8_t> level(second.begin() + kBlockInFrame + 16, second.begin() + kBlockInFrame + 24);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x04, 0x00, 0x00, 0x00})) << "only the level's bit";
    EXPECT_EQ(frequency, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x20, 0x5F, 0xA0, 0xD2, 0x41}));
    EXPECT_EQ(level, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0xC0}));
    // The instrument applied only what Bits named: the frequency is still the first set's.
    EXPECT_EQ(session.queryNumber(":FREQ?"), 1.25e9);
    EXPECT_EQ(session.queryNumber(":POW?"), -12.5);
}

TEST_F(RegisterFrame, MultipleSetCarriesARealAndAnInteger)
{
    LanSession session(host("newfw"));
    ASSERT_TRUE(session.registerChannel());
    const ViReal64 frequency = 2.5e9;
    const ViInt32 rfOn = 1;
    const ParaItem items[] = {{lanfast::kNelFrequency, PARATYPE_REAL64, &frequency},
                              {lanfast::kNelRfState, PARATYPE_INT32, &rfOn}};
    ASSERT_EQ(scFastSetMultiple(session.vi(), items, 2), VI_SUCCESS);

    const auto frames = received(2);
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<uint8_t>& frame = frames[1].bytes;
    ASSERT_EQ(frame.size(), kFrameSize);
    const std::vector<uint8_t> block(frame.begin() + kBlockInFrame, frame.begin() + kBlockInFrame + 32);
    const std::vector<uint8_t> expected = {0x0A, 0x00, 0x00, 0x00,                          // bits 1 and 3
                                           0x00, 0x00, 0x00, 0x00,                          // driver version
                                           0x00, 0x00, 0x00, 0x20, 0x5F, 0xA0, 0xE2, 0x41,  // 2.5e9
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // level untouched
                                           0x01, 0x00, 0x00, 0x00,                          // RF on
                                           0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(session.queryNumber(":FREQ?"), 2.5e9);
    EXPECT_EQ(session.query(":OUTP?"), "1");
}

TEST_F(RegisterFrame, TheFrame32768CarriesTransactionZero)
{
    LanSession session(host("newfw"));
    ASSERT_TRUE(session.registerChannel());
    // The handshake was frame 1; frames 2 .. 32768 follow. Every one is
    // acknowledged with its own number, or the set fails.
    constexpr int kSets = 32767;
    for (int i = 0; i < kSets; ++i)
        ASSERT_EQ(scFastSetInt32(session.vi(), lanfast::kNelRfState, i & 1), VI_SUCCESS) << "set " << i;
    const auto frames = received(kSets + 1);
    ASSERT_EQ(frames.size(), static_cast<size_t>(kSets + 1));
    EXPECT_EQ(testhosts::TransactionNumberOf(frames[0]), 1);
    EXPECT_EQ(testhosts::TransactionNumberOf(frames[kSets - 1]), 32767);
    EXPECT_EQ(testhosts::TransactionNumberOf(frames[kSets]), 0);
}

class RegisterState : public lanfast::TestHostsTest {};

TEST_F(RegisterState, FastSetIsWhatScpiReadsAndFastQueryReadsScpiSets)
{
    LanSession session(host("newfw"));
    ASSERT_TRUE(session.registerChannel());
    ASSERT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 3e9), VI_SUCCESS);
    EXPECT_EQ(session.queryNumber(":FREQ?"), 3e9);

    session.query(":POW -7.25;:OUTP 1;*OPC?");
    ViReal64 level = 0;
    ViInt32 rf = 0;
    EXPECT_EQ(scFastQueryReal64(session.vi(), lanfast::kNelLevel, &level), VI_SUCCESS);
    EXPECT_EQ(level, -7.25);
    EXPECT_EQ(scFastQueryInt32(session.vi(), lanfast::kNelRfState, &rf), VI_SUCCESS);
    EXPECT_EQ(rf, 1);
}

TEST_F(RegisterState, CapabilitiesComeFromTheInstrumentAndUseFiveBits)
{
    struct Case {
        const char* host;
        ViUInt32 id;
        ViUInt32 setting;
        ViUInt32 query;
    };
    // "masked" reports bits 1, 3 and 5; "nomarker" sends no marker word. Each
    // session gets the slot the one before had: its answers must be its own.
    const Case cases[] = {
        {"masked", 1, 1, 1},   {"masked", 2, 0, 0},   {"masked", 5, 1, 1},
        {"masked", 37, 1, 1},  {"masked", 36, 0, 0},  {"nomarker", 0, 1, 0},
        {"nomarker", 5, 1, 0}, {"nomarker", 6, 0, 0}, {"nomarker", 37, 1, 0},
    };
    for (const Case& c : cases) {
        LanSession session(host(c.host));
        ASSERT_TRUE(session.registerChannel()) << c.host;
        ViUInt32 setting = 9, query = 9;
        EXPECT_EQ(scFastSettingSupported(session.vi(), c.id, &setting), VI_SUCCESS);
        EXPECT_EQ(scFastQuerySupported(session.vi(), c.id, &query), VI_SUCCESS);
        EXPECT_EQ(setting, c.setting) << c.host << " id " << c.id;
        EXPECT_EQ(query, c.query) << c.host << " id " << c.id;
    }
}

class RegisterModes : public lanfast::TestHostsTest {
protected:
    // Waits until SCPI reads the frequency the instrument was given over the
    // register channel without an acknowledgement.
    static bool FrequencyBecomes(const LanSession& session, double wanted)
    {
        return testsupport::waitUntil([&] { return session.queryNumber(":FREQ?") == wanted; }, std::chrono::seconds(5),
                                      std::chrono::milliseconds(2));
    }
};

TEST_F(RegisterModes, OldFirmwareAcknowledgesOnlyInSynchronousMode)
{
    const std::string path = record("oldfw");
    testhosts::ClearRecord(path);
    LanSession session(host("oldfw"));
    ASSERT_TRUE(session.registerChannel());  // frame 1, acknowledged

    ASSERT_EQ(scFastSendControlMessage(session.vi(), lanfast::kControlAsynchronous), VI_SUCCESS);  // frame 2
    // Nothing to wait for: had the library waited, the set would fail after its timeout.
    session.setTimeout(100);
    EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 2e9), VI_SUCCESS);  // frame 3
    EXPECT_TRUE(FrequencyBecomes(session, 2e9));

    session.setTimeout(2000);
    ASSERT_EQ(scFastSendControlMessage(session.vi(), lanfast::kControlSynchronous), VI_SUCCESS);  // frame 4
    EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 2.25e9), VI_SUCCESS);         // frame 5
    EXPECT_EQ(session.queryNumber(":FREQ?"), 2.25e9);

    // The instrument answers in order: an acknowledgement of frame 3 would
    // precede that of frame 4.
    std::vector<uint16_t> acknowledged;
    for (const RecordedFrame& frame : testhosts::WaitForFrames(path, false, 4))
        acknowledged.push_back(testhosts::TransactionNumberOf(frame));
    EXPECT_EQ(acknowledged, (std::vector<uint16_t>{1, 2, 4, 5}));
}

TEST_F(RegisterModes, NewFirmwareAcknowledgesEverySetInBothModes)
{
    LanSession session(host("newfw"));
    ASSERT_TRUE(session.registerChannel());
    ASSERT_EQ(scFastSendControlMessage(session.vi(), lanfast::kControlAsynchronous), VI_SUCCESS);
    for (double frequency : {1.5e9, 1.75e9}) {
        EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, frequency), VI_SUCCESS);
        // An acknowledgement left unread would be taken for this query's reply.
        ViReal64 read = 0;
        EXPECT_EQ(scFastQueryReal64(session.vi(), lanfast::kNelFrequency, &read), VI_SUCCESS);
        EXPECT_EQ(read, frequency);
    }
}

class RegisterFaults : public lanfast::TestHostsTest {};

TEST_F(RegisterFaults, SilentInstrumentCostsTheHandshakeAndLeavesScpi)
{
    const auto start = std::chrono::steady_clock::now();
    LanSession session(host("rawsilent"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(session.openStatus(), VI_SUCCESS);
    // The handshake waits its own 200 ms, not the 5 s operation timeout.
    EXPECT_GE(elapsed, std::chrono::milliseconds(195));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    EXPECT_FALSE(session.registerChannel());
    EXPECT_NE(session.query("*IDN?").find("NEL"), std::string::npos);
    ViUInt32 supported = 1;
    EXPECT_EQ(scFastSettingSupported(session.vi(), lanfast::kNelFrequency, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
}

TEST_F(RegisterFaults, SessionWithoutRegisterChannelSendsNothing)
{
    const std::string path = record("nochannel");
    testhosts::ClearRecord(path);
    LanSession session(host("nochannel"));
    ASSERT_EQ(session.openStatus(), VI_SUCCESS);
    EXPECT_FALSE(session.registerChannel());
    for (int call = 0; call < 2; ++call) {
        ViUInt32 supported = 1;
        EXPECT_EQ(scFastSettingSupported(session.vi(), lanfast::kNelFrequency, &supported), VI_SUCCESS);
        EXPECT_EQ(supported, 0u);
    }
    EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 2e9), VI_SUCCESS);
    EXPECT_EQ(scFastSetInt32(session.vi(), lanfast::kNelRfState, 1), VI_SUCCESS);
    ViReal64 real = 5;
    ViInt32 integer = 5;
    EXPECT_EQ(scFastQueryReal64(session.vi(), lanfast::kNelFrequency, &real), VI_SUCCESS);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(scFastQueryInt32(session.vi(), lanfast::kNelRfState, &integer), VI_SUCCESS);
    EXPECT_EQ(integer, 0);
    EXPECT_EQ(scFastSendControlMessage(session.vi(), lanfast::kControlAsynchronous), VI_SUCCESS);
    EXPECT_EQ(session.queryNumber(":FREQ?"), 1e9) << "the fast set changed nothing";
    EXPECT_TRUE(testhosts::ReadFrames(path).empty());
}

TEST_F(RegisterFaults, StaleRepliesAreRefused)
{
    // "staletn" answers with the number before the request's; "oversize"
    // claims more payload than its frame holds.
    for (const char* name : {"staletn", "oversize"}) {
        LanSession session(host(name));
        ASSERT_TRUE(session.registerChannel()) << name;
        // A stale reply is passed over until the timeout: keep that short.
        session.setTimeout(200);
        EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 2e9), VI_ERROR_IO) << name;
        // A control message reports the receive's own status.
        EXPECT_EQ(scFastSendControlMessage(session.vi(), kOtherControlMessage), VI_ERROR_IO) << name;
        ViReal64 real = 0;
        ViInt32 integer = 0;
        EXPECT_EQ(scFastQueryReal64(session.vi(), lanfast::kNelFrequency, &real), VI_ERROR_SYSTEM_ERROR) << name;
        EXPECT_EQ(real, 9999999.9999);
        EXPECT_EQ(scFastQueryInt32(session.vi(), lanfast::kNelRfState, &integer), VI_ERROR_SYSTEM_ERROR) << name;
        EXPECT_EQ(integer, 9999999);
        ViUInt32 supported = 1;
        EXPECT_EQ(scFastQuerySupported(session.vi(), lanfast::kNelFrequency, &supported), VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(supported, 0u);
    }
}

TEST_F(RegisterFaults, LateAcknowledgementIsNotTakenForTheNextReply)
{
    LanSession session(host("lateack"));
    ASSERT_TRUE(session.registerChannel());
    session.setTimeout(100);
    EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 2e9), VI_ERROR_IO);
    // The acknowledgement comes after 300 ms, before the instrument reads the
    // query; it answers an older frame and is passed over for the query's own
    // reply, which shows the set was applied after all.
    session.setTimeout(2000);
    ViReal64 real = 0;
    EXPECT_EQ(scFastQueryReal64(session.vi(), lanfast::kNelFrequency, &real), VI_SUCCESS);
    EXPECT_EQ(real, 2e9);
}

TEST_F(RegisterFaults, MissingAcknowledgementIsReported)
{
    LanSession session(host("noack"));
    ASSERT_TRUE(session.registerChannel());
    session.setTimeout(100);
    EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, 2e9), VI_ERROR_IO);
    const ViInt32 rf = 1;
    const ParaItem item{lanfast::kNelRfState, PARATYPE_INT32, &rf};
    EXPECT_EQ(scFastSetMultiple(session.vi(), &item, 1), VI_ERROR_IO);
    // The value still arrived; only its acknowledgement is missing.
    EXPECT_EQ(session.queryNumber(":FREQ?"), 2e9);
}

}  // namespace
