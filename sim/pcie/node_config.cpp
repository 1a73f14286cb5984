/*
 * Turns the node configuration text into one NodeConfig per entry, and converts between device
 * paths and slots. tokenize first cuts the text into entries of fields, handling quotes, ';', line
 * feeds and '#' comment lines. parseNodeConfig then checks each entry's leading node word, refuses
 * a node given twice, and applies every key=value field through the keyTable row bearing its key;
 * it stops at the first error with a message naming the entry. The same table feeds keyList and
 * nodeConfigKeyHelp, so a row added there is both accepted and documented.
 * loadNodeConfigFromEnvironment takes the text from one of two environment variables and hands it
 * to parseNodeConfig.
 */
#include "pcie/node_config.h"

#include <cstdlib>
#include <fstream>
#include <set>

#include "model/text_util.h"
#include "pcie/driver_abi.h"

namespace simpcie {

namespace {

// slotForPath accepts this prefix only when a minor follows it, and nodePath appends the slot
// number to it.
constexpr char kPaxPrefix[] = "/dev/pax";
constexpr char kEndpointPath[] = "/dev/pcie_ep";
constexpr char kEnvText[] = "SIMPCIE_CONFIG";
constexpr char kEnvFile[] = "SIMPCIE_CONFIG_FILE";
// The column where help text begins. A "  key=VALUE" head this wide or wider puts its help on the
// next line instead.
constexpr std::size_t kHelpColumn = 28;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -1 marks a character that is not a hex digit, and parseAttention refuses the whole value for it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Field {
    std::string key;  // empty for the node word
    std::string value;
};

// Splits the text into entries of fields, honouring double quotes. Returns false on an open quote.
bool tokenize(std::string_view text, std::vector<std::vector<Field>>& entries, std::string& error)
{
    std::vector<Field> entry;
    std::string token;
    bool inToken = false;
    bool quoted = false;
    bool comment = false;
    bool lineStart = true;

    // Splits at the first '=' only, so a value may itself hold '=': "a=b=c" gives key "a" and
    // value "b=c".
    auto endToken = [&]() {
        if (!inToken)
            return;
        Field field;
        const std::size_t eq = token.find('=');
        if (eq == std::string::npos) {
            field.value = token;  // the node word; elsewhere reported by the caller
        } else {
            field.key = token.substr(0, eq);
            field.value = token.substr(eq + 1);
        }
        entry.push_back(std::move(field));
        token.clear();
        inToken = false;
    };
    // Entries with no fields (blank lines, ";;", comment-only lines) are dropped. Every stored
    // entry therefore has at least one field, which parseNodeConfig relies on when it reads
    // fields[0].
    auto endEntry = [&]() {
        endToken();
        if (!entry.empty())
            entries.push_back(std::move(entry));
        entry.clear();
    };

    for (const char c : text) {
        // A comment runs to the line feed; a ';' or quote inside it has no effect.
        if (comment) {
            if (c == '\n') {
                comment = false;
                lineStart = true;
            }
            continue;
        }
        // Inside quotes, blanks and ';' stay in the token and the quote marks themselves are not
        // stored. A quote may start mid-token, so name="Pax one" yields the value "Pax one", and
        // "" yields an empty value.
        if (quoted) {
            if (c == '\n') {
                error = "unterminated quote";
                return false;
            }
            if (c == '"')
                quoted = false;
            else
                token.push_back(c);
            continue;
        }
        // Blanks do not clear lineStart, and ';' sets it again. So a '#' after leading blanks, or
        // right after a ';', also starts a comment. A '#' inside a token is kept.
        if (lineStart && c == '#') {
            comment = true;
            continue;
        }
        if (c == '\n' || c == ';') {
            endEntry();
            lineStart = true;
            continue;
        }
        // '\r' counts as a blank, so lines ending in CR LF parse like plain ones.
        if (c == ' ' || c == '\t' || c == '\r') {
            endToken();
            continue;
        }
        lineStart = false;
        inToken = true;
        if (c == '"')
            quoted = true;
        else
            token.push_back(c);
    }
    if (quoted) {
        error = "unterminated quote";
        return false;
    }
    endEntry();
    return true;
}

// A minor number as the node names write it: one or two digits, no leading zero.
std::optional<int> parseMinor(std::string_view digits)
{
    // "7" gives 7, while "07" and "" are refused. Values at or above kPaxNodeCount are refused
    // after the digits are read.
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0'))
        return std::nullopt;
    int minor = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        minor = minor * 10 + (c - '0');
    }
    if (minor >= kPaxNodeCount)
        return std::nullopt;
    return minor;
}

std::optional<int> parseNodeWord(std::string_view word)
{
    // The node word is matched without regard to case, so "EP" and "Pax3" are accepted. The size
    // check makes sure "pax" is followed by at least one character.
    if (sim::equalsIgnoreCase(word, "ep"))
        return kEndpointSlot;
    if (word.size() < 4 || !sim::startsWithIgnoreCase(word, "pax"))
        return std::nullopt;
    const std::string_view digits = word.substr(3);
    return parseMinor(digits);
}

bool isIdnField(std::string_view value)
{
    // An empty value or a ',' is refused, matching the help text for these fields.
    return !value.empty() && value.size() <= kMaxIdnFieldLength && value.find(',') == std::string_view::npos;
}

bool parseAttention(std::string_view value, AttentionValue& attention)
{
    constexpr std::string_view kAscii = "ascii:";
    constexpr std::string_view kBlock = "block:";
    // Only the prefix is compared without regard to case; the text after it is kept exactly as
    // written.
    if (sim::startsWithIgnoreCase(value, kAscii)) {
        const std::string_view text = value.substr(kAscii.size());
        if (text.empty() || text.size() > kMaxAsciiAttentionLength)
            return false;
        attention.form = AttentionForm::Ascii;
        attention.bytes = std::string(text);
        return true;
    }
    if (sim::startsWithIgnoreCase(value, kBlock)) {
        const std::string_view hex = value.substr(kBlock.size());
        // An odd digit count is refused, as are more than 64 digits (32 bytes). Each pair becomes
        // one byte, high digit first: "0aff" gives the bytes 10 and 255.
        if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > kMaxBlockAttentionBytes)
            return false;
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = hexValue(hex[i]);
            const int low = hexValue(hex[i + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes.push_back(static_cast<char>(high * 16 + low));
        }
        attention.form = AttentionForm::Block;
        attention.bytes = std::move(bytes);
        return true;
    }
    return false;
}

// One row per key: the parser and the key help both walk this table, so that what the
// simulator documents cannot drift from what it takes.
struct KeyRow {
    const char* key;
    const char* value;  // the value's shape, for the help
    const char* help;
    const char* complaint;  // why a value was refused
    bool (*apply)(const std::string& value, NodeConfig& node);
};

// Takes a pointer to a member as a template argument, so one function serves the firmware, maker
// and model rows.
template <std::string sim::Identity::*Field>
bool setIdnField(const std::string& value, NodeConfig& node)
{
    if (!isIdnField(value))
        return false;
    node.identity.*Field = value;
    return true;
}

const std::vector<KeyRow>& keyTable()
{
    static const std::vector<KeyRow> table = {
        {"type", "PAX|NEL|VOR", "instrument type (required)", "type must be PAX, NEL or VOR",
         [](const std::string& v, NodeConfig& node) {
             // identity.type is changed only when the word parses, so a refused value leaves the
             // node as it was.
             const std::optional<sim::InstrumentType> type = sim::parseTypeWord(v);
             if (type)
                 node.identity.type = *type;
             return type.has_value();
         }},
        {"serial", "DIGITS", "serial number, 1 to 9 digits", "serial must have 1 to 9 digits",
         [](const std::string& v, NodeConfig& node) {
             // Only the length and the digits are checked, so leading zeros such as "007" are
             // accepted.
             if (v.empty() || v.size() > kMaxSerialDigits)
                 return false;
             for (const char c : v) {
                 if (!isDigit(c))
                     return false;
             }
             node.identity.serial = v;
             return true;
         }},
        {"firmware", "TEXT", "fourth field of the \"*IDN?\" reply (no ',')",
         "firmware must be 1 to 99 characters without ','", setIdnField<&sim::Identity::firmware>},
        {"maker", "TEXT", "first field of the \"*IDN?\" reply (no ',')", "maker must be 1 to 99 characters without ','",
         setIdnField<&sim::Identity::maker>},
        {"model", "TEXT", "second field of the \"*IDN?\" reply (no ',')",
         "model must be 1 to 99 characters without ','", setIdnField<&sim::Identity::model>},
        {"idn", "TEXT", "the whole \"*IDN?\" reply instead, up to 255 characters", "idn must be 1 to 255 characters",
         [](const std::string& v, NodeConfig& node) {
             if (v.empty() || v.size() > kMaxIdnLength)
                 return false;
             node.identity.idnOverride = v;
             return true;
         }},
        {"name", "TEXT", "the \"SNAM?\" reply, up to 99 characters\n(default type and serial, as NEL100123)",
         "name must be at most 99 characters",
         [](const std::string& v, NodeConfig& node) {
             // Unlike the other text keys, an empty name is accepted. Because "name" is then in
             // seen, the default name is not filled in and the symbolic name stays empty.
             if (v.size() > kMaxIdnFieldLength)
                 return false;
             node.symbolicName = v;
             return true;
         }},
        {"attention", "ascii:TEXT|block:HEX",
         "reply to the type's attention-bit query: 1 to 64\n"
         "characters, or 1 to 32 bytes in hex sent as a\n"
         "definite-length block (default ascii:0)",
         "attention must be ascii:<1 to 64 characters> or block:<2 to 64 hex digits>",
         [](const std::string& v, NodeConfig& node) { return parseAttention(v, node.attention); }},
        {"marker", "on|off", "whether the capability answer starts with its\nmarker word (default on)",
         "marker must be on or off",
         [](const std::string& v, NodeConfig& node) {
             // Both "on" and "off" are matched without regard to case; anything else is refused.
             const bool on = sim::equalsIgnoreCase(v, "on");
             if (!on && !sim::equalsIgnoreCase(v, "off"))
                 return false;
             node.capabilityMarker = on;
             return true;
         }},
    };
    return table;
}

const KeyRow* findKey(const std::string& key)
{
    // Keys are matched exactly, with case, unlike node words and on/off values.
    for (const KeyRow& row : keyTable()) {
        if (key == row.key)
            return &row;
    }
    return nullptr;
}

std::string keyList()
{
    std::string list;
    for (const KeyRow& row : keyTable())
        list += std::string(list.empty() ? "" : ", ") + row.key;
    return list;
}

}  // namespace

std::optional<std::vector<NodeConfig>> parseNodeConfig(std::string_view text, std::string& error)
{
    error.clear();
    // The size is checked before tokenizing, so an over-long text is refused whatever it holds.
    if (text.size() > kMaxConfigBytes) {
        error = "configuration longer than 65536 bytes";
        return std::nullopt;
    }
    std::vector<std::vector<Field>> entries;
    if (!tokenize(text, entries, error))
        return std::nullopt;

    std::vector<NodeConfig> nodes;
    std::set<int> slots;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const std::vector<Field>& fields = entries[e];
        // Entries are numbered from 1 after empty and comment lines are dropped, so the number can
        // differ from the line in the text.
        const std::string where = "entry " + std::to_string(e + 1) + ": ";
        if (!fields[0].key.empty()) {
            error = where + "must start with the node (pax0 .. pax15 or ep)";
            return std::nullopt;
        }
        const std::optional<int> slot = parseNodeWord(fields[0].value);
        if (!slot) {
            error = where + "unknown node '" + fields[0].value + "' (pax0 .. pax15 or ep)";
            return std::nullopt;
        }
        // Duplicates are found by slot, so "pax3" and "PAX3" collide.
        if (!slots.insert(*slot).second) {
            error = where + "node '" + fields[0].value + "' given twice";
            return std::nullopt;
        }
        NodeConfig node;
        node.slot = *slot;
        std::set<std::string> seen;
        // A key given twice is applied twice, and the later value wins.
        for (std::size_t f = 1; f < fields.size(); ++f) {
            if (fields[f].key.empty()) {
                error = where + "field '" + fields[f].value + "' is not key=value";
                return std::nullopt;
            }
            const KeyRow* row = findKey(fields[f].key);
            if (row == nullptr) {
                error = where + "unknown key '" + fields[f].key + "' (keys: " + keyList() + ")";
                return std::nullopt;
            }
            if (!row->apply(fields[f].value, node)) {
                error = where + row->complaint;
                return std::nullopt;
            }
            seen.insert(row->key);
        }
        if (seen.count("type") == 0) {
            error = where + "type is missing";
            return std::nullopt;
        }
        // Defaults to the type word followed by the serial, filled in only when no name field was
        // given.
        if (seen.count("name") == 0)
            node.symbolicName = std::string(sim::typeWord(node.identity.type)) + node.identity.serial;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::string nodeConfigKeyHelp()
{
    const std::string indent(kHelpColumn, ' ');
    std::string help;
    for (const KeyRow& row : keyTable()) {
        const std::string head = std::string("  ") + row.key + "=" + row.value;
        help += head;
        // "  attention=ascii:TEXT|block:HEX" is 32 characters, at least 28, so its help starts on
        // a new line indented 28 spaces.
        help += head.size() < kHelpColumn ? std::string(kHelpColumn - head.size(), ' ') : "\n" + indent;
        // Each line feed in a row's help is followed by the indent, so continuation lines stay in
        // the help column.
        for (const char* c = row.help; *c != '\0'; ++c) {
            help += *c;
            if (*c == '\n')
                help += indent;
        }
        help += '\n';
    }
    return help;
}

std::optional<std::vector<NodeConfig>> loadNodeConfigFromEnvironment(std::string& error)
{
    const char* file = std::getenv(kEnvFile);
    const char* text = std::getenv(kEnvText);
    // Setting both is an error, not a choice of one over the other.
    if (file != nullptr && text != nullptr) {
        error = "both SIMPCIE_CONFIG and SIMPCIE_CONFIG_FILE are set";
        return std::nullopt;
    }
    if (file != nullptr) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = std::string("cannot read ") + file;
            return std::nullopt;
        }
        std::string content;
        // Reads one byte beyond the limit, so an over-long file reaches parseNodeConfig at 65537
        // bytes and is refused there instead of being cut short.
        content.resize(kMaxConfigBytes + 1);
        in.read(&content[0], static_cast<std::streamsize>(content.size()));
        content.resize(static_cast<std::size_t>(in.gcount()));
        return parseNodeConfig(content, error);
    }
    if (text != nullptr)
        return parseNodeConfig(text, error);
    // With neither variable set there is no error, only no nodes.
    return std::vector<NodeConfig>{};
}

std::optional<int> slotForPath(const char* path)
{
    if (path == nullptr)
        return std::nullopt;
    const std::string_view text(path);
    if (text == kEndpointPath)
        return kEndpointSlot;
    const std::string_view prefix(kPaxPrefix);
    // "/dev/pax" alone is refused by the size test; anything after the prefix must pass
    // parseMinor, so "/dev/pax16" is refused too.
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = text.substr(prefix.size());
    return parseMinor(digits);
}

std::string nodePath(int slot)
{
    // The slot's range is not checked: slot 3 gives "/dev/pax3".
    if (slot == kEndpointSlot)
        return kEndpointPath;
    return kPaxPrefix + std::to_string(slot);
}

}  // namespace simpcie
