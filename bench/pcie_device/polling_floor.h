// The floor of a register round trip: the same exchange as the device and the simulated driver
// (block in a shared page, doorbell word, a responder thread that polls it with the same pacing,
// an interrupt the host waits for), written with plain threads and nothing else.
#ifndef BENCH_PCIE_DEVICE_POLLING_FLOOR_H
#define BENCH_PCIE_DEVICE_POLLING_FLOOR_H

#include <atomic>
#include <cstdint>
#include <thread>

namespace benchpcie {

class PollingFloor {
public:
    static constexpr std::uint32_t kBlockSize = 256;

    PollingFloor() = default;
    ~PollingFloor();
    PollingFloor(const PollingFloor&) = delete;
    PollingFloor& operator=(const PollingFloor&) = delete;

    bool start();
    // Writes the mask word and the value into the next block, rings, waits for the block to be
    // consumed. False on a failed or timed-out wait.
    bool roundTrip(std::uint32_t bits, unsigned offset, double value);
    // The value at `offset` of the responder's image of the register block.
    double appliedValue(unsigned offset) const;

private:
    void respond();
    bool serviceDoorbell();

    unsigned char* m_shared = nullptr;     // read position, host message, FIFO
    unsigned char* m_registers = nullptr;  // doorbell
    unsigned char m_image[kBlockSize] = {};
    std::uint32_t m_writePosition = 0;
    int m_irqFd = -1;
    int m_stopFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_responder;
};

}  // namespace benchpcie

#endif
