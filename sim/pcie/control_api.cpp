// The control interface for tests (simpcie_control.h).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "pcie/boundary_guard.h"
#include "pcie/sim_bus_linux.h"
#include "pcie/simpcie_control.h"

// Gives each C entry point default symbol visibility, so it is exported whatever visibility the
// rest of the library is built with.
#define SIMPCIE_CONTROL_EXPORT __attribute__((visibility("default")))

namespace {

using simpcie::InstrumentRecords;
using simpcie::PcieInstrument;
using simpcie::SimBus;

// The bytes with a terminator when there is room; a null buffer asks for the length only.
int copyOut(const std::string& bytes, char* buffer, size_t size)
{
    // A length above INT_MAX could not be returned as a non-negative int, so it is refused before
    // anything is copied.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return -EOVERFLOW;
    if (buffer == nullptr)
        return static_cast<int>(bytes.size());
    // The text must fit whole and is never truncated. A buffer exactly the text's size gets no
    // terminator: "hello" in a 5-byte buffer fills all five bytes.
    if (size < bytes.size())
        return -ENOSPC;
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (size > bytes.size())
        buffer[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

// Clamps a record count to INT_MAX, the largest count the C interface can return.
int countOf(std::size_t count)
{
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// Runs `read` on the node's records inside the guard. A throwing at() in a callback therefore
// returns a negative errno value instead of unwinding into C: std::out_of_range is no
// std::system_error, so guardStatus maps it to -ENOMEM.
template <typename Read>
int readRecords(int node, Read&& read)
{
    return simpcie::guardStatus([&] {
        return SimBus::instance().withInstrument(
            node, [&](PcieInstrument& instrument) { return instrument.withRecords(read); });
    });
}

// An empty entry gives -EINVAL, the same as a negative index.
int entryOut(const std::optional<std::string>& entry, char* buffer, size_t size)
{
    return entry ? copyOut(*entry, buffer, size) : -EINVAL;
}

}  // namespace

extern "C" {

SIMPCIE_CONTROL_EXPORT int simpcie_configure(const char* text, char* error, size_t error_size)
{
    return simpcie::guardStatus([&] {
        if (text == nullptr)
            return -EINVAL;
        std::string reason;
        const int result = SimBus::instance().configure(text, reason);
        // On failure the reason is copied, cut to fit and always terminated. For example,
        // error_size 8 with a 20-character reason gives 7 characters and a zero. On success the
        // buffer is not touched.
        if (result != 0 && error != nullptr && error_size > 0) {
            const std::size_t length = std::min(reason.size(), error_size - 1);
            std::memcpy(error, reason.data(), length);
            error[length] = '\0';
        }
        return result;
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_is_open(int node)
{
    return simpcie::guardStatus([&] { return SimBus::instance().isOpen(node); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_mapping_count(int node)
{
    return simpcie::guardStatus([&] { return SimBus::instance().mappingCount(node); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_set_faults(int node, unsigned faults)
{
    return simpcie::guardStatus([&] {
        // A bit outside SIMPCIE_FAULT_ALL is refused before the node is looked up.
        if ((faults & ~SIMPCIE_FAULT_ALL) != 0)
            return -EINVAL;
        return SimBus::instance().withInstrument(node, [faults](PcieInstrument& instrument) {
            instrument.setFaults(faults);
            return 0;
        });
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_faults(int node)
{
    return simpcie::guardStatus([&] {
        return SimBus::instance().withInstrument(
            node, [](PcieInstrument& instrument) { return static_cast<int>(instrument.faults()); });
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_raise_host_command(int node, const char* text)
{
    return simpcie::guardStatus([&] {
        if (text == nullptr)
            return -EINVAL;
        return SimBus::instance().raiseHostCommand(node, text);
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_pending_host_commands(int node)
{
    return simpcie::guardStatus([&] { return SimBus::instance().pendingHostCommands(node); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_irq_waiters(int node)
{
    return simpcie::guardStatus([&] { return SimBus::instance().irqWaiters(node); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_line_count(int node)
{
    return readRecords(node, [](const InstrumentRecords& records) { return countOf(records.lines.size()); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_line(int node, int index, char* buffer, size_t size)
{
    return readRecords(node, [&](const InstrumentRecords& records) {
        // Only the sign of the index is checked here; an index at or past the end makes at()
        // throw, and the guard turns that into -ENOMEM.
        return index < 0 ? -EINVAL : entryOut(records.lines.at(static_cast<std::size_t>(index)), buffer, size);
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_oob_count(int node)
{
    return readRecords(node, [](const InstrumentRecords& records) { return countOf(records.outOfBand.size()); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_oob_text(int node, int index, char* buffer, size_t size)
{
    return readRecords(node, [&](const InstrumentRecords& records) {
        return index < 0 ? -EINVAL : entryOut(records.outOfBand.at(static_cast<std::size_t>(index)), buffer, size);
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_control_message_count(int node)
{
    return readRecords(node, [](const InstrumentRecords& records) { return countOf(records.controlMessages.size()); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_control_message(int node, int index, uint32_t* message)
{
    return readRecords(node, [&](const InstrumentRecords& records) {
        if (index < 0 || message == nullptr)
            return -EINVAL;
        // A recorded slot may hold no message, and that is reported as -EINVAL.
        const std::optional<std::uint32_t> entry = records.controlMessages.at(static_cast<std::size_t>(index));
        if (!entry)
            return -EINVAL;
        *message = *entry;
        return 0;
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_clear_records(int node)
{
    return simpcie::guardStatus([&] {
        return SimBus::instance().withInstrument(node, [](PcieInstrument& instrument) {
            instrument.clearRecords();
            return 0;
        });
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_linked_node(int node)
{
    return simpcie::guardStatus([&] { return SimBus::instance().linkedNode(node); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_link_state(int node)
{
    return readRecords(node, [](const InstrumentRecords& records) {
        // Gives 1 or 0 for a recorded link state and -ENODATA when none has been recorded yet.
        return records.linkState ? (*records.linkState ? 1 : 0) : -ENODATA;
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_neighbour_text(int node, char* buffer, size_t size)
{
    return readRecords(node, [&](const InstrumentRecords& records) {
        return records.neighbourText ? copyOut(*records.neighbourText, buffer, size) : -ENODATA;
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_attention_value(int node, char* buffer, size_t size, int* is_block)
{
    return readRecords(node, [&](const InstrumentRecords& records) {
        // is_block is written before the copy, so it is filled even when the copy fails for lack
        // of room.
        if (is_block != nullptr)
            *is_block = records.attention.form == simpcie::AttentionForm::Block ? 1 : 0;
        return copyOut(records.attention.bytes, buffer, size);
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_register_block(int node, unsigned char* block, size_t size)
{
    return simpcie::guardStatus([&] {
        // The caller's buffer must hold a whole register block; the call returns the number of
        // bytes copied.
        if (block == nullptr || size < sim::kRegisterBlockSize)
            return -EINVAL;
        return SimBus::instance().withInstrument(node, [block](PcieInstrument& instrument) {
            const sim::RegisterBlock values = instrument.model().registerBlock();
            std::memcpy(block, values.data(), values.size());
            return static_cast<int>(values.size());
        });
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_execute(int node, const char* line, char* reply, size_t size)
{
    return simpcie::guardStatus([&] {
        if (line == nullptr)
            return -EINVAL;
        return SimBus::instance().withInstrument(node, [&](PcieInstrument& instrument) {
            // Runs the line directly on the model. A line without a reply copies an empty string,
            // so the result is 0 and, with any room, reply holds only a terminator.
            const std::optional<std::string> answer = instrument.model().executeLine(line);
            return copyOut(answer.value_or(std::string()), reply, size);
        });
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_read_position(int node)
{
    return simpcie::guardStatus([&] {
        return SimBus::instance().withInstrument(
            node, [](PcieInstrument& instrument) { return static_cast<int>(instrument.readPosition()); });
    });
}

SIMPCIE_CONTROL_EXPORT int simpcie_set_read_position(int node, unsigned position)
{
    // The bus validates the node and the position; its status is returned unchanged.
    return simpcie::guardStatus([&] { return SimBus::instance().setReadPosition(node, position); });
}

SIMPCIE_CONTROL_EXPORT int simpcie_get_stats(int node, struct simpcie_stats* stats)
{
    return readRecords(node, [&](const InstrumentRecords& records) {
        // The null check runs inside the records callback, so an unknown node is reported before a
        // null stats pointer.
        if (stats == nullptr)
            return -EINVAL;
        *stats = records.stats;
        return 0;
    });
}

}  // extern "C"
