// The SCPI command set of the simulated instrument, as tables of lines and expected outcomes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/instrument_state.h"
#include "model/scpi_engine.h"
#include "model/trigger_output_mode.h"

namespace {

using sim::InstrumentState;
using sim::InstrumentType;

// One row of the table-driven test: the line to execute, the reply it must give and the error
// codes it must leave queued. The trailing fields have defaults, so most rows give only three
// values, while setup rows and per-type rows give five.
struct ScpiCase {
    // A raw pointer, so the text must outlive every run of the test; the rows use string literals,
    // and the generated trigger rows point into a static vector kept alive for that reason.
    const char* line;
    std::optional<std::string> reply;  // nothing: the line must not answer
    std::vector<int> errors;           // error queue afterwards, oldest first
    const char* before = "";           // executed first; its errors are cleared
    // Selects the identity the state is built from, which decides both the *IDN? text and which
    // commands exist: the PerType rows show LOSC queries refused with -113 on Pax and IQ:WBST
    // answered only on Pax and Vor.
    InstrumentType type = InstrumentType::Nel;
};

// Without this operator gtest would print each parameter as raw bytes in failure messages; quoting
// the line makes a failing row easy to find and shows leading and trailing spaces such as those of
// the "  *IDN?  " row.
std::ostream& operator<<(std::ostream& out, const ScpiCase& c)
{
    return out << "'" << c.line << "'";
}

// Empties the state's error queue and returns the numeric code of every entry, oldest first; an
// empty queue gives an empty vector, which is what rows written with {} expect.
std::vector<int> drainErrors(InstrumentState& state)
{
    std::vector<int> codes;
    // The queue is asked again on every pass because pop shrinks it; the loop stops only once
    // nothing is left.
    while (!state.errors().empty())
        codes.push_back(sim::errorCode(state.errors().pop()));
    return codes;
}

// Has no members of its own; every row of the INSTANTIATE lists below, from all suites, runs
// through the one test body that follows.
class ScpiLines : public ::testing::TestWithParam<ScpiCase> {};

TEST_P(ScpiLines, ReplyAndErrorQueue)
{
    const ScpiCase& c = GetParam();
    // A fresh state per row, built from the row's instrument type, so settings and errors never
    // carry from one row into the next.
    InstrumentState state(sim::defaultIdentity(c.type));
    // The setup line runs first and its reply is dropped; clearStatus then empties the error queue
    // and the event status bits, so a row sees the setup's state changes but none of its errors,
    // as the EventStatus row with "FOO" as setup checks.
    sim::executeScpiLine(state, c.before);
    state.clearStatus();

    // The whole line gives one optional string: replies of several queries are joined with ';' in
    // order, as "*IDN?;*OPT?" shows, and a line in which no query answered, or whose only query
    // failed as in "FREQ? UP", gives nullopt.
    EXPECT_EQ(sim::executeScpiLine(state, c.line), c.reply);
    // Checked after the reply, so only errors still queued count: entries that a SYST:ERR? inside
    // the line already read are gone, which is why the ErrorQueue rows that read every entry
    // expect an empty list.
    EXPECT_EQ(drainErrors(state), c.errors);
}

// The *IDN? reply of the default Nel identity; it is also the first part of joined replies, so
// "*IDN?;*OPT?" expects this text followed by ";0".
const std::string kDefaultIdn = "Brantel,NEL,SIM1000/100001,3.20.348";

// Identification and common commands.
INSTANTIATE_TEST_SUITE_P(
    Common, ScpiLines,
    ::testing::Values(ScpiCase{"*IDN?", kDefaultIdn, {}}, ScpiCase{"*idn?", kDefaultIdn, {}},
                      ScpiCase{"  *IDN?  ", kDefaultIdn, {}}, ScpiCase{"*IDN? 1", std::nullopt, {-108}},
                      ScpiCase{"*IDN", std::nullopt, {-113}}, ScpiCase{"*IDN??", std::nullopt, {-102}},
                      ScpiCase{"*OPT?", std::string("0"), {}}, ScpiCase{"*IDN?;*OPT?", kDefaultIdn + ";0", {}},
                      ScpiCase{"*OPC?", std::string("1"), {}}, ScpiCase{"*OPC;*ESR?", std::string("1"), {}},
                      ScpiCase{"*TST?", std::string("0"), {}}, ScpiCase{"*WAI", std::nullopt, {}},
                      ScpiCase{"&GTR", std::nullopt, {}}, ScpiCase{"&gtr;&GTL", std::nullopt, {}},
                      ScpiCase{"*ESE 36;*ESE?", std::string("36"), {}}, ScpiCase{"*ESE 256", std::nullopt, {-222}},
                      ScpiCase{"*ESE -1", std::nullopt, {-222}}, ScpiCase{"*SRE 16;*SRE?", std::string("16"), {}},
                      ScpiCase{"*ESE 32;FOO;*STB?", std::string("36"), {-113}}, ScpiCase{"*STB?", std::string("0"), {}},
                      ScpiCase{":SYSTem:VERSion?", std::string("1999.0"), {}},
                      ScpiCase{"FREQ?", std::string("1000000000"), {}, "FREQ 2e9;*RST"},
                      ScpiCase{"SYST:PRES;FREQ?", std::string("1000000000"), {}, "FREQ 2e9"},
                      ScpiCase{"", std::nullopt, {}}, ScpiCase{"*RST;;", std::nullopt, {}},
                      ScpiCase{";*OPC?;", std::string("1"), {}}));

// Event status register: each error class sets its bit; reading clears it.
INSTANTIATE_TEST_SUITE_P(
    EventStatus, ScpiLines,
    ::testing::Values(ScpiCase{"*ESR?", std::string("0"), {}}, ScpiCase{"FOO;*ESR?", std::string("32"), {-113}},
                      ScpiCase{"FREQ 1;*ESR?", std::string("16"), {-222}},
                      ScpiCase{"FOO;FREQ 1;*ESR?;*ESR?", std::string("48;0"), {-113, -222}},
                      ScpiCase{"*ESR?", std::string("0"), {}, "FOO"},  // `before` errors are cleared by *CLS
                      ScpiCase{"FOO;*CLS;*ESR?;SYST:ERR?", std::string("0;0,\"No error\""), {}}));

// Error queue order, reading and clearing.
INSTANTIATE_TEST_SUITE_P(
    ErrorQueue, ScpiLines,
    ::testing::Values(ScpiCase{":SYST:ERR?", std::string("0,\"No error\""), {}},
                      ScpiCase{
                          "FOO;FREQ 1;POW;SYST:ERR?;SYST:ERR?;SYST:ERR?;:SYSTem:ERRor:NEXT?",
                          std::string("-113,\"Undefined header\";-222,\"Data out of range\";-109,\"Missing parameter\";"
                                      "0,\"No error\""),
                          {}},
                      ScpiCase{"BAR 1;POW 99;SYST:ERR:ALL?;SYST:ERR:ALL?",
                               std::string("-113,\"Undefined header\",-222,\"Data out of range\";0,\"No error\""),
                               {}},
                      ScpiCase{"SYST:ERR:COUN?", std::string("0"), {}},
                      ScpiCase{"FOO;FOO;SYST:ERR:COUN?", std::string("2"), {-113, -113}}));

// Frequency: forms of the header, numbers, suffixes and range.
INSTANTIATE_TEST_SUITE_P(
    Frequency, ScpiLines,
    ::testing::Values(ScpiCase{"FREQ 2e9;FREQ?", std::string("2000000000"), {}},
                      ScpiCase{":FREQ 1000000000;:FREQ?", std::string("1000000000"), {}},
                      ScpiCase{"freq 2000000000.000000;freq?", std::string("2000000000"), {}},
                      ScpiCase{":SOURce:FREQuency:CW 3e9;:SOUR:FREQ?", std::string("3000000000"), {}},
                      ScpiCase{":source:frequency 4E+9;:Frequency?", std::string("4000000000"), {}},
                      ScpiCase{"SOUR:FREQ:CW?", std::string("1000000000"), {}},
                      ScpiCase{"FREQ 1.5GHz;FREQ?", std::string("1500000000"), {}},
                      ScpiCase{"FREQ 250 MHZ;FREQ?", std::string("250000000"), {}},
                      ScpiCase{"FREQ 20000kHz;FREQ?", std::string("20000000"), {}},
                      ScpiCase{"FREQ 1234567890.5;FREQ?", std::string("1234567890.5"), {}},
                      ScpiCase{"FREQ +.5e8;FREQ?", std::string("50000000"), {}},
                      ScpiCase{"FREQ 1e7;FREQ?", std::string("10000000"), {}},
                      ScpiCase{"FREQ 4e10;FREQ?", std::string("40000000000"), {}},
                      ScpiCase{"FREQ 9999999;FREQ?", std::string("1000000000"), {-222}},
                      ScpiCase{"FREQ 40000000001;FREQ?", std::string("1000000000"), {-222}},
                      ScpiCase{"FREQ -1e9", std::nullopt, {-222}}, ScpiCase{"FREQ 1e400", std::nullopt, {-222}},
                      ScpiCase{"FREQ MAX;FREQ?", std::string("40000000000"), {}},
                      ScpiCase{"FREQ min;FREQ?", std::string("10000000"), {}},
                      ScpiCase{"FREQ? MAXimum", std::string("40000000000"), {}},
                      ScpiCase{"FREQ? UP", std::nullopt, {-224}}, ScpiCase{"FREQ", std::nullopt, {-109}},
                      ScpiCase{"FREQ 1e9,2e9", std::nullopt, {-108}}, ScpiCase{"FREQ 1e9,", std::nullopt, {-102}},
                      ScpiCase{"FREQ abc", std::nullopt, {-104}}, ScpiCase{"FREQ \"1e9\"", std::nullopt, {-104}},
                      ScpiCase{"FREQ 1.2.3", std::nullopt, {-120}}, ScpiCase{"FREQ 1e+", std::nullopt, {-120}},
                      ScpiCase{"FREQ 1e9 dBm", std::nullopt, {-131}}, ScpiCase{"FREQ 1e9 PHZ", std::nullopt, {-131}},
                      ScpiCase{"FREQU 1e9", std::nullopt, {-113}}, ScpiCase{"FR$Q 1e9", std::nullopt, {-101}},
                      ScpiCase{":FREQ::CW 1e9", std::nullopt, {-102}}, ScpiCase{":FREQ: 1e9", std::nullopt, {-102}},
                      ScpiCase{"SOUR:FR?Q?", std::nullopt, {-102}},
                      ScpiCase{"FREQ #H3B9ACA00;FREQ?", std::string("1000000000"), {}}));

// Level.
INSTANTIATE_TEST_SUITE_P(
    Level, ScpiLines,
    ::testing::Values(
        ScpiCase{"POW -10.000000;POW?", std::string("-10"), {}},
        ScpiCase{":SOUR:POW:LEV:IMM:AMPL -20.5;:POWer?", std::string("-20.5"), {}},
        ScpiCase{"pow -12 dBm;pow?", std::string("-12"), {}}, ScpiCase{"POW -130;POW?", std::string("-130"), {}},
        ScpiCase{"POW 30;POW?", std::string("30"), {}}, ScpiCase{"POW -200;POW?", std::string("-30"), {-222}},
        ScpiCase{"POW 30.001;POW?", std::string("-30"), {-222}}, ScpiCase{"POW 0 GHz", std::nullopt, {-131}},
        ScpiCase{"FREQ 2000000000.000000;POW -10.000000;FREQ?;POW?", std::string("2000000000;-10"), {}}));

// Relative headers after ';' (the previous command's path first, then the root).
INSTANTIATE_TEST_SUITE_P(
    CompoundHeaders, ScpiLines,
    ::testing::Values(ScpiCase{":SOUR:FREQ 2e9;POW -5;:SOUR:POW?;FREQ?", std::string("-5;2000000000"), {}},
                      ScpiCase{":SOUR:IQ:STAT ON;STAT?", std::string("1"), {}},
                      ScpiCase{":SOUR:IQ:STAT ON;FREQ 3e9;FREQ?", std::string("3000000000"), {}},
                      ScpiCase{":SYST:ERR?;ERR?", std::string("0,\"No error\";0,\"No error\""), {}},
                      ScpiCase{"*IDN?;FOO;*OPT?", kDefaultIdn + ";0", {-113}}));

// RF output, I/Q, local oscillator and apply.
INSTANTIATE_TEST_SUITE_P(
    States, ScpiLines,
    ::testing::Values(
        ScpiCase{":OUTP?", std::string("0"), {}}, ScpiCase{"OUTP ON;OUTP?", std::string("1"), {}},
        ScpiCase{":OUTPut:STATe on;:outp:stat?", std::string("1"), {}},
        ScpiCase{"OUTP OFF;OUTP?", std::string("0"), {}, "OUTP ON"}, ScpiCase{"OUTP 1;OUTP?", std::string("1"), {}},
        ScpiCase{"OUTP 0;OUTP?", std::string("0"), {}, "OUTP 1"}, ScpiCase{"OUTP 5;OUTP?", std::string("1"), {}},
        ScpiCase{"OUTP 0.4;OUTP?", std::string("0"), {}}, ScpiCase{"OUTP MAYBE", std::nullopt, {-141}},
        ScpiCase{"OUTP", std::nullopt, {-109}}, ScpiCase{"OUTP ON,OFF", std::nullopt, {-108}},
        ScpiCase{":SOURce:IQ:STATe ON;:SOURce:IQ:STATe?", std::string("1"), {}},
        ScpiCase{"IQ:STAT 1;:SOUR:IQ:STAT?", std::string("1"), {}},
        ScpiCase{":SOUR:IQ:STAT OFF;IQ:STAT?", std::string("0"), {}, "IQ:STAT ON"},
        ScpiCase{":SOURce:LOSCillator:FREQuency?", std::string("1000000000"), {}},
        ScpiCase{":SOUR:LOSC:POW?", std::string("0"), {}},
        ScpiCase{"LOSC:FREQ 5e9;:SOUR:LOSC:FREQ?", std::string("5000000000"), {}},
        ScpiCase{"LOSC:POW 99", std::nullopt, {-222}},
        ScpiCase{":SOUR:IQ:CRES 3.5 dB;:SOUR:IQ:CRES?", std::string("3.5"), {}},
        ScpiCase{"SOURce:SETTings:APPLy", std::nullopt, {}}, ScpiCase{"SOUR:SETT:APPL", std::nullopt, {}},
        ScpiCase{"SOUR:SETT:APPL 1", std::nullopt, {-108}}, ScpiCase{"SOUR:SETT:APPL?", std::nullopt, {-113}}));

// Commands that belong to one instrument type only.
INSTANTIATE_TEST_SUITE_P(
    PerType, ScpiLines,
    ::testing::Values(
        ScpiCase{"*IDN?", std::string("Brantel,PAX,SIM1000/100001,3.20.348"), {}, "", InstrumentType::Pax},
        ScpiCase{"*IDN?", std::string("Brantel,VOR,SIM1000/100001,3.20.348"), {}, "", InstrumentType::Vor},
        ScpiCase{"SOUR:LOSC:FREQ?", std::nullopt, {-113}, "", InstrumentType::Pax},
        ScpiCase{"SOUR:SETT:APPL", std::nullopt, {-113}, "", InstrumentType::Vor},
        ScpiCase{"IQ:WBST ON;IQ:WBST?", std::string("1"), {}, "", InstrumentType::Pax},
        ScpiCase{"IQ:WBST ON;IQ:WBST?", std::string("1"), {}, "", InstrumentType::Vor},
        ScpiCase{"IQ:WBST?", std::nullopt, {-113}, "", InstrumentType::Nel},
        ScpiCase{"FREQ 3e9;POW 1;FREQ?;POW?", std::string("3000000000;1"), {}, "", InstrumentType::Vor},
        ScpiCase{":SOUR:POW:ATT:DIG 6;:SOUR:POW:ATT:DIG?", std::string("6"), {}, "", InstrumentType::Vor},
        ScpiCase{":SOUR:BB:ARB:TRIG:EXEC", std::nullopt, {}, "", InstrumentType::Vor}));

// Register-block parameters by name, in the generic command form.
INSTANTIATE_TEST_SUITE_P(
    Generic, ScpiLines,
    ::testing::Values(
        ScpiCase{":GENeric:NUMBer \"IdPNelFreq\",2e9;:FREQ?", std::string("2000000000"), {}},
        ScpiCase{":gen:numb? \"IdPNelFreq\"", std::string("1000000000"), {}},
        ScpiCase{":GEN:NUMB \"IdPNelFreq\",1", std::nullopt, {-222}},
        ScpiCase{":GENeric:SELect \"IdPNelRfState\",1;:OUTP?", std::string("1"), {}},
        ScpiCase{":GEN:SEL \"IdPNelRfState\",2", std::nullopt, {-222}},
        ScpiCase{":GEN:SEL? \"IdPNelModState\"", std::string("1"), {}, "IQ:STAT ON"},
        ScpiCase{":GEN:SEL \"IdPNelFreq\",5", std::nullopt, {-224}},
        ScpiCase{":GEN:NUMB \"NoSuchName\",1", std::nullopt, {-224}},
        ScpiCase{":GEN:NUMB IdPNelFreq,1e9", std::nullopt, {-104}},
        ScpiCase{":GEN:NUMB \"IdPNelFreq,1e9", std::nullopt, {-151}},
        ScpiCase{":GEN:NUMB \"IdPNelFreq\"", std::nullopt, {-109}},
        ScpiCase{":GENeric:EVENt \"IdPNelSourSetApply\"", std::nullopt, {}},
        ScpiCase{":GEN:EVEN \"IdPNelSourSetApply\",7;:GEN:EVEN? \"IdPNelSourSetApply\"", std::string("1"), {}},
        ScpiCase{":GEN:NUMB \"IdPNelHostPow\",-5;:SOUR:LOSC:POW?", std::string("-5"), {}},
        ScpiCase{":GEN:NUMB \"IdPNelPowOffsInt\",-1.25;:GEN:NUMB? \"IdPNelPowOffsInt\"", std::string("-1.25"), {}},
        ScpiCase{":GEN:NUMB \"IdPLumaxFreqint\",7;:GEN:NUMB? \"IdPLumaxFreqint\"",
                 std::string("7"),
                 {},
                 "",
                 InstrumentType::Pax},
        ScpiCase{":GEN:NUMB? \"IdPNelFreq\"", std::nullopt, {-224}, "", InstrumentType::Vor}));

// The twelve trigger output mode keywords, set and read back in both letter cases.
std::vector<ScpiCase> triggerOutputModeCases()
{
    static std::vector<std::string> lines;  // keep the line texts alive for the cases
    std::vector<ScpiCase> cases;
    // Two lines are added per mode, and reserving them all up front keeps the vector from
    // reallocating while earlier cases hold c_str pointers into its strings; a move during
    // reallocation can relocate the characters of a short string.
    lines.reserve(2 * sim::kTriggerOutputModeCount);
    for (unsigned i = 0; i < sim::kTriggerOutputModeCount; ++i) {
        // The same keyword is the expected reply of both rows for this mode, so the query must
        // answer in upper case even after the mode was set in lower case.
        const std::string keyword = sim::triggerOutputModeKeyword(i);
        std::string lower = keyword;
        // The character goes through unsigned char because std::tolower is undefined for negative
        // values other than EOF, which a plain char above 127 could give.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lines.push_back(":CONNector:TRIGger:OMODe " + keyword + ";:CONNector:TRIGger:OMODe?");
        cases.push_back(ScpiCase{lines.back().c_str(), keyword, {}});
        // Short, lower-case headers, and the query "omod?" has no colon: it is resolved against
        // the path of the command before it in the line, as in the CompoundHeaders rows, so it
        // reads back the mode just set.
        lines.push_back(":conn:trig:omod " + lower + ";omod?");
        cases.push_back(ScpiCase{lines.back().c_str(), keyword, {}});
    }
    // With no setup the mode reads back as IN, the state after construction.
    cases.push_back(ScpiCase{":CONN:TRIG:OMOD?", std::string("IN"), {}});
    // An unknown keyword is refused with -141 and leaves the mode that the setup line set, so the
    // query still answers MLAT.
    cases.push_back(
        ScpiCase{":CONN:TRIG:OMOD XYZ;:CONN:TRIG:OMOD?", std::string("MLAT"), {-141}, ":CONN:TRIG:OMOD MLAT"});
    // The header alone, a quoted string and two values are refused with -109, -104 and -108, the
    // same codes the other command groups use for these shapes.
    cases.push_back(ScpiCase{":CONN:TRIG:OMOD", std::nullopt, {-109}});
    cases.push_back(ScpiCase{":CONN:TRIG:OMOD \"MLAT\"", std::nullopt, {-104}});
    cases.push_back(ScpiCase{":CONN:TRIG:OMOD MLAT,LOW", std::nullopt, {-108}});
    // *RST in the setup line returns the mode from PEMS to IN.
    cases.push_back(ScpiCase{":CONN:TRIG:OMOD?", std::string("IN"), {}, ":CONN:TRIG:OMOD PEMS;*RST"});
    return cases;
}

// ValuesIn copies the vector built once here when the suite is registered; the copies keep
// pointing into the static line strings.
INSTANTIATE_TEST_SUITE_P(TriggerOutputMode, ScpiLines, ::testing::ValuesIn(triggerOutputModeCases()));

// The queue is filled past its capacity: the first line queues -222, every later one -113, and the
// five extra entries overflow it.
TEST(ScpiErrorQueue, OverflowReplacesTheNewestEntryAndSetsTheDeviceErrorBit)
{
    InstrumentState state(sim::defaultIdentity(InstrumentType::Nel));
    // Read from the queue itself so the test follows whatever size the queue has.
    const std::size_t capacity = state.errors().capacity();
    for (std::size_t i = 0; i < capacity + 5; ++i)
        sim::executeScpiLine(state, i == 0 ? "FREQ 1" : "FOO");

    EXPECT_EQ(sim::executeScpiLine(state, "*ESR?"), std::string("56"));  // 16 | 32 | 8 (overflow)
    std::vector<int> codes = drainErrors(state);
    // Overflow never grows the queue past its capacity.
    ASSERT_EQ(codes.size(), capacity);
    // The oldest entry survives the overflow, so the first line's -222 is still at the front.
    EXPECT_EQ(codes.front(), -222);
    // With capacity entries kept, index capacity-2 is the last ordinary -113; only the newest slot
    // at capacity-1 is replaced.
    EXPECT_EQ(codes[capacity - 2], -113);
    // The overflow puts -350 in the newest slot instead of dropping older entries, so the codes of
    // the extra lines are not kept.
    EXPECT_EQ(codes.back(), -350);
}

// isKnownQuery takes the instrument type, so the same header is known for Nel but not for Pax;
// header case and a leading colon do not matter.
TEST(ScpiKnownQueries, CoverTheCommandTable)
{
    EXPECT_TRUE(sim::isKnownQuery(InstrumentType::Nel, "*IDN?"));
    EXPECT_TRUE(sim::isKnownQuery(InstrumentType::Nel, ":syst:err?"));
    EXPECT_TRUE(sim::isKnownQuery(InstrumentType::Nel, "SOUR:LOSC:FREQ?"));
    EXPECT_FALSE(sim::isKnownQuery(InstrumentType::Pax, "SOUR:LOSC:FREQ?"));
    EXPECT_FALSE(sim::isKnownQuery(InstrumentType::Nel, "BLOB?"));
    // A command without '?' is not a known query, even though *RST itself is accepted as a
    // command.
    EXPECT_FALSE(sim::isKnownQuery(InstrumentType::Nel, "*RST"));
    // The apply command exists only as a setting: its '?' form is refused with -113 in the States
    // rows and is not known here either.
    EXPECT_FALSE(sim::isKnownQuery(InstrumentType::Nel, "SOUR:SETT:APPL?"));
}

}  // namespace
