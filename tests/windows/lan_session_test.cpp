// The LAN session exports of SocketRelay.dll over Winsock, against the Linux
// simulated instrument that scripts/test-windows.sh starts on loopback.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_handles.h"
#include "relay_varargs.h"
#include "socketrelay.h"

namespace {

constexpr ViSession kRm = SOCKETRELAY_RM_HANDLE;
constexpr ViUInt32 kNelFrequency = 1;
constexpr int kOpenCloseRounds = 1000;
// Handles the process may gain over the rounds for good: lazily created
// system objects, not one per session.
constexpr DWORD kHandleSlack = 16;

// "TCPIP::host::port::SOCKET" of the simulator named by the environment variable.
std::string Resource(const char* variable)
{
    const char* address = std::getenv(variable);
    if (!address)
        return {};
    std::string text = address;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return {};
    return "TCPIP::" + text.substr(0, colon) + "::" + text.substr(colon + 1) + "::SOCKET";
}

ViStatus Write(ViSession vi, const std::string& text)
{
    // Sends exactly the text's bytes, with no terminator.
    return scWrite(vi, reinterpret_cast<ViBuf>(const_cast<char*>(text.data())), static_cast<ViUInt32>(text.size()),
                   nullptr);
}

struct ReadResult {
    ViStatus status;
    std::string bytes;
};

ReadResult Read(ViSession vi, ViUInt32 count)
{
    // The buffer is one byte longer than count, but only the first got bytes go into the result.
    std::vector<ViByte> buffer(count + 1, 0xEE);
    ViUInt32 got = 0;
    const ViStatus status = scRead(vi, buffer.data(), count, &got);
    // Warnings such as VI_SUCCESS_MAX_CNT are not negative, so they keep their bytes; only errors
    // give an empty result.
    if (status < 0)
        return {status, {}};
    return {status, std::string(reinterpret_cast<char*>(buffer.data()), got)};
}

class WinSession : public ::testing::Test {
protected:
    // Virtual so that ClosingPeer runs the same setup against another simulator.
    virtual const char* Variable() const { return "RELAY_WIN_SIM"; }
    void SetUp() override
    {
        const std::string resource = Resource(Variable());
        ASSERT_FALSE(resource.empty()) << Variable() << " must name the simulator as host:port";
        ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(resource.c_str()), 0, 0, &vi), VI_SUCCESS);
        ASSERT_EQ(scSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    }
    void TearDown() override
    {
        // vi stays 0 when the open failed, so only an opened session is closed.
        if (vi)
            scClose(vi);
    }
    ViSession vi = 0;
};

TEST_F(WinSession, IdentitySetAndQuery)
{
    ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    const ReadResult identity = Read(vi, 200);
    EXPECT_EQ(identity.status, VI_SUCCESS);
    // rfind from position 0 finds the text only as a prefix.
    EXPECT_EQ(identity.bytes.rfind("Brantel,", 0), 0u) << identity.bytes;
    ASSERT_EQ(Write(vi, ":FREQ 12345678\n:FREQ?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 100).bytes, "12345678\n");
}

TEST_F(WinSession, CountCutsTheReplyAndTheRestFollows)
{
    // "12345678\n" read with a count of 5 gives "12345" and VI_SUCCESS_MAX_CNT; the next read
    // returns the remaining "678\n".
    ASSERT_EQ(Write(vi, ":FREQ 12345678;:FREQ?\n"), VI_SUCCESS);
    const ReadResult first = Read(vi, 5);
    EXPECT_EQ(first.status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(first.bytes, "12345");
    const ReadResult rest = Read(vi, 100);
    EXPECT_EQ(rest.status, VI_SUCCESS);
    EXPECT_EQ(rest.bytes, "678\n");
}

TEST_F(WinSession, RepliesOfOneChunkAndOfFiveChunks)
{
    // Each read asks for exactly the reply's length, and the last byte must be the newline.
    ASSERT_EQ(Write(vi, "BLOB1000?\n"), VI_SUCCESS);
    const ReadResult chunk = Read(vi, 1000);
    EXPECT_EQ(chunk.status, VI_SUCCESS);
    ASSERT_EQ(chunk.bytes.size(), 1000u);
    EXPECT_EQ(chunk.bytes.back(), '\n');

    ASSERT_EQ(Write(vi, "BLOB5000?\n"), VI_SUCCESS);
    const ReadResult five = Read(vi, 5000);
    EXPECT_EQ(five.status, VI_SUCCESS);
    ASSERT_EQ(five.bytes.size(), 5000u);
    EXPECT_EQ(five.bytes.back(), '\n');
}

TEST_F(WinSession, FormattedIoThroughAVaListAcrossTheDll)
{
    double hz = 0;
    // The write format's argument 2e9 comes first, then the read format's &hz.
    EXPECT_EQ(scQueryf(vi, ":FREQ %f;:FREQ?\n", "%lf", 2e9, &hz), VI_SUCCESS);
    EXPECT_EQ(hz, 2e9);
    ASSERT_EQ(scPrintf(vi, ":POW %d\n", -7), VI_SUCCESS);
    double level = 0;
    EXPECT_EQ(scQueryf(vi, ":POW?\n", "%lf", &level), VI_SUCCESS);
    EXPECT_EQ(level, -7.0);
}

TEST_F(WinSession, FastSettingsUnsupportedWithoutThePacketDriver)
{
    // Starts at 5 so the test sees the call overwrite it with 0.
    ViUInt32 supported = 5;
    EXPECT_EQ(scFastSettingSupported(vi, kNelFrequency, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
}

TEST(WinSessionOpen, RefusedConnectIsNotFound)
{
    // Port 1 on loopback: nothing listens there.
    ViSession vi = 77;
    EXPECT_EQ(scOpen(kRm, const_cast<ViRsrc>("TCPIP::127.0.0.1::1::SOCKET"), 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, 0u);
}

TEST(WinSessionOpen, ThousandOpensAndClosesLeakNoHandle)
{
    const std::string resource = Resource("RELAY_WIN_SIM");
    ASSERT_FALSE(resource.empty());
    // The first round creates what lives for the whole process (Winsock's own state).
    ViSession vi = 0;
    ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(resource.c_str()), 0, 0, &vi), VI_SUCCESS);
    ASSERT_EQ(scClose(vi), VI_SUCCESS);
    const DWORD before = processhandles::Count();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < kOpenCloseRounds; ++round) {
        ASSERT_EQ(scOpen(kRm, const_cast<ViRsrc>(resource.c_str()), 0, 0, &vi), VI_SUCCESS) << "round " << round;
        ASSERT_EQ(scClose(vi), VI_SUCCESS);
    }
    const DWORD after = processhandles::Count();
    // Growth up to kHandleSlack is allowed; more than that fails the test.
    EXPECT_LE(after, before + kHandleSlack) << "before " << before << ", after " << after;
    std::printf("process handles before %lu, after %lu\n", static_cast<unsigned long>(before),
                static_cast<unsigned long>(after));
}

class ClosingPeer : public WinSession {
protected:
    const char* Variable() const override { return "RELAY_WIN_SIM_CLOSING"; }
};

TEST_F(ClosingPeer, PeerClosingIsConnectionLostFromTheNextRead)
{
    double hz = 0;
    EXPECT_EQ(scQueryf(vi, ":FREQ?\n", "%lf", &hz), VI_SUCCESS) << "the second line is still answered";
    EXPECT_EQ(Read(vi, 100).status, VI_ERROR_CONN_LOST);
    EXPECT_EQ(Write(vi, ":FREQ?\n"), VI_ERROR_CONN_LOST);
}

}  // namespace
