// Every grammar case of the fast-setting command parser, as one table.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "PCIeDeviceInfo.h"

namespace {

// Each output array is filled with these values before the call, so any entry the parser writes
// can be told apart from one it left alone.
constexpr int kSentinelInt = -7777;
constexpr double kSentinelDouble = -7777.5;
// Marks a case whose byte count is the full size of `in`, including any embedded NUL bytes.
constexpr int kWholeText = -1;

// One entry the parser is expected to fill at index k: nParaId and nType must match exactly, and
// an absent nSelect or dDouble means that slot must still hold its sentinel.
struct Command {
    int nParaId;
    int nType;
    std::optional<int> nSelect;  // absent: the entry must keep its previous content
    // Absent here means the value entry must still read kSentinelDouble after the call.
    std::optional<double> dDouble;
};

// Index and kind left behind by a name that matched under the wrong header.
struct Stray {
    // Expected in paraId[nFound] even though the returned count does not include this entry.
    int nParaId;
    int nType;
};

// One table row: the device type passed to the parser, the input line and byte count, the commands
// expected in order, and the text expected in the output buffer.
struct ParseCase {
    const char* label;
    int nType;
    std::string in;
    int nBytesIn;  // kWholeText: the length of `in`
    std::vector<Command> commands;
    // Compared with the output buffer up to its first NUL, and its length with nBytesOut.
    std::string out;
    std::optional<Stray> stray = std::nullopt;
};

// Lets gtest print a failing parameter by its label instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << c.label;
}

const std::string kOpc = "*OPC?";

// Every row runs through FindsCommandsAndPassesTheRestThrough; in count_cuts_value the 34 bytes
// end the input just after ",12", so the select reads 12 rather than 12345, and in
// select_saturates 99999999999 becomes INT_MAX.
const ParseCase kCases[] = {
    // Lines given as examples
    {"number_set", DEVICETYPE_NEL, ":GENeric:NUMBer \"IdPNelFreq\",1e9", kWholeText, {{1, 1, std::nullopt, 1e9}}, ""},
    {"select_then_text",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelRfState\",1;*OPC?",
     kWholeText,
     {{3, 0, 1, std::nullopt}},
     "*OPC?\n"},
    {"event_between_text",
     DEVICETYPE_NEL,
     "*RST;:GENeric:EVENt \"IdPNelSourSetApply\";:SOUR:FREQ 1GHz",
     kWholeText,
     {{8, 2, std::nullopt, std::nullopt}},
     "*RST;:SOUR:FREQ 1GHz\n"},
    {"number_query",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer? \"IdPNelFreq\"",
     kWholeText,
     {{1, 1, std::nullopt, std::nullopt}},
     ""},
    {"wrong_kind_header",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelFreq\",5",
     kWholeText,
     {},
     ":GENeric:SELect \"IdPNelFreq\",5\n",
     Stray{1, 1}},
    {"short_lower_header",
     DEVICETYPE_NEL,
     ":gen:numb \"IdPNelFreq\",1",
     kWholeText,
     {},
     ":gen:numb \"IdPNelFreq\",1\n",
     Stray{1, 1}},
    {"two_blanks",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer  \"IdPNelFreq\",1",
     kWholeText,
     {},
     ":GENeric:NUMBer  \"IdPNelFreq\",1\n",
     Stray{1, 1}},
    {"duplicate_name_first_row",
     DEVICETYPE_VOR,
     ":GENeric:EVENt \"IdPVorArbSegmNextExec\"",
     kWholeText,
     {{11, 2, std::nullopt, std::nullopt}},
     ""},
    {"unknown_type", DEVICETYPE_UNKNOWN, ":GENeric:NUMBer \"IdPNelFreq\",1e9;*RST", kWholeText, {}, ""},

    // Headers: only the exact long mixed-case form, at the very start of the part
    {"upper_case_header",
     DEVICETYPE_NEL,
     ":GENERIC:NUMBER \"IdPNelFreq\",1",
     kWholeText,
     {},
     ":GENERIC:NUMBER \"IdPNelFreq\",1\n",
     Stray{1, 1}},
    {"blank_before_header",
     DEVICETYPE_NEL,
     " :GENeric:NUMBer \"IdPNelFreq\",1",
     kWholeText,
     {},
     " :GENeric:NUMBer \"IdPNelFreq\",1\n",
     Stray{1, 1}},
    {"no_blank_before_name",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer\"IdPNelFreq\",1",
     kWholeText,
     {},
     ":GENeric:NUMBer\"IdPNelFreq\",1\n",
     Stray{1, 1}},
    {"query_of_wrong_kind",
     DEVICETYPE_NEL,
     ":GENeric:SELect? \"IdPNelFreq\"",
     kWholeText,
     {},
     ":GENeric:SELect? \"IdPNelFreq\"\n",
     Stray{1, 1}},
    {"event_header_on_select",
     DEVICETYPE_NEL,
     ":GENeric:EVENt \"IdPNelRfState\"",
     kWholeText,
     {},
     ":GENeric:EVENt \"IdPNelRfState\"\n",
     Stray{3, 0}},

    // Names: exact, case-sensitive, from the session's own table, never row 0
    {"name_case",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer \"idpnelfreq\",1",
     kWholeText,
     {},
     ":GENeric:NUMBer \"idpnelfreq\",1\n"},
    {"unknown_name",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer \"IdPNelNope\",1",
     kWholeText,
     {},
     ":GENeric:NUMBer \"IdPNelNope\",1\n"},
    {"row0_never_named", DEVICETYPE_NEL, ":GENeric:SELect \"\",260", kWholeText, {}, ":GENeric:SELect \"\",260\n"},
    {"name_of_other_type",
     DEVICETYPE_PAX,
     ":GENeric:NUMBer \"IdPNelFreq\",1",
     kWholeText,
     {},
     ":GENeric:NUMBer \"IdPNelFreq\",1\n"},
    {"pax_name",
     DEVICETYPE_PAX,
     ":GENeric:NUMBer \"IdPLumaxFreqOffsInt\",-3.25",
     kWholeText,
     {{9, 1, std::nullopt, -3.25}},
     ""},
    {"reserved_row_by_name",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"Reserved1\",4",
     kWholeText,
     {{9, 0, 4, std::nullopt}},
     ""},
    {"duplicate_name_number",
     DEVICETYPE_VOR,
     ":GENeric:NUMBer \"IdVorArbSegmNext\",2.5",
     kWholeText,
     {{13, 1, std::nullopt, 2.5}},
     ""},
    {"duplicate_name_both_tried",
     DEVICETYPE_VOR,
     ":GENeric:SELect \"IdVorArbSegmNext\",1",
     kWholeText,
     {},
     ":GENeric:SELect \"IdVorArbSegmNext\",1\n",
     Stray{14, 1}},
    {"one_quote_only",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer \"IdPNelFreq,1",
     kWholeText,
     {},
     ":GENeric:NUMBer \"IdPNelFreq,1\n"},
    {"semicolon_in_quotes_splits",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer \"IdPNel;Freq\",1",
     kWholeText,
     {},
     ":GENeric:NUMBer \"IdPNel;Freq\",1\n"},

    // Query form: header, question mark, any blanks, quoted name; no value is taken
    {"query_no_blank",
     DEVICETYPE_NEL,
     ":GENeric:SELect?\"IdPNelRfState\"",
     kWholeText,
     {{3, 0, std::nullopt, std::nullopt}},
     ""},
    {"query_many_blanks",
     DEVICETYPE_NEL,
     ":GENeric:SELect?   \"IdPNelRfState\"",
     kWholeText,
     {{3, 0, std::nullopt, std::nullopt}},
     ""},
    {"query_ignores_value",
     DEVICETYPE_NEL,
     ":GENeric:SELect? \"IdPNelRfState\",1",
     kWholeText,
     {{3, 0, std::nullopt, std::nullopt}},
     ""},
    {"event_query",
     DEVICETYPE_VOR,
     ":GENeric:EVENt? \"IdPVorArbTrigExec\"",
     kWholeText,
     {{10, 2, std::nullopt, std::nullopt}},
     ""},

    // Values: after the last comma, leading blanks skipped, stop at the first foreign character
    {"set_without_comma",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelRfState\"",
     kWholeText,
     {{3, 0, std::nullopt, std::nullopt}},
     ""},
    {"last_comma_wins",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer \"IdPNelFreq\",1,2.5",
     kWholeText,
     {{1, 1, std::nullopt, 2.5}},
     ""},
    {"value_blanks_and_suffix",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelRfState\",  7xyz",
     kWholeText,
     {{3, 0, 7, std::nullopt}},
     ""},
    {"number_with_unit",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer \"IdPNelFreq\", 1.5GHz",
     kWholeText,
     {{1, 1, std::nullopt, 1.5}},
     ""},
    {"negative_select",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelModState\",-2",
     kWholeText,
     {{4, 0, -2, std::nullopt}},
     ""},
    {"word_value_reads_zero",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelRfState\",on",
     kWholeText,
     {{3, 0, 0, std::nullopt}},
     ""},
    {"select_saturates",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelRfState\",99999999999",
     kWholeText,
     {{3, 0, INT_MAX, std::nullopt}},
     ""},
    {"event_value_ignored",
     DEVICETYPE_NEL,
     ":GENeric:EVENt \"IdPNelSourSetApply\",5",
     kWholeText,
     {{8, 2, std::nullopt, std::nullopt}},
     ""},

    // Parts: split at every ';', empty parts kept like any other
    {"several_commands",
     DEVICETYPE_NEL,
     ":GENeric:NUMBer \"IdPNelFreq\",1e9;:GENeric:NUMBer \"IdPNelPowPow\",-10;"
     ":GENeric:SELect \"IdPNelRfState\",1",
     kWholeText,
     {{1, 1, std::nullopt, 1e9}, {2, 1, std::nullopt, -10.0}, {3, 0, 1, std::nullopt}},
     ""},
    {"commands_and_text_mixed",
     DEVICETYPE_VOR,
     "*CLS;:GENeric:NUMBer \"IdPVorFreqInt\",2e9;:OUTP ON;:GENeric:SELect \"IdPVorModState\",0",
     kWholeText,
     {{18, 1, std::nullopt, 2e9}, {4, 0, 0, std::nullopt}},
     "*CLS;:OUTP ON\n"},
    {"empty_middle_part", DEVICETYPE_NEL, "*RST;;*CLS", kWholeText, {}, "*RST;;*CLS\n"},
    {"trailing_semicolon", DEVICETYPE_NEL, "*RST;", kWholeText, {}, "*RST;\n"},
    {"leading_semicolon", DEVICETYPE_NEL, ";*RST", kWholeText, {}, "*RST\n"},
    {"empty_after_command",
     DEVICETYPE_NEL,
     ":GENeric:SELect \"IdPNelRfState\",1;;*CLS",
     kWholeText,
     {{3, 0, 1, std::nullopt}},
     "*CLS\n"},
    {"text_only", DEVICETYPE_NEL, ":FREQ 1000000000", kWholeText, {}, ":FREQ 1000000000\n"},
    {"empty_line", DEVICETYPE_NEL, "", kWholeText, {}, ""},

    // Count and NUL bound the text; the input need not be terminated
    {"count_cuts_value", DEVICETYPE_NEL, ":GENeric:SELect \"IdPNelRfState\",12345", 34, {{3, 0, 12, std::nullopt}}, ""},
    {"nul_ends_text", DEVICETYPE_NEL, std::string("*RST\0;*CLS", 10), kWholeText, {}, "*RST\n"},
    {"count_larger_than_text", DEVICETYPE_NEL, std::string("*RST\0\0\0\0\0\0\0\0", 12), 12, {}, "*RST\n"},

    // Types outside 0..2
    {"negative_type", -1, ":GENeric:NUMBer \"IdPNelFreq\",1e9", kWholeText, {}, ""},
    {"large_type", INT_MAX, "*RST", kWholeText, {}, ""},
};

// Parameterized over ParseCase rows; the fixture holds no state of its own.
class ParseCommmandTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommmandTest, FindsCommandsAndPassesTheRestThrough)
{
    const ParseCase& c = GetParam();
    // In nul_ends_text the count is 10 and so covers the bytes after the NUL, yet the expected
    // output stops at "*RST".
    const int nBytesIn = c.nBytesIn == kWholeText ? static_cast<int>(c.in.size()) : c.nBytesIn;
    // Kept so the check below can show the parser left the caller's input unchanged.
    const std::string inBefore = c.in;

    // Every array gets MAXPARTS entries, all set to sentinels, so writes beyond the found commands
    // can be detected.
    constexpr int kEntries = CPcieDeviceInfo::MAXPARTS;
    std::vector<int> paraId(kEntries, kSentinelInt), type(kEntries, kSentinelInt), select(kEntries, kSentinelInt);
    std::vector<double> value(kEntries, kSentinelDouble);
    // Room for the whole input plus '\n' and a NUL; the 'X' fill means a shorter or missing
    // terminator shows up as extra characters in the comparison.
    std::vector<char> out(c.in.size() + 2, 'X');
    // A sentinel, so the test also proves that nBytesOut is always assigned, including when it
    // must become 0.
    int nBytesOut = kSentinelInt;

    const int nFound = CPcieDeviceInfo::ParseCommmand(c.nType, c.in.data(), nBytesIn, out.data(), nBytesOut,
                                                      paraId.data(), type.data(), select.data(), value.data());

    // ASSERT rather than EXPECT, so the loop below never indexes c.commands past its end.
    ASSERT_EQ(nFound, static_cast<int>(c.commands.size()));
    EXPECT_EQ(std::string(out.data()), c.out);
    EXPECT_EQ(nBytesOut, static_cast<int>(c.out.size()));
    EXPECT_EQ(c.in, inBefore) << "the caller's line must not change";

    for (int k = 0; k < nFound; ++k) {
        const Command& want = c.commands[static_cast<std::size_t>(k)];
        SCOPED_TRACE("command " + std::to_string(k));
        EXPECT_EQ(paraId[k], want.nParaId);
        EXPECT_EQ(type[k], want.nType);
        // A select the case leaves absent must still be the sentinel, e.g. for NUMBer and EVENt
        // commands and for query forms.
        EXPECT_EQ(select[k], want.nSelect.value_or(kSentinelInt));
        EXPECT_EQ(value[k], want.dDouble.value_or(kSentinelDouble));
    }
    // A name found under the wrong header leaves its index and kind in the first uncounted entry.
    if (c.stray) {
        EXPECT_EQ(paraId[nFound], c.stray->nParaId);
        EXPECT_EQ(type[nFound], c.stray->nType);
    }
    // Nothing beyond the found commands and a possible stray entry is touched, and no value there.
    const int nFirstUntouched = nFound + (c.stray ? 1 : 0);
    // The stray slot at nFound is exempt only from the paraId and type checks; its select and
    // value must stay as sentinels.
    for (int k = nFound; k < kEntries; ++k) {
        if (k >= nFirstUntouched) {
            EXPECT_EQ(paraId[k], kSentinelInt) << "entry " << k;
            EXPECT_EQ(type[k], kSentinelInt) << "entry " << k;
        }
        EXPECT_EQ(select[k], kSentinelInt) << "entry " << k;
        EXPECT_EQ(value[k], kSentinelDouble) << "entry " << k;
    }
}

// Test names come from the labels, so every label must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Grammar, ParseCommmandTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

// Without an output buffer the text is dropped and nBytesOut stays 0; arrays are optional too.
TEST(ParseCommmandOptionalTargets, NullOutputAndArrays)
{
    // The count passed excludes the terminating NUL (sizeof line - 1).
    const char line[] = "*RST;:GENeric:NUMBer \"IdPNelFreq\",1e9";
    int nBytesOut = kSentinelInt;
    int paraId[CPcieDeviceInfo::MAXPARTS] = {};
    // With a null output buffer and only paraId given, the command is still counted and its index
    // written.
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, line, sizeof line - 1, nullptr, nBytesOut, paraId, nullptr,
                                             nullptr, nullptr),
              1);
    EXPECT_EQ(nBytesOut, 0);
    EXPECT_EQ(paraId[0], 1);

    // With an output buffer but no arrays, the text part is still copied out: "*RST\n" is 5 bytes,
    // so nBytesOut counts the '\n' but not the NUL.
    char out[sizeof line + 2];
    EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(DEVICETYPE_NEL, line, sizeof line - 1, out, nBytesOut, nullptr, nullptr,
                                             nullptr, nullptr),
              1);
    EXPECT_STREQ(out, "*RST\n");
    EXPECT_EQ(nBytesOut, 5);
}

}  // namespace
