// The instrument driver end to end through the binder, against the scripted instrument of the
// test VISA library and, when built, the simulated LAN instrument.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binder.h"
#include "instrument_backends.h"
#include "library_control.h"
#include "vhnel.h"
#include "vhnel_record.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kBlob2048 = "SYST:BLOB2048?";
constexpr const char* kBlob5000 = "SYST:BLOB5000?";

// Registers two queries whose replies are 2048 and 5000 bytes long, for the chunked-read test.
InstrumentSetup DefaultSetup()
{
    InstrumentSetup setup;
    setup.blobs = {std::string(kBlob2048) + "=2048", std::string(kBlob5000) + "=5000"};
    return setup;
}

// Runs every test once per backend choice. The simulator instantiation exists only when
// DEMO_HAVE_SIM is defined.
class DriverSession : public testing::TestWithParam<BackendChoice> {
protected:
    // Stores the open status instead of asserting it, so tests of failing opens can check it. The
    // reset argument is always VI_FALSE here.
    void Open(const InstrumentSetup& setup = DefaultSetup(), ViBoolean idQuery = VI_FALSE)
    {
        backend_ = MakeBackend(GetParam(), setup);
        ASSERT_NE(backend_, nullptr);
        openStatus_ = vhnel_init(backend_->Resource().c_str(), idQuery, VI_FALSE, &vi_);
    }
    // vi_ == 0 means no open session. Tests that close a session themselves clear vi_ so it is not
    // closed twice. The load counts must then be zero, showing the close released every library.
    void TearDown() override
    {
        if (vi_ != 0) {
            EXPECT_EQ(vhnel_close(vi_), VI_SUCCESS);
        }
        for (int kind = 0; kind < BACKEND_COUNT; ++kind) {
            EXPECT_EQ(BackendLoadCount(static_cast<BackendKind>(kind)), 0);
        }
    }
    // Fails the test and returns null when vi_ has no record.
    InstrumentRecord* Record()
    {
        InstrumentRecord* record = nullptr;
        EXPECT_EQ(FindInstrumentRecord(vi_, &record), VI_SUCCESS);
        return record;
    }

    std::unique_ptr<InstrumentBackend> backend_;
    ViSession vi_ = 0;
    // Starts at -1, so a test that reads it without calling Open does not see VI_SUCCESS.
    ViStatus openStatus_ = -1;
};

TEST_P(DriverSession, InitSendsTheStartUpLinesAndReadsTheOptions)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    Lines lines = backend_->LinesSinceMark(2);
    ASSERT_GE(lines.size(), 2u);
    // Status checking starts only after the default setup: no "*ESR?" yet.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"&GTR", "*OPT?"}));
    InstrumentRecord* record = Record();
    ASSERT_NE(record, nullptr);
    // Init leaves status checking on and range checking off, which the later tests rely on.
    EXPECT_EQ(record->statusCheck, VI_TRUE);
    EXPECT_EQ(record->rangeCheck, VI_FALSE);
    EXPECT_STREQ(record->revision, "Rev 1.5.0, 09/2015, CVI 2015");
    // "NEL-B140V" also contains "NEL-B140".
    EXPECT_EQ(record->options, VHNEL_OPTION_B26 | VHNEL_OPTION_B140 | VHNEL_OPTION_B140V);
}

TEST_P(DriverSession, EverySettingSendsItsTextAndOneStatusCheck)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    // Each case marks the log, makes one call and expects exactly its command followed by a single
    // "*ESR?". The rf-state cases show that 5 sends OFF and 1 sends ON. A plain frequency goes
    // without decimals, the combined one with six.
    struct Case {
        const char* name;
        std::function<ViStatus(ViSession)> call;
        Lines lines;
    } const cases[] = {
        {"frequency", [](ViSession vi) { return vhnel_SetFrequency(vi, 1e9); }, {":FREQ 1000000000", "*ESR?"}},
        {"frequency and level",
         [](ViSession vi) { return vhnel_SetFrequencyLevel(vi, 2e9, -10); },
         {"FREQ 2000000000.000000;POW -10.000000", "*ESR?"}},
        {"rf state 5", [](ViSession vi) { return vhnel_SetRfState(vi, 5); }, {":OUTP OFF", "*ESR?"}},
        {"rf state 1", [](ViSession vi) { return vhnel_SetRfState(vi, 1); }, {":OUTP ON", "*ESR?"}},
        {"iq state", [](ViSession vi) { return vhnel_SetIqState(vi, 1); }, {":SOUR:IQ:STAT ON", "*ESR?"}},
        {"trigger mode",
         [](ViSession vi) { return vhnel_SetTriggerOutputMode(vi, 11); },
         {":CONNector:TRIGger:OMODe PEMS", "*ESR?"}},
        {"apply", [](ViSession vi) { return vhnel_ApplySettings(vi); }, {"SOUR:SETT:APPL", "*ESR?"}},
        {"level", [](ViSession vi) { return vhnel_SetLevel(vi, -20.5); }, {":POW -20.5", "*ESR?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend_->MarkLines();
        EXPECT_EQ(c.call(vi_), VI_SUCCESS);
        EXPECT_EQ(backend_->LinesSinceMark(c.lines.size()), c.lines);
    }
}

TEST_P(DriverSession, ARealQueryIsFollowedByTwoStatusChecks)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    ASSERT_EQ(vhnel_SetFrequency(vi_, 2.5e9), VI_SUCCESS);
    backend_->MarkLines();
    ViReal64 frequency = 0;
    EXPECT_EQ(vhnel_GetFrequency(vi_, &frequency), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(frequency, 2.5e9);
    // GetFrequency is followed by two status reads. The rf-state gets below are each followed by
    // only one, as the eight-line log shows.
    EXPECT_EQ(backend_->LinesSinceMark(3), (Lines{":FREQ?", "*ESR?", "*ESR?"}));

    backend_->MarkLines();
    ViBoolean state = 9;
    ASSERT_EQ(vhnel_SetRfState(vi_, 1), VI_SUCCESS);
    EXPECT_EQ(vhnel_GetRfState(vi_, &state), VI_SUCCESS);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(vhnel_SetRfState(vi_, 0), VI_SUCCESS);
    EXPECT_EQ(vhnel_GetRfState(vi_, &state), VI_SUCCESS);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(backend_->LinesSinceMark(8),
              (Lines{":OUTP ON", "*ESR?", ":OUTP?", "*ESR?", ":OUTP OFF", "*ESR?", ":OUTP?", "*ESR?"}));
}

TEST_P(DriverSession, AnExecutionErrorBecomesTheInstrumentStatusError)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    // Outside the instrument's range; the driver's own range check is off.
    EXPECT_EQ(vhnel_SetFrequency(vi_, 5e10), VHNEL_ERROR_INSTRUMENT_STATUS);
    char text[VHNEL_MESSAGE_TEXT_SIZE] = {};
    // The driver status maps to its own table text.
    EXPECT_EQ(vhnel_error_message(vi_, VHNEL_ERROR_INSTRUMENT_STATUS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "ERROR: Instrument status error");
    // Reading the register cleared it: the next setting is clean, and the queue names the error.
    EXPECT_EQ(vhnel_SetFrequency(vi_, 1e9), VI_SUCCESS);
    // The error queue still holds the earlier failure: a negative code and a nonempty message.
    ViInt32 code = 0;
    char message[VHNEL_ERROR_MESSAGE_SIZE] = {};
    EXPECT_EQ(vhnel_error_query(vi_, &code, message), VI_SUCCESS);
    EXPECT_LT(code, 0);
    EXPECT_GT(std::strlen(message), 0u);
}

// With only the power-on bit set, a setting still returns VI_SUCCESS.
TEST_P(DriverSession, PowerOnBitAloneIsNoError)
{
    InstrumentSetup setup = DefaultSetup();
    setup.powerOn = true;
    Open(setup);
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    EXPECT_EQ(vhnel_SetFrequency(vi_, 1e9), VI_SUCCESS);
}

TEST_P(DriverSession, RangeCheckFlagRefusesBeforeSendingAnything)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    backend_->MarkLines();
    struct Case {
        const char* name;
        std::function<ViStatus(ViSession)> call;
    } const refused[] = {
        {"trigger 12", [](ViSession vi) { return vhnel_SetTriggerOutputMode(vi, 12); }},
        {"trigger -1", [](ViSession vi) { return vhnel_SetTriggerOutputMode(vi, -1); }},
    };
    // Trigger modes 12 and -1 are refused although the range-check flag is off, so this parameter
    // is always checked.
    for (const Case& c : refused)
        EXPECT_EQ(c.call(vi_), VHNEL_ERROR_PARAMETER2) << c.name;
    // Setting the flag in the record turns on the other checks at once, without reopening the
    // session.
    Record()->rangeCheck = VI_TRUE;
    EXPECT_EQ(vhnel_SetLevel(vi_, -200), VHNEL_ERROR_PARAMETER2);
    EXPECT_EQ(vhnel_SetFrequency(vi_, 5e10), VHNEL_ERROR_PARAMETER2);
    EXPECT_EQ(vhnel_SetRfState(vi_, 2), VHNEL_ERROR_PARAMETER2);
    vhnel_SetLevel(vi_, std::nan(""));  // compares neither way, so it is sent
    // Only two lines arrived since the mark, so none of the refused calls sent anything.
    Lines lines = backend_->LinesSinceMark(2);
    EXPECT_EQ(lines, (Lines{":POW nan", "*ESR?"}));
}

TEST_P(DriverSession, WithoutRangeCheckOutOfRangeLevelsAreSent)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    backend_->MarkLines();
    // The -200 that is refused under range checking is sent unchanged when checking is off.
    vhnel_SetLevel(vi_, -200);
    EXPECT_EQ(backend_->LinesSinceMark(2), (Lines{":POW -200", "*ESR?"}));
}

TEST_P(DriverSession, IdentityLongerThanTheBufferIsCutWithAWarning)
{
    InstrumentSetup setup = DefaultSetup();
    // "Brantel,NEL," has 12 characters, so 288 more make the 300 checked below.
    setup.identity = "Brantel,NEL," + std::string(288, 'x');
    ASSERT_EQ(setup.identity.size(), 300u);
    Open(setup);
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    char identity[VHNEL_IDENTITY_LENGTH + 2];
    std::memset(identity, '#', sizeof identity);
    // The reply is cut to its first 256 characters and terminated, with a warning. The buffer's
    // last byte keeps its '#', so nothing was written past that point.
    EXPECT_EQ(vhnel_IdentificationQuery(vi_, identity), VHNEL_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(identity), setup.identity.substr(0, 256));
    EXPECT_EQ(identity[VHNEL_IDENTITY_LENGTH + 1], '#');
}

TEST_P(DriverSession, LongRepliesAreReadInChunksAndTerminated)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    struct Case {
        const char* query;
        ViUInt32 length;
        int chunks;
    } const cases[] = {{kBlob2048, 2048, 1}, {kBlob5000, 5000, 3}};
    // The 2048-byte reply takes one read and the 5000-byte reply three. That fits a read size of
    // at least 2048 and below 2500, since ceil(5000 / 2048) = 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        backend_->MarkLines();
        ASSERT_EQ(ioPrintf(vi_, "%s\n", c.query), VI_SUCCESS);
        ViChar* reply = nullptr;
        ViUInt32 length = 0;
        // ReadReply allocates the reply, and the caller frees it with free. length excludes the
        // terminator, and the last byte is the line end.
        EXPECT_EQ(vhnel_ReadReply(vi_, &reply, &length), VI_SUCCESS);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(std::strlen(reply), c.length);
        EXPECT_EQ(reply[c.length - 1], '\n');
        std::free(reply);
        // A backend that cannot count its reads returns a negative number, and the chunk check is
        // skipped.
        if (backend_->ReadCalls() >= 0) {
            EXPECT_EQ(backend_->ReadCalls(), c.chunks);
        }
    }
}

TEST_P(DriverSession, IdentityQueryAcceptsOnlyTheNelModel)
{
    InstrumentSetup setup = DefaultSetup();
    setup.identity = "Brantel,NEL-40,SIM1000/100001,3.20.348";
    // With the identity query on, a NEL-40 identity is accepted as model 0. The test closes the
    // session itself and clears vi_ so TearDown does not close it again.
    Open(setup, VI_TRUE);
    EXPECT_EQ(openStatus_, VI_SUCCESS);
    ASSERT_NE(vi_, 0u);
    EXPECT_EQ(Record()->modelIndex, 0);
    EXPECT_EQ(vhnel_close(vi_), VI_SUCCESS);
    vi_ = 0;

    setup.identity = "Brantel,PAX,SIM1000/100001,3.20.348";
    Open(setup, VI_TRUE);
    // Another model fails init and leaves vi_ at 0.
    EXPECT_EQ(openStatus_, VHNEL_ERROR_FAIL_ID_QUERY);
    EXPECT_EQ(vi_, 0u);
}

TEST_P(DriverSession, ErrorMessagesComeFromTheDriverTableFirst)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    int before = backend_->StatusDescriptions();
    char text[VHNEL_MESSAGE_TEXT_SIZE] = {};
    // VI_ERROR_TMO is in the driver's own table, so the library's description count stays
    // unchanged. Backends that cannot count skip this check.
    EXPECT_EQ(vhnel_error_message(vi_, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    if (backend_->SeesStatusDescriptions()) {
        EXPECT_EQ(backend_->StatusDescriptions(), before);
    }
    // Not in the table: the library describes it, here without a text of its own.
    EXPECT_EQ(vhnel_error_message(vi_, VI_ERROR_MACHINE_NAVAIL, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "The status code passed to the operation could not be interpreted.");
    if (backend_->SeesStatusDescriptions()) {
        // The unknown code costs exactly one library description call.
        EXPECT_EQ(backend_->StatusDescriptions(), before + 1);
    }
}

TEST_P(DriverSession, FastModeReadsOffOverScpiOnlyLibraries)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    // Fast mode is accepted on these backends but reads back off, and settings still go out as
    // SCPI with a status check.
    EXPECT_EQ(vhnel_SetFastMode(vi_, 1, 1), VI_SUCCESS);
    ViBoolean fast = 9;
    ViBoolean async = 9;
    EXPECT_EQ(vhnel_GetFastMode(vi_, &fast, &async), VI_SUCCESS);
    EXPECT_EQ(fast, 0);
    EXPECT_EQ(async, 0);
    backend_->MarkLines();
    EXPECT_EQ(vhnel_SetFrequency(vi_, 1e9), VI_SUCCESS);
    EXPECT_EQ(backend_->LinesSinceMark(2), (Lines{":FREQ 1000000000", "*ESR?"}));
}

TEST_P(DriverSession, ErrorQueueReadsAwayEverything)
{
    Open();
    ASSERT_EQ(openStatus_, VI_SUCCESS);
    vhnel_SetFrequency(vi_, 5e10);
    char text[1025] = {};
    // GE accepts warnings as well as success. The first read returns the out-of-range error, and
    // the second finds the queue empty, its reply starting with '0'.
    EXPECT_GE(vhnel_ErrorQueueQuery(vi_, 1024, text), VI_SUCCESS);
    EXPECT_NE(text[0], '0');
    EXPECT_GE(vhnel_ErrorQueueQuery(vi_, 1024, text), VI_SUCCESS);
    EXPECT_EQ(text[0], '0');
}

// Names each instantiated test after its backend.
std::string BackendLabel(const testing::TestParamInfo<BackendChoice>& info)
{
    return BackendName(info.param);
}

INSTANTIATE_TEST_SUITE_P(TestVisa, DriverSession, testing::Values(BackendChoice::TestVisa), BackendLabel);
#ifdef DEMO_HAVE_SIM
INSTANTIATE_TEST_SUITE_P(Simulator, DriverSession, testing::Values(BackendChoice::Simulator), BackendLabel);
#endif

// Replies only the scripted instrument can give.
class DriverOnTestVisa : public testing::Test {
protected:
    // Resets the VISA library log and opens the scripted instrument directly, outside the
    // parameterised suite.
    void SetUp() override
    {
        visa_.Reset();
        ASSERT_EQ(vhnel_init("TCPIP::127.0.0.2::INSTR", VI_FALSE, VI_FALSE, &vi_), VI_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(vhnel_close(vi_), VI_SUCCESS); }
    LibraryControl visa_{"libvisa.so"};
    ViSession vi_ = 0;
};

// ":TEST:ECHO?" replies with its argument. Only ON and 1 read as true, and other text such as
// "yes" reads as false without an error. "ON-ish" reads as true but comes with
// VHNEL_WARN_BUFFER_TOO_SMALL.
TEST_F(DriverOnTestVisa, BooleanRepliesOnAndOneAreTrue)
{
    struct Case {
        const char* reply;
        ViBoolean value;
        ViStatus status;
    } const cases[] = {
        {"ON", 1, VI_SUCCESS},  {"1", 1, VI_SUCCESS},   {"0", 0, VI_SUCCESS},
        {"OFF", 0, VI_SUCCESS}, {"yes", 0, VI_SUCCESS}, {"ON-ish", 1, VHNEL_WARN_BUFFER_TOO_SMALL},
    };
    for (const Case& c : cases) {
        ViBoolean value = 7;
        std::string query = std::string(":TEST:ECHO? ") + c.reply;
        EXPECT_EQ(vhnel_QueryBoolean(vi_, query.c_str(), &value, VHNEL_ERROR_PARAMETER2), c.status) << c.reply;
        EXPECT_EQ(value, c.value) << c.reply;
    }
}

TEST_F(DriverOnTestVisa, AReplyWithoutLineEndIsTakenWhole)
{
    char text[64];
    std::memset(text, '#', sizeof text);
    // ":TEST:RAW?" replies without a line end, and the whole reply is kept and terminated.
    EXPECT_EQ(vhnel_QueryString(vi_, ":TEST:RAW? abc", text, 32, VHNEL_ERROR_PARAMETER2), VI_SUCCESS);
    EXPECT_STREQ(text, "abc");
}

TEST_F(DriverOnTestVisa, ErrorQueryKeepsTheMessageInsideItsBuffer)
{
    // The 2000-character message is cut to VHNEL_ERROR_MESSAGE_SIZE - 1 characters plus a
    // terminator, and the byte after it keeps its '#'.
    visa_.Configure("error", "-100,\"" + std::string(2000, 'm') + "\"");
    char message[VHNEL_ERROR_MESSAGE_SIZE + 64];
    std::memset(message, '#', sizeof message);
    ViInt32 code = 0;
    EXPECT_EQ(vhnel_error_query(vi_, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, -100);
    EXPECT_EQ(std::strlen(message), static_cast<size_t>(VHNEL_ERROR_MESSAGE_SIZE - 1));
    EXPECT_EQ(message[VHNEL_ERROR_MESSAGE_SIZE], '#');
}

TEST_F(DriverOnTestVisa, MissingOutputsGetAStatusAndNothingIsSent)
{
    // Empties the log so the check below sees only what these calls send.
    visa_.Configure("clearlog", "");
    // Each null output returns the parameter error given or fixed for it, before anything is sent.
    EXPECT_EQ(vhnel_GetFrequency(vi_, nullptr), VHNEL_ERROR_PARAMETER2);
    EXPECT_EQ(vhnel_GetRfState(vi_, nullptr), VHNEL_ERROR_PARAMETER2);
    EXPECT_EQ(vhnel_QueryString(vi_, "*IDN?", nullptr, 10, VHNEL_ERROR_PARAMETER3), VHNEL_ERROR_PARAMETER3);
    EXPECT_EQ(vhnel_WriteText(vi_, ":OUTP", nullptr, VHNEL_ERROR_PARAMETER3), VHNEL_ERROR_PARAMETER3);
    EXPECT_TRUE(visa_.Lines().empty());
}

TEST_F(DriverOnTestVisa, HugeFrequencyAndLevelTextIsRefusedNotCut)
{
    visa_.Configure("clearlog", "");
    // Formatting 1e200 gives text too long for the command, so the call is refused rather than
    // sending a cut number.
    EXPECT_EQ(vhnel_SetFrequencyLevel(vi_, 1e200, 0), VHNEL_ERROR_PARAMETER2);
    EXPECT_TRUE(visa_.Lines().empty());
}

// With every record slot taken, init prints "Pointer list full" and returns
// VHNEL_ERROR_PARAMETER1. vi is still a working binder session, and without a record its settings
// go out with no status check.
TEST(DriverRecordList, AFullListLeavesSessionsWithoutRecord)
{
    LibraryControl visa("libvisa.so");
    visa.Reset();
    std::vector<ViSession> sessions;
    // Records only: the binder has 99 slots, so fill the record list directly.
    std::vector<int> taken;
    for (int i = 0; i < kRecordSlots; ++i)
        taken.push_back(AddInstrumentRecord(new InstrumentRecord()));
    testing::internal::CaptureStdout();
    ViSession vi = 0;
    EXPECT_EQ(vhnel_init("TCPIP::127.0.0.2::INSTR", VI_FALSE, VI_FALSE, &vi), VHNEL_ERROR_PARAMETER1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pointer list full\n");
    visa.Configure("clearlog", "");
    EXPECT_EQ(vhnel_SetFrequency(vi, 1e9), VI_SUCCESS);
    EXPECT_EQ(visa.Lines(), Lines{":FREQ 1000000000"});  // no record, no status check
    EXPECT_EQ(vhnel_close(vi), VI_SUCCESS);
    // Releasing the taken slots lets later tests create records again.
    for (int index : taken)
        ReleaseInstrumentRecord(static_cast<ViUInt32>(index));
}

// The fast path against the relay stand-ins, which offer every fast export.
class DriverFastPath : public testing::Test {
protected:
    // Turns fast mode on with async off, then clears the log so the open and switch-on traffic is
    // not counted.
    void SetUp() override
    {
        socket_.Reset();
        ASSERT_EQ(vhnel_init("TCPIP::127.0.0.2::5025::SOCKET", VI_FALSE, VI_FALSE, &vi_), VI_SUCCESS);
        ASSERT_EQ(vhnel_SetFastMode(vi_, 1, 0), VI_SUCCESS);
        socket_.Configure("clearlog", "");
    }
    void TearDown() override { EXPECT_EQ(vhnel_close(vi_), VI_SUCCESS); }
    LibraryControl socket_{"libsocketrelay.so"};
    ViSession vi_ = 0;
};

TEST_F(DriverFastPath, SupportedSettingsTakeOneLibraryCallAndNoStatusCheck)
{
    // Frequency and level go as ids 33 and 34, rf state as 35 and apply as 40. Each setting is one
    // library call with no SCPI line and no status check, and the rf-state get is one
    // FastQueryInt32.
    ASSERT_TRUE(socket_.loaded());
    EXPECT_EQ(vhnel_SetFrequency(vi_, 1e9), VI_SUCCESS);
    EXPECT_EQ(vhnel_SetFrequencyLevel(vi_, 2e9, -10), VI_SUCCESS);
    EXPECT_EQ(vhnel_SetRfState(vi_, 1), VI_SUCCESS);
    EXPECT_EQ(vhnel_ApplySettings(vi_), VI_SUCCESS);
    ViBoolean state = 0;
    EXPECT_EQ(vhnel_GetRfState(vi_, &state), VI_SUCCESS);
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(socket_.Lines().empty());
    EXPECT_EQ(socket_.Calls("FastSetReal64"), Lines{"FastSetReal64 0x00000000 33 1000000000.000000"});
    EXPECT_EQ(socket_.Calls("FastSetMultiple"), Lines{"FastSetMultiple 0x00000000 33=2000000000.000000 34=-10.000000"});
    EXPECT_EQ(socket_.Calls("FastSetInt32"), (Lines{"FastSetInt32 0x00000000 35 1", "FastSetInt32 0x00000000 40 1"}));
    EXPECT_EQ(socket_.Calls("FastQueryInt32"), Lines{"FastQueryInt32 0x00000000 35"});
}

TEST_F(DriverFastPath, UnsupportedParametersFallBackToScpi)
{
    // With the frequency's bit cleared from the mask, the frequency goes as SCPI with its status
    // check, while fast mode still reads as on.
    socket_.Configure("fastmask", "0xFFFFFFFD");  // bit 1: the frequency
    EXPECT_EQ(vhnel_SetFrequency(vi_, 1e9), VI_SUCCESS);
    EXPECT_EQ(socket_.Lines(), (Lines{":FREQ 1000000000", "*ESR?"}));
    EXPECT_TRUE(socket_.Calls("FastSetReal64").empty());
    ViBoolean fast = 0;
    ViBoolean async = 1;
    EXPECT_EQ(vhnel_GetFastMode(vi_, &fast, &async), VI_SUCCESS);
    EXPECT_EQ(fast, 1);
    EXPECT_EQ(async, 0);
}

}  // namespace
