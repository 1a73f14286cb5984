// Receives that never end by themselves: a peer that keeps sending, paced or
// at full speed. Each call returns within the documented bounds, with its
// stated status and bounded memory. One test per process (CTest runs them
// apart), so that the peak memory measured is this test's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "peak_memory.h"
#include "sc_calls.h"
#include "sim_process.h"
#include "socketrelay.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr size_t kMiB = 1024 * 1024;
constexpr char kEndlessQuery[] = "DATA?";
// The reply buffer stops at the bound; while it grows, the old and the new
// buffer live side by side, and a sanitizer keeps freed ones for a while.
constexpr size_t kMemoryAllowance = 2 * SOCKETRELAY_MAX_REPLY_BYTES + 32 * kMiB;
// Scheduling and sanitizers beyond the bound itself.
constexpr milliseconds kSlack{1500};

struct StreamCase {
    const char* name;
    unsigned pauseUs;  // between 1000-byte pieces; 0: full speed
    unsigned timeoutMs;
};

// A paced peer: 1000 bytes every 0.1 ms (10 MB/s). Each piece arrives whole,
// so every read is a full chunk and only the time bound ends the receive.
const StreamCase kPaced{"paced", 100, 300};
// A peer at full speed: the size bound ends the receive, unless the peer
// falls more than the framing's pause behind for a moment, which ends the
// reply there (a reply ends at the first short read).
const StreamCase kFullSpeed{"full_speed", 0, 20000};

struct Measured {
    ViStatus status;
    milliseconds elapsed;
    size_t grownBytes;
};

template <class Call>
Measured Measure(const char* what, Call call)
{
    const size_t peakBefore = boundstest::PeakResidentBytes();
    const auto start = Clock::now();
    const ViStatus status = call();
    const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    const size_t grown = boundstest::PeakResidentBytes() - peakBefore;
    std::printf("%s: returned 0x%08X after %lld ms; peak memory grew by %zu KiB\n", what, static_cast<unsigned>(status),
                static_cast<long long>(elapsed.count()), grown / 1024);
    return {status, elapsed, grown};
}

class EndlessReply : public ::testing::Test {
protected:
    ViSession open(simsupport::SimProcess& sim, unsigned timeoutMs)
    {
        ViSession vi = 0;
        EXPECT_EQ(scOpen(SOCKETRELAY_RM_HANDLE, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &vi), VI_SUCCESS);
        EXPECT_EQ(scSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs), VI_SUCCESS);
        EXPECT_EQ(sccalls::Printf(vi, "%s\n", kEndlessQuery), VI_SUCCESS);
        return vi;
    }
    static std::vector<std::string> Peer(const StreamCase& c)
    {
        return {"--endless", std::string(kEndlessQuery) + ":" + std::to_string(c.pauseUs)};
    }
};

TEST_F(EndlessReply, PacedPeerEndsScanfAtTheTimeBound)
{
    simsupport::SimProcess sim(Peer(kPaced));
    const ViSession vi = open(sim, kPaced.timeoutMs);
    char word[16] = "untouched";
    const Measured m = Measure("paced scanf", [&] { return sccalls::Scanf(vi, "%15s", word); });
    EXPECT_EQ(m.status, VI_ERROR_TMO);
    EXPECT_STREQ(word, "untouched") << "no part of an unbounded reply is scanned";
    EXPECT_GE(m.elapsed, milliseconds(SOCKETRELAY_RECEIVE_TIME_MULTIPLE * kPaced.timeoutMs));
    EXPECT_LE(m.elapsed, milliseconds(SOCKETRELAY_RECEIVE_TIME_MULTIPLE * kPaced.timeoutMs) + kSlack);
    EXPECT_LE(m.grownBytes, kMemoryAllowance);
    // The rest of the stream would be read as the next reply: the connection is gone.
    EXPECT_EQ(sccalls::Scanf(vi, "%15s", word), VI_ERROR_CONN_LOST);
    EXPECT_EQ(scClose(vi), VI_SUCCESS);
}

TEST_F(EndlessReply, FullSpeedPeerNeverHandsOutMoreThanTheBound)
{
    simsupport::SimProcess sim(Peer(kFullSpeed));
    const ViSession vi = open(sim, kFullSpeed.timeoutMs);
    std::vector<ViByte> buffer(SOCKETRELAY_MAX_REPLY_BYTES + kMiB);
    ViUInt32 count = 0;
    const Measured m = Measure("full-speed read",
                               [&] { return scRead(vi, buffer.data(), static_cast<ViUInt32>(buffer.size()), &count); });
    std::printf("full-speed read: %u bytes handed out\n", static_cast<unsigned>(count));
    if (m.status == VI_ERROR_IO) {
        EXPECT_EQ(sccalls::Scanf(vi, "%*s"), VI_ERROR_CONN_LOST) << "the size bound closes the connection";
    } else {
        EXPECT_EQ(m.status, VI_SUCCESS) << "otherwise only a short read ends the reply";
        EXPECT_LE(count, SOCKETRELAY_MAX_REPLY_BYTES);
    }
    EXPECT_LE(m.elapsed, milliseconds(SOCKETRELAY_RECEIVE_TIME_MULTIPLE * kFullSpeed.timeoutMs) + kSlack);
    EXPECT_LE(m.grownBytes, kMemoryAllowance);
    EXPECT_EQ(scClose(vi), VI_SUCCESS);
}

TEST(EndlessIdentification, OpenFailsAtTheIdentificationBound)
{
    simsupport::SimProcess sim({"--endless", "*IDN?:" + std::to_string(kPaced.pauseUs)});
    ViSession vi = 77;
    const Measured m = Measure("paced identification", [&] {
        return scOpen(SOCKETRELAY_RM_HANDLE, const_cast<ViRsrc>(sim.resource().c_str()), 0, 0, &vi);
    });
    // An identification is far shorter than its bound: the stream breaks it.
    EXPECT_EQ(m.status, VI_ERROR_IO);
    EXPECT_EQ(vi, 0u) << "no session handed out";
    // 64 KiB at 10 MB/s, well inside one default timeout.
    EXPECT_LE(m.elapsed, kSlack);
    EXPECT_LE(m.grownBytes, 16 * kMiB);
}

}  // namespace
