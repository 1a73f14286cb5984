/*
 * Cuts a received line into program units at semicolons, then cuts each unit into a header and
 * comma-separated arguments; separators inside single- or double-quoted strings count as text.
 * parseProgramUnit trims a unit, passes its first blank-free word to parseHeader and splits the
 * rest into arguments. isQuotedString and unquote check and decode those arguments, which
 * parseProgramUnit keeps with their quotes. Units, common names, mnemonics and arguments are views
 * into the caller's line, so that line must outlive them.
 */
#include "model/scpi_lexer.h"

#include "model/text_util.h"

namespace sim {

namespace {

bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// Calls `cut` with the index of every `separator` outside quotes; returns false when a quote is
// left open.
template <typename Cut>
bool scanOutsideQuotes(std::string_view text, char separator, Cut cut)
{
    // open holds the quote that opened the current string, or 0 outside one; the other kind of
    // quote inside is plain text, so "it's" stays one string.
    char open = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (open != 0) {
            if (c == open)
                open = 0;  // a doubled quote closes and reopens: same effect
        } else if (isQuote(c)) {
            open = c;
        } else if (c == separator) {
            cut(i);
        }
    }
    return open == 0;
}

// A bad first character is a SyntaxError and a bad later one an InvalidCharacter: "1FREQ" gives
// the first, "FR-Q" the second. An empty mnemonic, from "::" or a trailing ':', is a SyntaxError.
ScpiError checkMnemonic(std::string_view mnemonic)
{
    if (mnemonic.empty())
        return ScpiError::SyntaxError;
    if (!isAlpha(mnemonic.front()))
        return ScpiError::SyntaxError;
    for (char c : mnemonic) {
        if (!isAlpha(c) && !isDigit(c) && c != '_')
            return ScpiError::InvalidCharacter;
    }
    return ScpiError::NoError;
}

}  // namespace

std::vector<std::string_view> splitProgramUnits(std::string_view line)
{
    std::vector<std::string_view> units;
    std::size_t start = 0;
    scanOutsideQuotes(line, ';', [&](std::size_t at) {
        units.push_back(line.substr(start, at - start));
        start = at + 1;
    });
    // The piece after the last ';' is added here, so a line without ';' is one unit, and "A;"
    // gives "A" plus an empty unit.
    units.push_back(line.substr(start));
    return units;
}

ScpiError parseHeader(std::string_view text, ParsedHeader& header)
{
    header = ParsedHeader{};
    if (!text.empty() && text.back() == '?') {
        header.query = true;
        text.remove_suffix(1);
    }
    if (text.empty())
        return ScpiError::SyntaxError;
    if (text.front() == '*' || text.front() == '&') {
        header.common = true;
        header.commonName = text;
        if (text.size() < 2)
            return ScpiError::SyntaxError;
        for (char c : text.substr(1)) {
            if (!isAlpha(c))
                return c == '?' ? ScpiError::SyntaxError : ScpiError::InvalidCharacter;
        }
        return ScpiError::NoError;
    }
    if (text.front() == ':') {
        header.absolute = true;
        text.remove_prefix(1);
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        const std::string_view mnemonic =
            text.substr(start, colon == std::string_view::npos ? text.npos : colon - start);
        // Only the final '?' was stripped, so one inside the path, as in "SOUR?:FREQ", is
        // rejected.
        if (mnemonic.find('?') != std::string_view::npos)
            return ScpiError::SyntaxError;
        const ScpiError error = checkMnemonic(mnemonic);
        if (error != ScpiError::NoError)
            return error;
        header.mnemonics.push_back(mnemonic);
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    return ScpiError::NoError;
}

ScpiError parseProgramUnit(std::string_view text, ProgramUnit& unit)
{
    unit = ProgramUnit{};
    text = trim(text);
    if (text.empty())
        return ScpiError::NoError;
    std::size_t headerEnd = 0;
    while (headerEnd < text.size() && !isBlank(text[headerEnd]))
        ++headerEnd;
    const ScpiError headerError = parseHeader(text.substr(0, headerEnd), unit.header);
    if (headerError != ScpiError::NoError)
        return headerError;

    const std::string_view rest = trim(text.substr(headerEnd));
    if (rest.empty())
        return ScpiError::NoError;
    std::size_t start = 0;
    bool emptyArgument = false;
    // Each piece is trimmed and kept even when empty; an empty one, from "1,,2" or a trailing ',',
    // makes the whole unit a SyntaxError once all pieces are collected.
    auto take = [&](std::size_t end) {
        const std::string_view argument = trim(rest.substr(start, end - start));
        emptyArgument = emptyArgument || argument.empty();
        unit.arguments.push_back(argument);
        start = end + 1;
    };
    if (!scanOutsideQuotes(rest, ',', take))
        return ScpiError::InvalidStringData;
    // The scan only cuts at commas, so the last argument is taken here.
    take(rest.size());
    if (emptyArgument)
        return ScpiError::SyntaxError;
    for (std::string_view argument : unit.arguments) {
        // A quoted string must be the whole argument: "a"b is not one.
        if (isQuote(argument.front()) && !isQuotedString(argument))
            return ScpiError::InvalidStringData;
    }
    return ScpiError::NoError;
}

bool isQuotedString(std::string_view argument)
{
    if (argument.size() < 2 || !isQuote(argument.front()) || argument.back() != argument.front())
        return false;
    const char quote = argument.front();
    const std::string_view inner = argument.substr(1, argument.size() - 2);
    // Every quote inside must be doubled: 'it''s' passes, while 'a'b' fails at the lone quote
    // before b.
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == quote) {
            if (i + 1 >= inner.size() || inner[i + 1] != quote)
                return false;
            ++i;
        }
    }
    return true;
}

std::string unquote(std::string_view argument)
{
    std::string out;
    if (!isQuotedString(argument))
        return std::string(argument);
    const char quote = argument.front();
    const std::string_view inner = argument.substr(1, argument.size() - 2);
    // Each doubled quote is written once, so 'it''s' gives it's.
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out.push_back(inner[i]);
        if (inner[i] == quote)
            ++i;
    }
    return out;
}

}  // namespace sim
