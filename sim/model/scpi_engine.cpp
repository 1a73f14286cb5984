/*
 * Executes SCPI program lines against an InstrumentState. executeScpiLine splits a line into
 * units, parses each one and resolves its header against the constant command table, trying it
 * first under the previous command's parent node. It then calls the entry's set or query handler
 * with a Call bundle. Handlers only return an error code and write through trySetParameter, so
 * executeScpiLine reports each refusal once and joins query replies with ';'.
 */
#include "model/scpi_engine.h"

#include <array>
#include <cmath>
#include <vector>

#include "model/parameter_table.h"
#include "model/scpi_lexer.h"
#include "model/scpi_numbers.h"
#include "model/text_util.h"
#include "model/trigger_output_mode.h"

namespace sim {

namespace {

using Arguments = std::vector<std::string_view>;
using PerType = std::array<int, kInstrumentTypeCount>;

// kNone marks a type without the command; an entry whose column is all kNone (kAnyType) exists on
// every type and binds no parameter.
constexpr int kNone = -1;
constexpr PerType kAnyType{kNone, kNone, kNone};
// The *ESE and *SRE registers are 8 bits, so their values are limited to 0..255.
constexpr std::uint8_t kRegisterMask = 0xFF;
constexpr const char* kScpiVersion = "1999.0";

struct CommandEntry;

// Holds everything a handler needs for one program unit; reply is written only by query handlers
// and is dropped when the handler fails.
struct Call {
    InstrumentState& state;
    const Arguments& args;
    const CommandEntry& entry;
    std::string& reply;
};

using Handler = ScpiError (*)(Call&);

// A command: its header pattern ("[:SOURce]:FREQuency[:CW]", optional nodes in brackets, short form
// in capitals), its set and query handlers (null when the form does not exist) and, for commands
// that stand for a register-block parameter, that parameter's index per instrument type.
struct CommandEntry {
    const char* pattern;
    Handler set;
    Handler query;
    PerType parameter;
    UnitClass unit;
};

// --- header matching -------------------------------------------------------------------------

// A typed mnemonic matches a pattern word in its long form or its short form (the leading capitals
// and digits), in any letter case.
bool mnemonicMatches(std::string_view typed, std::string_view word)
{
    if (equalsIgnoreCase(typed, word))
        return true;
    // The short form is the run of capitals and digits at the start of the word. For FREQuency it
    // is FREQ, so FREQ, freq and frequency match, but FRE and FREQU do not.
    std::size_t shortLength = 0;
    while (shortLength < word.size() && ((word[shortLength] >= 'A' && word[shortLength] <= 'Z') ||
                                         (word[shortLength] >= '0' && word[shortLength] <= '9')))
        ++shortLength;
    return equalsIgnoreCase(typed, word.substr(0, shortLength));
}

struct PatternNode {
    std::string_view word;
    bool optional;
};

// Splits a pattern into nodes, skipping the ':' before each word and marking bracketed words
// optional. "[:SOURce]:FREQuency[:CW]" gives SOURce (optional), FREQuency, and CW (optional).
std::vector<PatternNode> parsePattern(std::string_view pattern)
{
    std::vector<PatternNode> nodes;
    std::size_t i = 0;
    while (i < pattern.size()) {
        bool optional = false;
        if (pattern[i] == '[') {
            optional = true;
            ++i;
        }
        if (i < pattern.size() && pattern[i] == ':')
            ++i;
        const std::size_t start = i;
        while (i < pattern.size() && pattern[i] != ':' && pattern[i] != '[' && pattern[i] != ']')
            ++i;
        nodes.push_back({pattern.substr(start, i - start), optional});
        if (i < pattern.size() && pattern[i] == ']')
            ++i;
    }
    return nodes;
}

// Backtracking match: an optional node is first skipped, then consumed if skipping fails, and the
// match succeeds only when nodes and typed mnemonics run out together. Typed FREQ against the
// nodes above skips SOURce, matches FREQuency, skips CW and ends with both used up.
bool matchNodes(const std::vector<PatternNode>& nodes, std::size_t n, const Arguments& typed, std::size_t t)
{
    if (n == nodes.size())
        return t == typed.size();
    if (nodes[n].optional && matchNodes(nodes, n + 1, typed, t))
        return true;
    return t < typed.size() && mnemonicMatches(typed[t], nodes[n].word) && matchNodes(nodes, n + 1, typed, t + 1);
}

// Common commands ('*' and '&') are matched by their whole name, not by nodes.
bool isCommonPattern(const char* pattern)
{
    return pattern[0] == '*' || pattern[0] == '&';
}

// --- argument helpers --------------------------------------------------------------------------

ScpiError expectArguments(const Arguments& args, std::size_t count)
{
    if (args.size() < count)
        return ScpiError::MissingParameter;
    if (args.size() > count)
        return ScpiError::ParameterNotAllowed;
    return ScpiError::NoError;
}

struct WordResult {
    ScpiError error = ScpiError::NoError;
    std::uint32_t value = 0;
};

WordResult parseWord(std::string_view argument, double maximum)
{
    WordResult result;
    const NumberResult number = parseNumber(argument, UnitClass::None);
    if (number.error != ScpiError::NoError) {
        result.error = number.error;
        return result;
    }
    // Only an integral number from 0 to maximum passes, and the negated range test also fails NaN.
    // With maximum 255, 3.5 and 256 give DataOutOfRange and 255 gives 255.
    if (!(number.value >= 0 && number.value <= maximum) || std::floor(number.value) != number.value) {
        result.error = ScpiError::DataOutOfRange;
        return result;
    }
    result.value = static_cast<std::uint32_t>(number.value);
    return result;
}

// MINimum, MAXimum and DEFault stand for the parameter's limits and *RST value.
bool limitKeyword(std::string_view argument, const ParameterInfo& row, double& value)
{
    // Short forms match too, so MIN, MAX and DEF work.
    if (mnemonicMatches(argument, "MINimum"))
        value = row.minimum;
    else if (mnemonicMatches(argument, "MAXimum"))
        value = row.maximum;
    else if (mnemonicMatches(argument, "DEFault"))
        value = row.defaultValue;
    else
        return false;
    return true;
}

std::string formatValue(const ParameterValue& value)
{
    if (const double* real = std::get_if<double>(&value))
        return formatReal(*real);
    return std::to_string(std::get<std::uint32_t>(value));
}

// --- register-block parameters ---------------------------------------------------------------

const ParameterInfo& boundRow(const Call& call, unsigned& index)
{
    // findCommand skips entries whose column is kNone for the state's type, so the index read here
    // is not kNone.
    index = static_cast<unsigned>(call.entry.parameter[static_cast<int>(call.state.type())]);
    return call.state.parameters().rows[index];
}

ScpiError setBoundParameter(Call& call)
{
    unsigned index = 0;
    const ParameterInfo& row = boundRow(call, index);
    // An Event command takes no argument and writes 1, which also counts the event; on Nel,
    // ":SOURce:SETTings:APPLy" bumps index 8's counter.
    if (row.role == ValueRole::Event) {
        const ScpiError error = expectArguments(call.args, 0);
        return error != ScpiError::NoError ? error : call.state.trySetParameter(index, std::uint32_t{1});
    }
    if (ScpiError error = expectArguments(call.args, 1); error != ScpiError::NoError)
        return error;
    const std::string_view argument = call.args[0];
    switch (row.role) {
    // A Real value is a limit keyword or a number in the entry's unit class; trySetParameter does
    // the range check itself.
    case ValueRole::Real: {
        double value = 0;
        if (!limitKeyword(argument, row, value)) {
            const NumberResult number = parseNumber(argument, call.entry.unit);
            if (number.error != ScpiError::NoError)
                return number.error;
            value = number.value;
        }
        return call.state.trySetParameter(index, value);
    }
    case ValueRole::State: {
        const BooleanResult state = parseBoolean(argument);
        if (state.error != ScpiError::NoError)
            return state.error;
        return call.state.trySetParameter(index, std::uint32_t{state.value ? 1u : 0u});
    }
    case ValueRole::Word:
    case ValueRole::Event: {
        const WordResult word = parseWord(argument, row.maximum);
        return word.error != ScpiError::NoError ? word.error : call.state.trySetParameter(index, word.value);
    }
    }
    // Reached only for a role value outside the enumerators.
    return ScpiError::ExecutionError;
}

ScpiError queryBoundParameter(Call& call)
{
    unsigned index = 0;
    const ParameterInfo& row = boundRow(call, index);
    // A Real query with one argument asks for a limit instead of the value, so "FREQ? MAX" replies
    // with the row's maximum. Any other argument is IllegalParameterValue.
    if (row.role == ValueRole::Real && call.args.size() == 1) {
        double limit = 0;
        if (!limitKeyword(call.args[0], row, limit))
            return ScpiError::IllegalParameterValue;
        call.reply = formatReal(limit);
        return ScpiError::NoError;
    }
    // Other roles reject any argument with ParameterNotAllowed.
    if (ScpiError error = expectArguments(call.args, 0); error != ScpiError::NoError)
        return error;
    call.reply = formatValue(*call.state.parameter(index));
    return ScpiError::NoError;
}

// --- generic access by parameter name --------------------------------------------------------

// The first row of the right kind with the quoted name; a name used twice resolves like the
// fast-setting command parser does.
ScpiError genericTarget(const Call& call, WireKind kind, std::size_t minArgs, std::size_t maxArgs, unsigned& index)
{
    // The first argument must be a quoted name. The search starts at row 1 and needs the kind to
    // match too, so a Selection name given to :GENeric:NUMBer is IllegalParameterValue. On Nel, a
    // quoted IdPNelFreq with :GENeric:NUMBer resolves to index 1.
    if (call.args.size() < minArgs)
        return ScpiError::MissingParameter;
    if (call.args.size() > maxArgs)
        return ScpiError::ParameterNotAllowed;
    if (!isQuotedString(call.args[0]))
        return ScpiError::DataTypeError;
    const std::string name = unquote(call.args[0]);
    const ParameterTable& table = call.state.parameters();
    for (unsigned i = 1; i < table.count; ++i) {
        if (name == table.rows[i].name && table.rows[i].kind == kind) {
            index = i;
            return ScpiError::NoError;
        }
    }
    return ScpiError::IllegalParameterValue;
}

ScpiError genericSelectSet(Call& call)
{
    unsigned index = 0;
    if (ScpiError error = genericTarget(call, WireKind::Selection, 2, 2, index); error != ScpiError::NoError)
        return error;
    // Selection covers both Word and State rows, and parseWord uses the row's maximum, so 2 for a
    // State row fails here with DataOutOfRange.
    const WordResult word = parseWord(call.args[1], call.state.parameters().rows[index].maximum);
    return word.error != ScpiError::NoError ? word.error : call.state.trySetParameter(index, word.value);
}

ScpiError genericNumberSet(Call& call)
{
    unsigned index = 0;
    if (ScpiError error = genericTarget(call, WireKind::Number, 2, 2, index); error != ScpiError::NoError)
        return error;
    // The value is parsed with no unit class; trySetParameter checks it against the row's range.
    const NumberResult number = parseNumber(call.args[1], UnitClass::None);
    return number.error != ScpiError::NoError ? number.error : call.state.trySetParameter(index, number.value);
}

ScpiError genericEventSet(Call& call)
{
    unsigned index = 0;
    // A value after the name is allowed and ignored.
    if (ScpiError error = genericTarget(call, WireKind::Event, 1, 2, index); error != ScpiError::NoError)
        return error;
    // Like a bound event, the generic event always writes 1.
    return call.state.trySetParameter(index, std::uint32_t{1});
}

template <WireKind Kind>
ScpiError genericQuery(Call& call)
{
    unsigned index = 0;
    if (ScpiError error = genericTarget(call, Kind, 1, 1, index); error != ScpiError::NoError)
        return error;
    // genericTarget only yields indexes below the table's count, so parameter() has a value here.
    call.reply = formatValue(*call.state.parameter(index));
    return ScpiError::NoError;
}

// --- common commands -------------------------------------------------------------------------

template <typename Action>
ScpiError withoutArguments(Call& call, Action action)
{
    // The action runs only when there are no arguments, so "*RST 1" is refused with
    // ParameterNotAllowed and resets nothing.
    const ScpiError error = expectArguments(call.args, 0);
    if (error == ScpiError::NoError)
        action();
    return error;
}

ScpiError idnQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = idnReply(call.state.identity()); });
}
ScpiError optQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = call.state.identity().options; });
}
ScpiError resetSet(Call& call)
{
    return withoutArguments(call, [&] { call.state.reset(); });
}
ScpiError clearStatusSet(Call& call)
{
    return withoutArguments(call, [&] { call.state.clearStatus(); });
}
ScpiError esrQuery(Call& call)
{
    // Reading clears the register, so a second *ESR? right after replies 0 unless new events
    // arrive.
    return withoutArguments(call, [&] { call.reply = std::to_string(call.state.readAndClearEventStatus()); });
}
ScpiError stbQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = std::to_string(call.state.statusByte()); });
}
// Every operation completes at once, so *OPC and *OPC? need not wait.
ScpiError opcSet(Call& call)
{
    return withoutArguments(call, [&] { call.state.setEventStatusBits(esr::kOperationComplete); });
}
ScpiError opcQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = "1"; });
}
ScpiError waitSet(Call& call)
{
    return withoutArguments(call, [] {});
}
ScpiError selfTestQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = "0"; });
}
ScpiError goToRemoteSet(Call& call)
{
    return withoutArguments(call, [&] { call.state.setRemote(true); });
}
ScpiError goToLocalSet(Call& call)
{
    return withoutArguments(call, [&] { call.state.setRemote(false); });
}

template <void (InstrumentState::*Setter)(std::uint8_t)>
ScpiError maskSet(Call& call)
{
    if (ScpiError error = expectArguments(call.args, 1); error != ScpiError::NoError)
        return error;
    // Only values 0..255 are taken; anything else leaves the register as it was.
    const WordResult word = parseWord(call.args[0], kRegisterMask);
    if (word.error == ScpiError::NoError)
        (call.state.*Setter)(static_cast<std::uint8_t>(word.value));
    return word.error;
}

template <std::uint8_t (InstrumentState::*Getter)() const>
ScpiError maskQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = std::to_string((call.state.*Getter)()); });
}

// --- system ------------------------------------------------------------------------------------

ScpiError errorNextQuery(Call& call)
{
    // An empty queue yields the NoError entry, so this query always replies.
    return withoutArguments(call, [&] { call.reply = formatErrorEntry(call.state.errors().pop()); });
}

ScpiError errorAllQuery(Call& call)
{
    // Drains the whole queue oldest first, joined with commas; an empty queue gives the single
    // NoError entry rather than an empty reply.
    return withoutArguments(call, [&] {
        ErrorQueue& errors = call.state.errors();
        if (errors.empty()) {
            call.reply = formatErrorEntry(ScpiError::NoError);
            return;
        }
        call.reply.clear();
        while (!errors.empty()) {
            if (!call.reply.empty())
                call.reply += ',';
            call.reply += formatErrorEntry(errors.pop());
        }
    });
}

ScpiError errorCountQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = std::to_string(call.state.errors().size()); });
}

ScpiError versionQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = kScpiVersion; });
}

// --- trigger output ----------------------------------------------------------------------------

ScpiError triggerOutputModeSet(Call& call)
{
    if (ScpiError error = expectArguments(call.args, 1); error != ScpiError::NoError)
        return error;
    // The mode must be character data, so a quoted string is DataTypeError and an unknown keyword
    // is InvalidCharacterData. An IllegalParameterValue from setTriggerOutputMode is returned and
    // then reported by executeScpiLine.
    if (isQuotedString(call.args[0]))
        return ScpiError::DataTypeError;
    const std::optional<unsigned> mode = parseTriggerOutputMode(call.args[0]);
    if (!mode)
        return ScpiError::InvalidCharacterData;
    return call.state.setTriggerOutputMode(*mode);
}

ScpiError triggerOutputModeQuery(Call& call)
{
    return withoutArguments(call, [&] { call.reply = triggerOutputModeKeyword(call.state.triggerOutputMode()); });
}

// --- the command table -------------------------------------------------------------------------

constexpr PerType onAll(int index)
{
    // Uses the same row index on every type; onAll(1) binds the frequency row, which is index 1 in
    // all three tables.
    return {index, index, index};
}

// findCommand scans this table in order and takes the first entry that matches, has the needed
// form and exists on the type. A per-type column such as {kNone, 6, kNone} makes a command exist
// only on Nel.
const CommandEntry kCommands[] = {
    {"*IDN", nullptr, idnQuery, kAnyType, UnitClass::None},
    {"*OPT", nullptr, optQuery, kAnyType, UnitClass::None},
    {"*RST", resetSet, nullptr, kAnyType, UnitClass::None},
    {"*CLS", clearStatusSet, nullptr, kAnyType, UnitClass::None},
    {"*ESR", nullptr, esrQuery, kAnyType, UnitClass::None},
    {"*ESE", maskSet<&InstrumentState::setEventStatusEnable>, maskQuery<&InstrumentState::eventStatusEnable>, kAnyType,
     UnitClass::None},
    {"*SRE", maskSet<&InstrumentState::setServiceRequestEnable>, maskQuery<&InstrumentState::serviceRequestEnable>,
     kAnyType, UnitClass::None},
    {"*STB", nullptr, stbQuery, kAnyType, UnitClass::None},
    {"*OPC", opcSet, opcQuery, kAnyType, UnitClass::None},
    {"*WAI", waitSet, nullptr, kAnyType, UnitClass::None},
    {"*TST", nullptr, selfTestQuery, kAnyType, UnitClass::None},
    {"&GTR", goToRemoteSet, nullptr, kAnyType, UnitClass::None},
    {"&GTL", goToLocalSet, nullptr, kAnyType, UnitClass::None},

    {":SYSTem:ERRor[:NEXT]", nullptr, errorNextQuery, kAnyType, UnitClass::None},
    {":SYSTem:ERRor:ALL", nullptr, errorAllQuery, kAnyType, UnitClass::None},
    {":SYSTem:ERRor:COUNt", nullptr, errorCountQuery, kAnyType, UnitClass::None},
    {":SYSTem:VERSion", nullptr, versionQuery, kAnyType, UnitClass::None},
    {":SYSTem:PRESet", resetSet, nullptr, kAnyType, UnitClass::None},

    {"[:SOURce]:FREQuency[:CW]", setBoundParameter, queryBoundParameter, onAll(1), UnitClass::Frequency},
    {"[:SOURce]:POWer[:LEVel][:IMMediate][:AMPLitude]", setBoundParameter, queryBoundParameter, onAll(2),
     UnitClass::Level},
    {":OUTPut[:STATe]", setBoundParameter, queryBoundParameter, onAll(3), UnitClass::None},
    {"[:SOURce]:IQ:STATe", setBoundParameter, queryBoundParameter, onAll(4), UnitClass::None},
    {"[:SOURce]:IQ:WBSTate", setBoundParameter, queryBoundParameter, {5, kNone, 5}, UnitClass::None},
    {"[:SOURce]:IQ:CREStfactor", setBoundParameter, queryBoundParameter, {kNone, 5, kNone}, UnitClass::Decibel},
    {"[:SOURce]:LOSCillator:FREQuency",
     setBoundParameter,
     queryBoundParameter,
     {kNone, 6, kNone},
     UnitClass::Frequency},
    {"[:SOURce]:LOSCillator:POWer", setBoundParameter, queryBoundParameter, {kNone, 7, kNone}, UnitClass::Level},
    {"[:SOURce]:SETTings:APPLy", setBoundParameter, nullptr, {kNone, 8, kNone}, UnitClass::None},
    {"[:SOURce]:POWer:ATTenuation:DIGital",
     setBoundParameter,
     queryBoundParameter,
     {kNone, kNone, 7},
     UnitClass::Decibel},
    {"[:SOURce]:BB:ARBitrary:TRIGger:EXECute", setBoundParameter, nullptr, {kNone, kNone, 10}, UnitClass::None},

    {":CONNector:TRIGger:OMODe", triggerOutputModeSet, triggerOutputModeQuery, kAnyType, UnitClass::None},

    {":GENeric:SELect", genericSelectSet, genericQuery<WireKind::Selection>, kAnyType, UnitClass::None},
    {":GENeric:NUMBer", genericNumberSet, genericQuery<WireKind::Number>, kAnyType, UnitClass::None},
    {":GENeric:EVENt", genericEventSet, genericQuery<WireKind::Event>, kAnyType, UnitClass::None},
};

constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

const std::vector<std::vector<PatternNode>>& parsedPatterns()
{
    // The patterns are parsed once on first use, and a function-local static is initialised once
    // even with several threads. They are kept in kCommands order so findCommand can index both
    // with i; common patterns get an empty node list.
    static const std::vector<std::vector<PatternNode>> patterns = [] {
        std::vector<std::vector<PatternNode>> all;
        for (const CommandEntry& entry : kCommands)
            all.push_back(isCommonPattern(entry.pattern) ? std::vector<PatternNode>{} : parsePattern(entry.pattern));
        return all;
    }();
    return patterns;
}

bool availableOn(const CommandEntry& entry, InstrumentType type)
{
    // The comparison with kAnyType comes first, so entries that bind no parameter are available on
    // every type.
    return entry.parameter == kAnyType || entry.parameter[static_cast<int>(type)] != kNone;
}

const CommandEntry* findCommand(const ParsedHeader& header, const Arguments& mnemonics, InstrumentType type)
{
    const auto& patterns = parsedPatterns();
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const CommandEntry& entry = kCommands[i];
        // Skipping entries without the needed form makes "*IDN" sent without '?' an undefined
        // header rather than a handler error.
        if ((header.query ? entry.query : entry.set) == nullptr || !availableOn(entry, type))
            continue;
        if (isCommonPattern(entry.pattern) != header.common)
            continue;
        const bool matches = header.common ? equalsIgnoreCase(header.commonName, entry.pattern)
                                           : matchNodes(patterns[i], 0, mnemonics, 0);
        if (matches)
            return &entry;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> executeScpiLine(InstrumentState& state, std::string_view line)
{
    std::optional<std::string> replies;
    Arguments path;  // mnemonics of the previous command's parent node, for relative headers
    for (std::string_view text : splitProgramUnits(line)) {
        ProgramUnit unit;
        // A unit that fails to parse is reported and skipped; the remaining units of the line
        // still run.
        if (ScpiError error = parseProgramUnit(text, unit); error != ScpiError::NoError) {
            state.reportError(error);
            continue;
        }
        const ParsedHeader& header = unit.header;
        if (!header.common && header.mnemonics.empty())
            continue;  // blank unit, as after a trailing ';'

        const CommandEntry* entry = nullptr;
        Arguments used;
        // A header that is not absolute is first tried under the previous command's parent node,
        // then as typed. In ":SOUR:FREQ 1e9;POW -10" the first unit leaves the path at SOUR, so
        // POW resolves as SOUR:POW.
        if (!header.common && !header.absolute && !path.empty()) {
            used = path;
            used.insert(used.end(), header.mnemonics.begin(), header.mnemonics.end());
            entry = findCommand(header, used, state.type());
        }
        if (entry == nullptr) {
            used = header.mnemonics;
            entry = findCommand(header, used, state.type());
        }
        if (entry == nullptr) {
            state.reportError(ScpiError::UndefinedHeader);
            continue;
        }
        // Common commands leave the path alone, so a relative header after "*OPC" still resolves
        // under the node before it.
        if (!header.common)
            path.assign(used.begin(), used.end() - 1);

        std::string reply;
        Call call{state, unit.arguments, *entry, reply};
        // Handlers return errors without reporting them; a failing unit is reported here and adds
        // nothing to the reply.
        const ScpiError error = header.query ? entry->query(call) : entry->set(call);
        if (error != ScpiError::NoError) {
            state.reportError(error);
            continue;
        }
        // Replies stays nullopt until the first successful query, and later replies are separated
        // by ';'. With default options, "*OPT?;*OPC?" gives 0;1.
        if (header.query) {
            if (replies)
                *replies += ';';
            else
                replies.emplace();
            *replies += reply;
        }
    }
    return replies;
}

bool isKnownQuery(InstrumentType type, std::string_view header)
{
    ParsedHeader parsed;
    // Uses the same lookup without a relative path: the header must parse and be a query form that
    // exists on this type.
    if (parseHeader(trim(header), parsed) != ScpiError::NoError || !parsed.query)
        return false;
    return findCommand(parsed, parsed.mnemonics, type) != nullptr;
}

}  // namespace sim
