/*
 * Turns the simulator's command-line arguments into LanOptions and builds its usage text, both
 * from the single table returned by optionTable. parseLanOptions splits each argument into a name
 * and a value, finds the row by exact name and calls its apply handler. The handler checks the
 * text with the small parsers below and writes one LanOptions field. The first refusal ends
 * parsing with a message built from that row's rule text. lanUsage walks the same rows in the same
 * order to print sections and aligned help.
 */
#include "lan/lan_options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace sim {

namespace {

// Accepts only decimal digits that fill the whole text. from_chars takes no sign for an unsigned
// type, so "-1", "+5", "12ms" and the empty text all fail, as does a value that overflows Number
// or exceeds maximum. Example with std::uint16_t: "65535" gives 65535, while "65536" is out of
// range and gives nullopt.
template <typename Number>
std::optional<Number> parseUnsigned(std::string_view text, Number maximum = std::numeric_limits<Number>::max())
{
    Number value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parseMask(std::string_view text)
{
    // A 0x or 0X prefix followed by at least one digit selects hex, so "0x1F" gives 31. "0x" alone
    // is too short, falls through to the decimal parser and fails on the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        // Trailing characters such as "0x1G" stop the parse early and are refused by the end
        // check; a value past 32 bits sets ec.
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }
    return parseUnsigned<std::uint32_t>(text);
}

bool parseSplit(std::string_view text, LanOptions& options)
{
    // The first colon splits the two numbers, so "64:10" gives pieces of 64 bytes, 10 ms apart. A
    // second colon ends up in the pause text and makes it fail.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const auto bytes = parseUnsigned<std::size_t>(text.substr(0, colon));
    const auto pause = parseUnsigned<unsigned>(text.substr(colon + 1));
    // A piece size of 0 is refused because splitBytes 0 means no splitting, and the sending loop
    // steps by this size, so a step of 0 would never advance.
    if (!bytes || *bytes == 0 || !pause)
        return false;
    options.splitBytes = *bytes;
    options.splitPauseMs = *pause;
    return true;
}

bool parseBlob(std::string_view text, LanOptions& options)
{
    // The last '=' is the split point, so the query itself may contain '=': "A=B=100" gives query
    // "A=B" and size 100. A leading '=' would leave an empty query and is refused.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    const auto size = parseUnsigned<std::size_t>(text.substr(equals + 1), kMaxBlobBytes);
    if (!size || *size == 0)
        return false;
    options.blobs.push_back({std::string(text.substr(0, equals)), *size});
    return true;
}

bool parseEndless(std::string_view text, LanOptions& options)
{
    EndlessRule rule;
    // SCPI queries contain colons themselves, so a pause is read only when the last colon is
    // followed by digits alone. "*IDN?:500" gives query "*IDN?" with 500 us, while ":SYST:ERR?"
    // stays whole as the query with pause 0.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos && colon + 1 < text.size() &&
        text.find_first_not_of("0123456789", colon + 1) == std::string_view::npos) {
        // Digits above kMaxEndlessPauseUs, or digits that overflow unsigned, refuse the whole
        // option instead of becoming part of the query.
        const auto pause = parseUnsigned<unsigned>(text.substr(colon + 1), kMaxEndlessPauseUs);
        if (!pause)
            return false;
        rule.pauseUs = *pause;
        text = text.substr(0, colon);
    }
    // Catches both an empty argument and one that held only a pause, such as ":500".
    if (text.empty())
        return false;
    rule.query = std::string(text);
    options.endless.push_back(rule);
    return true;
}

// One row per option: the parser and the usage text both walk this table, so that --help
// cannot drift from what is parsed. A row with a heading starts a section of the usage text.
struct OptionRow {
    const char* heading;  // printed before the row (with its line feeds); nullptr: none
    const char* name;
    const char* value;  // nullptr: a flag, which takes no value
    const char* help;   // continuation lines are indented under the first
    std::string rule;   // why a value was refused: "<name> <rule>, not '<value>'"
    // Checks and stores the value; returning false refuses it and makes the parser report rule.
    // Flags are called with an empty value.
    bool (*apply)(const std::string& value, LanOptions& options);
};

// Each of these templates binds one field through a pointer-to-member parameter, so one body
// serves every text or flag option without a lambda per row. The text and flag setters always
// succeed, which is why their rows carry an empty rule.
template <std::string Identity::*Field>
bool setIdentityText(const std::string& value, LanOptions& options)
{
    options.identity.*Field = value;
    return true;
}

template <std::string LanOptions::*Field>
bool setText(const std::string& value, LanOptions& options)
{
    options.*Field = value;
    return true;
}

template <bool LanOptions::*Field>
bool setFlag(const std::string&, LanOptions& options)
{
    options.*Field = true;
    return true;
}

// Stores Value rather than always true, so --raw-no-marker can clear marker while the fault flags
// set theirs.
template <bool RawChannelOptions::*Field, bool Value>
bool setRawFlag(const std::string&, LanOptions& options)
{
    options.raw.*Field = Value;
    return true;
}

template <std::uint16_t LanOptions::*Field>
bool setPort(const std::string& value, LanOptions& options)
{
    // Parsing as std::uint16_t limits the port to 0..65535 through the overflow check. 0 is
    // accepted.
    const auto port = parseUnsigned<std::uint16_t>(value);
    if (port)
        options.*Field = *port;
    return port.has_value();
}

const std::vector<OptionRow>& optionTable()
{
    // Built once, on first use. findOption returns pointers into this static vector, and they stay
    // valid for the rest of the program. Row order is both the usage order and the search order.
    static const std::vector<OptionRow> table = {
        {"\nIdentity:\n", "--type", "PAX|NEL|VOR", "instrument type (default NEL)", "must be PAX, NEL or VOR",
         [](const std::string& v, LanOptions& o) {
             const std::optional<InstrumentType> type = parseTypeWord(v);
             if (type)
                 o.identity.type = *type;
             return type.has_value();
         }},
        {nullptr, "--maker", "TEXT", "first field of *IDN? (default Brantel)", "", setIdentityText<&Identity::maker>},
        {nullptr, "--model", "TEXT", "second field of *IDN? (default the type word)", "",
         setIdentityText<&Identity::model>},
        {nullptr, "--part", "TEXT", "third field of *IDN? before the '/' (default SIM1000)", "",
         setIdentityText<&Identity::partNumber>},
        {nullptr, "--serial", "TEXT", "third field of *IDN? after the '/' (default 100001)", "",
         setIdentityText<&Identity::serial>},
        {nullptr, "--firmware", "TEXT", "fourth field of *IDN? (default 3.20.348)", "",
         setIdentityText<&Identity::firmware>},
        {nullptr, "--opt", "TEXT", "reply to *OPT? (default 0)", "", setIdentityText<&Identity::options>},
        {nullptr, "--idn", "TEXT", "reply to *IDN? verbatim, overriding the fields above", "",
         setIdentityText<&Identity::idnOverride>},

        {"\nNetwork:\n", "--address", "ADDR", "IPv4 address to listen on (default 127.0.0.1)", "",
         setText<&LanOptions::address>},
        {nullptr, "--port", "N", "TCP port (default 5025; 0 picks a free one)", "must be 0..65535",
         setPort<&LanOptions::port>},
        {nullptr, "--ready-fd", "FD", "also write the readiness line to FD, then close it",
         "must be a file descriptor number",
         [](const std::string& v, LanOptions& o) {
             // Capped at INT_MAX so that the cast to int below keeps the value unchanged.
             const auto fd = parseUnsigned<unsigned>(v, static_cast<unsigned>(std::numeric_limits<int>::max()));
             if (fd)
                 o.readyFd = static_cast<int>(*fd);
             return fd.has_value();
         }},

        {"\nFaults for tests:\n", "--silent", nullptr, "execute commands but never answer", "",
         setFlag<&LanOptions::silent>},
        {nullptr, "--delay-ms", "N", "wait N ms before every reply", "must be a number of milliseconds",
         [](const std::string& v, LanOptions& o) {
             const auto delay = parseUnsigned<unsigned>(v);
             if (delay)
                 o.delayMs = *delay;
             return delay.has_value();
         }},
        {nullptr, "--split", "N:PAUSE_MS", "send replies in pieces of N bytes, PAUSE_MS apart",
         "wants BYTES:PAUSE_MS with BYTES at least 1",
         [](const std::string& v, LanOptions& o) { return parseSplit(v, o); }},
        {nullptr, "--blob", "QUERY=SIZE",
         "answer the line QUERY (any letter case) with exactly SIZE bytes\nending in a line feed (repeatable)",
         "wants QUERY=SIZE with SIZE 1.." + std::to_string(kMaxBlobBytes),
         [](const std::string& v, LanOptions& o) { return parseBlob(v, o); }},
        {nullptr, "--endless", "QUERY[:US]",
         "answer the line QUERY with bytes that never end, in pieces of\n1000 bytes US microseconds apart "
         "(default 0: full speed, in\npieces of 1 MiB that keep the send buffer full)",
         "wants QUERY[:PAUSE_US] with PAUSE_US 0.." + std::to_string(kMaxEndlessPauseUs),
         [](const std::string& v, LanOptions& o) { return parseEndless(v, o); }},
        {nullptr, "--close-after", "N", "close a connection after its N-th line", "must be at least 1",
         [](const std::string& v, LanOptions& o) {
             const auto count = parseUnsigned<std::size_t>(v);
             // 0 is refused here because closeAfter 0 stands for never closing.
             if (!count || *count == 0)
                 return false;
             o.closeAfter = *count;
             return true;
         }},
        {nullptr, "--pon", nullptr, "start with the power-on bit (128) set in *ESR?", "",
         setFlag<&LanOptions::powerOn>},

        {"\nRegister channel (raw Ethernet, EtherType 0x888E; needs root or CAP_NET_RAW):\n", "--raw-interface", "IF",
         "answer register frames and discovery requests on IF, as an\ninstrument of the given type and firmware "
         "does (channel from\n3.20.326; every set acknowledged from 3.20.348, before that\nonly in synchronous "
         "mode; control messages always)",
         "", setText<&LanOptions::rawInterface>},
        {nullptr, "--raw-record", "FILE", "append every frame received (\"< hex\") or sent (\"> hex\")", "",
         setText<&LanOptions::rawRecordPath>},
        {nullptr, "--raw-capabilities", "MASK", "capability mask to report (default: the type's parameters)",
         "must be a 32-bit mask (decimal or 0x hex)",
         [](const std::string& v, LanOptions& o) {
             const auto mask = parseMask(v);
             if (mask)
                 o.raw.capabilities = *mask;
             return mask.has_value();
         }},
        {nullptr, "--raw-no-marker", nullptr, "capability reply without its marker word", "",
         setRawFlag<&RawChannelOptions::marker, false>},
        {"Register-channel faults. All but --raw-silent answer the mode switches 1 and 2 as\nusual, so that a "
         "session opens its channel and meets the fault afterwards:\n",
         "--raw-silent", nullptr,
         "answer no data frame at all, mode switches included (so a\nsession opens without a register channel); "
         "discovery still\nanswered",
         "", setRawFlag<&RawChannelOptions::silent, true>},
        {nullptr, "--raw-no-ack", nullptr, "acknowledge no set or other control message (queries answered)", "",
         setRawFlag<&RawChannelOptions::noAck, true>},
        {nullptr, "--raw-nak", nullptr, "answer sets and other control messages with \"Nak\\n\"", "",
         setRawFlag<&RawChannelOptions::nak, true>},
        {nullptr, "--raw-wrong-transaction", nullptr, "reply with the number before the request's", "",
         setRawFlag<&RawChannelOptions::wrongTransaction, true>},
        {nullptr, "--raw-oversize-payload", nullptr, "claim 100 more payload bytes than the reply frame holds", "",
         setRawFlag<&RawChannelOptions::oversizePayload, true>},
        {nullptr, "--raw-late-ack", "MS", "acknowledge sets MS later (frames behind wait)",
         "must be 0.." + std::to_string(kMaxRawDelayMs) + " ms",
         [](const std::string& v, LanOptions& o) {
             const auto delay = parseUnsigned<unsigned>(v, kMaxRawDelayMs);
             if (delay)
                 o.raw.lateAckMs = *delay;
             return delay.has_value();
         }},

        {"\nDiagnostics:\n", "--record", "FILE", "append every received line to FILE before executing it", "",
         setText<&LanOptions::recordPath>},
        {nullptr, "--log", nullptr, "print every received line on standard error", "", setFlag<&LanOptions::log>},
        // Handled before the table's handlers run: it ends parsing.
        {nullptr, "--help", nullptr, "this text", "", [](const std::string&, LanOptions&) { return true; }},
    };
    return table;
}

const OptionRow* findOption(const std::string& name)
{
    for (const OptionRow& row : optionTable()) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

}  // namespace

ParsedOptions parseLanOptions(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    // Records the message and returns a copy of parsed. The loop stops at the first bad argument;
    // options applied before it remain in the result, but the outcome is Error.
    auto fail = [&](std::string message) {
        parsed.outcome = ParsedOptions::Outcome::Error;
        parsed.error = std::move(message);
        return parsed;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split, and at their first '=', so
        // "--blob=*IDN?=100" gives name "--blob" and value "*IDN?=100". The value keeps any later
        // '='.
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        // Checked before the table lookup and before any value, so help wins over earlier options
        // and "--help=x" is not an error. The table's own --help handler therefore never runs.
        if (name == "--help" || name == "-h") {
            parsed.outcome = ParsedOptions::Outcome::Help;
            return parsed;
        }
        const OptionRow* row = findOption(name);
        if (row == nullptr)
            return fail("unknown option '" + name + "'");

        std::string value;
        if (row->value == nullptr) {
            if (inlineValue)
                return fail(name + " takes no value");
        } else if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size())
                return fail("missing value for " + name);
            // The next argument is taken as the value whatever it looks like, so "--maker --port"
            // sets the maker to "--port".
            value = args[++i];
        }
        // A later occurrence of a single-valued option overwrites the earlier one, while blob and
        // endless rules append. Example message: "--port must be 0..65535, not '70000'".
        if (!row->apply(value, parsed.options))
            return fail(name + " " + row->rule + ", not '" + value + "'");
    }
    return parsed;
}

std::string lanUsage(std::string_view program)
{
    constexpr std::size_t kNameColumn = 2;
    constexpr std::size_t kHelpColumn = 26;
    std::string usage = "Usage: ";
    usage += program;
    usage +=
        " [options]\n\n"
        "Simulated LAN signal source: serves SCPI over TCP, one line per command, each reply\n"
        "written in one send and ended by a line feed.\n";
    for (const OptionRow& row : optionTable()) {
        if (row.heading != nullptr)
            usage += row.heading;
        std::string left(kNameColumn, ' ');
        left += row.name;
        if (row.value != nullptr) {
            left += ' ';
            left += row.value;
        }
        // Pads the name column to kHelpColumn, or adds a single space when it is already that
        // wide, so the help is always separated from the name. "  --port N" (10 characters)
        // becomes 26.
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        usage += left;
        // Each line feed inside the help is followed by kHelpColumn spaces, so continuation lines
        // line up under the first line.
        for (const char* help = row.help; *help != '\0'; ++help) {
            usage += *help;
            if (*help == '\n')
                usage += std::string(kHelpColumn, ' ');
        }
        usage += '\n';
    }
    usage +=
        "\nOnce listening it prints \"listening ADDR:PORT\" on standard output.\n"
        "SIGTERM or SIGINT stop it; exit status 0 then, 1 for a bad command line, 2 when it\n"
        "cannot listen, 3 when the address and port are taken.\n";
    return usage;
}

}  // namespace sim
