// Everything the simulated instrument remembers: identity, register-block parameters, trigger output
// mode, status registers and error queue. Not synchronised: Instrument wraps it with a lock.
#ifndef SIM_INSTRUMENT_STATE_H
#define SIM_INSTRUMENT_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "model/error_queue.h"
#include "model/instrument_identity.h"
#include "model/parameter_table.h"
#include "model/scpi_error.h"

namespace sim {

// A parameter value: a 32-bit word for selections and events, a double for numbers.
using ParameterValue = std::variant<std::uint32_t, double>;

using RegisterBlock = std::array<std::uint8_t, kRegisterBlockSize>;

class InstrumentState {
public:
    explicit InstrumentState(Identity identity);

    const Identity& identity() const { return m_identity; }
    InstrumentType type() const { return m_identity.type; }
    const ParameterTable& parameters() const { return parameterTable(m_identity.type); }

    // Parameter access by index. A refused value leaves the stored value as it was; setParameter
    // also enters the refusal into the error queue (with its event status bit), trySetParameter
    // leaves the reporting to its caller.
    ScpiError setParameter(unsigned index, ParameterValue value);
    ScpiError trySetParameter(unsigned index, ParameterValue value);
    std::optional<ParameterValue> parameter(unsigned index) const;
    // How often an event parameter was written (an apply, a trigger).
    std::uint64_t eventCount(unsigned index) const;

    // Applies every parameter whose bit is set in the block's mask word, in index order, with the
    // same checks as setParameter. `size` bytes are read (at most the block size). Returns the first
    // refusal, NoError when all were taken.
    ScpiError writeRegisterBlock(const std::uint8_t* block, std::size_t size);
    // The current values at their block offsets; the mask word is 0.
    RegisterBlock registerBlock() const;
    // One bit per parameter index this type has.
    std::uint32_t capabilityMask() const;

    unsigned triggerOutputMode() const { return m_triggerOutputMode; }
    // IllegalParameterValue (not reported) for an index outside the keyword table.
    ScpiError setTriggerOutputMode(unsigned index);

    // Error queue and IEEE 488.2 status.
    void reportError(ScpiError error);
    ErrorQueue& errors() { return m_errors; }
    const ErrorQueue& errors() const { return m_errors; }
    std::uint8_t eventStatus() const { return m_eventStatus; }
    std::uint8_t readAndClearEventStatus();
    void setEventStatusBits(std::uint8_t bits) { m_eventStatus |= bits; }
    std::uint8_t eventStatusEnable() const { return m_eventStatusEnable; }
    void setEventStatusEnable(std::uint8_t mask) { m_eventStatusEnable = mask; }
    std::uint8_t serviceRequestEnable() const { return m_serviceRequestEnable; }
    void setServiceRequestEnable(std::uint8_t mask) { m_serviceRequestEnable = mask; }
    std::uint8_t statusByte() const;

    bool remote() const { return m_remote; }
    void setRemote(bool remote) { m_remote = remote; }

    // "*RST": settings and trigger output mode to their defaults; the host's words (driver
    // version, reserved), status and errors stay.
    void reset();
    // "*CLS": event status register and error queue emptied.
    void clearStatus();

private:
    void store(const ParameterInfo& row, ParameterValue value);

    Identity m_identity;
    RegisterBlock m_block{};
    std::array<std::uint64_t, kMaxParameters> m_eventCounts{};
    unsigned m_triggerOutputMode;
    ErrorQueue m_errors;
    std::uint8_t m_eventStatus = 0;
    std::uint8_t m_eventStatusEnable = 0;
    std::uint8_t m_serviceRequestEnable = 0;
    bool m_remote = false;
};

}  // namespace sim

#endif
