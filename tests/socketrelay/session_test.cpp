// The session exports against a simulated instrument on its own loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim_process.h"
#include "sc_calls.h"
#include "socketrelay.h"
#include "wait_until.h"

namespace {

using sccalls::Printf;
using sccalls::Queryf;
using sccalls::Scanf;

// The resource-manager handle passed to every scOpen in these tests.
constexpr ViSession kRm = SOCKETRELAY_RM_HANDLE;

// Sends text byte for byte through scWrite. The const is cast away only because the call takes a
// non-const buffer, and no count of written bytes is asked for.
ViStatus Write(ViSession vi, const std::string& text)
{
    return scWrite(vi, reinterpret_cast<ViBuf>(const_cast<char*>(text.data())), static_cast<ViUInt32>(text.size()),
                   nullptr);
}

// Status of one scRead and the bytes it reported; bytes stay empty whenever the status is
// negative.
struct ReadResult {
    ViStatus status;
    std::string bytes;
};

// Reads into a filled buffer one byte longer than count, so the string is cut by the count scRead
// reports and never by a terminator; on an error status the buffer contents are thrown away.
ReadResult Read(ViSession vi, ViUInt32 count)
{
    std::vector<ViByte> buffer(count + 1, 0xEE);
    // Starts non-zero, so a result of zero bytes can only come from scRead storing it.
    ViUInt32 got = 0xDEAD;
    const ViStatus status = scRead(vi, buffer.data(), count, &got);
    if (status < 0)
        return {status, {}};
    return {status, std::string(reinterpret_cast<char*>(buffer.data()), got)};
}

// Counts the entries of /proc/self/fd, which include the directory the iterator itself holds open.
// Callers only compare two counts, so that extra entry cancels out.
size_t OpenDescriptors()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// One simulated upconverter and a session on it.
class Session : public ::testing::Test {
protected:
    // Derived fixtures pass simulator options through here; the plain fixture passes none.
    explicit Session(std::vector<std::string> args = {}) : m_args(std::move(args)) {}
    // Each test gets its own recording simulator and a session on it with a 2000 ms timeout. A
    // failed ASSERT returns from SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        simsupport::SimConfig config;
        config.args = m_args;
        config.record = true;
        sim.reset(new simsupport::SimProcess(config));
        ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim->resource().c_str()), 0, 0, &vi), VI_SUCCESS);
        ASSERT_EQ(scSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    }
    // Only the session is closed here; the simulator is stopped when the fixture's unique_ptr is
    // destroyed.
    void TearDown() override { scClose(vi); }

    std::vector<std::string> m_args;
    std::unique_ptr<simsupport::SimProcess> sim;
    ViSession vi = 0;
};

// Handles are table slots: the first open in the process gets 0 and the next gets 1. After 0 is
// closed, the next open takes 0 again while 1 is still in use. Closing an already closed handle
// still returns success.
TEST(SessionOpen, ResourceInAnyLetterCaseOpensAndFirstHandleIsReused)
{
    simsupport::SimProcess sim;
    // Same address and default port as sim.resource(), but written in lower case.
    std::string lower = "tcpip::" + sim.address() + "::5025::socket";
    ViSession first = 99, second = 99;
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(lower.c_str()), 0, 0, &first), VI_SUCCESS);
    EXPECT_EQ(first, 0u) << "the first session of a process gets handle 0";
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &second), VI_SUCCESS);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(scClose(first), VI_SUCCESS);
    EXPECT_EQ(scClose(first), VI_SUCCESS) << "closing twice";
    ViSession again = 99;
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &again), VI_SUCCESS);
    EXPECT_EQ(again, 0u) << "the lowest free slot is reused";
    scClose(again);
    scClose(second);
}

// A null handle target is refused with VI_ERROR_USER_BUF before any connection is made. The later
// open still gets slot 0, and the simulator records only that open's identification.
TEST(SessionOpen, NullHandleTargetOpensNothing)
{
    simsupport::SimConfig config;
    config.record = true;
    simsupport::SimProcess sim(config);
    EXPECT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, nullptr), VI_ERROR_USER_BUF);
    ViSession vi = 9;
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(vi, 0u) << "no slot was taken by the refused open";
    EXPECT_EQ(sim.waitForRecordedLines(1).size(), 1u) << "only the second open identified";
    scClose(vi);
}

TEST(SessionOpen, NothingListeningIsNotFound)
{
    // Starts non-zero so the test can see that the failed open stores 0.
    ViSession vi = 5;
    // A loopback address with no simulator: the connection is refused.
    EXPECT_EQ(scOpen(kRm, const_cast<ViRsrc>("TCPIP::127.0.0.1::1::SOCKET"), 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, 0u);
}

// After 100 opens succeed, the next one fails with VI_ERROR_ALLOC, stores 0 in the handle and
// leaves the descriptor count unchanged. Freeing slot 42 makes the next open take exactly 42.
TEST(SessionOpen, FullTableRefusesWithoutHandleOrOpenConnection)
{
    simsupport::SimProcess sim;
    std::vector<ViSession> handles;
    for (int i = 0; i < 100; ++i) {
        ViSession vi = 0;
        ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &vi), VI_SUCCESS) << i;
        handles.push_back(vi);
    }
    // Counted while all 100 connections exist, so only a socket left open by the refused open
    // would change the count.
    const size_t before = OpenDescriptors();
    ViSession vi = 1234;
    EXPECT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &vi), VI_ERROR_ALLOC);
    EXPECT_EQ(vi, 0u);
    EXPECT_EQ(OpenDescriptors(), before) << "the refused session's connection is closed";
    scClose(handles[42]);
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(vi, 42u);
    // handles[42] was already closed above and gets closed a second time here; the first test
    // shows a second close still returns success.
    for (ViSession h : handles)
        scClose(h);
}

// The interface type and the buffer operation modes are 16-bit values: a
// caller's ViUInt16 gets exactly two bytes, and what follows it stays.
TEST_F(Session, SixteenBitAttributesFillOnlyTheirTwoBytes)
{
    // A second session whose attributes are left at their defaults, unlike the fixture's vi with
    // its 2000 ms timeout.
    ViSession fresh = 0;
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim->resource().c_str()), 0, 0, &fresh), VI_SUCCESS);
    // guard directly follows value with no padding between two ViUInt16 fields, so any store wider
    // than two bytes into value would overwrite it.
    struct Guarded {
        ViUInt16 value;
        ViUInt16 guard;
    };
    const struct {
        ViAttr attr;
        ViUInt16 expected;
    } cases[] = {{VI_ATTR_INTF_TYPE, VI_INTF_TCPIP}, {VI_ATTR_RD_BUF_OPER_MODE, 0}, {VI_ATTR_WR_BUF_OPER_MODE, 0}};
    for (const auto& c : cases) {
        // Both fields start with values that no expected result has, so a missing write or a wider
        // write shows up.
        Guarded target{0xABCD, 0x5A5A};
        EXPECT_EQ(scGetAttribute(fresh, c.attr, &target.value), VI_SUCCESS) << std::hex << c.attr;
        EXPECT_EQ(target.value, c.expected) << std::hex << c.attr;
        EXPECT_EQ(target.guard, 0x5A5A) << std::hex << c.attr;
    }
    EXPECT_EQ(scClose(fresh), VI_SUCCESS);
}

// Defaults of a new session: timeout 5000 ms, user data 0, interface type 6 and read buffer mode
// 0. Reading VI_ATTR_SEND_END_EN succeeds but stores nothing. Reading the termination character or
// its enable flag is refused, as is setting the termination character or the interface type; four
// attributes accept a set.
TEST_F(Session, AttributesOfAFreshSession)
{
    // One 32-bit target for every attribute. The 16-bit reads fill only two bytes of it; on a
    // little-endian host the expected values hold because its upper half is zero before each of
    // those reads.
    ViUInt32 value = 0xFFFF;
    ViSession fresh = 0;
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(sim->resource().c_str()), 0, 0, &fresh), VI_SUCCESS);
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_TMO_VALUE, &value), VI_SUCCESS);
    EXPECT_EQ(value, 5000u);
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_USER_DATA, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0u);
    // A 64-bit user-data value; reading it back into 32 bits yields 0x42, its low 32 bits.
    EXPECT_EQ(scSetAttribute(fresh, VI_ATTR_USER_DATA, 0x1234567800000042ull), VI_SUCCESS);
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_USER_DATA, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0x42u) << "the low 32 bits are kept";
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_INTF_TYPE, &value), VI_SUCCESS);
    EXPECT_EQ(value, 6u);
    // 7 is no mode the read can return, so passing requires the read to store 0.
    value = 7;
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_RD_BUF_OPER_MODE, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0u);
    // Left at 7 to show that this read stores nothing.
    value = 7;
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_SEND_END_EN, &value), VI_SUCCESS);
    EXPECT_EQ(value, 7u) << "success without a value";
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_TERMCHAR_EN, &value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_TERMCHAR, &value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(scSetAttribute(fresh, VI_ATTR_TERMCHAR, 10), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(scSetAttribute(fresh, VI_ATTR_INTF_TYPE, 6), VI_ERROR_NSUP_ATTR);
    for (ViAttr accepted :
         {VI_ATTR_SEND_END_EN, VI_ATTR_TERMCHAR_EN, VI_ATTR_RD_BUF_OPER_MODE, VI_ATTR_WR_BUF_OPER_MODE})
        EXPECT_EQ(scSetAttribute(fresh, accepted, 1), VI_SUCCESS);
    // The relay's own attribute reads 0 on a loopback connection.
    EXPECT_EQ(scGetAttribute(fresh, RELAY_ATTR_REG_CHANNEL, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0u) << "no register channel on loopback";
    EXPECT_EQ(scSetAttribute(fresh, VI_ATTR_TMO_VALUE, 1234), VI_SUCCESS);
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_TMO_VALUE, &value), VI_SUCCESS);
    EXPECT_EQ(value, 1234u);
    // Receives the manufacturer name string the attribute copies out.
    char name[32];
    EXPECT_EQ(scGetAttribute(fresh, VI_ATTR_MANF_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "Varnholt");
    scClose(fresh);
}

TEST_F(Session, WriteSendsBytesUnchangedAndReadReturnsTheReply)
{
    ASSERT_EQ(Write(vi, ":FREQ 12345678\n:FREQ?\n"), VI_SUCCESS);
    const ReadResult reply = Read(vi, 100);
    EXPECT_EQ(reply.status, VI_SUCCESS);
    EXPECT_EQ(reply.bytes, "12345678\n");
    const auto lines = sim->waitForRecordedLines(3);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], ":FREQ 12345678");
    EXPECT_EQ(lines[2], ":FREQ?");
}

// With a count of 5, the nine-byte reply "12345678\n" returns five bytes with VI_SUCCESS_MAX_CNT.
// The other four bytes stay for the next read, which ends at the line feed with VI_SUCCESS.
TEST_F(Session, CountSmallerThanTheReplyLeavesTheRestForTheNextRead)
{
    ASSERT_EQ(Write(vi, ":FREQ 12345678;:FREQ?\n"), VI_SUCCESS);
    ReadResult first = Read(vi, 5);
    EXPECT_EQ(first.status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(first.bytes, "12345");
    ReadResult rest = Read(vi, 100);
    EXPECT_EQ(rest.status, VI_SUCCESS);
    EXPECT_EQ(rest.bytes, "678\n");
    // Four digits and a line feed with a count of 5: the count is met at the line feed.
    ASSERT_EQ(Write(vi, ":FREQ 12345678;:OUTP 1;:OUTP?;*OPC?\n"), VI_SUCCESS);
    // The reply to ":OUTP?;*OPC?" is "1;1\n", exactly four bytes. When the count runs out on the
    // line feed, the status is VI_SUCCESS rather than VI_SUCCESS_MAX_CNT.
    ReadResult exact = Read(vi, 4);
    EXPECT_EQ(exact.status, VI_SUCCESS) << "the count is met at a line feed";
    EXPECT_EQ(exact.bytes, "1;1\n");
}

// A read with count 0 consumes the pending reply without touching the buffer. The next :POW? read
// then returns only the power, with no frequency digits left over.
TEST_F(Session, ReadWithCountZeroConsumesOneReplyAndCopiesNothing)
{
    ASSERT_EQ(Write(vi, ":FREQ?\n"), VI_SUCCESS);
    ViUInt32 got = 99;
    ViByte untouched = 0x5A;
    EXPECT_EQ(scRead(vi, &untouched, 0, &got), VI_SUCCESS);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(untouched, 0x5A);
    ASSERT_EQ(Write(vi, ":POW?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 100).bytes, "-30\n") << "the consumed reply is gone";
}

// Queryf takes the write format's arguments first and the scan targets after them. Printing 2e9
// with %f gives "2000000000.000000", which is what the simulator records.
TEST_F(Session, FormattedQueryWritesThenScansTheTargetAfterTheWriteArguments)
{
    double hz = 0;
    EXPECT_EQ(Queryf(vi, ":FREQ %f;:FREQ?\n", "%lf", 2e9, &hz), VI_SUCCESS);
    EXPECT_EQ(hz, 2e9);
    const auto lines = sim->waitForRecordedLines(2);
    EXPECT_EQ(lines.back(), ":FREQ 2000000000.000000;:FREQ?");
    // Conversions the classic skipping rule miscounts are skipped as printf consumed them.
    int width = 3;
    double level = 0;
    // %*.1f consumes an int width and then the double, so two write arguments come before &level
    // and both must be skipped to find the scan target.
    EXPECT_EQ(Queryf(vi, ":POW %*.1f;:POW?\n", "%lf", width, -12.5, &level), VI_SUCCESS);
    EXPECT_EQ(level, -12.5);
}

TEST_F(Session, EightScanConversionsFillEightTargets)
{
    // Sets frequency, power, output and IQ state, so the query below checks values this test
    // chose.
    ASSERT_EQ(Printf(vi, ":FREQ %d;:POW %d;:OUTP ON;:SOUR:IQ:STAT ON\n", 12345678, -7), VI_SUCCESS);
    int esr = -1, out = -1, iq = -1, opc = -1;
    // lop starts at 1 so that its expected 0 must actually be written by the scan.
    double f = 0, p = 0, lof = 0, lop = 1;
    // One query of eight commands whose reply is joined by semicolons; the scan format mirrors
    // that order, with int and double conversions mixed.
    EXPECT_EQ(Queryf(vi, "*ESR?;:FREQ?;:POW?;:OUTP?;:SOUR:IQ:STAT?;:SOUR:LOSC:FREQ?;:SOUR:LOSC:POW?;*OPC?\n",
                     "%d;%lf;%lf;%d;%d;%lf;%lf;%d", &esr, &f, &p, &out, &iq, &lof, &lop, &opc),
              VI_SUCCESS);
    EXPECT_EQ(esr, 0);
    EXPECT_EQ(f, 12345678.0);
    EXPECT_EQ(p, -7.0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(iq, 1);
    EXPECT_EQ(lof, 1e9);
    EXPECT_EQ(lop, 0.0);
    EXPECT_EQ(opc, 1);
}

// The unknown header puts an error in the queue, and :SYST:ERR? returns it as a code, a comma and
// quoted text. %d takes -113, the literal comma and quote skip to the text, and %63[^"] copies at
// most 63 characters before the closing quote, leaving room for the NUL in the 64-byte array.
TEST_F(Session, ScanfReadsTheErrorQueue)
{
    ASSERT_EQ(Printf(vi, ":NOSUCH:HEADER\n:SYST:ERR?\n"), VI_SUCCESS);
    int code = 0;
    char text[64] = {};
    EXPECT_EQ(Scanf(vi, "%d,\"%63[^\"]", &code, text), VI_SUCCESS);
    EXPECT_EQ(code, -113);
    EXPECT_STREQ(text, "Undefined header");
}

// With a 16-byte write buffer, formatted output must fit together with its NUL. ":FREQ 12345678\n"
// is 15 characters and is sent. The 23-character set and the 22-character query write are refused
// with VI_ERROR_INV_LENGTH, nothing of them reaches the simulator, and hz stays 0.
TEST_F(Session, FormattedOutputLargerThanTheWriteBufferIsRefusedAndNotSent)
{
    ASSERT_EQ(scSetBuf(vi, VI_WRITE_BUF, 16), VI_SUCCESS);
    EXPECT_EQ(Printf(vi, ":FREQ %d\n", 12345678), VI_SUCCESS) << "15 characters and the NUL fit";
    EXPECT_EQ(Printf(vi, ":FREQ %d;:POW -5\n", 12345678), VI_ERROR_INV_LENGTH);
    double hz = 0;
    EXPECT_EQ(Queryf(vi, ":FREQ %d;:FREQ?\n", "%lf", 23456789, &hz), VI_ERROR_INV_LENGTH);
    EXPECT_EQ(hz, 0.0);
    ASSERT_EQ(Printf(vi, "*OPC?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 100).bytes, "1\n");
    const auto lines = sim->recordedLines();
    ASSERT_EQ(lines.size(), 3u) << "identification, the set that fit and *OPC?";
    EXPECT_EQ(lines[1], ":FREQ 12345678");
}

// %H is no conversion the write side can classify, so Queryf fails with VI_ERROR_NSUP_FMT before
// sending. Only the identification line is recorded, and hz keeps 7.
TEST_F(Session, QueryWithAnUnclassifiableWriteFormatSendsNothing)
{
    double hz = 7;
    EXPECT_EQ(Queryf(vi, ":FREQ %H;:FREQ?\n", "%lf", 1, &hz), VI_ERROR_NSUP_FMT);
    EXPECT_EQ(hz, 7.0);
    EXPECT_EQ(sim->recordedLines().size(), 1u);
}

// scReadSTB returns success without storing a status byte, and scClear sends nothing to the
// instrument.
TEST_F(Session, ReadStatusByteAndClearTouchNothing)
{
    ViUInt16 stb = 0x1234;
    EXPECT_EQ(scReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x1234);
    EXPECT_EQ(scClear(vi), VI_SUCCESS);
    EXPECT_EQ(sim->recordedLines().size(), 1u) << "nothing was sent";
}

class BlobSession : public Session {
protected:
    // Adds two commands to the simulator: B1000? answers with 1000 bytes and B5000? with 5000
    // bytes, line feed included, as the tests below read them.
    BlobSession() : Session({"--blob", "B1000?=1000", "--blob", "B5000?=5000"}) {}
};

// Read with count 1000, the 1000-byte reply ends with VI_SUCCESS because its last byte is the line
// feed. Read with count 0, the same reply ends in VI_ERROR_TMO instead. The session survives the
// timeout, and the following query gets its own reply, 1e9.
TEST_F(BlobSession, ReplyOfExactlyOneChunkEndsOnlyWithTheCountOrTheTimeout)
{
    ASSERT_EQ(Write(vi, "B1000?\n"), VI_SUCCESS);
    ReadResult counted = Read(vi, 1000);
    EXPECT_EQ(counted.status, VI_SUCCESS) << "the count is met at the line feed";
    EXPECT_EQ(counted.bytes.size(), 1000u);

    // Lowered so the expected timeout takes 200 ms instead of SetUp's 2000.
    ASSERT_EQ(scSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    ASSERT_EQ(Write(vi, "B1000?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 0).status, VI_ERROR_TMO) << "a full chunk asks for more, and nothing comes";
    double hz = 0;
    EXPECT_EQ(Queryf(vi, ":FREQ?\n", "%lf", &hz), VI_SUCCESS) << "a timeout keeps the connection";
    EXPECT_EQ(hz, 1e9);
}

TEST_F(BlobSession, FiveThousandBytesInOneRead)
{
    ASSERT_EQ(Write(vi, "B5000?\n"), VI_SUCCESS);
    ReadResult reply = Read(vi, 5000);
    EXPECT_EQ(reply.status, VI_SUCCESS);
    ASSERT_EQ(reply.bytes.size(), 5000u);
    EXPECT_EQ(reply.bytes.back(), '\n');
}

class SplitSession : public Session {
protected:
    // Makes the simulator send replies in pieces; the tests below see four-byte pieces.
    SplitSession() : Session({"--split", "4:30"}) {}
    // SetUp's open took only part of the identification reply. The rest is drained, at most 100
    // reads, until a line feed arrives, so each test starts on an empty stream.
    void SetUp() override
    {
        Session::SetUp();
        // Identification took the first piece of the identity; the rest follows piece by piece.
        std::string rest;
        for (int i = 0; i < 100 && (rest.empty() || rest.back() != '\n'); ++i)
            rest += Read(vi, 100).bytes;
        ASSERT_FALSE(rest.empty());
        ASSERT_EQ(rest.back(), '\n');
    }
};

// Each read returns one piece: a read of count 100 ends after a receive that delivers fewer bytes.
// "1000000000\n" therefore arrives as 4, 4 and then 3 bytes.
TEST_F(SplitSession, AReplyEndsAtTheFirstShortRead)
{
    ASSERT_EQ(Write(vi, ":FREQ?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 100).bytes, "1000") << "the instrument paused after four bytes";
    EXPECT_EQ(Read(vi, 100).bytes, "0000");
    EXPECT_EQ(Read(vi, 100).bytes, "00\n");
}

class SlowSession : public Session {
protected:
    // Delays each reply long enough for a 100 ms timeout to expire first.
    SlowSession() : Session({"--delay-ms", "400"}) {}
};

// Timeout 0 waits without limit. The reply that arrived after the timed-out read is returned by
// the next read, and the stream stays aligned, so :POW? then gets its own reply.
TEST_F(SlowSession, TimeoutZeroWaitsWithoutLimit)
{
    ASSERT_EQ(scSetAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    ASSERT_EQ(Write(vi, ":FREQ?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 100).status, VI_ERROR_TMO);
    ASSERT_EQ(scSetAttribute(vi, VI_ATTR_TMO_VALUE, 0), VI_SUCCESS);
    const ReadResult late = Read(vi, 100);
    EXPECT_EQ(late.status, VI_SUCCESS);
    EXPECT_EQ(late.bytes, "1000000000\n") << "the late reply is still there";
    ASSERT_EQ(Write(vi, ":POW?\n"), VI_SUCCESS);
    const ReadResult reply = Read(vi, 100);
    EXPECT_EQ(reply.status, VI_SUCCESS);
    EXPECT_EQ(reply.bytes, "-30\n");
}

class ClosingSession : public Session {
protected:
    // The simulator closes the connection after its second command; the first is SetUp's
    // identification.
    ClosingSession() : Session({"--close-after", "2"}) {}
};

// Once the peer has closed, every read reports VI_ERROR_CONN_LOST, and so does a write.
TEST_F(ClosingSession, PeerClosingMidSessionIsConnectionLostFromTheNextRead)
{
    double hz = 0;
    EXPECT_EQ(Queryf(vi, ":FREQ?\n", "%lf", &hz), VI_SUCCESS) << "the second command is still answered";
    EXPECT_EQ(hz, 1e9);
    EXPECT_EQ(Read(vi, 100).status, VI_ERROR_CONN_LOST);
    EXPECT_EQ(Read(vi, 100).status, VI_ERROR_CONN_LOST);
    EXPECT_EQ(Write(vi, ":FREQ?\n"), VI_ERROR_CONN_LOST);
}

class ClosedPeer : public Session {
protected:
    // The simulator closes after its first command, the identification sent by SetUp.
    ClosedPeer() : Session({"--close-after", "1"}) {}
};

TEST_F(ClosedPeer, SendingToAClosedPeerFailsWithoutSignal)
{
    // The peer closes after answering the identification; until its close and
    // reset arrive, sends still land in the socket buffer.
    ViStatus status = VI_SUCCESS;
    // Repeats the write, with no pause between attempts, for up to 5 s until one fails. The test
    // process still running afterwards shows that the failed send raised no fatal signal.
    testsupport::waitUntil([&] { return (status = Write(vi, ":FREQ?\n")) != VI_SUCCESS; }, std::chrono::seconds(5),
                           std::chrono::microseconds(0));
    EXPECT_EQ(status, VI_ERROR_IO) << "a send failure, and the process is still here";
}

}  // namespace
