// What the library passes to the PCIe kernel driver and relies on: nodes, page offsets, requests,
// doorbell values and interrupt bits. The simulated driver keeps its own copy (sim/pcie/driver_abi.h)
// on purpose, so that it checks this one; tests/pcie_device/driver_abi_test.cpp compares the two.
#ifndef BRANTEL_PCIE_DRIVER_CONTRACT_H
#define BRANTEL_PCIE_DRIVER_CONTRACT_H

#include <cstddef>
#include <cstdint>

namespace Brantel {

// "/dev/pax<minor>" per instrument when this host is the root complex, "/dev/pcie_ep" when it is
// the endpoint.
constexpr const char* kPaxNodePrefix = "/dev/pax";
constexpr const char* kEndpointNodeName = "/dev/pcie_ep";
constexpr int kMinorCount = 16;

// Offsets of the two mappings of a node.
constexpr long kPaxSharedPageOffset = 0;
constexpr long kPaxRegisterPageOffset = 8192;
constexpr long kEndpointSharedPageOffset = 16384;
constexpr long kEndpointRegisterPageOffset = 4096;

// Requests (group 0xA9).
constexpr unsigned long PAX_WAIT_IRQ = 0x4008A901UL;
constexpr unsigned long PAX_LINK = 0x4004A902UL;
constexpr unsigned long PAX_UNLINK = 0xA903UL;
constexpr unsigned long PAX_OOB_MESSAGE = 0x4100A905UL;
constexpr unsigned long PAX_GET_HOST_COMMAND = 0x8100A906UL;

// Argument of PAX_WAIT_IRQ.
struct wait_mask_t {
    std::uint32_t timeout;  // milliseconds
    std::uint32_t mask;     // interrupt bits waited for
};
static_assert(sizeof(wait_mask_t) == 8, "wait record layout");

// Out-of-band texts and host-command texts travel in buffers of this size, terminator included.
constexpr std::size_t kDriverTextSize = 256;

// The driver takes at most this many message bytes per write.
constexpr unsigned kMaxMessagePiece = 32767;

// Doorbell values, stored as one 64-bit word at offset 0 of the register page.
constexpr std::uint64_t kDoorbellRootComplexBlock = 1;
constexpr std::uint64_t kDoorbellEndpointBlock = 2;
constexpr std::uint64_t kDoorbellOutOfBand = 8;

// Interrupt bits.
constexpr std::uint32_t kIrqBlockConsumedRootComplex = 1;
constexpr std::uint32_t kIrqBlockConsumedEndpoint = 2;
constexpr std::uint32_t kIrqHostCommand = 4;

}  // namespace Brantel

#endif
