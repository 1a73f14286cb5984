/*
 * Wraps one InstrumentState with a mutex so that each entry point holds the lock for exactly one
 * state operation, and a whole SCPI line runs in one lock hold. Lookups that depend only on the
 * fixed type, such as parameter names, the capability mask and known queries, use the identity
 * copy and static tables without locking.
 */
#include "model/instrument.h"

#include "model/scpi_engine.h"

namespace sim {

// m_identity is declared before m_state, so it is copied from identity before the move into
// m_state; swapping the declarations would leave m_identity with a moved-from value.
Instrument::Instrument(Identity identity) : m_identity(identity), m_state(std::move(identity)) {}

std::optional<std::string> Instrument::executeLine(std::string_view line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return executeScpiLine(m_state, line);
}

bool Instrument::isKnownQuery(std::string_view header) const
{
    return sim::isKnownQuery(m_identity.type, header);
}

ScpiError Instrument::setParameter(unsigned index, ParameterValue value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.setParameter(index, value);
}

ScpiError Instrument::setParameter(std::string_view name, ParameterValue value)
{
    // The name lookup needs only the type and the static table, so it runs before the lock; an
    // unknown name is still reported under it.
    const std::optional<unsigned> index = findParameter(m_identity.type, name);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!index) {
        m_state.reportError(ScpiError::IllegalParameterValue);
        return ScpiError::IllegalParameterValue;
    }
    return m_state.setParameter(*index, value);
}

std::optional<ParameterValue> Instrument::parameter(unsigned index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.parameter(index);
}

std::optional<ParameterValue> Instrument::parameter(std::string_view name) const
{
    const std::optional<unsigned> index = findParameter(m_identity.type, name);
    if (!index)
        return std::nullopt;
    // Delegates to the index overload, which takes the lock itself; std::mutex is not recursive,
    // so no lock may be held here.
    return parameter(*index);
}

std::uint64_t Instrument::eventCount(unsigned index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.eventCount(index);
}

ScpiError Instrument::writeRegisterBlock(const std::uint8_t* block, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.writeRegisterBlock(block, size);
}

RegisterBlock Instrument::registerBlock() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.registerBlock();
}

std::uint32_t Instrument::capabilityMask() const
{
    return parameterMask(m_identity.type);
}

void Instrument::reportError(ScpiError error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.reportError(error);
}

}  // namespace sim
