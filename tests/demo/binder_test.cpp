// The binder against our recording test libraries. Each suite runs with a different library
// search path (see CMakeLists.txt): all three stand-ins, the VISA stand-in only, or nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "binder.h"
#include "library_control.h"

namespace {

// Resource strings shared by the tests below. The routing test shows that the PCIe and SOCKET
// forms go to their own relay libraries, while the USB, HiSLIP and plain INSTR forms go to VISA.
constexpr const char* kPcieResource = "PCIe::0x1e5d::0x2b1f::5::INSTR";
constexpr const char* kSocketResource = "TCPIP::127.0.0.2::5025::SOCKET";
constexpr const char* kUsbResource = "USB::0x0c5b::0x00E3::serialno::INSTR";
constexpr const char* kHislipResource = "TCPIP::127.0.0.2::hislip0::INSTR";
constexpr const char* kInstrResource = "TCPIP::127.0.0.2::INSTR";
// Status these tests expect when a handle names no live session or manager, or when a call has no
// library behind it.
constexpr ViStatus kNsupOper = VI_ERROR_NSUP_OPER;

// Exact, case-sensitive match over a recorded call log, so an expected entry must carry the
// library's full argument text.
bool Contains(const std::vector<std::string>& entries, const std::string& wanted)
{
    for (const std::string& entry : entries) {
        if (entry == wanted)
            return true;
    }
    return false;
}

// The binder's printed output can still sit in the stdout buffer, so it is flushed before the
// capture is read. Callers must have started CaptureStdout first.
std::string Flushed()
{
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// One fixture serves all three suites. Which library files load depends on each suite's search
// path, so the three controls exist even when their file was not found.
class BinderTest : public testing::Test {
protected:
    // Clears each library's recorded calls and settings so that every test sees only its own
    // traffic.
    void SetUp() override
    {
        for (auto* library : {&visa_, &socket_, &pcie_})
            library->Reset();
    }
    void TearDown() override
    {
        // Every test leaves the binder as it found it.
        for (int kind = 0; kind < BACKEND_COUNT; ++kind) {
            // A nonzero count means a test left a manager or session open, which would also leave
            // that library loaded for the next test.
            EXPECT_EQ(BackendLoadCount(static_cast<BackendKind>(kind)), 0) << "kind " << kind;
        }
    }

    // Reads the interface type the binder reports for a session. On a failed read the expectation
    // fails and 0 is returned, which matches no case.
    ViUInt16 InterfaceType(ViSession vi)
    {
        ViUInt16 type = 0;
        EXPECT_EQ(ioGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
        return type;
    }

    // Each control is bound to one library file name, and loaded() tells whether that file was
    // found on the suite's search path.
    LibraryControl visa_{"libvisa.so"};
    LibraryControl socket_{"libsocketrelay.so"};
    LibraryControl pcie_{"libpcierelay.so"};
};

using BinderRelays = BinderTest;
using BinderVisaOnly = BinderTest;
using BinderNoLibrary = BinderTest;

// Guards the relay suite: if a file were missing from the search path, the routing tests below
// would fail for the wrong reason.
TEST_F(BinderRelays, StandInsAreLoadable)
{
    ASSERT_TRUE(visa_.loaded());
    ASSERT_TRUE(socket_.loaded());
    ASSERT_TRUE(pcie_.loaded());
}

TEST_F(BinderRelays, RoutesEachResourceToItsLibraryWithItsInterfaceType)
{
    // The lower- and upper-case variants, hex digits included, show that routing ignores case. The
    // library still receives the caller's own spelling.
    struct Case {
        const char* resource;
        LibraryControl* library;
        ViUInt16 interfaceType;
    } const cases[] = {
        {kPcieResource, &pcie_, 5},
        {"pcie::0x1e5d::0x2b1f::5::instr", &pcie_, 5},
        {"PCIE::0X1E5D::0X2B1F::5::INSTR", &pcie_, 5},
        {kSocketResource, &socket_, 6},
        {"tcpip::127.0.0.2::5025::socket", &socket_, 6},
        {kUsbResource, &visa_, 7},
        {kHislipResource, &visa_, 6},
        {kInstrResource, &visa_, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        // Reset per case so that Calls lists only this case's open, and the check that the other
        // libraries saw no Open is not spoiled by earlier cases.
        for (auto* library : {&visa_, &socket_, &pcie_})
            library->Reset();
        ViSession rm = 0;
        ViSession vi = 0;
        ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
        // Access mode 4 and timeout 0 reach the library as the trailing " 4 0" that the Contains
        // check expects.
        ASSERT_EQ(ioOpen(rm, c.resource, 4, 0, &vi), VI_SUCCESS);
        EXPECT_EQ(InterfaceType(vi), c.interfaceType);
        // The library gets the caller's string unchanged.
        EXPECT_TRUE(Contains(c.library->Calls("Open "), std::string("Open ") + c.resource + " 4 0"));
        // Only the routed library may see an Open.
        for (auto* other : {&visa_, &socket_, &pcie_}) {
            if (other != c.library) {
                EXPECT_TRUE(other->Calls("Open ").empty());
            }
        }
        EXPECT_EQ(ioClose(vi), VI_SUCCESS);
    }
}

TEST_F(BinderRelays, HandlesSkipSlotZeroMarkResourceManagersAndRunOut)
{
    ViSession rm = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    // Manager handles carry IO_RM_HANDLE_FLAG and count from slot 1, because slot 0 is never
    // handed out.
    EXPECT_EQ(rm, IO_RM_HANDLE_FLAG | 1u);
    // The handed-out slot is reserved: neither a second manager nor a session takes it.
    ViSession rm2 = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm2), VI_SUCCESS);
    EXPECT_EQ(rm2, IO_RM_HANDLE_FLAG | 2u);
    std::vector<ViSession> sessions;
    // Slots 1 and 2 hold the two managers, so sessions start at slot 3. IO_SESSION_SLOTS - 3 opens
    // take slots 3 through IO_SESSION_SLOTS - 1 and leave the table full; with 99 slots that is 96
    // sessions.
    for (int i = 0; i < IO_SESSION_SLOTS - 3; ++i) {
        ViSession vi = 0;
        ASSERT_EQ(ioOpen(rm, kInstrResource, 4, 0, &vi), VI_SUCCESS);
        EXPECT_EQ(vi & IO_RM_HANDLE_FLAG, 0u);
        EXPECT_EQ(vi, static_cast<ViSession>(i + 3));
        sessions.push_back(vi);
    }
    testing::internal::CaptureStdout();
    ViSession full = 0;
    // A full table is reported only on stdout. The open still returns VI_SUCCESS but hands out
    // IO_NO_HANDLE, and a further manager open does the same.
    EXPECT_EQ(ioOpen(rm2, kInstrResource, 4, 0, &full), VI_SUCCESS);
    EXPECT_EQ(full, IO_NO_HANDLE);
    ViSession rmFull = 0;
    EXPECT_EQ(ioOpenDefaultRM(&rmFull), VI_SUCCESS);
    EXPECT_EQ(rmFull, IO_NO_HANDLE);
    EXPECT_EQ(Flushed(), "Device list full\nDevice list full\n");
    // IO_NO_HANDLE names no session, so any call on it is refused.
    EXPECT_EQ(ioWrite(full, nullptr, 0, nullptr), kNsupOper);

    EXPECT_EQ(ioClose(rmFull), kNsupOper);  // gives back its library references only
    // Closing the last of rm's sessions also closes rm, which is why rm is never closed directly
    // here.
    for (ViSession vi : sessions)
        EXPECT_EQ(ioClose(vi), VI_SUCCESS);
    // rm2 never got a session, so it is still open and closes normally. That close drops the VISA
    // load count to zero.
    EXPECT_EQ(ioClose(rm2), VI_SUCCESS);
    EXPECT_EQ(BackendLoadCount(BACKEND_VISA), 0);
}

TEST_F(BinderRelays, ClosingTheLastSessionClosesItsManagerAndReleasesTheLibraries)
{
    ViSession rm = 0;
    ViSession vi = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    // Opening a manager loads every backend kind once, before any resource says which one is
    // needed.
    for (int kind = 0; kind < BACKEND_COUNT; ++kind) {
        EXPECT_EQ(BackendLoadCount(static_cast<BackendKind>(kind)), 1);
    }
    ASSERT_EQ(ioOpen(rm, kSocketResource, 4, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(ioClose(vi), VI_SUCCESS);
    // The library sees its session closed first and then the manager handle it gave out, because
    // closing a manager's last session closes the manager too.
    EXPECT_EQ(socket_.Calls("Close "), (std::vector<std::string>{"Close 0x00000000", "Close 0x00131211"}));
    for (int kind = 0; kind < BACKEND_COUNT; ++kind) {
        EXPECT_FALSE(BackendLoaded(static_cast<BackendKind>(kind)));
    }
    // Closing the manager again finds nothing, and counts never go below zero.
    EXPECT_EQ(ioClose(rm), kNsupOper);
    // The failed second close must not drop the count again.
    EXPECT_EQ(BackendLoadCount(BACKEND_SOCKET), 0);
    // The first close freed vi, so its handle is now unknown.
    EXPECT_EQ(ioClose(vi), kNsupOper);
}

TEST_F(BinderRelays, ASecondCloseOfOneManagerLeavesAnotherManagersLibrariesLoaded)
{
    ViSession rm1 = 0;
    ViSession rm2 = 0;
    ViSession vi1 = 0;
    ViSession vi2 = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm1), VI_SUCCESS);
    ASSERT_EQ(ioOpenDefaultRM(&rm2), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm1, kInstrResource, 4, 0, &vi1), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm2, kInstrResource, 4, 0, &vi2), VI_SUCCESS);
    // Each manager holds its own reference on the VISA library.
    EXPECT_EQ(BackendLoadCount(BACKEND_VISA), 2);
    EXPECT_EQ(ioClose(vi1), VI_SUCCESS);
    EXPECT_EQ(BackendLoadCount(BACKEND_VISA), 1);
    // rm1 already closed with its last session. This close finds nothing and, as the count shows,
    // does not take rm2's reference.
    EXPECT_EQ(ioClose(rm1), kNsupOper);
    EXPECT_EQ(BackendLoadCount(BACKEND_VISA), 1);
    // Shows that rm2's session still reaches a loaded library.
    EXPECT_EQ(ioPrintf(vi2, "*CLS\n"), VI_SUCCESS);
    EXPECT_EQ(ioClose(rm2), VI_SUCCESS);  // takes its session with it
    // vi2 was closed together with rm2.
    EXPECT_EQ(ioClose(vi2), kNsupOper);
}

TEST_F(BinderRelays, SessionsOfDifferentLibrariesOnOneManagerKeepTheirOwnLibrary)
{
    ViSession rm = 0;
    ViSession lan = 0;
    ViSession usb = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    // One manager serves sessions routed to two libraries, and each session keeps the library it
    // was opened with.
    ASSERT_EQ(ioOpen(rm, kSocketResource, 4, 0, &lan), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm, kUsbResource, 4, 0, &usb), VI_SUCCESS);
    EXPECT_EQ(ioPrintf(lan, "LAN\n"), VI_SUCCESS);
    EXPECT_EQ(ioPrintf(usb, "USB\n"), VI_SUCCESS);
    // Each written line reaches only its own library's log.
    EXPECT_EQ(socket_.Lines(), std::vector<std::string>{"LAN"});
    EXPECT_EQ(visa_.Lines(), std::vector<std::string>{"USB"});
    EXPECT_EQ(InterfaceType(lan), 6);
    EXPECT_EQ(InterfaceType(usb), 7);
    EXPECT_EQ(ioClose(lan), VI_SUCCESS);
    EXPECT_EQ(ioClose(usb), VI_SUCCESS);
}

TEST_F(BinderRelays, ForwardsWithTheLibrarysHandleAndKeepsUserDataItself)
{
    ViSession rm = 0;
    ViSession vi = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm, kPcieResource, 4, 0, &vi), VI_SUCCESS);
    ASSERT_NE(vi, 0u);
    // Standard attributes are forwarded with the library's own session handle, 0 for its first
    // session, not with the binder's vi. The attribute id goes as its numeric value.
    EXPECT_EQ(ioSetAttribute(vi, VI_ATTR_TMO_VALUE, 1234), VI_SUCCESS);
    EXPECT_TRUE(Contains(pcie_.Calls("SetAttribute"), "SetAttribute 0x00000000 0x3FFF001A 1234"));

    // IO_ATTR_USER_DATA and VI_ATTR_RM_SESSION are answered by the binder itself. The call counts
    // below show that neither reached the library.
    EXPECT_EQ(ioSetAttribute(vi, IO_ATTR_USER_DATA, 77), VI_SUCCESS);
    ViUInt32 value = 0;
    EXPECT_EQ(ioGetAttribute(vi, IO_ATTR_USER_DATA, &value), VI_SUCCESS);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(ioGetAttribute(vi, VI_ATTR_RM_SESSION, &value), VI_SUCCESS);
    EXPECT_EQ(value, rm);
    EXPECT_EQ(pcie_.Calls("SetAttribute").size(), 1u);
    EXPECT_TRUE(pcie_.Calls("GetAttribute").empty());

    char name[256] = {};
    // A manager attribute is forwarded with the library's manager handle, the same one the close
    // test sees. Asked of the session, the same attribute is refused.
    EXPECT_EQ(ioGetAttribute(rm, VI_ATTR_RSRC_MANF_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "Test Library");
    EXPECT_TRUE(Contains(pcie_.Calls("GetAttribute"), "GetAttribute 0x00131211 0xBFFF0174"));
    EXPECT_EQ(ioGetAttribute(vi, VI_ATTR_RSRC_MANF_NAME, name), kNsupOper);

    EXPECT_EQ(ioClear(vi), VI_SUCCESS);
    EXPECT_TRUE(Contains(pcie_.Calls("Clear"), "Clear 0x00000000"));
    EXPECT_EQ(ioClose(vi), VI_SUCCESS);
}

TEST_F(BinderRelays, StatusDescriptionComesFromTheSessionsLibraryOrElseVisa)
{
    ViSession rm = 0;
    ViSession vi = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm, kPcieResource, 4, 0, &vi), VI_SUCCESS);
    char text[256] = {};
    // A relay session's status text comes from its own library, called with the library's session
    // handle.
    EXPECT_EQ(ioStatusDesc(vi, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    EXPECT_EQ(pcie_.Calls("StatusDesc"), std::vector<std::string>{"StatusDesc 0x00000000 0xBFFF0015"});
    // Handle 0, a manager and an unused handle have no relay session, so all three descriptions
    // come from VISA and the PCIe count stays at one.
    for (ViSession handle : {ViSession{0}, rm, ViSession{55}}) {
        EXPECT_EQ(ioStatusDesc(handle, VI_SUCCESS, text), VI_SUCCESS);
    }
    EXPECT_EQ(visa_.Calls("StatusDesc").size(), 3u);
    EXPECT_EQ(pcie_.Calls("StatusDesc").size(), 1u);
    EXPECT_EQ(ioClose(vi), VI_SUCCESS);
}

TEST_F(BinderRelays, FastModeGatesTheRegisterPathOfARelaySession)
{
    ViSession rm = 0;
    ViSession vi = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm, kSocketResource, 4, 0, &vi), VI_SUCCESS);
    ViUInt32 supported = 7;
    // Before fast mode is on, support is reported as 0 without asking the library.
    EXPECT_EQ(ioFastSettingSupported(vi, 33, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
    EXPECT_TRUE(socket_.Calls("FastSettingSupported").empty());

    // Switching fast mode on sends one FastSetInt32. From then on, support answers follow the
    // library's current mask, so setting "fastmask" to 0 turns them off at once.
    EXPECT_EQ(ioSetAttribute(vi, IO_ATTR_FAST_MODE, 1), VI_SUCCESS);
    EXPECT_EQ(socket_.Calls("FastSetInt32"), std::vector<std::string>{"FastSetInt32 0x00000000 0 260"});
    EXPECT_EQ(ioFastSettingSupported(vi, 33, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(ioFastQuerySupported(vi, 33, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    socket_.Configure("fastmask", "0");
    EXPECT_EQ(ioFastSettingSupported(vi, 33, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);

    // Turning async settings on and off each send one control message: 2 for on, then 1 for off.
    EXPECT_EQ(ioSetAttribute(vi, IO_ATTR_ASYNC_SETTINGS, 1), VI_SUCCESS);
    EXPECT_EQ(ioSetAttribute(vi, IO_ATTR_ASYNC_SETTINGS, 0), VI_SUCCESS);
    EXPECT_EQ(socket_.Calls("FastSendControlMessage"),
              (std::vector<std::string>{"FastSendControlMessage 0x00000000 2", "FastSendControlMessage 0x00000000 1"}));

    ViUInt32 fast = 9;
    // Reading fast mode asks whether the library's register channel is usable, not only whether
    // fast mode was switched on.
    EXPECT_EQ(ioGetAttribute(vi, IO_ATTR_FAST_MODE, &fast), VI_SUCCESS);
    EXPECT_EQ(fast, 1u);  // the library reports its register channel usable
    socket_.Configure("fastusable", "0");
    EXPECT_EQ(ioGetAttribute(vi, IO_ATTR_FAST_MODE, &fast), VI_SUCCESS);
    EXPECT_EQ(fast, 0u);

    EXPECT_EQ(ioSetAttribute(vi, IO_ATTR_FAST_MODE, 0), VI_SUCCESS);
    EXPECT_EQ(socket_.Calls("FastSetInt32").size(), 1u);  // switching off sends nothing
    // With fast mode off, even a full mask reports nothing supported.
    socket_.Configure("fastmask", "0xFFFFFFFF");
    EXPECT_EQ(ioFastSettingSupported(vi, 33, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(ioGetAttribute(vi, IO_ATTR_FAST_MODE, &fast), VI_SUCCESS);
    EXPECT_EQ(fast, 0u);
    EXPECT_EQ(ioClose(vi), VI_SUCCESS);
}

TEST_F(BinderRelays, ASessionWhoseOpenFailedNeverReachesAnotherSession)
{
    ViSession rm = 0;
    ViSession good = 0;
    ViSession failed = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm, kSocketResource, 4, 0, &good), VI_SUCCESS);
    // The socket library refuses the open for the "nfound" host.
    EXPECT_EQ(ioOpen(rm, "TCPIP::nfound::5025::SOCKET", 4, 0, &failed), VI_ERROR_RSRC_NFOUND);
    ASSERT_NE(failed, good);
    // The library answers its first session as 0, which the failed open must not borrow.
    EXPECT_EQ(ioPrintf(failed, "WRONG\n"), kNsupOper);
    EXPECT_TRUE(socket_.Lines().empty());
    // Closing the failed handle is refused, and the library sees no Close that could end the good
    // session.
    EXPECT_EQ(ioClose(failed), kNsupOper);
    EXPECT_TRUE(socket_.Calls("Close ").empty());
    EXPECT_EQ(ioPrintf(good, "RIGHT\n"), VI_SUCCESS);
    EXPECT_EQ(socket_.Lines(), std::vector<std::string>{"RIGHT"});
    EXPECT_EQ(ioClose(good), VI_SUCCESS);
}

TEST_F(BinderRelays, OpenOnAHandleThatIsNoManagerCreatesNothing)
{
    ViSession vi = 5;
    // A flagged handle that was never handed out is no manager. The open is refused and the output
    // is cleared to 0.
    EXPECT_EQ(ioOpen(IO_RM_HANDLE_FLAG | 9u, kInstrResource, 4, 0, &vi), kNsupOper);
    EXPECT_EQ(vi, 0u);
    // IO_NO_HANDLE is refused the same way, and no library sees an Open.
    EXPECT_EQ(ioOpen(IO_NO_HANDLE, kInstrResource, 4, 0, &vi), kNsupOper);
    EXPECT_TRUE(visa_.Calls("Open").empty());
}

TEST_F(BinderRelays, EnumerationsLoadTheirLibraryForTheCallOnly)
{
    pcie_.Configure("serials", "11,22");
    ViInt32 serials[100] = {};
    ViInt32 count = 100;
    // The PCIe library is loaded for this call only. count carries the capacity in (100, forwarded
    // unchanged) and the number found out.
    EXPECT_EQ(ioEnumeratePCIeDevices(0x1e5d, 0x2b1f, serials, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(serials[0], 11);
    EXPECT_EQ(serials[1], 22);
    EXPECT_EQ(pcie_.Calls("Enumerate"), std::vector<std::string>{"EnumeratePCIeDevices 0x00001E5D 0x00002B1F 100"});
    EXPECT_FALSE(BackendLoaded(BACKEND_PCIE));

    count = 1;
    // Two serials do not fit a capacity of 1, so the call fails with VI_ERROR_ALLOC and resets
    // count to 0.
    EXPECT_EQ(ioEnumeratePCIeDevices(0x1e5d, 0x2b1f, serials, &count), VI_ERROR_ALLOC);
    EXPECT_EQ(count, 0);  // a failing enumeration reports nothing

    socket_.Configure("entries", "NEL,000001,127.0.0.2;NEL,000002,127.0.0.3");
    ViInt32 found = 0;
    // With a null buffer the call still counts the two semicolon-separated entries.
    EXPECT_EQ(ioEnumerateSocketDevices(nullptr, &found), VI_SUCCESS);
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(BackendLoaded(BACKEND_SOCKET));
}

TEST_F(BinderVisaOnly, SocketResourcesFallBackToVisaWithoutTheLanLibrary)
{
    // This suite's path holds only the VISA library file.
    ASSERT_TRUE(visa_.loaded());
    ASSERT_FALSE(socket_.loaded());
    ViSession rm = 0;
    ViSession vi = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    // Without the socket library, a SOCKET resource opens through VISA with its full string and
    // still reports interface type 6.
    ASSERT_EQ(ioOpen(rm, kSocketResource, 4, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(InterfaceType(vi), 6);
    EXPECT_EQ(visa_.Calls("Open "), std::vector<std::string>{std::string("Open ") + kSocketResource + " 4 0"});
    EXPECT_EQ(ioClose(vi), VI_SUCCESS);
}

TEST_F(BinderVisaOnly, PcieResourceWithoutThePcieLibraryNamesTheMissingFile)
{
    ViSession rm = 0;
    ViSession vi = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    testing::internal::CaptureStdout();
    // The missing file is named on stdout, yet a session handle is returned with its interface
    // type, so only calls that need a library session fail.
    EXPECT_EQ(ioOpen(rm, kPcieResource, 4, 0, &vi), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(Flushed(), "Required Library libpcierelay.so NOT open\n");
    EXPECT_NE(vi, 0u);  // the session record exists, without a library session
    ViUInt16 type = 0;
    EXPECT_EQ(ioGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(ioPrintf(vi, "*CLS\n"), kNsupOper);
    // rm has no library manager, so its close returns kNsupOper but still removes the session, as
    // the next close shows.
    EXPECT_EQ(ioClose(rm), kNsupOper);  // no library manager was opened; the session goes too
    EXPECT_EQ(ioClose(vi), kNsupOper);
}

TEST_F(BinderVisaOnly, FastModeOnVisaIsAcceptedAndIgnored)
{
    ViSession rm = 0;
    ViSession vi = 0;
    ASSERT_EQ(ioOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(ioOpen(rm, kInstrResource, 4, 0, &vi), VI_SUCCESS);
    // On a VISA session, fast mode and async settings are accepted but read back as 0, every id
    // reports unsupported, fast calls are refused and nothing reaches the library.
    EXPECT_EQ(ioSetAttribute(vi, IO_ATTR_FAST_MODE, 1), VI_SUCCESS);
    EXPECT_EQ(ioSetAttribute(vi, IO_ATTR_ASYNC_SETTINGS, 1), VI_SUCCESS);
    ViUInt32 value = 5;
    EXPECT_EQ(ioGetAttribute(vi, IO_ATTR_FAST_MODE, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(ioGetAttribute(vi, IO_ATTR_ASYNC_SETTINGS, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0u);
    for (ViUInt32 id : {33u, 34u, 35u, 40u}) {
        ViUInt32 supported = 1;
        EXPECT_EQ(ioFastSettingSupported(vi, id, &supported), VI_SUCCESS);
        EXPECT_EQ(supported, 0u);
        supported = 1;
        EXPECT_EQ(ioFastQuerySupported(vi, id, &supported), VI_SUCCESS);
        EXPECT_EQ(supported, 0u);
    }
    EXPECT_EQ(ioFastSetReal64(vi, 33, 1e9), kNsupOper);
    EXPECT_TRUE(visa_.Calls("SetAttribute").empty());
    EXPECT_EQ(ioClose(vi), VI_SUCCESS);
}

TEST_F(BinderVisaOnly, EnumerationsWithoutTheirLibraryReportIt)
{
    ViInt32 serials[100] = {};
    ViInt32 count = 100;
    testing::internal::CaptureStdout();
    // With the PCIe library missing, the call is refused, the file is named and count is set to 0.
    EXPECT_EQ(ioEnumeratePCIeDevices(0x1e5d, 0x2b1f, serials, &count), kNsupOper);
    EXPECT_EQ(Flushed(), "Required Library libpcierelay.so NOT open\n");
    EXPECT_EQ(count, 0);

    ViInt32 found = 42;
    testing::internal::CaptureStdout();
    // With the socket library missing, the call is also refused and the file named, but found
    // keeps the 42 passed in.
    EXPECT_EQ(ioEnumerateSocketDevices(nullptr, &found), kNsupOper);
    EXPECT_EQ(Flushed(), "Required Library libsocketrelay.so NOT open\n");
    EXPECT_EQ(found, 42);
}

TEST_F(BinderNoLibrary, NothingLoadsAndOpenNamesTheVisaFile)
{
    ViSession rm = 0;
    ViSession vi = 0;
    // Without the VISA library the manager open fails yet still hands out a flagged handle, which
    // the later calls then use.
    EXPECT_EQ(ioOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(rm & IO_RM_HANDLE_FLAG, IO_RM_HANDLE_FLAG);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ioOpen(rm, kInstrResource, 4, 0, &vi), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(Flushed(), "Required Library libvisa.so NOT open\n");
    char text[256] = {};
    // With no VISA library, even the status description for handle 0 is refused.
    EXPECT_EQ(ioStatusDesc(0, VI_SUCCESS, text), kNsupOper);
    EXPECT_EQ(ioClose(rm), kNsupOper);
}

}  // namespace
