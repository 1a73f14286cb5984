// A node of the simulated driver, opened and mapped as the driver interface does.
#ifndef BENCH_PCIE_DEVICE_SIM_NODE_H
#define BENCH_PCIE_DEVICE_SIM_NODE_H

namespace benchpcie {

struct SimNode {
    int fd = -1;
    void* shared = nullptr;
    void* registers = nullptr;
};

bool OpenSimNode(const char* path, long sharedOffset, long registerOffset, SimNode& node);

}  // namespace benchpcie

#endif
