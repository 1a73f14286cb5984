// The calls on a driver node, against the simulated driver: failures keep their system error
// number until the caller decides what it means.
#include "DeviceNode.h"
#include "PCIeSharedMemory.h"

#include "pcie/simpcie_control.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace Brantel {
namespace {

// Node 0 holds a PAX and node 1 a NEL, so "/dev/pax0" is the master and "/dev/pax1" the slave in
// the link test.
constexpr const char* kConfiguration =
    "pax0 type=PAX serial=100001\n"
    "pax1 type=NEL serial=100123\n";

class DeviceNodeTest : public testing::Test {
protected:
    void SetUp() override
    {
        char error[256] = {};
        // error receives the driver's message, which is printed if configuration fails.
        ASSERT_EQ(simpcie_configure(kConfiguration, error, sizeof error), 0) << error;
        m_master = DeviceNodeOpen("/dev/pax0");
        ASSERT_GE(m_master, 0);
    }
    void TearDown() override
    {
        if (m_master >= 0) {
            EXPECT_EQ(DeviceNodeClose(m_master), 0);
        }
        // A test that leaves node 0 open fails here.
        EXPECT_EQ(simpcie_is_open(0), 0);
    }

    DeviceNodeHandle m_master = kInvalidDeviceNode;
};

TEST_F(DeviceNodeTest, OpeningANodeWithoutInstrumentKeepsItsErrorNumber)
{
    // No instrument is configured for node 9. The failure comes back as the negated errno, not as
    // a plain -1.
    EXPECT_EQ(DeviceNodeOpen("/dev/pax9"), -ENOENT);
}

TEST_F(DeviceNodeTest, PagesMapAtTheirOffsetsOnly)
{
    void* shared = nullptr;
    void* registers = nullptr;
    ASSERT_EQ(DeviceNodeMapPage(m_master, kPaxSharedPageOffset, shared), 0);
    ASSERT_EQ(DeviceNodeMapPage(m_master, kPaxRegisterPageOffset, registers), 0);
    EXPECT_NE(shared, registers);
    EXPECT_EQ(simpcie_mapping_count(0), 2);

    // The non-null start value shows that a refused call clears its out-parameter.
    void* stray = reinterpret_cast<void*>(1);
    // Three pages in is neither mapping offset, so the call refuses it.
    EXPECT_LT(DeviceNodeMapPage(m_master, 3 * static_cast<long>(PAGE_SIZE), stray), 0);
    EXPECT_EQ(stray, nullptr);

    EXPECT_EQ(DeviceNodeUnmapPage(m_master, shared), 0);
    EXPECT_EQ(DeviceNodeUnmapPage(m_master, registers), 0);
    EXPECT_EQ(simpcie_mapping_count(0), 0);
}

TEST_F(DeviceNodeTest, LinkAndUnlinkReachTheDriver)
{
    const DeviceNodeHandle slave = DeviceNodeOpen("/dev/pax1");
    ASSERT_GE(slave, 0);
    EXPECT_EQ(DeviceNodeLink(m_master, 1), 0);
    EXPECT_EQ(simpcie_linked_node(0), 1);
    EXPECT_EQ(DeviceNodeUnlink(m_master), 0);
    // -ENOLINK from the simulator means node 0 has no link.
    EXPECT_EQ(simpcie_linked_node(0), -ENOLINK);

    // Refusals come back as the driver's error number.
    EXPECT_EQ(DeviceNodeLink(m_master, 0), -EINVAL);
    // From here on the driver fails both link and unlink, and each failure shows as -EIO.
    ASSERT_EQ(simpcie_set_faults(0, SIMPCIE_FAULT_LINK_FAILS), 0);
    EXPECT_EQ(DeviceNodeLink(m_master, 1), -EIO);
    EXPECT_EQ(DeviceNodeUnlink(m_master), -EIO);
    EXPECT_EQ(DeviceNodeClose(slave), 0);
}

TEST_F(DeviceNodeTest, HostCommandIsFetchedWholeAndTerminated)
{
    ASSERT_EQ(simpcie_raise_host_command(0, "SPHC01:SCAN?"), 0);
    // A timeout of 1000 and the host-command bit. The wait returns the bits that fired.
    wait_mask_t record{1000, kIrqHostCommand};
    EXPECT_EQ(DeviceNodeWaitIrq(m_master, record), static_cast<int>(kIrqHostCommand));
    char buffer[kDriverTextSize];
    // Filled with 'x', so STREQ passes only if the call wrote the terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_GE(DeviceNodeGetHostCommand(m_master, buffer), 0);
    EXPECT_STREQ(buffer, "SPHC01:SCAN?");
}

TEST_F(DeviceNodeTest, WaitWithoutInterruptEndsAfterItsTimeout)
{
    // Nothing was raised, so the wait ends after its timeout and returns 0.
    wait_mask_t record{10, kIrqHostCommand};
    EXPECT_EQ(DeviceNodeWaitIrq(m_master, record), 0);
    ASSERT_EQ(simpcie_set_faults(0, SIMPCIE_FAULT_WAIT_FAILS), 0);
    EXPECT_EQ(DeviceNodeWaitIrq(m_master, record), -EIO);
}

TEST(DeviceNodeHandleTest, InvalidHandleIsReportedNotUsed)
{
    char byte = 0;
    wait_mask_t record{10, kIrqHostCommand};
    // -1 is never a valid handle. Each call reports -EBADF instead of using it.
    EXPECT_EQ(DeviceNodeRead(-1, &byte, 1), -EBADF);
    EXPECT_EQ(DeviceNodeWrite(-1, &byte, 1), -EBADF);
    EXPECT_EQ(DeviceNodeWaitIrq(-1, record), -EBADF);
    EXPECT_EQ(DeviceNodeClose(-1), -EBADF);
}

}  // namespace
}  // namespace Brantel
