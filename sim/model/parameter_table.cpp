/*
 * Builds one constant table per instrument type from small row constructors, each giving a row's
 * wire kind, role, range and *RST default. A row's position is its mask bit index, and its offset
 * places its value in the register block after the 4-byte mask word. Lookups index the tables by
 * the type's enum value.
 */
#include "model/parameter_table.h"

#include <limits>

namespace sim {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinFrequencyHz = 1e7;
constexpr double kMaxFrequencyHz = 4e10;
constexpr double kMinLevelDbm = -130.0;
constexpr double kMaxLevelDbm = 30.0;
constexpr double kDefaultFrequencyHz = 1e9;
constexpr double kDefaultLevelDbm = -30.0;
// The largest 32-bit unsigned value, which is the range of Word and Event rows.
constexpr double kWordMax = 4294967295.0;

constexpr ParameterInfo word(const char* name, std::uint32_t offset, double def = 0)
{
    // Word rows travel as Selection but accept any 32-bit value.
    return {name, WireKind::Selection, offset, ValueRole::Word, 0, kWordMax, def};
}
constexpr ParameterInfo state(const char* name, std::uint32_t offset)
{
    return {name, WireKind::Selection, offset, ValueRole::State, 0, 1, 0};
}
constexpr ParameterInfo event(const char* name, std::uint32_t offset)
{
    return {name, WireKind::Event, offset, ValueRole::Event, 0, kWordMax, 0};
}
constexpr ParameterInfo real(const char* name, std::uint32_t offset, double min = -kInf, double max = kInf,
                             double def = 0)
{
    return {name, WireKind::Number, offset, ValueRole::Real, min, max, def};
}
constexpr ParameterInfo frequency(const char* name, std::uint32_t offset)
{
    return real(name, offset, kMinFrequencyHz, kMaxFrequencyHz, kDefaultFrequencyHz);
}
constexpr ParameterInfo level(const char* name, std::uint32_t offset, double def = kDefaultLevelDbm)
{
    return real(name, offset, kMinLevelDbm, kMaxLevelDbm, def);
}

// Row 0 of each table is the unnamed word at offset 4, right after the mask word. Offsets follow
// value sizes, 8 bytes for numbers and 4 otherwise, so Pax's last real at 60 ends at 68, the used
// size given to makeTable.
const ParameterInfo kPaxRows[] = {
    word("", 4),
    frequency("IdPLumaxFreqFreq", 8),
    level("IdPLumaxPowPow", 16),
    state("IdPLumaxRfState", 24),
    state("IdPLumaxModState", 28),
    state("IdPLumaxIQWidebandState", 32),
    real("IdPLumaxPowint", 36),
    real("IdPLumaxPowOffsInt", 44),
    real("IdPLumaxFreqint", 52),
    real("IdPLumaxFreqOffsInt", 60),
};

const ParameterInfo kNelRows[] = {
    word("", 4),
    frequency("IdPNelFreq", 8),
    level("IdPNelPowPow", 16),
    state("IdPNelRfState", 24),
    state("IdPNelModState", 28),
    real("IdPNelIqCrestFact", 32),
    frequency("IdPNelHostFreq", 40),
    level("IdPNelHostPow", 48, 0.0),
    event("IdPNelSourSetApply", 56),
    word("Reserved1", 60),
    real("IdPNelPowInt", 64),
    real("IdPNelPowOffsInt", 72),
};

const ParameterInfo kVorRows[] = {
    word("", 4),
    frequency("IdPVorFreqFreq", 8),
    level("IdPVorPowPow", 16),
    state("IdPVorRfState", 24),
    state("IdPVorModState", 28),
    state("IdPVorIQWidebandState", 32),
    word("Reserved", 36),
    real("IdPVorPowAttDig", 40),
    real("IdPVorFreqOffsUnicod", 48),
    real("IdPVorPhasOffsUnicod", 56),
    event("IdPVorArbTrigExec", 64),
    event("IdPVorArbSegmNextExec", 68),
    event("IdPVorArbSegmNextExec", 72),
    real("IdVorArbSegmNext", 76),
    real("IdVorArbSegmNext", 84),
    real("IdPVorPowInt", 92),
    real("IdPVorPowOffsInt", 100),
    word("Reserved2", 108),
    real("IdPVorFreqInt", 112),
    real("IdPVorFreqOffsInt", 120),
};

template <std::size_t N>
constexpr ParameterTable makeTable(const ParameterInfo (&rows)[N], std::uint32_t usedSize)
{
    // Keeps every row within the 32-bit mask word.
    static_assert(N <= kMaxParameters, "one mask bit per parameter");
    return {rows, static_cast<unsigned>(N), usedSize};
}

// Entries are indexed by the enum value (Pax 0, Nel 1, Vor 2), so their order must follow the
// enum.
const ParameterTable kTables[kInstrumentTypeCount] = {
    makeTable(kPaxRows, 68),
    makeTable(kNelRows, 80),
    makeTable(kVorRows, 128),
};

}  // namespace

const ParameterTable& parameterTable(InstrumentType type)
{
    return kTables[static_cast<int>(type)];
}

std::optional<unsigned> findParameter(InstrumentType type, std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    const ParameterTable& table = parameterTable(type);
    // The loop starts at 1, so the unnamed row 0 is never returned.
    for (unsigned i = 1; i < table.count; ++i) {
        if (name == table.rows[i].name)
            return i;
    }
    return std::nullopt;
}

std::uint32_t parameterMask(InstrumentType type)
{
    const unsigned count = parameterTable(type).count;
    // Shifting 1u by 32 would be undefined, so a full table gets all 32 bits directly. Nel has 12
    // rows, giving 0xFFF, and Vor has 20, giving 0xFFFFF.
    return count >= kMaxParameters ? 0xFFFFFFFFu : ((1u << count) - 1u);
}

std::uint32_t valueSize(WireKind kind)
{
    return kind == WireKind::Number ? 8u : 4u;
}

}  // namespace sim
