// The "pc" session API of the Windows build over the fake PCIe driver (wine has none): sessions
// open by resource, identify, carry messages and fast settings, and close the driver again.
// The library's objects are linked in, so that the fake can take the driver's place.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "FakePCIeDriver.h"
#include "PCIeDeviceInfo.h"
#include "PCIeDriverCalls.h"
#include "pcierelay.h"
#include "relay_varargs.h"

namespace {

using fakepcie::FakeDriver;

constexpr ViUInt32 kFrequencyId = 1;
constexpr int kNelMinor = 3;
// Invented identities.
constexpr char kBus[] =
    "pax0 type=PAX serial=100001 firmware=3.20.348\n"
    "pax3 type=NEL serial=100123 firmware=3.20.348\n";
constexpr char kNel[] = "PCIE::0x1e5d::NEL::100123::INSTR";

class PCIeSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::make_unique<FakeDriver>(kBus);
        pciedriver::Install(&FakeDriver::calls());
    }
    void TearDown() override
    {
        pcClose(PCIERELAY_RM_HANDLE);
        EXPECT_EQ(m_driver->openNodes(), 0);
        EXPECT_EQ(m_driver->openEvents(), 0);
        EXPECT_EQ(m_driver->mappedPages(), 0);
        pciedriver::Install(nullptr);
        m_driver.reset();
    }

    static ViSession Open(const char* resource)
    {
        ViSession vi = 0;
        EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(resource), 0, 0, &vi), VI_SUCCESS) << resource;
        return vi;
    }

    double FrequencyOnInstrument()
    {
        const sim::RegisterBlock block = m_driver->instrument(kNelMinor).model().registerBlock();
        double value = 0;
        std::memcpy(&value, block.data() + CPcieDeviceInfo::ComputeOffset(DEVICETYPE_NEL, kFrequencyId), sizeof value);
        return value;
    }

    std::unique_ptr<FakeDriver> m_driver;
};

TEST_F(PCIeSessionTest, SessionIdentifiesWritesReadsAndQueries)
{
    const ViSession vi = Open(kNel);
    ViUInt32 serial = 0;
    EXPECT_EQ(pcGetAttribute(vi, RELAY_ATTR_PCIE_SERIAL, &serial), VI_SUCCESS);
    EXPECT_EQ(serial, 100123u);

    ASSERT_EQ(pcWrite(vi, reinterpret_cast<ViBuf>(const_cast<char*>("*IDN?\n")), 6, nullptr), VI_SUCCESS);
    char reply[256] = {};
    ViUInt32 read = 0;
    EXPECT_EQ(pcRead(vi, reinterpret_cast<ViBuf>(reply), sizeof reply - 1, &read), VI_SUCCESS);
    const std::string identity(reply, read);
    EXPECT_NE(identity.find("NEL"), std::string::npos) << identity;
    EXPECT_NE(identity.find("/100123"), std::string::npos) << identity;

    // Formatted I/O: a setting and its query, through the SCPI model.
    EXPECT_EQ(pcPrintf(vi, ":FREQ %d\n", 1500000000), VI_SUCCESS);
    double frequency = 0;
    EXPECT_EQ(pcQueryf(vi, ":FREQ?\n", "%lf", &frequency), VI_SUCCESS);
    EXPECT_EQ(frequency, 1.5e9);
    EXPECT_EQ(pcClose(vi), VI_SUCCESS);
}

TEST_F(PCIeSessionTest, FastSettingReachesTheRegisterBlock)
{
    const ViSession vi = Open(kNel);
    ViUInt32 supported = 0;
    EXPECT_EQ(pcFastSettingSupported(vi, kFrequencyId, &supported), VI_SUCCESS);
    EXPECT_NE(supported, 0u);
    EXPECT_EQ(pcFastSetReal64(vi, kFrequencyId, 2.5e9), VI_SUCCESS);
    EXPECT_EQ(FrequencyOnInstrument(), 2.5e9);
    ViReal64 read = 0;
    EXPECT_EQ(pcFastQueryReal64(vi, kFrequencyId, &read), VI_SUCCESS);
    EXPECT_EQ(read, 2.5e9);
    EXPECT_EQ(pcClose(vi), VI_SUCCESS);
    // The last session took the driver with it.
    EXPECT_EQ(m_driver->openNodes(), 0);
}

TEST_F(PCIeSessionTest, UnknownSerialIsNotFound)
{
    ViSession vi = 7;
    EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>("PCIE::0x1e5d::NEL::999999::INSTR"), 0, 0, &vi),
              VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, 0u);
}

TEST_F(PCIeSessionTest, ThousandOpensAndClosesLeaveNoHandleOrEvent)
{
    for (int i = 0; i < 1000; ++i) {
        ViSession vi = 0;
        ASSERT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(kNel), 0, 0, &vi), VI_SUCCESS) << i;
        ASSERT_EQ(pcClose(vi), VI_SUCCESS) << i;
    }
    EXPECT_EQ(m_driver->totalOpens(), 2000);  // both nodes, once per session
    EXPECT_EQ(m_driver->openNodes(), 0);
    EXPECT_EQ(m_driver->openEvents(), 0);
    EXPECT_EQ(m_driver->mappedPages(), 0);
}

TEST(PCIeSessionWithoutDriverTest, OpenFailsWithoutCrash)
{
    // The system's calls: wine has no PCIe driver.
    pciedriver::Install(nullptr);
    ViSession vi = 7;
    EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(kNel), 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, 0u);
    ViInt32 serials[4] = {};
    ViInt32 count = 4;
    // No driver lists no instrument.
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, 0x2b1f, serials, &count), VI_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pcClose(PCIERELAY_RM_HANDLE), VI_SUCCESS);
}

}  // namespace
