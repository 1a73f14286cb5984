// Host commands: recognised by the device, run one at a time on the executer thread, answered out
// of band or through the message channel.
#include "HostCommandRecorder.h"
#include "HwPCIeClientDevice.h"
#include "SimDevice.h"
#include "TestNodes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace devicetest {
namespace {

using Brantel::CHwPCIeClientDevice;
using testsupport::waitUntil;

// The reply the recorder hands back for every scan. A direct call must pass it unchanged to the
// socket peer. Through the message channel it comes back as one line without its final newline.
constexpr const char* kScanReply = "SPHC01:\"PAX,,100001,0\"\n";
// How long a test waits to show that something has not happened yet. Each passing check of this
// kind costs this much time.
constexpr std::chrono::milliseconds kStillWaiting{300};

// One row of the direct table: the text, how much of it is passed, the expected return, the name
// of the call the recorder should see, and the slave type and serial a link call should carry.
struct DirectCase {
    const char* text;
    int length;  // -1: the whole text
    int result;
    const char* call;  // what reaches the driver interface, "" for nothing
    unsigned slaveType;
    int slaveSerial;
};

// Lets gtest print a failing row by its text and length instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const DirectCase& c)
{
    return os << '"' << c.text << "\" length " << c.length;
}

class TryToExecuteTest : public testing::TestWithParam<DirectCase> {};

TEST_P(TryToExecuteTest, RecognisesHostCommandsAndRunsTheKnownOnes)
{
    const DirectCase& c = GetParam();
    HostCommandRecorder recorder;
    recorder.setScanReply(kScanReply);
    SocketPairNode pair;
    ASSERT_TRUE(pair.ok());
    // The device works on the socket pair's handles, with the recorder as its driver interface.
    auto device = std::make_unique<CHwPCIeClientDevice>(pair.node().fd, pair.node().shared, pair.node().registerPage,
                                                        kNelType, kNelSerial, 3, &recorder, true);
    // Copies the text into writable storage, terminator included, because the method takes a
    // non-const buffer. The length passed may stop before the terminator: with length 7,
    // "SPHC01:SCAN?" is seen only as "SPHC01:".
    std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
    const int length = c.length < 0 ? static_cast<int>(std::strlen(c.text)) : c.length;
    // A return of 1 means the text was taken as a host command, and 0 means it was not. In the
    // table, 1 comes back even for commands that trigger no call, such as "SPHC01:FOO" or
    // "SPHC01:SCAN" (length 11, without the '?').
    EXPECT_EQ(device->TryToExecuteHostCommand(buffer.data(), length), c.result);
    // Destroying the device waits for the command.
    device.reset();

    // The calls are read only after the device is gone, so the recorder is no longer being written
    // to.
    const std::vector<HostCall> calls = recorder.calls();
    if (std::strlen(c.call) == 0) {
        // gtest streams the message only when the check fails, so front() is only reached when the
        // vector is not empty.
        EXPECT_TRUE(calls.empty()) << calls.front().what;
        return;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, c.call);
    // A scan is answered through the originator, so its reply must appear at the peer. Every other
    // call carries the device's own type and serial, plus the slave parsed from the text.
    if (calls[0].what == "scan") {
        EXPECT_NE(calls[0].originator, nullptr);
        EXPECT_EQ(pair.drainPeer(), kScanReply);
    } else {
        EXPECT_EQ(calls[0].type, static_cast<unsigned>(kNelType));
        EXPECT_EQ(calls[0].serial, kNelSerial);
        EXPECT_EQ(calls[0].slaveType, c.slaveType);
        EXPECT_EQ(calls[0].slaveSerial, c.slaveSerial);
    }
}

// "LINK? 0,100001" gives slave type 0 and serial 100001, and "LINK? 2" gives type 2 and serial 0.
// With no space after "LINK?", or with a serial too large, the text is still recognised but makes
// no call.
INSTANTIATE_TEST_SUITE_P(
    Table, TryToExecuteTest,
    testing::Values(DirectCase{"SPHC01:", -1, 0, "", 0, 0}, DirectCase{"SPHC01:SCAN?", -1, 1, "scan", 0, 0},
                    DirectCase{"SPHC01:SCAN?", 7, 0, "", 0, 0}, DirectCase{"SPHC01:SCAN?", 11, 1, "", 0, 0},
                    DirectCase{"XPHC01:SCAN?", -1, 0, "", 0, 0},
                    DirectCase{"SPHC01:LINK? 0,100001", -1, 1, "link", 0, 100001},
                    DirectCase{"SPHC01:LINK? 2", -1, 1, "link", 2, 0},
                    DirectCase{"SPHC01:LINK?0,100001", -1, 1, "", 0, 0},
                    DirectCase{"SPHC01:LINK? 0,99999999999", -1, 1, "", 0, 0},
                    DirectCase{"SPHC01:UNLINK", -1, 1, "unlink", 0, 0}, DirectCase{"SPHC01:FOO", -1, 1, "", 0, 0}));

// With a null interface the command is still recognised and consumed, returning 1. Nothing is
// answered.
TEST(TryToExecuteWithoutInterfaceTest, ACommandWithNoInterfaceDoesNothing)
{
    SocketPairNode pair;
    ASSERT_TRUE(pair.ok());
    {
        CHwPCIeClientDevice device(pair.node().fd, pair.node().shared, pair.node().registerPage, kNelType, kNelSerial,
                                   3, nullptr, true);
        char scan[] = "SPHC01:SCAN?";
        EXPECT_EQ(device.TryToExecuteHostCommand(scan, static_cast<int>(std::strlen(scan))), 1);
    }
    // Read after the device's scope has ended, so anything it would have written is already there.
    EXPECT_EQ(pair.drainPeer(), "");
}

// Through the device thread: the simulated instrument raises the command, the device fetches it.
class DeviceThreadTest : public SimDeviceTest {
protected:
    // Returns early on a fatal failure in the base set-up, since the device may then not exist.
    // The scan reply is set before Start, so the device thread cannot reach the recorder before it
    // has the reply.
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_recorder.setScanReply(kScanReply);
        m_device->Start();
    }

    // An assertion failure here ends only this helper; the calling test carries on.
    static void Raise(const char* text) { ASSERT_EQ(simpcie_raise_host_command(kNelNode, text), 0) << text; }
};

// The originator seen by the recorder must be this very device, seen through its interface type.
TEST_F(DeviceThreadTest, ScanIsAnsweredThroughTheMessageChannel)
{
    Raise("SPHC01:SCAN?");
    ASSERT_TRUE(m_recorder.waitForFinished(1));
    // waitForFinished only shows that the recorder returned. The reply is written after that, so
    // the test waits for the line itself.
    ASSERT_TRUE(waitUntil([] { return simpcie_line_count(kNelNode) == 1; }));
    EXPECT_EQ(Lines(kNelNode), std::vector<std::string>{"SPHC01:\"PAX,,100001,0\""});
    const std::vector<HostCall> calls = m_recorder.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].originator, static_cast<Brantel::IHwPCIeClientDevice*>(m_device.get()));
}

TEST_F(DeviceThreadTest, LinkIsAnsweredOutOfBandWithItsResult)
{
    // waitForFinished takes a running total, so the count grows by one for each command.
    std::size_t finished = 0;
    // Each result is answered out of band as "SPHC01:" followed by the number and a newline: 0
    // gives "SPHC01:0\n", and -1 gives "SPHC01:-1\n".
    for (int result : {0, -1}) {
        m_recorder.setLinkResult(result);
        Raise("SPHC01:LINK? 0,100001");
        ASSERT_TRUE(m_recorder.waitForFinished(++finished));
    }
    ASSERT_TRUE(waitUntil([] { return simpcie_oob_count(kNelNode) == 2; }));
    EXPECT_EQ(OutOfBandTexts(kNelNode), (std::vector<std::string>{"SPHC01:0\n", "SPHC01:-1\n"}));
    for (const HostCall& call : m_recorder.calls()) {
        EXPECT_EQ(call.what, "link");
        EXPECT_EQ(call.type, static_cast<unsigned>(kNelType));
        EXPECT_EQ(call.serial, kNelSerial);
        EXPECT_EQ(call.slaveType, static_cast<unsigned>(kPaxType));
        EXPECT_EQ(call.slaveSerial, kPaxSerial);
    }
    // Two rings of the same doorbell in quick succession may be seen as one.
    EXPECT_TRUE(waitUntil([] { return Stats(kNelNode).oob_doorbells >= 1; }));
}

TEST_F(DeviceThreadTest, UnlinkIsAnsweredOutOfBand)
{
    // The unlink result is passed back unchanged in the out-of-band answer.
    m_recorder.setUnlinkResult(-1);
    Raise("SPHC01:UNLINK");
    ASSERT_TRUE(waitUntil([] { return simpcie_oob_count(kNelNode) == 1; }));
    EXPECT_EQ(OutOfBandTexts(kNelNode), std::vector<std::string>{"SPHC01:-1\n"});
}

TEST_F(DeviceThreadTest, TextsThatAreNoKnownCommandGetNoAnswer)
{
    // Each is fetched before the scan behind it, so once the scan has run they were all seen.
    for (const char* text : {"SPHC01:", "SPHC01:LINK?0,100001", "SPHC01:LINK?", "PHC01:SCAN?", "SPHC01:NOTHING"}) {
        // None of these texts is a known command: one has no command word, one lacks the space
        // after "LINK?", one has no arguments, one lacks the leading 'S', and one uses an unknown
        // word.
        Raise(text);
    }
    Raise("SPHC01:SCAN?");
    ASSERT_TRUE(m_recorder.waitForFinished(1));
    ASSERT_TRUE(waitUntil([] { return simpcie_line_count(kNelNode) == 1; }));
    // A queue empty on the simulated side confirms that every raised text was fetched.
    ASSERT_TRUE(waitUntil([] { return simpcie_pending_host_commands(kNelNode) == 0; }));
    const std::vector<HostCall> calls = m_recorder.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "scan");
    EXPECT_EQ(simpcie_oob_count(kNelNode), 0);
}

TEST_F(DeviceThreadTest, SecondCommandWaitsForTheFirst)
{
    // While held, the recorder blocks inside each call it receives until release.
    m_recorder.hold();
    Raise("SPHC01:SCAN?");
    Raise("SPHC01:UNLINK");
    // waitForCalls counts calls that have begun; waitForFinished counts calls that have returned.
    ASSERT_TRUE(m_recorder.waitForCalls(1));
    // While the scan is held the unlink must not start.
    EXPECT_FALSE(m_recorder.waitForCalls(2, kStillWaiting));
    m_recorder.release();
    ASSERT_TRUE(m_recorder.waitForFinished(2));
    // Begin and end events alternate, showing that the unlink ran only after the scan had ended.
    EXPECT_EQ(m_recorder.events(), (std::vector<std::string>{"scan-begin", "scan-end", "unlink-begin", "unlink-end"}));
}

TEST_F(DeviceThreadTest, CloseWaitsForTheRunningCommandAndItsAnswer)
{
    // The link is held so that Close is reached while a command is still running.
    m_recorder.hold();
    Raise("SPHC01:LINK? 0,100001");
    ASSERT_TRUE(m_recorder.waitForCalls(1));
    // Standard error is captured so the closing thread's output stays out of the test log. It is
    // not checked.
    testing::internal::CaptureStderr();
    // Close runs on another thread because it blocks until the held command finishes.
    auto closing = std::async(std::launch::async, [this] { m_device->Close(); });
    // Close is still blocked after kStillWaiting, because the command has not been released.
    EXPECT_EQ(closing.wait_for(kStillWaiting), std::future_status::timeout);
    m_recorder.release();
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    testing::internal::GetCapturedStderr();
    // The answer went out while the pages and the handle were still there, then "READY".
    EXPECT_EQ(OutOfBandTexts(kNelNode), (std::vector<std::string>{"SPHC01:0\n", "READY"}));
}

TEST_F(DeviceThreadTest, CloseEndsTheThreadAndReleasesTheNodeOnce)
{
    // Cancelled inside its interrupt wait, the thread says so.
    ASSERT_TRUE(waitUntil([] { return simpcie_irq_waiters(kNelNode) == 1; }));
    // The cancellation message is written during Close, so the capture must start before it.
    testing::internal::CaptureStderr();
    m_device->Close();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "PCIeClientIfcThread canceled!\n");
    // After Close the handle reads -1, and the simulated node is neither open nor mapped.
    EXPECT_EQ(m_device->GetDriverHandle(), -1);
    EXPECT_EQ(simpcie_is_open(kNelNode), 0);
    EXPECT_EQ(simpcie_mapping_count(kNelNode), 0);
    EXPECT_EQ(OutOfBandTexts(kNelNode), std::vector<std::string>{"READY"});
    // "READY" goes without a doorbell.
    EXPECT_EQ(Stats(kNelNode).oob_doorbells, 0u);

    // A second Close releases nothing more and sends no second "READY".
    m_device->Close();
    EXPECT_EQ(m_device->GetDriverHandle(), -1);
    EXPECT_EQ(OutOfBandTexts(kNelNode), std::vector<std::string>{"READY"});
    // A closed device cannot be started again.
    m_device->Start();
    // running() stays false because Start on a closed device does not start the thread.
    EXPECT_FALSE(m_device->running());
}

// Close without any Start still releases the node and sends "READY".
TEST_F(SimDeviceTest, CloseOfADeviceNeverStartedReleasesTheNode)
{
    m_device->Close();
    EXPECT_EQ(simpcie_is_open(kNelNode), 0);
    EXPECT_EQ(OutOfBandTexts(kNelNode), std::vector<std::string>{"READY"});
}

}  // namespace
}  // namespace devicetest
