/*
 * Converts trigger output mode indexes to keywords and back through one table, where a keyword's
 * position in the table is its index.
 */
#include "model/trigger_output_mode.h"

#include "model/text_util.h"

namespace sim {

namespace {
const char* const kKeywords[kTriggerOutputModeCount] = {
    "IN", "LOW", "MLAT", "MARR", "HIGH", "FBF", "SVAL", "EO1", "EO2", "BLAN", "SNV", "PEMS",
};
}  // namespace

const char* triggerOutputModeKeyword(unsigned index)
{
    return index < kTriggerOutputModeCount ? kKeywords[index] : nullptr;
}

std::optional<unsigned> parseTriggerOutputMode(std::string_view keyword)
{
    for (unsigned i = 0; i < kTriggerOutputModeCount; ++i) {
        // A linear scan in which the first match wins, so "mlat" gives 2 and an unknown keyword
        // gives nothing.
        if (equalsIgnoreCase(keyword, kKeywords[i]))
            return i;
    }
    return std::nullopt;
}

}  // namespace sim
