// Keywords of ":CONNector:TRIGger:OMODe", in the order the driver indexes them.
#ifndef SIM_TRIGGER_OUTPUT_MODE_H
#define SIM_TRIGGER_OUTPUT_MODE_H

#include <optional>
#include <string_view>

namespace sim {

constexpr unsigned kTriggerOutputModeCount = 12;
constexpr unsigned kDefaultTriggerOutputMode = 0;

// Keyword of mode index 0..11 ("IN", "LOW", ... "PEMS"); null for any other index.
const char* triggerOutputModeKeyword(unsigned index);

// Index of a keyword, matched without regard to letter case.
std::optional<unsigned> parseTriggerOutputMode(std::string_view keyword);

}  // namespace sim

#endif
