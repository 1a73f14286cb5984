// One simulated instrument, safe to use from several threads at once: SCPI clients, the register
// path and a simulated driver all work on the same state through this object.
#ifndef SIM_INSTRUMENT_H
#define SIM_INSTRUMENT_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/instrument_state.h"

namespace sim {

class Instrument {
public:
    explicit Instrument(Identity identity);

    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Fixed at construction, so readable without the lock.
    const Identity& identity() const { return m_identity; }
    InstrumentType type() const { return m_identity.type; }

    // One received SCPI line, executed as a whole under the lock (no other client's command runs
    // between its units). The reply has no line feed; nothing when the line answered no query.
    std::optional<std::string> executeLine(std::string_view line);
    bool isKnownQuery(std::string_view header) const;

    // Register-block parameters by index (0..31) or by table name. A refused value is entered in the
    // error queue with its event status bit, like a refused SCPI command, and returned.
    ScpiError setParameter(unsigned index, ParameterValue value);
    ScpiError setParameter(std::string_view name, ParameterValue value);
    std::optional<ParameterValue> parameter(unsigned index) const;
    std::optional<ParameterValue> parameter(std::string_view name) const;
    std::uint64_t eventCount(unsigned index) const;

    // The register block as the fast path sees it: a write applies every parameter whose bit is set
    // in its mask word; a read returns the current values at their offsets.
    ScpiError writeRegisterBlock(const std::uint8_t* block, std::size_t size);
    RegisterBlock registerBlock() const;
    std::uint32_t capabilityMask() const;

    // Error reporting from outside SCPI (for example a malformed register frame).
    void reportError(ScpiError error);

    // Runs `action(InstrumentState&)` under the lock, for compound reads and writes.
    template <typename Action>
    auto withState(Action&& action)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::forward<Action>(action)(m_state);
    }
    template <typename Action>
    auto withState(Action&& action) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::forward<Action>(action)(static_cast<const InstrumentState&>(m_state));
    }

private:
    const Identity m_identity;
    mutable std::mutex m_mutex;
    InstrumentState m_state;
};

}  // namespace sim

#endif
