/*
 * Parses and formats the PCIe-only SCPI texts: header matching one mnemonic at a time, the quoted
 * name followed by integers, and attention values in definite-length block or ASCII form together
 * with their replies. headerMatches splits both headers at ':' and passes each pair of segments to
 * mnemonicMatches. parseNamedFields reads its arguments left to right. The value it returns is a
 * view into the caller's text, so that text must outlive it. attentionReply writes a value back in
 * the form it was parsed in.
 */
#include "pcie/pcie_commands.h"

#include <cerrno>
#include <cstdlib>

#include "model/text_util.h"

namespace simpcie {

namespace {

// Accepts the whole word or its short form, which is the leading run of capitals and digits. For
// example, "nbit" fully matches "NBIT", and "gen" matches "GENeric" through its short form "GEN",
// but "gene" matches neither. A word that starts lower-case has an empty short form, so only an
// empty typed text matches it that way.
bool mnemonicMatches(std::string_view typed, std::string_view word)
{
    if (sim::equalsIgnoreCase(typed, word))
        return true;
    std::size_t shortLength = 0;
    while (shortLength < word.size() && ((word[shortLength] >= 'A' && word[shortLength] <= 'Z') ||
                                         (word[shortLength] >= '0' && word[shortLength] <= '9')))
        ++shortLength;
    return sim::equalsIgnoreCase(typed, word.substr(0, shortLength));
}

std::string_view skipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// Base 10 only, with blanks around the field trimmed first. The whole field must be consumed, so
// "12 3" and "0x10" fail. A value outside long's range also fails through ERANGE, which is why
// errno is cleared before the call.
bool parseInteger(std::string_view text, long& value)
{
    const std::string field(sim::trim(text));
    if (field.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(field.c_str(), &end, 10);
    return errno == 0 && end == field.c_str() + field.size();
}

}  // namespace

std::string_view attentionBitsName(sim::InstrumentType type)
{
    switch (type) {
    case sim::InstrumentType::Pax:
        return "IdPLumaxAttentionBits";
    case sim::InstrumentType::Nel:
        return "IdPNelAttentionBits";
    case sim::InstrumentType::Vor:
        return "IdPVorAttentionBits";
    }
    return {};
}

// Both sides first lose the optional leading ':' and the trailing '?'. Each loop round then
// compares the segments before the next ':' and fails when one side has more segments. For
// example, "GEN:NBIT?" against ":GENeric:NBIT?" matches in two rounds.
bool headerMatches(std::string_view typed, std::string_view pattern)
{
    if (!typed.empty() && typed.front() == ':')
        typed.remove_prefix(1);
    if (!pattern.empty() && pattern.front() == ':')
        pattern.remove_prefix(1);
    const bool typedQuery = !typed.empty() && typed.back() == '?';
    const bool patternQuery = !pattern.empty() && pattern.back() == '?';
    if (typedQuery != patternQuery)
        return false;
    if (typedQuery) {
        typed.remove_suffix(1);
        pattern.remove_suffix(1);
    }
    while (true) {
        const std::size_t t = typed.find(':');
        const std::size_t p = pattern.find(':');
        if ((t == std::string_view::npos) != (p == std::string_view::npos))
            return false;
        if (!mnemonicMatches(typed.substr(0, t), pattern.substr(0, p)))
            return false;
        if (t == std::string_view::npos)
            return true;
        typed.remove_prefix(t + 1);
        pattern.remove_prefix(p + 1);
    }
}

// Resets out first so that no fields from an earlier call remain; on an error, whatever was parsed
// before it stays in out. The name must be the first non-blank item.
sim::ScpiError parseNamedFields(std::string_view arguments, std::size_t count, bool withValue, NamedFields& out)
{
    out = NamedFields{};
    std::string_view rest = skipBlanks(arguments);
    if (rest.empty())
        return sim::ScpiError::MissingParameter;
    if (rest.front() != '"')
        return sim::ScpiError::DataTypeError;
    rest.remove_prefix(1);
    while (true) {
        const std::size_t quote = rest.find('"');
        if (quote == std::string_view::npos)
            return sim::ScpiError::InvalidStringData;
        out.name.append(rest.substr(0, quote));
        rest.remove_prefix(quote + 1);
        if (rest.empty() || rest.front() != '"')
            break;
        out.name.push_back('"');  // a doubled quote stands for one
        rest.remove_prefix(1);
    }
    for (std::size_t i = 0; i < count; ++i) {
        rest = skipBlanks(rest);
        if (rest.empty() || rest.front() != ',')
            return rest.empty() ? sim::ScpiError::MissingParameter : sim::ScpiError::SyntaxError;
        rest.remove_prefix(1);
        const bool last = i + 1 == count;
        const std::size_t comma = rest.find(',');
        // The last field, when no value follows, has no comma after it and takes all the remaining
        // text, so a stray comma makes its integer parse fail. Every other field ends at the next
        // comma, or at the end when there is none.
        const std::string_view field = (last && !withValue) ? rest : rest.substr(0, comma);
        long value = 0;
        // A failed field that contains a comma means there were more integers than count. For
        // example, count 4 with five integers ends here on the fourth field, whose text is "4,5",
        // giving ParameterNotAllowed.
        if (!parseInteger(field, value))
            return field.find(',') != std::string_view::npos ? sim::ScpiError::ParameterNotAllowed
                                                             : sim::ScpiError::NumericDataError;
        out.fields.push_back(value);
        // Moves only past the field and leaves its closing comma for the next round's check.
        rest.remove_prefix(field.size());
    }
    if (withValue) {
        rest = skipBlanks(rest);
        if (rest.empty() || rest.front() != ',')
            return rest.empty() ? sim::ScpiError::MissingParameter : sim::ScpiError::SyntaxError;
        rest.remove_prefix(1);
        // The value keeps its blanks and any commas; only an all-blank value is rejected.
        if (sim::trim(rest).empty())
            return sim::ScpiError::MissingParameter;
        out.value = rest;
    } else if (!sim::trim(rest).empty()) {
        return sim::ScpiError::ParameterNotAllowed;
    }
    return sim::ScpiError::NoError;
}

// A block looks like "#15hello": one length digit, a length of 5, then the bytes "hello". Any
// bytes after the block are ignored. "#0" has no valid digit count and so is kept as ASCII text.
std::optional<AttentionValue> parseAttentionValue(std::string_view value)
{
    value = skipBlanks(value);
    AttentionValue out;
    if (value.size() >= 2 && value[0] == '#' && value[1] >= '1' && value[1] <= '9') {
        const std::size_t digits = static_cast<std::size_t>(value[1] - '0');
        if (value.size() < 2 + digits)
            return std::nullopt;
        std::size_t length = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = value[2 + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        if (value.size() < 2 + digits + length)
            return std::nullopt;
        out.form = AttentionForm::Block;
        out.bytes = std::string(value.substr(2 + digits, length));
        return out;
    }
    out.form = AttentionForm::Ascii;
    out.bytes = std::string(sim::trim(value));
    if (out.bytes.empty())
        return std::nullopt;
    return out;
}

// For example, 12 bytes give "#212" followed by the bytes. An ASCII value is sent back as stored.
std::string attentionReply(const AttentionValue& value)
{
    if (value.form == AttentionForm::Ascii)
        return value.bytes + "\n";
    const std::string length = std::to_string(value.bytes.size());
    return "#" + std::to_string(length.size()) + length + value.bytes + "\n";
}

}  // namespace simpcie
