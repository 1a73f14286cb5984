// The C exports where no instrument is needed: refusals, invalid handles and
// the answers that do not depend on a session.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "sc_calls.h"
#include "socketrelay.h"

namespace {

using sccalls::Printf;
using sccalls::Queryf;

// The resource-manager handle is passed where a session handle would go, to show that calls which
// need no session still answer for it.
constexpr ViSession kRm = SOCKETRELAY_RM_HANDLE;
// No scOpen in this file succeeds, so this handle always takes the invalid-handle path.
constexpr ViSession kNeverOpened = 57;

TEST(Exports, ResourceManagerHandleIsTheConstant)
{
    // Starting at 0 means the check below proves the constant was written; a null out-pointer is
    // also accepted and still succeeds.
    ViSession rm = 0;
    EXPECT_EQ(scOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(rm, 0x131211u);
    EXPECT_EQ(scOpenDefaultRM(nullptr), VI_SUCCESS);
}

TEST(Exports, MalformedResourcesAreRefusedAndLeaveZero)
{
    // 7 + 1200 + 14 = 1221 characters in an otherwise well-formed name, so length alone causes the
    // refusal.
    const std::string tooLong = "TCPIP::" + std::string(1200, 'a') + "::5025::SOCKET";
    for (const char* name : {"TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP::127.0.0.1::5025::INSTR",
                             "TCPIP::127.0.0.1::5025", "", tooLong.c_str()}) {
        // Seeded with 77 so the zero check proves a refused open clears the out-handle rather than
        // leaving it as it was.
        ViSession vi = 77;
        EXPECT_EQ(scOpen(kRm, const_cast<ViRsrc>(name), 0, 0, &vi), VI_ERROR_INV_EXPR) << name;
        EXPECT_EQ(vi, 0u);
    }
    // A null name together with a null out-pointer is refused the same way.
    EXPECT_EQ(scOpen(kRm, nullptr, 0, 0, nullptr), VI_ERROR_INV_EXPR);
}

TEST(Exports, UnresolvableHostIsNotFound)
{
    ViSession vi = 77;
    // The .invalid domain never resolves, so this name passes the grammar and then fails at the
    // lookup, which gives a different status.
    EXPECT_EQ(scOpen(kRm, const_cast<ViRsrc>("TCPIP::no-such-host.invalid::5025::SOCKET"), 0, 0, &vi),
              VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, 0u);
}

TEST(Exports, ManufacturerNameForAnyHandle)
{
    // The handles are the manager, an unopened one and the all-ones value: the manufacturer name
    // does not depend on a session.
    for (ViSession vi : {kRm, kNeverOpened, ViSession{0xFFFFFFFFu}}) {
        for (ViAttr attr : {VI_ATTR_MANF_NAME, VI_ATTR_RSRC_MANF_NAME}) {
            char name[64];
            // Filling with 'x' makes the string comparison fail unless the call writes its own
            // terminating NUL.
            std::memset(name, 'x', sizeof name);
            EXPECT_EQ(scGetAttribute(vi, attr, name), VI_SUCCESS);
            EXPECT_STREQ(name, "Varnholt");
        }
    }
}

TEST(Exports, InvalidHandlesDoNothingAndSucceedExceptAttributes)
{
    ViUInt32 value = 123;
    // Attributes are where an invalid handle reports an error; value stays 123, so nothing is
    // written on refusal.
    EXPECT_EQ(scGetAttribute(kNeverOpened, VI_ATTR_TMO_VALUE, &value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(value, 123u);
    EXPECT_EQ(scSetAttribute(kNeverOpened, VI_ATTR_TMO_VALUE, 1), VI_ERROR_NSUP_ATTR);
    // Even the manager handle has no termination-character attribute.
    EXPECT_EQ(scGetAttribute(kRm, VI_ATTR_TERMCHAR, &value), VI_ERROR_NSUP_ATTR);

    ViByte buf[4] = {1, 2, 3, 4};
    ViUInt32 count = 99;
    // Reads and writes on an unopened handle report success but leave count, the buffer and the
    // status byte exactly as they were.
    EXPECT_EQ(scWrite(kNeverOpened, buf, 4, &count), VI_SUCCESS);
    EXPECT_EQ(scRead(kNeverOpened, buf, 4, &count), VI_SUCCESS);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(buf[0], 1);
    // With an invalid handle, even null pointers and a maximal length give success.
    EXPECT_EQ(scRead(0xFFFFFFFFu, nullptr, 0xFFFFFFFFu, nullptr), VI_SUCCESS);
    EXPECT_EQ(scSetBuf(kNeverOpened, VI_READ_BUF | VI_WRITE_BUF, 0xFFFFFFFFu), VI_SUCCESS);
    EXPECT_EQ(scClear(kNeverOpened), VI_SUCCESS);
    ViUInt16 stb = 0xABCD;
    EXPECT_EQ(scReadSTB(kNeverOpened, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0xABCD);
}

TEST(Exports, FormattedIoOnInvalidHandlesTouchesNoTarget)
{
    EXPECT_EQ(Printf(kNeverOpened, ":FREQ %f\n", 1e9), VI_SUCCESS);
    double target = 4.5;
    // With no session behind the handle, the query scans nothing, so target keeps 4.5.
    EXPECT_EQ(Queryf(kNeverOpened, ":FREQ?\n", "%lf", &target), VI_SUCCESS);
    EXPECT_EQ(target, 4.5);
}

TEST(Exports, CloseSucceedsForManagerInvalidAndRepeatedHandles)
{
    // kNeverOpened appears twice, so closing an already closed handle must also succeed.
    for (ViObject vi : {kRm, kNeverOpened, ViObject{100}, ViObject{0xFFFFFFFFu}, kNeverOpened}) {
        EXPECT_EQ(scClose(vi), VI_SUCCESS);
    }
}

TEST(Exports, StatusDescriptions)
{
    char text[256];
    EXPECT_EQ(scStatusDesc(kRm, VI_SUCCESS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Operation completed successfully.");
    EXPECT_EQ(scStatusDesc(kNeverOpened, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    // A code without a text gives the warning status together with a fixed fallback text.
    EXPECT_EQ(scStatusDesc(kRm, VI_ERROR_MACHINE_NAVAIL, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Error Code not defined");
    EXPECT_EQ(scStatusDesc(kRm, VI_ERROR_TMO, nullptr), VI_SUCCESS) << "a null text buffer is not written";
}

}  // namespace
