// The register round trip written directly against a node of the simulated driver, without the
// library: shows what the simulated driver itself costs.
#ifndef BENCH_PCIE_DEVICE_DIRECT_NODE_H
#define BENCH_PCIE_DEVICE_DIRECT_NODE_H

#include "sim_node.h"

#include <cstdint>

namespace benchpcie {

class DirectNode {
public:
    explicit DirectNode(const SimNode& node) : m_node(node) {}
    // Mask word and value into the block at the read position, doorbell, wait for the interrupt.
    bool roundTrip(std::uint32_t bits, unsigned offset, double value);

private:
    SimNode m_node;
};

}  // namespace benchpcie

#endif
