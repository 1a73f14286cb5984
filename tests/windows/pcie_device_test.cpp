// The PCIe device transport and driver interface of the Windows build against a driver of the
// test's own, installed through the driver call table (wine has no PCIe driver). The fake serves
// the control codes with the simulated instruments' logic.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "FakePCIeDriver.h"
#include "DeviceNode.h"
#include "HwPCIeClientDevice.h"
#include "HwPCIeClientIfc.h"
#include "PCIeDriverCalls.h"

namespace {

using namespace Brantel;
using fakepcie::BlockInterrupt;
using fakepcie::FakeDriver;

// Two instruments, on minors 0 and 3. The opening test expects the NEL's firmware field to be
// reported as only the part after the dash, "3.05.100".
constexpr const char* kTwoInstruments =
    "pax0 type=PAX serial=100001 firmware=3.20.348\n"
    "pax3 type=NEL serial=100123 firmware=4.1-3.05.100\n";
// Set as the NEL's transfer block size in the device fixture. The register test checks that each
// register send moves the instrument's read position forward by exactly this many bytes.
constexpr unsigned kBlockSize = 256;  // the simulated instruments' register block
// The register test expects this value as the first word of a capability query's answer.
constexpr std::uint32_t kCapabilityMarker = 0x1F2E3C4B;

// Waits for a condition another thread brings about, at most five seconds.
bool WaitFor(const std::function<bool()>& condition)
{
    // The deadline is taken once, so the five seconds bound the whole wait however often the
    // condition is polled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // It yields instead of sleeping, so the caller sees the other thread's change as soon as
        // possible, at the cost of keeping a core busy.
        std::this_thread::yield();
    }
    return true;
}

// Returns a copy made inside withRecords, so the test compares a snapshot rather than holding on
// to the records.
simpcie_stats Stats(simpcie::PcieInstrument& instrument)
{
    return instrument.withRecords([](const simpcie::InstrumentRecords& records) { return records.stats; });
}

// Copies each out-of-band text into a plain vector inside withRecords, so callers can size and
// index the result after the accessor returns; the host-command test polls its size.
std::vector<std::string> OutOfBand(simpcie::PcieInstrument& instrument)
{
    return instrument.withRecords([](const simpcie::InstrumentRecords& records) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < records.outOfBand.size(); ++i) {
            texts.push_back(*records.outOfBand.at(i));
        }
        return texts;
    });
}

class PCIeDriverTest : public testing::Test {
protected:
    // The fake is built and its call table installed before the interface exists, so every driver
    // call the interface makes already reaches the fake.
    void Open(const std::string& config)
    {
        m_driver = std::make_unique<FakeDriver>(config);
        pciedriver::Install(&FakeDriver::calls());
        m_ifc = std::make_unique<CHwPCIeClientIfc>();
    }
    void TearDown() override
    {
        // The interface is destroyed first so that it releases its nodes, events and pages. The
        // three counters that follow then catch anything it leaked.
        m_ifc.reset();
        if (m_driver) {
            EXPECT_EQ(m_driver->openNodes(), 0);
            EXPECT_EQ(m_driver->openEvents(), 0);
            EXPECT_EQ(m_driver->mappedPages(), 0);
        }
        // Installing null goes back to the system's calls, as the missing-driver test relies on.
        // This is done before the fake is freed.
        pciedriver::Install(nullptr);
        m_driver.reset();
    }

    std::unique_ptr<FakeDriver> m_driver;
    std::unique_ptr<CHwPCIeClientIfc> m_ifc;
};

TEST_F(PCIeDriverTest, OpeningIdentifiesEveryNodeAndClosingReleasesIt)
{
    Open(kTwoInstruments);
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_PAX), 1);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 1);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_VOR), 0);
    CHwPCIeClientDevice* nel = m_ifc->GetDevice(DEVICETYPE_NEL, 0);
    ASSERT_NE(nel, nullptr);
    EXPECT_EQ(nel->GetSerialNumber(), 100123);
    // The minor comes from the node name: "pax3" gives 3.
    EXPECT_EQ(nel->GetMinor(), 3);
    EXPECT_STREQ(nel->GetFirmwareVersion(), "3.05.100");
    EXPECT_EQ(m_driver->openNodes(), 2);
    // Two pages and one enabled interrupt per opened node, so two nodes give 4 and 2.
    EXPECT_EQ(m_driver->mappedPages(), 4);
    EXPECT_EQ(m_driver->enabledInterrupts(), 2);

    // Configuration space, the two pages, then the interrupts, before any message.
    const std::vector<DWORD> codes = m_driver->controlCodes(3);
    ASSERT_GE(codes.size(), 7u);
    // Only the first seven codes of minor 3 are compared. They are three configuration reads with
    // a page mapping after the second and third, then the interrupt is set up and enabled. Later
    // codes are message traffic.
    const std::vector<DWORD> opening(codes.begin(), codes.begin() + 7);
    EXPECT_EQ(opening, (std::vector<DWORD>{
                           fakepcie::kReadConfigSpace,
                           fakepcie::kReadConfigSpace,
                           fakepcie::kMapUserPhysicalMemory,
                           fakepcie::kReadConfigSpace,
                           fakepcie::kMapUserPhysicalMemory,
                           fakepcie::kInitInterrupt,
                           fakepcie::kEnableInterrupt,
                       }));

    EXPECT_EQ(m_ifc->CloseDriver(), 0);
    EXPECT_EQ(m_driver->openNodes(), 0);
    EXPECT_EQ(m_driver->mappedPages(), 0);
    EXPECT_EQ(m_driver->enabledInterrupts(), 0);
    EXPECT_EQ(m_driver->openEvents(), 0);
    // This driver is told nothing out of band when the host lets go.
    EXPECT_TRUE(OutOfBand(m_driver->instrument(3)).empty());
    // Closing must end with the interrupt closed and then both pages unmapped, the reverse of the
    // opening order.
    const std::vector<DWORD> closing = m_driver->controlCodes(3);
    ASSERT_GE(closing.size(), 3u);
    EXPECT_EQ(std::vector<DWORD>(closing.end() - 3, closing.end()),
              (std::vector<DWORD>{fakepcie::kCloseInterrupt, fakepcie::kUnmapUserPhysicalMemory,
                                  fakepcie::kUnmapUserPhysicalMemory}));
}

TEST_F(PCIeDriverTest, SharedPageRegionFollowsTheDeviceIdentifier)
{
    struct Case {
        std::uint16_t deviceId;
        int devices;  // listed
    };
    // Identifiers 198, 199 and 113 each leave the VOR listed. With 200 no device is listed,
    // OpenDriver returns 1 and no node stays open.
    for (const Case c : {Case{198, 1}, Case{199, 1}, Case{113, 1}, Case{200, 0}}) {
        SCOPED_TRACE(c.deviceId);
        Open("pax2 type=VOR serial=100777\n");
        m_driver->setDeviceId(2, c.deviceId);
        EXPECT_EQ(m_ifc->OpenDriver(), c.devices > 0 ? 0 : 1);
        EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_VOR), c.devices);
        // A node without a shared page is let go at once.
        EXPECT_EQ(m_driver->openNodes(), c.devices);
        // TearDown is run by hand so the leak checks run for every identifier and the next Open
        // starts from a fresh fake. The automatic TearDown at the end finds m_driver null and
        // skips its checks.
        TearDown();
    }
}

TEST_F(PCIeDriverTest, MissingDriverReportsNoDeviceAndNoCrash)
{
    // The system's calls: wine has no such device.
    pciedriver::Install(nullptr);
    CHwPCIeClientIfc ifc;
    testing::internal::CaptureStdout();
    // With no node to open, OpenDriver returns 1. GetDeviceInfo also returns 1 and leaves the
    // device pointer null.
    EXPECT_EQ(ifc.OpenDriver(), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ifc.GetNumDevices(DEVICETYPE_PAX), 0);
    IHwPCIeClientDevice* device = nullptr;
    int serial = -1;
    EXPECT_EQ(ifc.GetDeviceInfo(DEVICETYPE_PAX, 0, device, serial), 1);
    EXPECT_EQ(device, nullptr);
    // A node that is not there is no failure worth a line.
    EXPECT_EQ(printed, "");
}

TEST_F(PCIeDriverTest, OpeningFailureOtherThanNotFoundIsReported)
{
    Open("pax1 type=PAX serial=100001\npax2 type=NEL serial=100123\n");
    // Only the node on minor 1 is refused. OpenDriver still returns 0 because the NEL on minor 2
    // opens, so the PAX is missing from the list and the NEL is present.
    m_driver->setOpenError(1, ERROR_ACCESS_DENIED);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_ifc->OpenDriver(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CreateFile failed!  ERROR_FILE_NOT_FOUND = 5\n");
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_PAX), 0);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 1);
}

TEST_F(PCIeDriverTest, SilentInstrumentIsReportedAndItsNodeReleased)
{
    Open("pax0 type=PAX serial=100001\n");
    // The PAX never answers its identity query. It is left out of the list, and its node and
    // interrupt are released, while OpenDriver still returns 0.
    m_driver->instrument(0).setFaults(SIMPCIE_FAULT_SILENT_IDN);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_ifc->OpenDriver(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No reply to *idn?\n");
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_PAX), 0);
    EXPECT_EQ(m_driver->openNodes(), 0);
    EXPECT_EQ(m_driver->enabledInterrupts(), 0);
}

TEST_F(PCIeDriverTest, RefusedMessageRequestsAreReportedWithTheirError)
{
    Open(kTwoInstruments);
    // A handle the driver never gave out.
    const DeviceNodeHandle stranger = 0x4000;
    char buffer[8] = {};
    struct Case {
        const char* name;
        std::function<long()> call;
        const char* printed;
    };
    const Case cases[] = {
        {"write", [&] { return DeviceNodeWrite(stranger, "x", 1); }, "IOCTL_LUMAX_WRITE_FIFO failed - 6\n"},
        {"read", [&] { return DeviceNodeRead(stranger, buffer, sizeof buffer); }, "IOCTL_LUMAX_READ_FIFO failed - 6\n"},
        {"readiness", [&] { return static_cast<long>(DeviceNodeWaitReadable(stranger, 0)); },
         "IOCTL_LUMAX_POLL_SELECT_RD failed - 6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // Each refused request returns the negated Win32 error, -6 for ERROR_INVALID_HANDLE, and
        // prints the control name with the positive code.
        EXPECT_EQ(c.call(), -static_cast<long>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

class PCIeDeviceTest : public PCIeDriverTest {
protected:
    // Both instruments are opened and the NEL's block size is set. The NEL's records are cleared
    // last, so the counters the tests check start after the opening's own traffic.
    void SetUp() override
    {
        Open(kTwoInstruments);
        ASSERT_EQ(m_ifc->OpenDriver(), 0);
        m_ifc->SetTransferBlockSize(DEVICETYPE_NEL, kBlockSize);
        m_device = m_ifc->GetDevice(DEVICETYPE_NEL, 0);
        ASSERT_NE(m_device, nullptr);
        m_driver->instrument(3).clearRecords();
    }

    CHwPCIeClientDevice* m_device = nullptr;
};

TEST_F(PCIeDeviceTest, QueryCarriesTheInstrumentsReply)
{
    char reply[256];
    // The return value is the number of reply bytes, and the reply is not NUL-terminated, so the
    // text is built from that count.
    const int received = m_device->Query("*IDN?\n", reply, sizeof reply);
    ASSERT_GT(received, 0);
    const std::string text(reply, static_cast<std::size_t>(received));
    EXPECT_NE(text.find("NEL"), std::string::npos) << text;
    EXPECT_NE(text.find("/100123"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(PCIeDeviceTest, LongMessageGoesInPiecesOf32767)
{
    std::string message(69999, 'x');
    message += '\n';
    // 69999 'x' plus the newline make 70000 bytes. SendMsg returns the total it sent, not the size
    // of the last piece.
    EXPECT_EQ(m_device->SendMsg(message.data(), static_cast<unsigned>(message.size())), 70000);
    const std::vector<std::size_t> writes = m_driver->writeSizes(3);
    ASSERT_GE(writes.size(), 3u);
    // 70000 = 32767 + 32767 + 4466, so the message goes as two full pieces and then the rest.
    EXPECT_EQ(std::vector<std::size_t>(writes.end() - 3, writes.end()), (std::vector<std::size_t>{32767, 32767, 4466}));
    // The instrument's last line holds 69999 characters, without its newline, so the three pieces
    // arrived joined into one line.
    const std::size_t lineLength = m_driver->instrument(3).withRecords(
        [](const simpcie::InstrumentRecords& records) { return records.lines.at(records.lines.size() - 1)->size(); });
    EXPECT_EQ(lineLength, 69999u);
}

TEST_F(PCIeDeviceTest, ReadinessAndReadsOfAtMostTheBuffer)
{
    // With nothing sent, neither a wait of -1 nor one of 20 reports data.
    EXPECT_FALSE(m_device->IsDataAvailable(-1));
    EXPECT_FALSE(m_device->IsDataAvailable(20));
    ASSERT_EQ(m_device->SendMsg("*IDN?\n", 6), 6);
    EXPECT_TRUE(m_device->IsDataAvailable(1000));
    char head[8];
    // Only 8 bytes of the longer identity reply are read, so readiness stays true until
    // ClearBuffers throws away the remainder.
    EXPECT_EQ(m_device->ReceiveMsg(head, sizeof head), 8);
    EXPECT_TRUE(m_device->IsDataAvailable(-1));
    m_device->ClearBuffers();
    EXPECT_FALSE(m_device->IsDataAvailable(-1));
}

TEST_F(PCIeDeviceTest, PendingMessageRequestIsAFailure)
{
    // FIFO requests now end in ERROR_IO_PENDING. Both directions must return kMsgFailed, and their
    // two messages are printed without newlines.
    m_driver->setFifoError(ERROR_IO_PENDING);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_device->SendMsg("*IDN?\n", 6), CHwPCIeClientDevice::kMsgFailed);
    char reply[16];
    EXPECT_EQ(m_device->ReceiveMsg(reply, sizeof reply), CHwPCIeClientDevice::kMsgFailed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "IOCTL_LUMAX_WRITE_FIFO: write started ok, but IO pending!"
              "IOCTL_LUMAX_READ_FIFO: read started ok, but IO pending!");
    m_driver->setFifoError(0);
}

// Runs the same transfers with the fake's block interrupt delivered either through the event or at
// once.
class PCIeRegisterTest : public PCIeDeviceTest, public testing::WithParamInterface<BlockInterrupt> {};

TEST_P(PCIeRegisterTest, TransfersRingTheDoorbellAndWaitOnTheNamedEvent)
{
    m_driver->setBlockInterrupt(GetParam());
    simpcie::PcieInstrument& instrument = m_driver->instrument(3);
    const std::uint32_t start = instrument.readPosition();

    const std::uint32_t noBits = 0;
    ASSERT_EQ(m_device->SetReg(reinterpret_cast<const char*>(&noBits), 0, sizeof noBits), 0);
    EXPECT_EQ(m_device->SendReg(), 0);
    EXPECT_EQ(Stats(instrument).register_sets, 1u);
    // One SendReg moves the read position by one block: start + 256.
    EXPECT_EQ(instrument.readPosition(), start + kBlockSize);

    unsigned answer[2] = {};
    ASSERT_EQ(m_device->SetReg(reinterpret_cast<const char*>(&noBits), 0, sizeof noBits), 0);
    EXPECT_EQ(m_device->QueryCapabilities(answer, sizeof answer), 0);
    EXPECT_EQ(answer[0], kCapabilityMarker);
    EXPECT_EQ(Stats(instrument).capability_queries, 1u);

    EXPECT_EQ(m_device->SendControlMessage(9), 0);
    EXPECT_EQ(Stats(instrument).control_messages, 1u);
    // Three transfers, the register set, the capability query and the control message, give three
    // block interrupts.
    EXPECT_EQ(Stats(instrument).block_interrupts, 3u);

    // One event per wait kind of the node, kept from one transfer to the next.
    const std::vector<std::string> names = m_driver->eventNames();
    // After three transfers there is still exactly one event per name, so each wait kind's event
    // is reused rather than made again for each transfer.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Global\\WAITIRQMASK31"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Global\\WAITIRQMASK34"), 1);
}

INSTANTIATE_TEST_SUITE_P(Interrupts, PCIeRegisterTest,
                         testing::Values(BlockInterrupt::ByEvent, BlockInterrupt::AtOnce));

TEST_F(PCIeDeviceTest, RegisterFaultsAreToldApart)
{
    const std::uint32_t noBits = 0;
    simpcie::PcieInstrument& instrument = m_driver->instrument(3);
    // A 50 ms timeout keeps the stalled transfer below short.
    m_device->SetTimeoutValue(50);

    instrument.setFaults(SIMPCIE_FAULT_STALL_BLOCKS);
    ASSERT_EQ(m_device->SetReg(reinterpret_cast<const char*>(&noBits), 0, sizeof noBits), 0);
    // Stalled blocks return kRegNotAcknowledged. A failed wait request returns kRegTransferFailed
    // instead and prints its error to stderr, so the two faults give different results.
    EXPECT_EQ(m_device->SendReg(), CHwPCIeClientDevice::kRegNotAcknowledged);

    instrument.setFaults(SIMPCIE_FAULT_WAIT_FAILS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_device->SendReg(), CHwPCIeClientDevice::kRegTransferFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "IOCTL_LUMAX_WAIT_IRQ_MASK failed - 1117\n");
    instrument.setFaults(0);
}

TEST_F(PCIeDeviceTest, FullFifoIsWaitedForInSteps)
{
    // With a block size of 0, a one-byte SetReg prints ten waiting lines and a timeout line, then
    // returns kRegFifoBusy.
    m_ifc->SetTransferBlockSize(DEVICETYPE_NEL, 0);
    testing::internal::CaptureStdout();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(m_device->SetReg("x", 0, 1), CHwPCIeClientDevice::kRegFifoBusy);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        expected += "Waiting for device\n";
    }
    expected += "Timeout waiting for device\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    // Ten waits of 10 ms, not of 100 ms.
    EXPECT_LT(elapsed, std::chrono::milliseconds(900));
}

TEST_F(PCIeDeviceTest, HostCommandsLinkAndUnlinkThroughTheDriver)
{
    simpcie::PcieInstrument& master = m_driver->instrument(0);
    simpcie::PcieInstrument& slave = m_driver->instrument(3);
    master.clearRecords();

    // The command is raised on minor 0's node and answered as out-of-band text on the master from
    // another thread, which is why each check waits with WaitFor.
    m_driver->raiseHostCommand(0, "SPHC01:LINK? 1,100123");
    ASSERT_TRUE(WaitFor([&] { return OutOfBand(master).size() == 1; }));
    EXPECT_EQ(OutOfBand(master)[0], "SPHC01:0\n");
    // The link names serial 100123, so the master's linked minor becomes 3 and the slave's link
    // state turns true.
    EXPECT_EQ(m_driver->linkedMinor(0), 3);
    ASSERT_TRUE(WaitFor(
        [&] { return slave.withRecords([](const simpcie::InstrumentRecords& r) { return r.linkState == true; }); }));

    m_driver->raiseHostCommand(0, "SPHC01:UNLINK");
    ASSERT_TRUE(WaitFor([&] { return OutOfBand(master).size() == 2; }));
    EXPECT_EQ(OutOfBand(master)[1], "SPHC01:0\n");
    EXPECT_EQ(m_driver->linkedMinor(0), -1);

    // With linking failing, the master's answer becomes "-1" and the failed link request is
    // printed to stderr.
    master.setFaults(SIMPCIE_FAULT_LINK_FAILS);
    testing::internal::CaptureStderr();
    m_driver->raiseHostCommand(0, "SPHC01:LINK? 1,100123");
    ASSERT_TRUE(WaitFor([&] { return OutOfBand(master).size() == 3; }));
    EXPECT_EQ(OutOfBand(master)[2], "SPHC01:-1\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "IOCTL_LUMAX_LINK failed - 1117\n");
}

TEST_F(PCIeDriverTest, ThousandOpensAndClosesLeaveNothingOpen)
{
    Open("pax3 type=NEL serial=100123\n");
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(m_ifc->OpenDriver(), 0) << i;
        ASSERT_EQ(m_ifc->CloseDriver(), 0) << i;
    }
    // Each OpenDriver opens the single node once, so 1000 rounds give 1000 opens.
    EXPECT_EQ(m_driver->totalOpens(), 1000);
    // The device thread's event, once per opening; every one was closed again.
    EXPECT_EQ(m_driver->totalEvents(), 1000);
    EXPECT_EQ(m_driver->openNodes(), 0);
    EXPECT_EQ(m_driver->openEvents(), 0);
    EXPECT_EQ(m_driver->mappedPages(), 0);
}

}  // namespace
