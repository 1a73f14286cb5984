/*
 * Implements the instrument. Every host line is recorded, then offered to the PCIe-only texts, and
 * passed to the shared SCPI model when none of them claims it. Register blocks on the shared page
 * are read by the FIFO consumer at the atomic read position, and each block's kind is counted in
 * the statistics. m_mutex guards only the records. The model, the faults and the read position are
 * used without it.
 */
#include "pcie/pcie_instrument.h"

#include "model/parameter_table.h"
#include "model/text_util.h"
#include "pcie/fifo_position.h"
#include "pcie/pcie_commands.h"

namespace simpcie {

namespace {

// A line starting with this is one of the host's scan answers and is swallowed with no reply and
// no error.
constexpr std::string_view kHostCommandPrefix = "SPHC01:";
constexpr std::uint32_t kBlockSize = static_cast<std::uint32_t>(sim::kRegisterBlockSize);

// Drops a single trailing '\r', so CRLF-terminated lines compare like LF-terminated ones.
std::string_view withoutCarriageReturn(std::string_view text)
{
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

}  // namespace

// The attention value starts from the config. After that only the NBIT command changes it, and
// clearRecords leaves it as it is.
PcieInstrument::PcieInstrument(NodeConfig config) : m_config(std::move(config)), m_model(m_config.identity)
{
    m_records.attention = m_config.attention;
}

// An outer nullopt means the line is not a PCIe text; an inner nullopt means it was handled with
// no reply. Errors go to the model's error queue, never into a reply.
std::optional<std::optional<std::string>> PcieInstrument::handlePcieText(std::string_view line)
{
    using Reply = std::optional<std::string>;
    std::string_view text = line;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);

    // The host's own answers to a scan come back through the message channel; they are no SCPI.
    if (text.substr(0, kHostCommandPrefix.size()) == kHostCommandPrefix)
        return Reply{};

    const std::size_t blank = text.find_first_of(" \t");
    // The header ends at the first blank, or takes the whole text when there is none. The
    // arguments keep a trailing '\r': the query and SELect strip it, while the NBIT command leaves
    // it in the raw value text.
    const std::string_view header = withoutCarriageReturn(text.substr(0, blank));
    const std::string_view arguments = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    const sim::InstrumentType type = m_config.identity.type;

    if (headerMatches(header, "SNAM?")) {
        if (!sim::trim(arguments).empty()) {
            m_model.reportError(sim::ScpiError::ParameterNotAllowed);
            return Reply{};
        }
        // With this fault set, the query is answered with nothing and no error is reported.
        if (hasFault(SIMPCIE_FAULT_SILENT_SNAM))
            return Reply{};
        return Reply{m_config.symbolicName + "\n"};
    }
    // The four integer fields are required but their values are not checked; only the name must be
    // the type's attention-bit name.
    if (headerMatches(header, ":GENeric:NBIT?")) {
        NamedFields fields;
        sim::ScpiError error = parseNamedFields(withoutCarriageReturn(arguments), 4, false, fields);
        if (error == sim::ScpiError::NoError && fields.name != attentionBitsName(type))
            error = sim::ScpiError::IllegalParameterValue;
        if (error != sim::ScpiError::NoError) {
            m_model.reportError(error);
            return Reply{};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return Reply{attentionReply(m_records.attention)};
    }
    if (headerMatches(header, ":GENeric:NBIT")) {
        NamedFields fields;
        sim::ScpiError error = parseNamedFields(arguments, 4, true, fields);
        std::optional<AttentionValue> value;
        // The name is checked before the value is parsed, so a wrong name reports
        // IllegalParameterValue even when the value is bad as well.
        if (error == sim::ScpiError::NoError && fields.name != attentionBitsName(type))
            error = sim::ScpiError::IllegalParameterValue;
        if (error == sim::ScpiError::NoError) {
            value = parseAttentionValue(fields.value);
            if (!value)
                error = sim::ScpiError::DataTypeError;
        }
        if (error != sim::ScpiError::NoError) {
            m_model.reportError(error);
            return Reply{};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The stored value changes only after the whole command has parsed.
        m_records.attention = std::move(*value);
        return Reply{};
    }
    if (headerMatches(header, ":GENeric:SELect")) {
        NamedFields fields;
        const sim::ScpiError error = parseNamedFields(withoutCarriageReturn(arguments), 5, false, fields);
        // The name is checked before the parse result, so a SELect for any other name goes to the
        // model unchanged, even one that failed to parse. fields[4] is read only after NoError,
        // which guarantees five fields.
        if (fields.name != kLinkStateName)
            return std::nullopt;  // an ordinary parameter of the model
        if (error != sim::ScpiError::NoError || (fields.fields[4] != 0 && fields.fields[4] != 1)) {
            m_model.reportError(error != sim::ScpiError::NoError ? error : sim::ScpiError::IllegalParameterValue);
            return Reply{};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.linkState = fields.fields[4] == 1;
        return Reply{};
    }
    if (headerMatches(header, ":EXT:PCIE:NEIG")) {
        // Kept as trimmed text without parsing; each list replaces the previous one.
        const std::string_view list = sim::trim(arguments);
        if (list.empty()) {
            m_model.reportError(sim::ScpiError::MissingParameter);
            return Reply{};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.neighbourText = std::string(list);
        return Reply{};
    }
    return std::nullopt;
}

std::optional<std::string> PcieInstrument::handleLine(std::string_view line)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every line is logged before anything handles it, including scan answers and lines the
        // model rejects.
        m_records.lines.add(std::string(line));
    }
    if (std::optional<std::optional<std::string>> handled = handlePcieText(line))
        return std::move(*handled);

    const std::string_view command = withoutCarriageReturn(line);
    // Only a bare "*IDN?" (any case, blanks around it) goes unanswered; a compound line that
    // contains it still reaches the model.
    if (hasFault(SIMPCIE_FAULT_SILENT_IDN) && sim::equalsIgnoreCase(sim::trim(command), "*IDN?"))
        return std::nullopt;
    if (std::optional<std::string> reply = m_model.executeLine(command))
        return std::move(*reply) + "\n";
    return std::nullopt;
}

void PcieInstrument::handleOverrun()
{
    m_model.reportError(sim::ScpiError::InputBufferOverrun);
}

// Loads the position, lets the consumer decode the block there, then stores the position it
// returns. The counts are updated afterwards under the lock, and a control block's host message is
// also logged.
BlockOutcome PcieInstrument::consumeBlock(std::uint8_t* sharedPage)
{
    const BlockOutcome outcome =
        simpcie::consumeBlock(sharedPage, m_readPosition.load(), m_model, m_config.capabilityMarker);
    m_readPosition.store(outcome.nextPosition);
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (outcome.kind) {
    case BlockOutcome::Kind::Set:
        ++m_records.stats.register_sets;
        break;
    case BlockOutcome::Kind::Query:
        ++m_records.stats.register_queries;
        break;
    case BlockOutcome::Kind::Capabilities:
        ++m_records.stats.capability_queries;
        break;
    case BlockOutcome::Kind::Control:
        ++m_records.stats.control_messages;
        m_records.controlMessages.add(outcome.hostMessage);
        break;
    }
    return outcome;
}

bool PcieInstrument::setReadPosition(std::uint32_t position)
{
    // Rejects any position where isBlockStart says no register block of kBlockSize can begin.
    if (!isBlockStart(position, kBlockSize))
        return false;
    m_readPosition.store(position);
    return true;
}

void PcieInstrument::recordOutOfBand(std::string_view text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.outOfBand.add(std::string(text));
}

void PcieInstrument::countDoorbell(bool outOfBand)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any doorbell that is not out-of-band is counted as unknown.
    if (outOfBand)
        ++m_records.stats.oob_doorbells;
    else
        ++m_records.stats.unknown_doorbells;
}

void PcieInstrument::countBlockInterrupt()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_records.stats.block_interrupts;
}

// Clears the logs, link state, neighbour list and counters. It keeps the attention value, the
// faults and the read position.
void PcieInstrument::clearRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.lines.clear();
    m_records.outOfBand.clear();
    m_records.controlMessages.clear();
    m_records.linkState.reset();
    m_records.neighbourText.reset();
    m_records.stats = simpcie_stats{};
}

}  // namespace simpcie
