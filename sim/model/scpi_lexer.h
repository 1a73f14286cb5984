// Splits a received SCPI line into program message units and each unit into header and arguments.
#ifndef SIM_SCPI_LEXER_H
#define SIM_SCPI_LEXER_H

#include <string>
#include <string_view>
#include <vector>

#include "model/scpi_error.h"

namespace sim {

// The line cut at every ';' that is not inside a quoted string. Units keep their blanks.
std::vector<std::string_view> splitProgramUnits(std::string_view line);

struct ParsedHeader {
    bool common = false;                      // "*IDN?" or "&GTR"
    bool query = false;                       // ends in '?'
    bool absolute = false;                    // starts with ':'
    std::string_view commonName;              // "*IDN", "&GTR" (common headers only)
    std::vector<std::string_view> mnemonics;  // "SOUR", "FREQ" (other headers)
};

struct ProgramUnit {
    ParsedHeader header;
    std::vector<std::string_view> arguments;  // each trimmed, quotes kept
};

// Parses one unit (from splitProgramUnits). A unit that is blank gives NoError with an empty
// header (no mnemonics and no common name): the caller skips it.
ScpiError parseProgramUnit(std::string_view text, ProgramUnit& unit);

ScpiError parseHeader(std::string_view text, ParsedHeader& header);

bool isQuotedString(std::string_view argument);
// The content of a quoted argument with doubled quotes made single.
std::string unquote(std::string_view argument);

}  // namespace sim

#endif
