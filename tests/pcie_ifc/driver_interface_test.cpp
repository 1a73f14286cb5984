// The driver interface on the simulated driver: opening and identifying the nodes, the device
// table, closing, the endpoint.
#include "HwPCIeClientDevice.h"
#include "HwPCIeClientIfc.h"
#include "IfcFixture.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace ifctest {
namespace {

using Brantel::CHwPCIeClientDevice;
using Brantel::IHwPCIeClientDevice;
using testsupport::waitUntil;

// One NEL on minor 0, whose firmware field contains a "-", and one PAX on minor 1.
constexpr const char* kNelAndPax =
    "pax0 type=NEL serial=100123 firmware=4.1-3.05.100\n"
    "pax1 type=PAX serial=100001 firmware=3.20.348\n";

std::string CapturedStdout()
{
    // Flushed so that text still buffered by the C stream is part of the capture.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST_F(IfcTest, SecondOpenReturnsAtOnceAndRescansNothing)
{
    Configure(kNelAndPax);
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    EXPECT_TRUE(m_ifc->IsOpen());
    // The first read after an open gives true and the next gives false.
    EXPECT_TRUE(m_ifc->IsStale());
    EXPECT_FALSE(m_ifc->IsStale());
    // The generator takes its neighbour list on its own thread: count its lines after that.
    EXPECT_FALSE(AwaitNeighborText(1).empty());
    // Counted only after the generator has taken its list, so later growth cannot come from the
    // first open.
    const std::size_t nelLines = Lines(0).size();
    const std::size_t paxLines = Lines(1).size();
    EXPECT_GT(nelLines, 0u);

    // Unchanged line counts show that the second open sent nothing to either instrument.
    EXPECT_EQ(m_ifc->OpenDriver(), 0);
    EXPECT_EQ(Lines(0).size(), nelLines);
    EXPECT_EQ(Lines(1).size(), paxLines);
    EXPECT_FALSE(m_ifc->IsStale());
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 1);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_PAX), 1);
}

TEST_F(IfcTest, NoNodeAtAllReportsMinorZeroOnce)
{
    Configure("");
    testing::internal::CaptureStdout();
    // With no node at all the open fails with 1. The printed message has no trailing newline.
    EXPECT_EQ(m_ifc->OpenDriver(), 1);
    EXPECT_EQ(CapturedStdout(), "pcie open to /dev/pax0 failed errno = 2");
    EXPECT_FALSE(m_ifc->IsOpen());
    for (const DEVICETYPE type : {DEVICETYPE_PAX, DEVICETYPE_NEL, DEVICETYPE_VOR}) {
        EXPECT_EQ(m_ifc->GetNumDevices(type), 0);
    }
    // Still closed: the next open tries again.
    testing::internal::CaptureStdout();
    // A failed open leaves the interface closed, so this open tries minor 0 again and prints the
    // same message.
    EXPECT_EQ(m_ifc->OpenDriver(), 1);
    EXPECT_EQ(CapturedStdout(), "pcie open to /dev/pax0 failed errno = 2");
}

TEST_F(IfcTest, MissingMinorZeroIsReportedAndTheOthersAreFound)
{
    Configure("pax5 type=VOR serial=100777\n");
    testing::internal::CaptureStdout();
    // Only the missing minor 0 is reported. The scan goes on past the other missing minors and
    // succeeds because it finds pax5.
    EXPECT_EQ(m_ifc->OpenDriver(), 0);
    EXPECT_EQ(CapturedStdout(), "pcie open to /dev/pax0 failed errno = 2");
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_VOR), 1);
}

TEST_F(IfcTest, DevicesAreFiledByTypeInMinorOrder)
{
    // Listed out of order: the table follows the minors.
    Configure(
        "pax5 type=NEL serial=100555\n"
        "pax7 type=PAX serial=100001\n"
        "pax3 type=NEL serial=100333\n");
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    ASSERT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 2);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_PAX), 1);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_VOR), 0);

    struct Expected {
        int index;
        int serial;
        int minor;
    };
    // In minor order, index 0 is pax3 with serial 100333 and index 1 is pax5 with serial 100555.
    for (const Expected& e : {Expected{0, 100333, 3}, Expected{1, 100555, 5}}) {
        IHwPCIeClientDevice* device = nullptr;
        int serial = -1;
        ASSERT_EQ(m_ifc->GetDeviceInfo(DEVICETYPE_NEL, e.index, device, serial), 0);
        EXPECT_EQ(serial, e.serial);
        ASSERT_NE(device, nullptr);
        // GetDeviceInfo returns the same object as GetDevice.
        EXPECT_EQ(device, m_ifc->GetDevice(DEVICETYPE_NEL, e.index));
        EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_NEL, e.index)->GetMinor(), e.minor);
        EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_NEL, e.index)->GetType(), DEVICETYPE_NEL);
    }
}

TEST_F(IfcTest, IdentificationGivesTypeSerialAndFirmware)
{
    Configure(
        "pax0 type=NEL idn=Brantel,SIM-NEL,SIM1000/100123,4.1-3.05.100\n"
        "pax1 type=PAX idn=Brantel,SIM-PAX,SIM1000/100001,3.20.348\n"
        "pax2 type=VOR idn=Brantel,VOR,SIM1000/100777,3.20.348\n"
        // Names no type: no device, and the node is closed again.
        "pax3 type=NEL idn=Brantel,Other,SIM1000/1,1.0\n");
    // Here the type comes from the idn model field. In pax3, "Other" contains none of PAX, NEL or
    // VOR.
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    struct Expected {
        DEVICETYPE type;
        int serial;
        const char* firmware;
    };
    // NEL: "4.1-3.05.100" gives the text after its "-", "3.05.100". VOR: no "-" anywhere, so the
    // whole field.
    for (const Expected& e : {Expected{DEVICETYPE_NEL, 100123, "3.05.100"},
                              // The "-" of the model field leaves no "-" for the fourth field.
                              Expected{DEVICETYPE_PAX, 100001, ""}, Expected{DEVICETYPE_VOR, 100777, "3.20.348"}}) {
        ASSERT_EQ(m_ifc->GetNumDevices(e.type), 1) << e.type;
        const CHwPCIeClientDevice* device = m_ifc->GetDevice(e.type, 0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetSerialNumber(), e.serial);
        EXPECT_STREQ(device->GetFirmwareVersion(), e.firmware);
    }
    // The unidentified node is neither left open nor mapped.
    EXPECT_EQ(simpcie_is_open(3), 0);
    EXPECT_EQ(simpcie_mapping_count(3), 0);
}

TEST_F(IfcTest, NeighborTextGoesToFirstTypeAbove301)
{
    Configure(
        "pax0 type=PAX serial=100010 firmware=3.01\n"
        "pax1 type=PAX serial=100011 firmware=3.0\n"
        "pax2 type=PAX serial=100012 firmware=3.1\n"
        "pax3 type=PAX serial=100013 firmware=3.20.348\n"
        "pax4 type=NEL serial=100123 firmware=3.5\n");
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    // Each item is type, name, serial and bond bit. Without a configured name, the name is the
    // type followed by the serial.
    const std::string expected =
        "\"PAX,PAX100010,100010,0\",\"PAX,PAX100011,100011,0\",\"PAX,PAX100012,100012,0\","
        "\"PAX,PAX100013,100013,0\",\"NEL,NEL100123,100123,0\"";
    // Only the PAX nodes with firmware 3.1 and 3.20.348 take the list. The one with 3.01, the one
    // with 3.0 and the NEL with 3.5 do not.
    EXPECT_EQ(AwaitNeighborText(2), expected);
    EXPECT_EQ(AwaitNeighborText(3), expected);
    // Sent in one pass with the two above: none of these took a list.
    EXPECT_EQ(NeighborText(0), "");
    EXPECT_EQ(NeighborText(1), "");
    EXPECT_EQ(NeighborText(4), "");
}

TEST_F(IfcTest, GetDeviceInfoOutOfRangeGivesNoDevice)
{
    Configure(kNelAndPax);
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    struct Case {
        int type;
        int index;
    };
    // Index past the one NEL, 16, -1, VOR with no device, UNKNOWN, and types -1 and 1000.
    for (const Case& c : {Case{DEVICETYPE_NEL, 1}, Case{DEVICETYPE_NEL, 16}, Case{DEVICETYPE_NEL, -1},
                          Case{DEVICETYPE_VOR, 0}, Case{DEVICETYPE_UNKNOWN, 0}, Case{-1, 0}, Case{1000, 0}}) {
        // Holds a device before the call, so that clearing it shows.
        IHwPCIeClientDevice* device = m_ifc->GetDevice(DEVICETYPE_NEL, 0);
        // Preset to -1 so that the call's write of 0 shows.
        int serial = -1;
        EXPECT_EQ(m_ifc->GetDeviceInfo(static_cast<DEVICETYPE>(c.type), c.index, device, serial), 1)
            << c.type << "/" << c.index;
        // Each failing call returns 1 and clears both outputs.
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(serial, 0);
        EXPECT_EQ(m_ifc->GetDevice(static_cast<DEVICETYPE>(c.type), c.index), nullptr);
    }
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_UNKNOWN), 0);
    EXPECT_EQ(m_ifc->GetNumDevices(static_cast<DEVICETYPE>(-1)), 0);

    // The failed calls leave the table intact: the real NEL entry is still found.
    IHwPCIeClientDevice* device = nullptr;
    int serial = 0;
    EXPECT_EQ(m_ifc->GetDeviceInfo(DEVICETYPE_NEL, 0, device, serial), 0);
    EXPECT_EQ(serial, 100123);
}

TEST_F(IfcTest, TransferBlockSizeReachesEveryDeviceOfTheType)
{
    Configure("pax0 type=NEL serial=100123\npax1 type=NEL serial=100124\npax2 type=PAX serial=100001\n");
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    // Set per type: both NEL devices take 256 and the PAX keeps 0.
    m_ifc->SetTransferBlockSize(DEVICETYPE_NEL, 256);
    EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_NEL, 0)->GetTransferBlockSize(), 256u);
    EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_NEL, 1)->GetTransferBlockSize(), 256u);
    EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_PAX, 0)->GetTransferBlockSize(), 0u);
    // A block larger than the FIFO, or a type outside the table, changes nothing.
    m_ifc->SetTransferBlockSize(DEVICETYPE_NEL, 5000);
    m_ifc->SetTransferBlockSize(DEVICETYPE_UNKNOWN, 128);
    // Neither the oversized 5000 nor the UNKNOWN type changed the stored 256.
    EXPECT_EQ(m_ifc->GetTransferBlockSize(DEVICETYPE_NEL), 256u);
    EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_NEL, 0)->GetTransferBlockSize(), 256u);

    // Reset by a new open.
    m_ifc->CloseDriver();
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    // A fresh open starts again from 0 for the type and for its device.
    EXPECT_EQ(m_ifc->GetTransferBlockSize(DEVICETYPE_NEL), 0u);
    EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_NEL, 0)->GetTransferBlockSize(), 0u);
}

TEST_F(IfcTest, CloseStopsDeviceThreadsAndAnotherOpenWorks)
{
    Configure(kNelAndPax);
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    // Each device thread waits for host commands.
    EXPECT_TRUE(waitUntil([] { return simpcie_irq_waiters(0) >= 1 && simpcie_irq_waiters(1) >= 1; }));
    // Checked after both threads are waiting for interrupts, so the device thread has started.
    EXPECT_TRUE(m_ifc->GetDevice(DEVICETYPE_NEL, 0)->running());

    EXPECT_EQ(m_ifc->CloseDriver(), 0);
    EXPECT_FALSE(m_ifc->IsOpen());
    EXPECT_EQ(simpcie_is_open(0), 0);
    EXPECT_EQ(simpcie_is_open(1), 0);
    EXPECT_EQ(simpcie_mapping_count(0), 0);
    // Closing also empties the device table and the neighbour table.
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 0);
    EXPECT_EQ(m_ifc->GetNeighborCount(), 0);
    const std::vector<std::string> oob = OutOfBandTexts(0);
    ASSERT_FALSE(oob.empty());
    // The last out-of-band text node 0 received before the close is "READY".
    EXPECT_EQ(oob.back(), "READY");
    // A second close on a closed interface still returns 0.
    EXPECT_EQ(m_ifc->CloseDriver(), 0);

    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    // The flag is set again by each successful open.
    EXPECT_TRUE(m_ifc->IsStale());
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 1);
    EXPECT_TRUE(waitUntil([] { return simpcie_irq_waiters(0) >= 1; }));
}

TEST_F(IfcTest, CloseWhileHostCommandsRunEndsThemFirst)
{
    Configure(
        "pax0 type=NEL serial=100123\npax1 type=PAX serial=100001\npax2 type=VOR serial=100777\n"
        "pax3 type=NEL serial=100124\npax4 type=NEL serial=100125\n");
    // Three rounds, each closing while commands are still being served.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(m_ifc->OpenDriver(), 0);
        // The commands are raised only once node 4's device thread is waiting for interrupts.
        ASSERT_TRUE(waitUntil([] { return simpcie_irq_waiters(4) >= 1; }));
        for (int node = 0; node < 5; ++node) {
            ASSERT_EQ(simpcie_raise_host_command(node, "SPHC01:SCAN?"), 0);
        }
        // Node 1 also asks for a link to the NEL with serial 100123, on top of its scan.
        ASSERT_EQ(simpcie_raise_host_command(1, "SPHC01:LINK? 1,100123"), 0);
        // The close returns 0 and leaves every node closed even with these commands in progress.
        EXPECT_EQ(m_ifc->CloseDriver(), 0);
        for (int node = 0; node < 5; ++node) {
            EXPECT_EQ(simpcie_is_open(node), 0);
        }
    }
}

TEST_F(IfcTest, SilentNodeIsSkippedAfterTwentyAttempts)
{
    Configure("pax0 type=PAX serial=100001\npax1 type=NEL serial=100123\n");
    // Node 0's instrument never answers "*IDN?".
    ASSERT_EQ(simpcie_set_faults(0, SIMPCIE_FAULT_SILENT_IDN), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    const std::string output = CapturedStdout();
    EXPECT_NE(output.find("No reply to *idn? from /dev/pax0\n"), std::string::npos) << output;
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_PAX), 0);
    ASSERT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 1);
    EXPECT_EQ(m_ifc->GetDevice(DEVICETYPE_NEL, 0)->GetSerialNumber(), 100123);
    // Exactly twenty attempts are sent to the silent node before it is skipped.
    EXPECT_EQ(CountLines(0, "*IDN?"), 20);
    // Not kept open without a device.
    EXPECT_EQ(simpcie_is_open(0), 0);
    EXPECT_EQ(simpcie_mapping_count(0), 0);
}

TEST_F(IfcTest, EndpointGivesOneDeviceWithoutThread)
{
    Configure("pax0 type=NEL serial=100123\nep type=VOR serial=100777\n");
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    // Reading here clears the flag. The true at the next check therefore comes from
    // OpenOtherEndpoint.
    EXPECT_TRUE(m_ifc->IsStale());
    // Opening the endpoint closes the minor nodes: node 0 is shut and the NEL leaves the table.
    ASSERT_EQ(m_ifc->OpenOtherEndpoint(DEVICETYPE_VOR, 100777), 0);
    EXPECT_TRUE(m_ifc->IsStale());
    EXPECT_TRUE(m_ifc->IsOpen());
    EXPECT_EQ(simpcie_is_open(0), 0);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 0);
    ASSERT_EQ(m_ifc->GetNumDevices(DEVICETYPE_VOR), 1);
    CHwPCIeClientDevice* device = m_ifc->GetDevice(DEVICETYPE_VOR, 0);
    ASSERT_NE(device, nullptr);
    // The endpoint device has minor 0, is not a root complex, has no running thread and keeps
    // block size 0.
    EXPECT_EQ(device->GetMinor(), 0);
    EXPECT_EQ(device->GetSerialNumber(), 100777);
    EXPECT_FALSE(device->IsRootComplex());
    EXPECT_FALSE(device->running());
    EXPECT_EQ(device->GetTransferBlockSize(), 0u);
    // The endpoint node is the one left open.
    EXPECT_EQ(simpcie_is_open(SIMPCIE_NODE_ENDPOINT), 1);
    // Open already: nothing else is opened.
    EXPECT_EQ(m_ifc->OpenDriver(), 0);
    // The second OpenDriver returned 0 without opening minor 0.
    EXPECT_EQ(simpcie_is_open(0), 0);
    // The endpoint's message channel works.
    char reply[256] = {};
    // A positive count means bytes came back over the endpoint device's channel.
    EXPECT_GT(device->Query("*IDN?\n", reply, sizeof reply), 0);
}

TEST_F(IfcTest, EndpointFailureLeavesTheInterfaceClosed)
{
    Configure("pax0 type=NEL serial=100123\n");
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    testing::internal::CaptureStderr();
    // The configuration has no "ep" entry, so opening the endpoint fails with 1.
    EXPECT_EQ(m_ifc->OpenOtherEndpoint(DEVICETYPE_NEL, 100123), 1);
    // Closing the devices first reports their cancelled threads.
    const std::string errors = testing::internal::GetCapturedStderr();
    // The message is checked with find because other stderr text can come before it.
    EXPECT_NE(errors.find("OpenOtherEndpointLinux type = 1 serial = 100123 FAILED !!!\n"), std::string::npos) << errors;
    // After the failure the interface is closed, with no node open and no device.
    EXPECT_FALSE(m_ifc->IsOpen());
    EXPECT_EQ(simpcie_is_open(0), 0);
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 0);
    // A type outside the table is refused before anything is closed.
    ASSERT_EQ(m_ifc->OpenDriver(), 0);
    // UNKNOWN and -1 are refused with 1.
    EXPECT_EQ(m_ifc->OpenOtherEndpoint(DEVICETYPE_UNKNOWN, 1), 1);
    EXPECT_EQ(m_ifc->OpenOtherEndpoint(-1, 1), 1);
    // The NEL device is still listed, so the refused calls closed nothing.
    EXPECT_EQ(m_ifc->GetNumDevices(DEVICETYPE_NEL), 1);
}

TEST_F(IfcTest, IdentificationQueryOnANode)
{
    Configure("pax0 type=NEL serial=100123 firmware=3.20.348\n");
    // This test opens the node itself and uses no interface.
    const int fd = ::open("/dev/pax0", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char reply[256];
    const int received = Brantel::QueryFromInstrumentLinux(fd, "*IDN?\n", reply, sizeof reply);
    ASSERT_GT(received, 0);
    // The reply is built from the configured type, serial and firmware, and compared over the
    // returned length.
    EXPECT_EQ(std::string(reply, static_cast<std::size_t>(received)), "Brantel,NEL,SIM1000/100123,3.20.348\n");

    // No reply within the second: the write's result, and an empty reply.
    ASSERT_EQ(simpcie_set_faults(0, SIMPCIE_FAULT_SILENT_IDN), 0);
    // Preset so the clearing of the reply shows.
    reply[0] = 'x';
    // Returns 6, the length of "*IDN?\n" that was written, and leaves the reply empty.
    EXPECT_EQ(Brantel::QueryFromInstrumentLinux(fd, "*IDN?\n", reply, sizeof reply), 6);
    EXPECT_EQ(reply[0], '\0');

    // A reply longer than the buffer is cut to it.
    ASSERT_EQ(simpcie_set_faults(0, 0), 0);
    char small[8];
    // The returned count is the buffer size, 8.
    EXPECT_EQ(Brantel::QueryFromInstrumentLinux(fd, "*IDN?\n", small, sizeof small), 8);
    ASSERT_EQ(::close(fd), 0);

    // A closed handle: the failed write, and an empty reply.
    reply[0] = 'x';
    // Write to the closed handle fails: the result is negative and the reply is emptied.
    EXPECT_LT(Brantel::QueryFromInstrumentLinux(fd, "*IDN?\n", reply, sizeof reply), 0);
    EXPECT_EQ(reply[0], '\0');
    // A null command, or a null reply buffer of size 0, also gives a negative result.
    EXPECT_LT(Brantel::QueryFromInstrumentLinux(fd, nullptr, reply, sizeof reply), 0);
    EXPECT_LT(Brantel::QueryFromInstrumentLinux(fd, "*IDN?\n", nullptr, 0), 0);
}

}  // namespace
}  // namespace ifctest
