// One instrument behind a simulated PCIe node: the shared SCPI model plus what only the PCIe front
// end knows (symbolic name, attention bits, link state, neighbour list), the records of what it
// received, its fault switches and its FIFO read position. It outlives the openings of its node.
// Thread-safe.
#ifndef SIMPCIE_PCIE_INSTRUMENT_H
#define SIMPCIE_PCIE_INSTRUMENT_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/instrument.h"
#include "pcie/block_consumer.h"
#include "pcie/node_config.h"
#include "pcie/record_log.h"
#include "pcie/simpcie_control.h"

namespace simpcie {

// What the instrument received and what it keeps of the PCIe texts.
struct InstrumentRecords {
    TextLog lines;      // every line the host wrote, without line feed
    TextLog outOfBand;  // out-of-band texts
    RecordLog<std::uint32_t> controlMessages;
    AttentionValue attention;
    std::optional<bool> linkState;
    std::optional<std::string> neighbourText;
    simpcie_stats stats{};
};

class PcieInstrument {
public:
    explicit PcieInstrument(NodeConfig config);

    PcieInstrument(const PcieInstrument&) = delete;
    PcieInstrument& operator=(const PcieInstrument&) = delete;

    const NodeConfig& config() const { return m_config; }
    sim::Instrument& model() { return m_model; }

    // One line the host wrote, without its line feed. The reply bytes end in a line feed.
    std::optional<std::string> handleLine(std::string_view line);
    // A line that was too long to keep.
    void handleOverrun();

    // Consumes the block at the read position and advances it.
    BlockOutcome consumeBlock(std::uint8_t* sharedPage);

    std::uint32_t readPosition() const { return m_readPosition.load(); }
    // False (and nothing changed) when no register block can start there.
    bool setReadPosition(std::uint32_t position);

    unsigned faults() const { return m_faults.load(); }
    void setFaults(unsigned faults) { m_faults.store(faults); }
    bool hasFault(unsigned fault) const { return (m_faults.load() & fault) != 0; }

    // What the driver hands over besides messages and blocks.
    void recordOutOfBand(std::string_view text);
    void countDoorbell(bool outOfBand);
    void countBlockInterrupt();

    // Runs `action(const InstrumentRecords&)` under the lock.
    template <typename Action>
    auto withRecords(Action&& action) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::forward<Action>(action)(static_cast<const InstrumentRecords&>(m_records));
    }
    void clearRecords();

private:
    // Nothing when the line is not one of the PCIe texts; else the reply (possibly none).
    std::optional<std::optional<std::string>> handlePcieText(std::string_view line);

    const NodeConfig m_config;
    sim::Instrument m_model;
    std::atomic<unsigned> m_faults{0};
    std::atomic<std::uint32_t> m_readPosition{0};

    mutable std::mutex m_mutex;
    InstrumentRecords m_records;
};

}  // namespace simpcie

#endif
