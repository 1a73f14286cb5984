// The texts a PCIe instrument understands besides the common SCPI model: the symbolic-name query,
// the attention-bit query and command, the link-state text and the neighbour list.
#ifndef SIMPCIE_PCIE_COMMANDS_H
#define SIMPCIE_PCIE_COMMANDS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/instrument_identity.h"
#include "model/scpi_error.h"
#include "pcie/node_config.h"

namespace simpcie {

constexpr std::string_view kLinkStateName = "IdPNelRemoteControlPcieLinkState";

// The name the type's attention-bit query and command carry.
std::string_view attentionBitsName(sim::InstrumentType type);

// True when the typed header matches the pattern: leading ':' optional, each mnemonic in its short
// form (the pattern's capitals and digits) or long form, in any letter case; a '?' must match.
bool headerMatches(std::string_view typed, std::string_view pattern);

// `"name",<int>,...` with exactly `count` integer fields after the name; with `withValue`, one more
// field whose raw text (which may hold any byte, also ',') is everything after its comma.
struct NamedFields {
    std::string name;
    std::vector<long> fields;
    std::string_view value;
};
sim::ScpiError parseNamedFields(std::string_view arguments, std::size_t count, bool withValue, NamedFields& out);

// The value of an attention-bit command: a definite-length block gives its data bytes, anything
// else is ASCII text (blanks around it removed). Nothing for a block that is cut short.
std::optional<AttentionValue> parseAttentionValue(std::string_view value);

// The reply to the attention-bit query, ending in a line feed.
std::string attentionReply(const AttentionValue& value);

}  // namespace simpcie

#endif
