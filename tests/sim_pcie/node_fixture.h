// Test support for the simulated PCIe driver: a node opened and mapped with plain system calls the
// way the PCIe library does it, a bounded wait for a condition, and the fixture's bus.
#ifndef SIM_PCIE_NODE_FIXTURE_H
#define SIM_PCIE_NODE_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "pcie/driver_abi.h"
#include "pcie/simpcie_control.h"

#include "wait_until.h"

namespace simpcie_test {

// pax0: a Pax with a bond request in a "#" block; pax3: a Nel with an ASCII bond request;
// the endpoint: a Vor. Minors 1, 2 and 4..15 have no instrument.
extern const char* const kBus;
constexpr int kPax = 0;
constexpr int kNel = 3;
constexpr int kEndpoint = SIMPCIE_NODE_ENDPOINT;
constexpr std::uint32_t kBlockSize = 256;
constexpr std::uint32_t kLongWaitMs = 10000;

using testsupport::waitUntil;

class Node {
public:
    // Opens the node; check ok() (and errno) afterwards.
    explicit Node(const std::string& path, int flags = -1);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Maps the shared and the register page at the offsets of this kind of node.
    bool map();
    // Closes the descriptor now (the pages stay mapped until destruction).
    int close();

    std::uint8_t* block(std::uint32_t position) { return m_shared + simpcie::kFifoOffset + position; }
    std::uint32_t readPosition() const;
    std::uint32_t hostMessage() const;
    void setHostMessage(std::uint32_t message);
    void put32(std::uint32_t position, std::size_t offset, std::uint32_t value);
    void putDouble(std::uint32_t position, std::size_t offset, double value);
    std::uint32_t get32(std::uint32_t position, std::size_t offset);
    double getDouble(std::uint32_t position, std::size_t offset);
    // A plain 64-bit store into the register page.
    void ring(std::uint64_t value);

    // The wait-interrupt request: its result; errno tells a failure.
    int waitIrq(std::uint32_t timeoutMs, std::uint32_t mask);
    // Writes the text, waits (bounded) for input and returns what one read of 4096 bytes gave.
    std::string query(const std::string& text);

private:
    bool m_endpoint;
    int m_fd = -1;
    std::uint8_t* m_shared = nullptr;
    std::uint8_t* m_registers = nullptr;
};

// Installs kBus before each test; every test leaves all nodes closed.
class SimPcieBus : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

simpcie_stats statsOf(int node);
std::string lineOf(int node, int index);

}  // namespace simpcie_test

#endif
