// Register-block parameters of each instrument type: name, wire kind, block offset, and what the
// simulated instrument accepts for each. The simulator keeps its own copy of these tables on purpose,
// so that a client and the simulator cannot share one mistake in them.
#ifndef SIM_PARAMETER_TABLE_H
#define SIM_PARAMETER_TABLE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/instrument_identity.h"

namespace sim {

constexpr std::size_t kRegisterBlockSize = 256;
constexpr unsigned kMaxParameters = 32;   // one bit of the mask word per parameter
constexpr std::uint32_t kBitsOffset = 0;  // mask word at the start of the block

// The value kind as the block and the generic commands know it.
enum class WireKind : int { Selection = 0, Number = 1, Event = 2 };

// What the instrument does with a value.
enum class ValueRole {
    Word,   // any 32-bit value (driver version, reserved words)
    State,  // 0 or 1
    Real,   // a double within [minimum, maximum]
    Event,  // writing it triggers an action; the written word is kept
};

struct ParameterInfo {
    const char* name;
    WireKind kind;
    std::uint32_t offset;
    ValueRole role;
    double minimum;
    double maximum;
    double defaultValue;
};

struct ParameterTable {
    const ParameterInfo* rows;
    unsigned count;          // rows in use (indexes 0 .. count-1)
    std::uint32_t usedSize;  // first byte after the used part of the block
};

const ParameterTable& parameterTable(InstrumentType type);

// Index of the first row with this exact (case-sensitive) name; row 0 has no name.
std::optional<unsigned> findParameter(InstrumentType type, std::string_view name);

// One bit per parameter index the type has.
std::uint32_t parameterMask(InstrumentType type);

// Bytes a value of this kind takes in the block: 8 for numbers, 4 otherwise.
std::uint32_t valueSize(WireKind kind);

}  // namespace sim

#endif
