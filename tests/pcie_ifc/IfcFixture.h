// A driver interface on the simulated driver, with readers of what the instruments received.
#ifndef PCIE_IFC_IFC_FIXTURE_H
#define PCIE_IFC_IFC_FIXTURE_H

#include "HwPCIeClientIfc.h"

#include "pcie/simpcie_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ifctest {

// Every node of the simulated driver: "/dev/pax0".."/dev/pax15" and the endpoint.
constexpr int kNodeCount = SIMPCIE_NODE_ENDPOINT + 1;

std::vector<std::string> Lines(int node);
std::vector<std::string> OutOfBandTexts(int node);
// The instrument's last neighbour list, empty when none came.
std::string NeighborText(int node);
// The same once the instrument has taken a list (it parses the message on its own thread), or
// empty when none came within the bound.
std::string AwaitNeighborText(int node);
int CountLines(int node, const std::string& line);

class IfcTest : public testing::Test {
protected:
    void TearDown() override;

    // Replaces the simulated instruments; only while nothing is open.
    static void Configure(const char* configuration);

    std::unique_ptr<Brantel::CHwPCIeClientIfc> m_ifc = std::make_unique<Brantel::CHwPCIeClientIfc>();
};

}  // namespace ifctest

#endif
