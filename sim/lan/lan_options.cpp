#include "lan/lan_options.h"

#include <charconv>
#include <limits>
#include <optional>

namespace sim {

namespace {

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
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }
    return parseUnsigned<std::uint32_t>(text);
}

bool parseSplit(std::string_view text, LanOptions& options)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const auto bytes = parseUnsigned<std::size_t>(text.substr(0, colon));
    const auto pause = parseUnsigned<unsigned>(text.substr(colon + 1));
    if (!bytes || *bytes == 0 || !pause)
        return false;
    options.splitBytes = *bytes;
    options.splitPauseMs = *pause;
    return true;
}

bool parseBlob(std::string_view text, LanOptions& options)
{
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
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos && colon + 1 < text.size() && text.find_first_not_of("0123456789", colon + 1) ==
                                                                          std::string_view::npos) {
        const auto pause = parseUnsigned<unsigned>(text.substr(colon + 1), kMaxEndlessPauseUs);
        if (!pause)
            return false;
        rule.pauseUs = *pause;
        text = text.substr(0, colon);
    }
    if (text.empty())
        return false;
    rule.query = std::string(text);
    options.endless.push_back(rule);
    return true;
}

}  // namespace

ParsedOptions parseLanOptions(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    LanOptions& options = parsed.options;
    auto fail = [&](std::string message) {
        parsed.outcome = ParsedOptions::Outcome::Error;
        parsed.error = std::move(message);
        return parsed;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        // Flags first: they take no value.
        if (name == "--help" || name == "-h") {
            parsed.outcome = ParsedOptions::Outcome::Help;
            return parsed;
        }
        bool* flag = name == "--silent"                ? &options.silent
                   : name == "--log"                   ? &options.log
                   : name == "--pon"                   ? &options.powerOn
                   : name == "--raw-silent"            ? &options.raw.silent
                   : name == "--raw-no-ack"            ? &options.raw.noAck
                   : name == "--raw-wrong-transaction" ? &options.raw.wrongTransaction
                   : name == "--raw-oversize-payload"  ? &options.raw.oversizePayload
                   : name == "--raw-nak"               ? &options.raw.nak
                                                       : nullptr;
        if (name == "--raw-no-marker") {
            if (inlineValue)
                return fail(name + " takes no value");
            options.raw.marker = false;
            continue;
        }
        if (flag != nullptr) {
            if (inlineValue)
                return fail(name + " takes no value");
            *flag = true;
            continue;
        }

        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size())
                return fail("missing value for " + name);
            value = args[++i];
        }

        Identity& identity = options.identity;
        if (name == "--type") {
            const std::optional<InstrumentType> type = parseTypeWord(value);
            if (!type)
                return fail("--type must be PAX, NEL or VOR, not '" + value + "'");
            identity.type = *type;
        } else if (name == "--serial") {
            identity.serial = value;
        } else if (name == "--firmware") {
            identity.firmware = value;
        } else if (name == "--maker") {
            identity.maker = value;
        } else if (name == "--model") {
            identity.model = value;
        } else if (name == "--part") {
            identity.partNumber = value;
        } else if (name == "--opt") {
            identity.options = value;
        } else if (name == "--idn") {
            identity.idnOverride = value;
        } else if (name == "--address") {
            options.address = value;
        } else if (name == "--port") {
            const auto port = parseUnsigned<std::uint16_t>(value);
            if (!port)
                return fail("--port must be 0..65535, not '" + value + "'");
            options.port = *port;
        } else if (name == "--delay-ms") {
            const auto delay = parseUnsigned<unsigned>(value);
            if (!delay)
                return fail("--delay-ms must be a number of milliseconds, not '" + value + "'");
            options.delayMs = *delay;
        } else if (name == "--split") {
            if (!parseSplit(value, options))
                return fail("--split wants BYTES:PAUSE_MS with BYTES at least 1, not '" + value + "'");
        } else if (name == "--blob") {
            if (!parseBlob(value, options))
                return fail("--blob wants QUERY=SIZE with SIZE 1.." + std::to_string(kMaxBlobBytes) + ", not '" +
                            value + "'");
        } else if (name == "--endless") {
            if (!parseEndless(value, options))
                return fail("--endless wants QUERY[:PAUSE_US] with PAUSE_US 0.." + std::to_string(kMaxEndlessPauseUs) +
                            ", not '" + value + "'");
        } else if (name == "--close-after") {
            const auto count = parseUnsigned<std::size_t>(value);
            if (!count || *count == 0)
                return fail("--close-after must be at least 1, not '" + value + "'");
            options.closeAfter = *count;
        } else if (name == "--ready-fd") {
            const auto fd = parseUnsigned<unsigned>(value, static_cast<unsigned>(std::numeric_limits<int>::max()));
            if (!fd)
                return fail("--ready-fd must be a file descriptor number, not '" + value + "'");
            options.readyFd = static_cast<int>(*fd);
        } else if (name == "--record") {
            options.recordPath = value;
        } else if (name == "--raw-interface") {
            options.rawInterface = value;
        } else if (name == "--raw-record") {
            options.rawRecordPath = value;
        } else if (name == "--raw-late-ack") {
            const auto delay = parseUnsigned<unsigned>(value, kMaxRawDelayMs);
            if (!delay)
                return fail("--raw-late-ack must be 0.." + std::to_string(kMaxRawDelayMs) + " ms, not '" + value + "'");
            options.raw.lateAckMs = *delay;
        } else if (name == "--raw-capabilities") {
            const auto mask = parseMask(value);
            if (!mask)
                return fail("--raw-capabilities must be a 32-bit mask (decimal or 0x hex), not '" + value + "'");
            options.raw.capabilities = *mask;
        } else {
            return fail("unknown option '" + name + "'");
        }
    }
    return parsed;
}

std::string lanUsage(std::string_view program)
{
    std::string usage = "Usage: ";
    usage += program;
    usage += R"( [options]

Simulated LAN signal source: serves SCPI over TCP, one line per command, each reply
written in one send and ended by a line feed.

Identity:
  --type PAX|NEL|VOR      instrument type (default NEL)
  --maker TEXT            first field of *IDN? (default Brantel)
  --model TEXT            second field of *IDN? (default the type word)
  --part TEXT             third field of *IDN? before the '/' (default SIM1000)
  --serial TEXT           third field of *IDN? after the '/' (default 100001)
  --firmware TEXT         fourth field of *IDN? (default 3.20.348)
  --opt TEXT              reply to *OPT? (default 0)
  --idn TEXT              reply to *IDN? verbatim, overriding the fields above

Network:
  --address ADDR          IPv4 address to listen on (default 127.0.0.1)
  --port N                TCP port (default 5025; 0 picks a free one)
  --ready-fd FD           also write the readiness line to FD, then close it

Faults for tests:
  --silent                execute commands but never answer
  --delay-ms N            wait N ms before every reply
  --split N:PAUSE_MS      send replies in pieces of N bytes, PAUSE_MS apart
  --blob QUERY=SIZE       answer the line QUERY (any letter case) with exactly SIZE bytes
                          ending in a line feed (repeatable)
  --endless QUERY[:US]    answer the line QUERY with bytes that never end, in pieces of
                          1000 bytes US microseconds apart (default 0: full speed, in
                          pieces of 1 MiB that keep the send buffer full)
  --close-after N         close a connection after its N-th line
  --pon                   start with the power-on bit (128) set in *ESR?

Register channel (raw Ethernet, EtherType 0x888E; needs root or CAP_NET_RAW):
  --raw-interface IF      answer register frames and discovery requests on IF, as an
                          instrument of the given type and firmware does (channel from
                          3.20.326; every set acknowledged from 3.20.348, before that
                          only in synchronous mode; control messages always)
  --raw-record FILE       append every frame received ("< hex") or sent ("> hex")
  --raw-capabilities MASK capability mask to report (default: the type's parameters)
  --raw-no-marker         capability reply without its marker word
Register-channel faults. All but --raw-silent answer the mode switches 1 and 2 as
usual, so that a session opens its channel and meets the fault afterwards:
  --raw-silent            answer no data frame at all, mode switches included (so a
                          session opens without a register channel); discovery still
                          answered
  --raw-no-ack            acknowledge no set or other control message (queries answered)
  --raw-nak               answer sets and other control messages with "Nak\n"
  --raw-wrong-transaction reply with the number before the request's
  --raw-oversize-payload  claim 100 more payload bytes than the reply frame holds
  --raw-late-ack MS       acknowledge sets MS later (frames behind wait)

Diagnostics:
  --record FILE           append every received line to FILE before executing it
  --log                   print every received line on standard error
  --help                  this text

Once listening it prints "listening ADDR:PORT" on standard output.
SIGTERM or SIGINT stop it; exit status 0 then, 1 for a bad command line, 2 when it
cannot listen, 3 when the address and port are taken.
)";
    return usage;
}

}  // namespace sim
