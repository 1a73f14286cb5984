// A device on a node of the simulated driver, with a recording driver interface behind it.
#ifndef PCIE_DEVICE_SIM_DEVICE_H
#define PCIE_DEVICE_SIM_DEVICE_H

#include "HostCommandRecorder.h"
#include "HwPCIeClientDevice.h"
#include "TestNodes.h"

#include "pcie/simpcie_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace devicetest {

constexpr int kNelType = 1;
constexpr int kNelSerial = 100123;
constexpr int kNelNode = 0;
constexpr int kPaxType = 0;
constexpr int kPaxSerial = 100001;
// The register block of every instrument type.
constexpr unsigned kBlockSize = 256;
// Short, so that tests of missing acknowledgements end soon.
constexpr unsigned kShortOperationTimeoutMs = 100;

constexpr const char* kTwoInstruments =
    "pax0 type=NEL serial=100123 firmware=4.1-3.05.100 name=\"Nel one\"\n"
    "pax1 type=PAX serial=100001 firmware=3.20.348\n";

// What a node's instrument received, oldest first.
std::vector<std::string> OutOfBandTexts(int node);
std::vector<std::string> Lines(int node);
simpcie_stats Stats(int node);

class SimDeviceTest : public testing::Test {
protected:
    void SetUp() override { SetUpDevice(); }
    void TearDown() override;

    // Configures the simulated driver, sets the instrument's read position when one is given,
    // opens "/dev/pax0" and builds the device on it with block size kBlockSize.
    void SetUpDevice(const char* configuration = kTwoInstruments, int readPosition = -1);

    HostCommandRecorder m_recorder;
    NodeHandles m_node;
    std::unique_ptr<Brantel::CHwPCIeClientDevice> m_device;
};

}  // namespace devicetest

#endif
