// The register channel among several instruments on one adapter and a
// hostile neighbour: late, stale, foreign and forged frames, a negative
// reply, the adapter going down and up. Each case states what every call
// returned and whether the instrument holds what it sent, so that a success
// that was not applied and a failure that was both show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "link_control.h"
#include "net_support.h"
#include "tcp_test_client.h"

namespace {

using lanfast::LanSession;
using Mac = std::vector<uint8_t>;

constexpr char kOwnInterface[] = "th0";
constexpr uint16_t kHandshakeTransaction = 1;  // a session's first frame
constexpr uint16_t kFirstCallTransaction = 2;
constexpr int kInjectorPort = 5025;
const Mac kInventedMac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x99};

// A whole raw frame of the register channel's format, as hex text.
std::string FrameHex(const Mac& dst, const Mac& src, uint8_t type, char direction, uint16_t transaction,
                     const std::string& payload)
{
    std::vector<uint8_t> frame(dst);
    frame.insert(frame.end(), src.begin(), src.end());
    const uint8_t header[] = {0x88,
                              0x8E,
                              type,
                              static_cast<uint8_t>(direction),
                              static_cast<uint8_t>(transaction >> 8),
                              static_cast<uint8_t>(transaction & 0xFF),
                              static_cast<uint8_t>(payload.size() >> 8),
                              static_cast<uint8_t>(payload.size() & 0xFF)};
    frame.insert(frame.end(), std::begin(header), std::end(header));
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::ostringstream hex;
    hex << std::hex;
    for (uint8_t byte : frame)
        hex << (byte < 16 ? "0" : "") << static_cast<unsigned>(byte);
    return hex.str();
}

std::string AckFrame(const Mac& dst, const Mac& src, uint16_t transaction)
{
    return FrameHex(dst, src, 0xAB, 'R', transaction, "Ack\n");
}

enum class Before { Nothing, StaleFrame, Flood, ForgedAcks, FloodEnds, LinkDown, LinkUp, LinkBounce };

struct Call {
    Before before;
    unsigned timeoutMs;
    ViStatus status;
    bool applied;  // the instrument holds the value this call sent
};

struct Case {
    const char* name;
    const char* host;
    std::vector<Call> calls;
};

std::vector<Call> Times(int count, Call call)
{
    return std::vector<Call>(static_cast<size_t>(count), call);
}

std::vector<Call> Join(std::vector<std::vector<Call>> parts)
{
    std::vector<Call> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Call kGood{Before::Nothing, 1000, VI_SUCCESS, true};

std::vector<Case> Cases()
{
    return {
        {"late acknowledgement, then ten sets", "lateack",
         Join({{{Before::Nothing, 100, VI_ERROR_IO, true}}, Times(10, {Before::Nothing, 2000, VI_SUCCESS, true})})},
        {"one stale frame from the instrument's address, then ten sets", "healthy",
         Join({{{Before::StaleFrame, 1000, VI_SUCCESS, true}}, Times(9, kGood)})},
        {"flood of foreign and stale frames during sets, then ten sets", "healthy",
         Join({{{Before::Flood, 1000, VI_SUCCESS, true}},
               Times(29, kGood),
               {{Before::FloodEnds, 1000, VI_SUCCESS, true}},
               Times(9, kGood)})},
        {"forged acknowledgements from other addresses",
         "noack",
         {{Before::ForgedAcks, 300, VI_ERROR_IO, true}, {Before::FloodEnds, 300, VI_ERROR_IO, true}}},
        {"negative reply", "nak", Times(2, {Before::Nothing, 1000, VI_ERROR_IO, true})},
        {"adapter down, then up",
         "healthy",
         {{Before::LinkDown, 300, VI_ERROR_IO, false}, {Before::LinkUp, 1000, VI_SUCCESS, true}, kGood}},
        {"adapter down and up between two sets",
         "healthy",
         {kGood, {Before::LinkBounce, 1000, VI_SUCCESS, true}, kGood}},
    };
}

class Integrity : public lanfast::TestHostsTest {
protected:
    void TearDown() override
    {
        if (hosts_)
            lanfast::SetLinkUp(kOwnInterface, true);  // whatever a failed case left
    }

    std::string inject(const std::string& command) const
    {
        simsupport::TcpTestClient injector(host("injector").address, kInjectorPort);
        return injector.query(command, std::chrono::seconds(10));
    }

    // Frames of a hostile neighbour: replies and acknowledgements from other
    // addresses with every recent transaction number, stale frames with the
    // instrument's address, discovery replies and requests of others.
    std::vector<std::string> floodFrames(const Mac& instrument) const
    {
        const Mac& own = hosts_->OwnMac();
        const Mac& injector = host("injector").mac;
        const Mac broadcast(6, 0xFF);
        std::vector<std::string> frames;
        for (uint16_t transaction = 0; transaction < 48; ++transaction) {
            frames.push_back(AckFrame(own, injector, transaction));
            frames.push_back(AckFrame(own, kInventedMac, transaction));
        }
        frames.push_back(AckFrame(own, instrument, kHandshakeTransaction));
        frames.push_back(FrameHex(own, instrument, 0xAD, 'R', 0, "192.0.2.99"));
        frames.push_back(FrameHex(broadcast, injector, 0xAD, 'R', 0, "192.0.2.98"));
        frames.push_back(FrameHex(own, injector, 0xAB, 'S', 3, std::string(264, '\0')));
        return frames;
    }

    std::string flood(unsigned ms, unsigned intervalUs, const std::vector<std::string>& frames) const
    {
        std::string command = "flood " + std::to_string(ms) + " " + std::to_string(intervalUs);
        for (const std::string& frame : frames)
            command += " " + frame;
        return inject(command);
    }

    void prepare(Before before, const Mac& instrument) const
    {
        const Mac& own = hosts_->OwnMac();
        switch (before) {
        case Before::Nothing:
            break;
        case Before::StaleFrame:
            ASSERT_EQ(inject("send " + AckFrame(own, instrument, kHandshakeTransaction)), "OK");
            break;
        case Before::Flood:
            ASSERT_EQ(flood(1500, 100, floodFrames(instrument)), "OK");
            break;
        case Before::ForgedAcks:
            // The acknowledgement the set waits for, from everyone but the instrument.
            ASSERT_EQ(flood(700, 200,
                            {AckFrame(own, host("injector").mac, kFirstCallTransaction),
                             AckFrame(own, kInventedMac, kFirstCallTransaction),
                             AckFrame(own, host("injector").mac, kFirstCallTransaction + 1),
                             AckFrame(own, kInventedMac, kFirstCallTransaction + 1)}),
                      "OK");
            break;
        case Before::FloodEnds:
            ASSERT_EQ(inject("wait"), "OK");
            break;
        case Before::LinkDown:
            ASSERT_TRUE(lanfast::SetLinkUp(kOwnInterface, false));
            break;
        case Before::LinkUp:
            ASSERT_TRUE(lanfast::SetLinkUp(kOwnInterface, true));
            ASSERT_TRUE(lanfast::WaitLinkRunning(kOwnInterface, std::chrono::seconds(5)));
            break;
        case Before::LinkBounce:
            ASSERT_TRUE(lanfast::SetLinkUp(kOwnInterface, false));
            prepare(Before::LinkUp, instrument);
            break;
        }
    }
};

struct Outcome {
    ViStatus status;
    bool applied;
    bool operator==(const Outcome& other) const { return status == other.status && applied == other.applied; }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << "{status 0x" << std::hex << static_cast<uint32_t>(outcome.status) << std::dec
               << (outcome.applied ? ", applied}" : ", not applied}");
}

TEST_F(Integrity, EveryCallReportsWhatTheInstrumentDid)
{
    const std::vector<Case> cases = Cases();
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const Mac& instrument = host(c.host).mac;
        LanSession session(host(c.host));
        ASSERT_EQ(session.openStatus(), VI_SUCCESS);
        ASSERT_TRUE(session.registerChannel());

        std::vector<Outcome> expected, actual;
        bool linkDown = false;
        std::vector<std::pair<size_t, double>> unchecked;  // sent while the adapter was down
        auto check = [&](size_t call, double sent) { actual[call].applied = session.queryNumber(":FREQ?") == sent; };
        for (size_t call = 0; call < c.calls.size(); ++call) {
            const Call& step = c.calls[call];
            prepare(step.before, instrument);
            if (step.before == Before::LinkDown)
                linkDown = true;
            if (step.before == Before::LinkUp) {
                linkDown = false;
                // What reached the instrument while the adapter was down shows now,
                // before this call sends anything.
                for (const auto& [earlier, sent] : unchecked)
                    check(earlier, sent);
                unchecked.clear();
            }
            session.setTimeout(step.timeoutMs);
            const double value = 1.0e9 + static_cast<double>(index) * 1.0e8 + static_cast<double>(call + 1) * 1.0e5;
            actual.push_back({scFastSetReal64(session.vi(), lanfast::kNelFrequency, value), false});
            expected.push_back({step.status, step.applied});
            if (linkDown)
                unchecked.emplace_back(call, value);
            else
                check(call, value);
        }
        EXPECT_EQ(actual, expected);
        prepare(Before::LinkUp, instrument);
    }
}

// Two sessions on one adapter: one instrument acknowledges nothing, the other
// is healthy. Each session's calls report its own instrument, and each fast
// query reads its own instrument's value.
TEST_F(Integrity, TwoSessionsOnOneAdapterKeepTheirOwnReplies)
{
    LanSession quiet(host("noack"));
    LanSession healthy(host("healthy"));
    ASSERT_TRUE(quiet.registerChannel());
    ASSERT_TRUE(healthy.registerChannel());
    quiet.setTimeout(200);
    healthy.setTimeout(1000);
    quiet.query(":FREQ 3000000001;*OPC?");
    healthy.query(":FREQ 3000000000;*OPC?");

    enum class Op { Set, Query };
    struct Step {
        const LanSession* session;
        Op op;
        double value;  // set: sent; query: expected
        ViStatus status;
    };
    const Step steps[] = {
        {&quiet, Op::Query, 3000000001, VI_SUCCESS},   {&healthy, Op::Query, 3000000000, VI_SUCCESS},
        {&quiet, Op::Set, 3100000001, VI_ERROR_IO},    {&healthy, Op::Set, 3200000000, VI_SUCCESS},
        {&quiet, Op::Query, 3100000001, VI_SUCCESS},   {&healthy, Op::Query, 3200000000, VI_SUCCESS},
        {&healthy, Op::Set, 3300000000, VI_SUCCESS},   {&quiet, Op::Set, 3400000001, VI_ERROR_IO},
        {&quiet, Op::Set, 3500000001, VI_ERROR_IO},    {&healthy, Op::Set, 3600000000, VI_SUCCESS},
        {&healthy, Op::Query, 3600000000, VI_SUCCESS}, {&quiet, Op::Query, 3500000001, VI_SUCCESS},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.op == Op::Set) {
            EXPECT_EQ(scFastSetReal64(step.session->vi(), lanfast::kNelFrequency, step.value), step.status);
            EXPECT_EQ(step.session->queryNumber(":FREQ?"), step.value) << "the instrument applied it either way";
        } else {
            ViReal64 read = 0;
            EXPECT_EQ(scFastQueryReal64(step.session->vi(), lanfast::kNelFrequency, &read), step.status);
            EXPECT_EQ(read, step.value);
        }
    }
}

TEST_F(Integrity, TwoHealthySessionsOnOneAdapterInterleave)
{
    LanSession first(host("healthy"));
    LanSession second(host("second"));
    ASSERT_TRUE(first.registerChannel());
    ASSERT_TRUE(second.registerChannel());
    for (int i = 0; i < 12; ++i) {
        const LanSession& session = (i % 2 == 0) ? first : second;
        const double value = 2.0e9 + i * 1.0e6;
        EXPECT_EQ(scFastSetReal64(session.vi(), lanfast::kNelFrequency, value), VI_SUCCESS) << "set " << i;
        EXPECT_EQ(session.queryNumber(":FREQ?"), value) << "set " << i;
    }
}

TEST_F(Integrity, ControlMessagesNeedAnExactAck)
{
    LanSession nak(host("nak"));
    LanSession healthy(host("healthy"));
    ASSERT_TRUE(nak.registerChannel());
    ASSERT_TRUE(healthy.registerChannel());
    constexpr int kOtherControlMessage = 7;
    EXPECT_EQ(scFastSendControlMessage(nak.vi(), kOtherControlMessage), VI_ERROR_IO);
    EXPECT_EQ(scFastSendControlMessage(healthy.vi(), kOtherControlMessage), VI_SUCCESS);
    const ViInt32 rf = 1;
    const ParaItem item{lanfast::kNelRfState, PARATYPE_INT32, &rf};
    EXPECT_EQ(scFastSetMultiple(nak.vi(), &item, 1), VI_ERROR_IO);
    EXPECT_EQ(nak.query(":OUTP?"), "1") << "applied, though not acknowledged";
}

// A host that answers discovery and then streams without end when asked to
// identify itself: discovery lists it as unknown, within its bounds.
TEST_F(Integrity, DiscoveryOfAStreamingHostIsBounded)
{
    constexpr size_t kCapacity = 16;
    std::vector<std::vector<char>> storage(kCapacity, std::vector<char>(SOCKETRELAY_DISCOVERY_ENTRY_SIZE, '\0'));
    std::vector<ViString> entries;
    for (auto& entry : storage)
        entries.push_back(entry.data());
    ViInt32 count = kCapacity;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(scEnumerateSocketDevices(entries.data(), &count), VI_SUCCESS);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::vector<std::string> found(storage.size());
    for (size_t i = 0; i < storage.size(); ++i)
        found[i] = storage[i].data();
    const std::string streamer = "UNKNOWN,000000," + host("streamer").address;
    EXPECT_NE(std::find(found.begin(), found.end(), streamer), found.end()) << "listed as unknown";
    EXPECT_NE(std::find(found.begin(), found.end(), "NEL,100001," + host("healthy").address), found.end());
    // The identification's size bound ends the stream after 64 KiB, long before
    // the 10 s identification timeout.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
