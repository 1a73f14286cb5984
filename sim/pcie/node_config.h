// Which simulated instrument sits on which node. Read by the simulator only, from the environment
// (SIMPCIE_CONFIG holds the text, SIMPCIE_CONFIG_FILE names a file holding it) or handed over by a
// test through the control interface.
//
// One entry per line or per ';': the node ("pax0" .. "pax15" or "ep"), then key=value fields
// separated by blanks; a value may be double-quoted to hold blanks or ';'. A line starting with
// '#' is a comment.
//
//   pax0 type=PAX serial=100001 firmware=3.20.348 name="Pax one" attention=ascii:1
//   pax3 type=NEL serial=100123 firmware=4.1-3.05.100 attention=block:85000000
//   ep   type=VOR serial=100777
//
// The keys and what they take: nodeConfigKeyHelp(), written from the same table the parser uses.
#ifndef SIMPCIE_NODE_CONFIG_H
#define SIMPCIE_NODE_CONFIG_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/instrument_identity.h"

namespace simpcie {

constexpr std::size_t kMaxConfigBytes = 64u * 1024u;
constexpr std::size_t kMaxSerialDigits = 9;     // the host reads the serial number as an int
constexpr std::size_t kMaxIdnFieldLength = 99;  // firmware, maker, model, symbolic name
constexpr std::size_t kMaxIdnLength = 255;      // "*IDN?" reply; the host reads up to 256 bytes
constexpr std::size_t kMaxAsciiAttentionLength = 64;
constexpr std::size_t kMaxBlockAttentionBytes = 32;

enum class AttentionForm { Ascii, Block };

struct AttentionValue {
    AttentionForm form = AttentionForm::Ascii;
    std::string bytes = "0";  // the text, or the block's data bytes
};

struct NodeConfig {
    int slot = 0;  // minor 0..15, or the endpoint slot
    sim::Identity identity;
    std::string symbolicName;
    AttentionValue attention;
    bool capabilityMarker = true;  // capability answer with its marker word
};

// The whole configuration, or nothing with `error` set.
std::optional<std::vector<NodeConfig>> parseNodeConfig(std::string_view text, std::string& error);

// One line per key: "  key=VALUE" and what it sets.
std::string nodeConfigKeyHelp();

// From SIMPCIE_CONFIG_FILE or SIMPCIE_CONFIG; an empty list when neither is set.
std::optional<std::vector<NodeConfig>> loadNodeConfigFromEnvironment(std::string& error);

// "/dev/pax0" .. "/dev/pax15" give the minor, "/dev/pcie_ep" the endpoint slot; nothing for any
// other path (also "/dev/pax03" or "/dev/pax16").
std::optional<int> slotForPath(const char* path);

// "/dev/pax3", "/dev/pcie_ep".
std::string nodePath(int slot);

}  // namespace simpcie

#endif
