// The pc exports end to end: the library opens the simulated driver's nodes, identifies the
// instruments and serves sessions on them. Device threads run in every case.
#include "PCIeDeviceInfo.h"
#include "relay_varargs.h"
#include "pcierelay.h"
#include "pcie/simpcie_control.h"
#include "bad_input_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Parameter indexes for the fast calls. FrequencyOnInstrument finds index 1 in the register block
// through ComputeOffset for the NEL type.
constexpr ViUInt32 kFrequencyId = 1;
constexpr ViUInt32 kLevelId = 2;
constexpr int kNelDeviceId = 0x2b1f;
constexpr int kFirstNel = 1;  // nodes of the three upconverters, in minor order
constexpr int kSecondNel = 3;
constexpr int kThirdNel = 5;
// Minors follow the names in kBus: pax1, pax3 and pax5 are the upconverters, and pax2 is the PAX.
constexpr int kPaxNode = 2;
constexpr int kLastMinor = 15;
// Start position that puts the FIFO read pointer at its last block, so the following transfers
// must wrap round the ring.
constexpr unsigned kLastFifoBlock = 3584;

// Invented identities.
constexpr char kBus[] =
    "pax1 type=NEL serial=100123 firmware=3.20.348\n"
    "pax2 type=PAX serial=100001 firmware=3.20.348\n"
    "pax3 type=NEL serial=100124 firmware=3.20.348\n"
    "pax5 type=NEL serial=100125 firmware=3.20.348 marker=off\n";  // an older capability answer
// Resolves to node kFirstNel, serial 100123.
constexpr char kNel[] = "PCIE::0x1e5d::NEL::100123::INSTR";

// Asks the simulated driver directly, independent of the library's own bookkeeping. It scans
// minors 0 to 15 inclusive.
bool AnyNodeOpen()
{
    for (int node = 0; node <= kLastMinor; ++node) {
        if (simpcie_is_open(node) == 1) {
            return true;
        }
    }
    return false;
}

// Reads the register block straight from the simulator, without going through the library, so a
// value seen here really reached the device.
double FrequencyOnInstrument(int node)
{
    unsigned char block[256] = {};
    EXPECT_GE(simpcie_register_block(node, block, sizeof block), 0);
    double value = 0;
    std::memcpy(&value, block + CPcieDeviceInfo::ComputeOffset(DEVICETYPE_NEL, kFrequencyId), sizeof value);
    return value;
}

// True when the status is one of the VISA codes the library describes.
using pciechecks::IsVisaStatus;

// SetUp requires every node closed and loads the four-device bus. m_open records only successful
// opens, so TearDown closes exactly those and then the resource manager, after which no node may
// stay open.
class PcieSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AnyNodeOpen()) << "an earlier case left the driver open";
        char error[256] = {};
        ASSERT_EQ(simpcie_configure(kBus, error, sizeof error), 0) << error;
    }

    void TearDown() override
    {
        for (ViSession vi : m_open) {
            pcClose(vi);
        }
        // Closing the resource manager releases a driver held open by failed opens; see the
        // not-found case below.
        pcClose(PCIERELAY_RM_HANDLE);
        EXPECT_FALSE(AnyNodeOpen()) << "the driver stayed open without sessions";
    }

    ViSession Open(const char* resource)
    {
        ViSession vi = 0;
        const ViStatus status = pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(resource), 0, 0, &vi);
        EXPECT_EQ(status, VI_SUCCESS) << resource;
        if (status == VI_SUCCESS) {
            m_open.push_back(vi);
        }
        return vi;
    }

    void Close(ViSession vi)
    {
        EXPECT_EQ(pcClose(vi), VI_SUCCESS);
        // Only the first matching handle is removed, so TearDown does not close it a second time.
        for (auto it = m_open.begin(); it != m_open.end(); ++it) {
            if (*it == vi) {
                m_open.erase(it);
                break;
            }
        }
    }

    static std::string Identity(ViSession vi)
    {
        char reply[256] = {};
        // %255[^\n] stops at the line end and leaves room for the NUL in the 256-byte reply.
        EXPECT_EQ(pcQueryf(vi, "*IDN?\n", "%255[^\n]", reply), VI_SUCCESS);
        return reply;
    }

    static ViUInt32 Serial(ViSession vi)
    {
        ViUInt32 serial = 0;
        EXPECT_EQ(pcGetAttribute(vi, RELAY_ATTR_PCIE_SERIAL, &serial), VI_SUCCESS);
        return serial;
    }

    std::vector<ViSession> m_open;
};

// Each spelling runs through its own SetUp and TearDown.
class PcieResourceForms : public PcieSessionTest, public testing::WithParamInterface<const char*> {};

TEST_P(PcieResourceForms, NameHexAndDecimalIdInAnyCaseOpenTheUpconverter)
{
    const ViSession vi = Open(GetParam());
    EXPECT_EQ(Serial(vi), 100123u);
    char model[32] = {};
    ASSERT_EQ(pcGetAttribute(vi, VI_ATTR_MODEL_NAME, model), VI_SUCCESS);
    EXPECT_STREQ(model, "NEL");
    EXPECT_NE(Identity(vi).find("/100123"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Forms, PcieResourceForms,
                         testing::Values("PCIE::0x1e5d::nel::100123::INSTR", "pcie::x::NeL::100123::instr",
                                         "PCIe::0x1e5d::0x2b1f::100123::INSTR", "PCIE0::7773::11039::100123::INSTR"));

TEST_F(PcieSessionTest, ResourceNamingNoInstrumentIsNotFoundAndTheResourceManagerReleasesTheDriver)
{
    // All four are well formed but match nothing: an unknown serial, an unknown device id, a PAX
    // name with a NEL serial, and a VOR name with the PAX serial.
    const char* missing[] = {"PCIE::0x1e5d::NEL::4711::INSTR", "PCIE::0x1e5d::0x1234::100123::INSTR",
                             "PCIE::0x1e5d::PAX::100123::INSTR", "PCIE::0x1e5d::VOR::100001::INSTR"};
    for (const char* resource : missing) {
        ViSession vi = 77;
        EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(resource), 0, 0, &vi), VI_ERROR_RSRC_NFOUND)
            << resource;
        // A failed open writes 0 rather than leaving the caller's 77.
        EXPECT_EQ(vi, 0u);
    }
    // The failed opens left the driver open without a session ...
    EXPECT_EQ(simpcie_is_open(kFirstNel), 1);
    // ... until the resource manager goes, after which the library may be unloaded.
    EXPECT_EQ(pcClose(PCIERELAY_RM_HANDLE), VI_SUCCESS);
    EXPECT_FALSE(AnyNodeOpen());
    // And a later open brings it up again.
    Open(kNel);
    EXPECT_EQ(simpcie_is_open(kFirstNel), 1);
}

TEST_F(PcieSessionTest, MalformedResourceOpensNothing)
{
    // Malformed text gives VI_ERROR_INV_EXPR rather than NFOUND. Unlike the not-found case, no
    // node gets opened, so the grammar is checked before the driver is touched.
    const char* malformed[] = {"PCIE::0x1e5d::NEL::100123::SOCKET", "TCPIP::1.2.3.4::5025::SOCKET", "", "PCIE::"};
    for (const char* resource : malformed) {
        ViSession vi = 77;
        EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(resource), 0, 0, &vi), VI_ERROR_INV_EXPR);
        EXPECT_EQ(vi, 0u);
    }
    EXPECT_FALSE(AnyNodeOpen());
}

TEST_F(PcieSessionTest, TwoSessionsShareOneDevice)
{
    const ViSession first = Open(kNel);
    // A second spelling of the same instrument gets its own handle on the same device.
    const ViSession second = Open("pcie::0x1e5d::0x2b1f::100123::instr");
    ASSERT_NE(first, second);
    EXPECT_EQ(pcFastSetReal64(first, kFrequencyId, 2.5e9), VI_SUCCESS);
    ViReal64 read = 0;
    EXPECT_EQ(pcFastQueryReal64(second, kFrequencyId, &read), VI_SUCCESS);
    EXPECT_EQ(read, 2.5e9);
    // The value set through the first session is on the device itself, not only in a library
    // cache.
    EXPECT_EQ(FrequencyOnInstrument(kFirstNel), 2.5e9);

    Close(first);
    // Closing one of two sessions leaves the node open for the other.
    EXPECT_EQ(simpcie_is_open(kFirstNel), 1);
    EXPECT_NE(Identity(second).find("/100123"), std::string::npos);
}

TEST_F(PcieSessionTest, LastCloseClosesTheDriverAndALaterOpenWorksAgain)
{
    const ViSession a = Open(kNel);
    // a is on node 1 and b on node 5.
    const ViSession b = Open("PCIE::0x1e5d::NEL::100125::INSTR");
    Close(a);
    // Closing the same handle again must not take b's place in the open count.
    EXPECT_EQ(pcClose(a), VI_SUCCESS);
    // b's node stays open after a is closed twice.
    EXPECT_EQ(simpcie_is_open(kThirdNel), 1);
    EXPECT_NE(Identity(b).find("/100125"), std::string::npos);
    Close(b);
    EXPECT_FALSE(AnyNodeOpen());

    // Reopening after the driver fully closed must reach the device again, as the register read
    // below shows.
    const ViSession again = Open(kNel);
    EXPECT_EQ(simpcie_is_open(kFirstNel), 1);
    EXPECT_EQ(pcFastSetReal64(again, kFrequencyId, 1.25e9), VI_SUCCESS);
    EXPECT_EQ(FrequencyOnInstrument(kFirstNel), 1.25e9);
}

// A full session table hands out no handle and takes no place in the open count: closing the
// sessions that were opened closes the driver again (TearDown checks it).
TEST_F(PcieSessionTest, FullSessionTableRefusesTheOpenWithoutHandle)
{
    // 100 sessions fill the table, so the 101st open below fails with VI_ERROR_ALLOC.
    for (int i = 0; i < 100; ++i) {
        Open(kNel);
    }
    ASSERT_EQ(m_open.size(), 100u);
    ViSession vi = 77;
    EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(kNel), 0, 0, &vi), VI_ERROR_ALLOC);
    EXPECT_EQ(vi, 0u);
    // Freeing the last handle makes room. The reopen is expected to get handle 99, so the freed
    // place is handed out again.
    Close(m_open.back());
    EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(kNel), 0, 0, &vi), VI_SUCCESS);
    // Pushed by hand because this open bypasses Open, and TearDown must still close it.
    m_open.push_back(vi);
    EXPECT_EQ(vi, 99u);
}

TEST_F(PcieSessionTest, EnumerationWithRoomForTwoOfThreeKeepsTheCallersSession)
{
    const ViSession vi = Open(kNel);
    ViInt32 serials[3] = {-1, -1, -1};
    // Room for two of the three NEL serials; serials[2] keeps its -1, so nothing is written past
    // count.
    ViInt32 count = 2;
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, kNelDeviceId, serials, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(serials[0], 100123);
    EXPECT_EQ(serials[1], 100124);
    EXPECT_EQ(serials[2], -1);
    // Enumeration does not disturb a session that is already open on a listed device.
    EXPECT_NE(Identity(vi).find("/100123"), std::string::npos);
}

TEST_F(PcieSessionTest, EnumerationWithoutSessionListsAllAndClosesTheDriverAgain)
{
    ViInt32 serials[10] = {};
    ViInt32 count = 10;
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, kNelDeviceId, serials, &count), VI_SUCCESS);
    // All three upconverters in minor order, with 100125 last. An enumeration run without sessions
    // closes the driver again afterwards.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(serials[2], 100125);
    EXPECT_FALSE(AnyNodeOpen());

    count = 10;
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, 0x1234, serials, &count), VI_ERROR_RSRC_NFOUND);
    // An unknown device id gives NFOUND and sets count to 0.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(AnyNodeOpen());
}

TEST_F(PcieSessionTest, EnumerationRefusesMissingRoom)
{
    ViInt32 count = 2;
    // A null array with a nonzero count, or a null count, is refused as a bad user buffer.
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, kNelDeviceId, nullptr, &count), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, kNelDeviceId, nullptr, nullptr), VI_ERROR_USER_BUF);
    count = -1;
    ViInt32 serial = 0;
    // A negative count is refused even with a valid array.
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, kNelDeviceId, &serial, &count), VI_ERROR_INV_PARAMETER);
    count = 0;
    // Zero room with a null array is accepted and reports 0.
    EXPECT_EQ(pcEnumeratePCIeDevices(PCIERELAY_VENDOR_ID, kNelDeviceId, nullptr, &count), VI_SUCCESS);
    EXPECT_EQ(count, 0);
}

TEST_F(PcieSessionTest, ReadKeepsWhatFitsAndDropsTheRest)
{
    const ViSession vi = Open(kNel);
    // The 300 ms timeout makes the failing read below return quickly.
    ASSERT_EQ(pcSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    const char query[] = "*IDN?\n";
    ASSERT_EQ(pcWrite(vi, reinterpret_cast<ViBuf>(const_cast<char*>(query)), 6, nullptr), VI_SUCCESS);
    unsigned char buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    ViUInt32 got = 99;
    // Exactly 10 bytes are copied; buffer[10] keeps the 0xEE fill.
    EXPECT_EQ(pcRead(vi, buffer, 10, &got), VI_SUCCESS);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "Brantel,NE");
    EXPECT_EQ(buffer[10], 0xEE);
    // The rest of the reply is gone: the next read waits in vain.
    got = 99;
    EXPECT_EQ(pcRead(vi, buffer, sizeof buffer, &got), VI_ERROR_TMO);
    EXPECT_EQ(got, 0u);
}

TEST_F(PcieSessionTest, FormattedTextIsBoundedByItsBuffers)
{
    const ViSession vi = Open(kNel);
    const int before = simpcie_line_count(kFirstNel);
    // With the newline, fits is 999 characters and is accepted, while tooLong is 1000 and refused.
    const std::string fits(998, 'x');
    const std::string tooLong(999, 'x');
    // 999 characters and the NUL fill the 1000-byte output buffer.
    EXPECT_EQ(pcPrintf(vi, "%s\n", fits.c_str()), VI_SUCCESS);
    EXPECT_EQ(pcPrintf(vi, "%s\n", tooLong.c_str()), VI_ERROR_INV_LENGTH);
    const std::string queryTooLong(2047, 'y');
    char reply[64] = {};
    // The 2047-character query is refused before anything is read, so reply stays empty.
    EXPECT_EQ(pcQueryf(vi, "%s\n", "%63s", queryTooLong.c_str(), reply), VI_ERROR_INV_LENGTH);
    EXPECT_EQ(reply[0], '\0');
    // Only the text that fitted reached the instrument.
    EXPECT_EQ(Identity(vi).substr(0, 7), "Brantel");
    // Two lines reached the instrument, the fitting printf and the *IDN? query; the refused calls
    // sent nothing.
    EXPECT_EQ(simpcie_line_count(kFirstNel), before + 2);
}

TEST_F(PcieSessionTest, FastSettingsReachTheRegisterBlock)
{
    const ViSession vi = Open(kNel);
    // Preset to 7 so that a written 1 can be told apart from an untouched value.
    ViUInt32 supported = 7;
    EXPECT_EQ(pcFastSettingSupported(vi, kFrequencyId, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(pcFastSettingSupported(vi, kLevelId, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(pcFastQuerySupported(vi, kLevelId, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(pcFastSetReal64(vi, kFrequencyId, 3.5e9), VI_SUCCESS);
    EXPECT_EQ(pcFastSetReal64(vi, kLevelId, -12.5), VI_SUCCESS);
    ViReal64 level = 0;
    EXPECT_EQ(pcFastQueryReal64(vi, kLevelId, &level), VI_SUCCESS);
    EXPECT_EQ(level, -12.5);
    char reply[64] = {};
    // A fast setting also shows through SCPI.
    EXPECT_EQ(pcQueryf(vi, ":FREQ?\n", "%63s", reply), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(std::stod(reply), 3.5e9);
}

// Without the marker word the answer is not trusted: indexes 0 to 5 may be set fast, none queried;
// a query asked anyway is still answered from the block.
TEST_F(PcieSessionTest, CapabilityAnswerWithoutItsMarker)
{
    const ViSession vi = Open("PCIE::0x1e5d::NEL::100125::INSTR");
    // Index 8 lies outside indexes 0 to 5, so it is reported as not settable.
    constexpr ViUInt32 kPastTheDefaultMask = 8;
    ViUInt32 supported = 7;
    EXPECT_EQ(pcFastSettingSupported(vi, kLevelId, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(pcFastSettingSupported(vi, kPastTheDefaultMask, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
    // Query support is 0 without the marker, yet the query below is still answered with the value
    // just set.
    EXPECT_EQ(pcFastQuerySupported(vi, kLevelId, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(pcFastSetReal64(vi, kLevelId, -7.5), VI_SUCCESS);
    ViReal64 level = 0;
    EXPECT_EQ(pcFastQueryReal64(vi, kLevelId, &level), VI_SUCCESS);
    EXPECT_EQ(level, -7.5);
}

// The instrument's read position survives closes: starting at the last block, the register
// transfers go round the end of the FIFO ring again and again.
TEST_F(PcieSessionTest, RegisterTransfersWhileTheFifoRingWraps)
{
    // Set before the open: forty set and query pairs then cross the ring's end several times, and
    // each must read back its own value.
    ASSERT_EQ(simpcie_set_read_position(kFirstNel, kLastFifoBlock), 0);
    const ViSession vi = Open(kNel);
    for (int i = 0; i < 40; ++i) {
        const double frequency = 1e9 + i * 1e6;
        ASSERT_EQ(pcFastSetReal64(vi, kFrequencyId, frequency), VI_SUCCESS) << "transfer " << i;
        ViReal64 read = 0;
        ASSERT_EQ(pcFastQueryReal64(vi, kFrequencyId, &read), VI_SUCCESS) << "transfer " << i;
        ASSERT_EQ(read, frequency) << "transfer " << i;
    }
    // The last value written is what the device holds.
    EXPECT_EQ(FrequencyOnInstrument(kFirstNel), 1e9 + 39 * 1e6);
}

TEST_F(PcieSessionTest, OnlyTheAcknowledgedBlockIsSuccess)
{
    const ViSession vi = Open(kNel);
    // The 200 ms timeout bounds each stalled transfer; the ten-second check below makes sure
    // neither call waits without end.
    ASSERT_EQ(pcSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    ASSERT_EQ(simpcie_set_faults(kFirstNel, SIMPCIE_FAULT_STALL_BLOCKS), 0);
    const auto start = std::chrono::steady_clock::now();
    const ViStatus set = pcFastSetReal64(vi, kFrequencyId, 4e9);
    // A stalled block must be a negative status that is also a real VISA code, never success.
    EXPECT_LT(set, VI_SUCCESS);
    EXPECT_TRUE(IsVisaStatus(set)) << std::hex << set;
    ViReal64 read = 0;
    const ViStatus query = pcFastQueryReal64(vi, kFrequencyId, &read);
    EXPECT_LT(query, VI_SUCCESS);
    EXPECT_TRUE(IsVisaStatus(query));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // A failing driver wait is likewise a VISA error.
    ASSERT_EQ(simpcie_set_faults(kFirstNel, SIMPCIE_FAULT_WAIT_FAILS), 0);
    const ViStatus failed = pcFastSetReal64(vi, kFrequencyId, 4e9);
    EXPECT_LT(failed, VI_SUCCESS);
    EXPECT_TRUE(IsVisaStatus(failed)) << std::hex << failed;
    // Clearing the faults puts node 1 back to normal for TearDown's closes.
    ASSERT_EQ(simpcie_set_faults(kFirstNel, 0), 0);
}

// Attribute values land at their VISA width; the three maker attributes need no session.
TEST_F(PcieSessionTest, AttributesAtTheirWidths)
{
    const ViSession vi = Open(kNel);
    struct Case {
        ViObject handle;
        ViAttr attr;
        std::uint32_t expected;
        std::size_t width;
    };
    // Handle 12345 is no session, yet the maker id is answered. Each row checks that exactly width
    // bytes are written, because the byte after them must keep its 0xEE fill.
    const Case cases[] = {{12345, VI_ATTR_RSRC_MANF_ID, 0x1e5d, 2}, {vi, VI_ATTR_MANF_ID, 0x1e5d, 2},
                          {vi, VI_ATTR_MODEL_CODE, 0x2b1f, 2},      {vi, VI_ATTR_RD_BUF_OPER_MODE, 0, 2},
                          {vi, VI_ATTR_WR_BUF_OPER_MODE, 0, 2},     {vi, VI_ATTR_TMO_VALUE, 5000, 4},
                          {vi, RELAY_ATTR_PCIE_SERIAL, 100123, 4},  {vi, RELAY_ATTR_REG_CHANNEL, 1, 4}};
    for (const Case& c : cases) {
        unsigned char bytes[8];
        std::memset(bytes, 0xEE, sizeof bytes);
        ASSERT_EQ(pcGetAttribute(c.handle, c.attr, bytes), VI_SUCCESS) << std::hex << c.attr;
        std::uint32_t value = 0;
        std::memcpy(&value, bytes, c.width);
        EXPECT_EQ(value, c.expected) << std::hex << c.attr;
        EXPECT_EQ(bytes[c.width], 0xEE) << std::hex << c.attr;
    }
    char name[32] = {};
    // Any handle, here 0xFFFFFFFF, gets the maker name.
    EXPECT_EQ(pcGetAttribute(0xFFFFFFFFu, VI_ATTR_MANF_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "Varnholt");
    EXPECT_EQ(pcGetAttribute(vi, VI_ATTR_RSRC_MANF_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "Varnholt");
    std::uint32_t value = 0;
    // vi + 1 is not open, so its attributes are refused with NSUP_ATTR. VI_ATTR_USER_DATA is
    // refused even on a live session.
    EXPECT_EQ(pcGetAttribute(vi + 1, VI_ATTR_TMO_VALUE, &value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(pcSetAttribute(vi + 1, VI_ATTR_TMO_VALUE, 100), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(pcSetAttribute(vi, VI_ATTR_USER_DATA, 100), VI_ERROR_NSUP_ATTR);
    // The low 32 bits of a wide value are what counts.
    EXPECT_EQ(pcSetAttribute(vi, VI_ATTR_TMO_VALUE, (ViAttrState{1} << 32) | 1500u), VI_SUCCESS);
    EXPECT_EQ(pcGetAttribute(vi, VI_ATTR_TMO_VALUE, &value), VI_SUCCESS);
    EXPECT_EQ(value, 1500u);
}

TEST_F(PcieSessionTest, ExportsOfTheirOwn)
{
    const ViSession vi = Open(kNel);
    ViUInt16 stb = 0xABCD;
    // STB is not supported, and stb keeps its value.
    EXPECT_EQ(pcReadSTB(vi, &stb), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(stb, 0xABCD);
    EXPECT_EQ(pcSetBuf(vi, 3, 10), VI_SUCCESS);
    // The buffers did not shrink to 10 bytes.
    EXPECT_EQ(pcPrintf(vi, "%s\n", std::string(500, 'z').c_str()), VI_SUCCESS);
    ViInt32 info = 0;
    // Module info reports 1.
    EXPECT_EQ(pcModuleInfo(&info), VI_SUCCESS);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(pcClear(vi), VI_SUCCESS);
    ViSession rm = 0;
    EXPECT_EQ(pcOpenDefaultRM(&rm), VI_SUCCESS);
    // The default resource manager is always the fixed PCIERELAY_RM_HANDLE.
    EXPECT_EQ(rm, PCIERELAY_RM_HANDLE);
    // Closing the resource manager while a session is open leaves the driver to the session.
    EXPECT_EQ(pcClose(PCIERELAY_RM_HANDLE), VI_SUCCESS);
    EXPECT_EQ(simpcie_is_open(kFirstNel), 1);
    EXPECT_NE(Identity(vi).find("/100123"), std::string::npos);
}

TEST_F(PcieSessionTest, BadHandlesAndNullPointersOnEveryExport)
{
    const ViSession vi = Open(kNel);
    // The shared checks feed bad handles and null pointers to each export, using this live session
    // and resource.
    pciechecks::CheckBadInputOnEveryExport(vi, kNel);
    // The session is untouched by all of it.
    EXPECT_NE(Identity(vi).find("/100123"), std::string::npos);
}

TEST_F(PcieSessionTest, PaxAndNelSessionsReachTheirOwnInstruments)
{
    const ViSession nel = Open(kNel);
    const ViSession pax = Open("PCIE::0x1e5d::pax::100001::INSTR");
    char model[32] = {};
    ASSERT_EQ(pcGetAttribute(pax, VI_ATTR_MODEL_NAME, model), VI_SUCCESS);
    EXPECT_STREQ(model, "PAX");
    EXPECT_NE(Identity(pax).find("/100001"), std::string::npos);
    EXPECT_EQ(pcFastSetReal64(nel, kFrequencyId, 2e9), VI_SUCCESS);
    EXPECT_EQ(FrequencyOnInstrument(kFirstNel), 2e9);
    // The PAX session holds node 2 open beside the NEL on node 1.
    EXPECT_EQ(simpcie_is_open(kPaxNode), 1);
}

}  // namespace
