/*
 * Keeps parameter values as raw bytes in a register-block image laid out by the type's parameter
 * table, so SCPI writes, block writes and block reads all see the same bytes. Each write is
 * checked against its row's role before store copies it in. Refusals go through reportError, which
 * sets the event status bit and queues the error. The status byte is derived on demand from the
 * queue and the status and enable registers.
 */
#include "model/instrument_state.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "model/trigger_output_mode.h"

namespace sim {

namespace {

constexpr std::uint8_t kStbErrorAvailable = 0x04;
constexpr std::uint8_t kStbEventSummary = 0x20;
constexpr std::uint8_t kStbRequestService = 0x40;

// The role decides the test: Real needs a finite double in range, and every other role needs a
// 32-bit word. Only State limits that word to 0 or 1, while Word and Event accept any word. A
// double sent to a State row is DataTypeError; 2 is DataOutOfRange.
ScpiError check(const ParameterInfo& row, const ParameterValue& value)
{
    if (row.role == ValueRole::Real) {
        const double* real = std::get_if<double>(&value);
        if (real == nullptr)
            return ScpiError::DataTypeError;
        // Written so that NaN fails too.
        if (!(std::isfinite(*real) && *real >= row.minimum && *real <= row.maximum))
            return ScpiError::DataOutOfRange;
        return ScpiError::NoError;
    }
    const std::uint32_t* word = std::get_if<std::uint32_t>(&value);
    if (word == nullptr)
        return ScpiError::DataTypeError;
    if (row.role == ValueRole::State && *word > 1)
        return ScpiError::DataOutOfRange;
    return ScpiError::NoError;
}

}  // namespace

InstrumentState::InstrumentState(Identity identity)
    : m_identity(std::move(identity)), m_triggerOutputMode(kDefaultTriggerOutputMode)
{
    reset();
}

void InstrumentState::store(const ParameterInfo& row, ParameterValue value)
{
    // Copies 8 bytes for a double and 4 for a word at the row's offset, the sizes valueSize gives.
    if (const double* real = std::get_if<double>(&value))
        std::memcpy(m_block.data() + row.offset, real, sizeof *real);
    else
        std::memcpy(m_block.data() + row.offset, &std::get<std::uint32_t>(value), sizeof(std::uint32_t));
}

ScpiError InstrumentState::setParameter(unsigned index, ParameterValue value)
{
    const ScpiError error = trySetParameter(index, value);
    reportError(error);
    return error;
}

ScpiError InstrumentState::trySetParameter(unsigned index, ParameterValue value)
{
    const ParameterTable& table = parameters();
    // The index is checked before rows is touched; an index past the type's rows is
    // IllegalParameterValue.
    const ScpiError error = index < table.count ? check(table.rows[index], value) : ScpiError::IllegalParameterValue;
    if (error != ScpiError::NoError)
        return error;
    const ParameterInfo& row = table.rows[index];
    store(row, value);
    // Every accepted write to an Event row counts, whatever word is written.
    if (row.role == ValueRole::Event)
        ++m_eventCounts[index];
    return ScpiError::NoError;
}

std::optional<ParameterValue> InstrumentState::parameter(unsigned index) const
{
    const ParameterTable& table = parameters();
    if (index >= table.count)
        return std::nullopt;
    const ParameterInfo& row = table.rows[index];
    // Values are read by wire kind: Number as a double, Selection and Event as a word.
    if (row.kind == WireKind::Number) {
        double real = 0;
        std::memcpy(&real, m_block.data() + row.offset, sizeof real);
        return real;
    }
    std::uint32_t word = 0;
    std::memcpy(&word, m_block.data() + row.offset, sizeof word);
    return word;
}

std::uint64_t InstrumentState::eventCount(unsigned index) const
{
    // An index the type lacks reads 0 because its counter never moves.
    return index < kMaxParameters ? m_eventCounts[index] : 0;
}

ScpiError InstrumentState::writeRegisterBlock(const std::uint8_t* block, std::size_t size)
{
    if (block == nullptr || size < sizeof(std::uint32_t)) {
        reportError(ScpiError::MissingParameter);
        return ScpiError::MissingParameter;
    }
    if (size > kRegisterBlockSize)
        size = kRegisterBlockSize;
    std::uint32_t bits = 0;
    std::memcpy(&bits, block + kBitsOffset, sizeof bits);
    const ParameterTable& table = parameters();
    ScpiError first = ScpiError::NoError;
    // Each set bit is handled and reported on its own, so one block can queue several errors and
    // still apply the bits that pass. For Nel with size 16 and mask 0x6, index 1 at offset 8 ends
    // at 16 and is applied. Index 2 at offset 16 would end at 24, so it is MissingParameter and is
    // returned.
    for (unsigned index = 0; index < kMaxParameters; ++index) {
        if ((bits & (1u << index)) == 0)
            continue;
        ScpiError error = ScpiError::NoError;
        if (index >= table.count) {
            error = ScpiError::IllegalParameterValue;
            reportError(error);
        } else {
            const ParameterInfo& row = table.rows[index];
            if (row.offset + valueSize(row.kind) > size) {
                error = ScpiError::MissingParameter;
                reportError(error);
            } else if (row.kind == WireKind::Number) {
                double real = 0;
                std::memcpy(&real, block + row.offset, sizeof real);
                error = setParameter(index, real);
            } else {
                std::uint32_t word = 0;
                std::memcpy(&word, block + row.offset, sizeof word);
                error = setParameter(index, word);
            }
        }
        if (first == ScpiError::NoError)
            first = error;
    }
    return first;
}

RegisterBlock InstrumentState::registerBlock() const
{
    RegisterBlock copy = m_block;
    // The mask word is cleared in the copy so that a read never carries a mask back.
    std::memset(copy.data() + kBitsOffset, 0, sizeof(std::uint32_t));
    return copy;
}

std::uint32_t InstrumentState::capabilityMask() const
{
    return parameterMask(type());
}

ScpiError InstrumentState::setTriggerOutputMode(unsigned index)
{
    if (index >= kTriggerOutputModeCount)
        return ScpiError::IllegalParameterValue;
    m_triggerOutputMode = index;
    return ScpiError::NoError;
}

void InstrumentState::reportError(ScpiError error)
{
    if (error == ScpiError::NoError)
        return;
    m_eventStatus |= esrBitFor(error);
    // The error's own bit is set even when the push fails; a lost error then also raises the
    // overflow error's bit.
    if (!m_errors.push(error))
        m_eventStatus |= esrBitFor(ScpiError::QueueOverflow);
}

std::uint8_t InstrumentState::readAndClearEventStatus()
{
    const std::uint8_t value = m_eventStatus;
    m_eventStatus = 0;
    return value;
}

std::uint8_t InstrumentState::statusByte() const
{
    std::uint8_t stb = 0;
    if (!m_errors.empty())
        stb |= kStbErrorAvailable;
    if ((m_eventStatus & m_eventStatusEnable) != 0)
        stb |= kStbEventSummary;
    // Request service follows the other status bits enabled in the service request enable
    // register, with 0x40 itself masked out of that test. A non-empty queue with enable 0x04 gives
    // 0x44; with enable 0x40 alone it gives 0.
    if ((stb & m_serviceRequestEnable & static_cast<std::uint8_t>(~kStbRequestService)) != 0)
        stb |= kStbRequestService;
    return stb;
}

void InstrumentState::reset()
{
    const ParameterTable& table = parameters();
    for (unsigned i = 0; i < table.count; ++i) {
        const ParameterInfo& row = table.rows[i];
        // The driver-version and reserved words belong to the host, not to the settings; they start
        // at zero with the block.
        if (row.role == ValueRole::Word)
            continue;
        // State and Event rows store their default as a word, and their table defaults are 0;
        // event counters are not cleared.
        if (row.kind == WireKind::Number)
            store(row, row.defaultValue);
        else
            store(row, static_cast<std::uint32_t>(row.defaultValue));
    }
    m_triggerOutputMode = kDefaultTriggerOutputMode;
}

void InstrumentState::clearStatus()
{
    m_eventStatus = 0;
    m_errors.clear();
}

}  // namespace sim
