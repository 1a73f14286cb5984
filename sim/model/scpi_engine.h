// The simulated instrument's SCPI command set: one received line in, the reply text out.
#ifndef SIM_SCPI_ENGINE_H
#define SIM_SCPI_ENGINE_H

#include <optional>
#include <string>
#include <string_view>

#include "model/instrument_identity.h"
#include "model/instrument_state.h"

namespace sim {

// Executes one received line (line feed removed) against the state. Returns the answers of the
// line's queries joined by ';' (no line feed), or nothing when no query answered. Every refused
// command goes to the error queue and sets its event status bit; the other units of the line still
// run. Headers match in any letter case, in short or long form; ":SOURce" is optional where the
// command lives under it; a header without leading ':' after a ';' is first tried below the path
// of the previous command of the line, then from the root.
std::optional<std::string> executeScpiLine(InstrumentState& state, std::string_view line);

// True when the header (for example "*IDN?" or ":syst:err?") names a query that an instrument of
// this type answers.
bool isKnownQuery(InstrumentType type, std::string_view header);

}  // namespace sim

#endif
