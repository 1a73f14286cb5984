// What the host library and the simulated kernel driver agree on: node names, the two mapped pages,
// the shared FIFO page, doorbell values, interrupt bits and the request numbers. Written apart from
// the library's PCIeDriverContract.h on purpose: the simulator is the oracle and must not share the
// library's mistakes. tests/pcie_device/driver_abi_test.cpp compares the two at build time.
#ifndef SIMPCIE_DRIVER_ABI_H
#define SIMPCIE_DRIVER_ABI_H

#include <cstddef>
#include <cstdint>

namespace simpcie {

// Slots: minors 0..15 are "/dev/pax<minor>", slot 16 is "/dev/pcie_ep".
constexpr int kPaxNodeCount = 16;
constexpr int kEndpointSlot = 16;
constexpr int kSlotCount = 17;

constexpr std::size_t kPageSize = 4096;

// Offsets the host passes to mmap for the two pages of a node.
constexpr long kPaxSharedPageOffset = 0;
constexpr long kPaxRegisterPageOffset = 8192;
constexpr long kEndpointSharedPageOffset = 16384;
constexpr long kEndpointRegisterPageOffset = 4096;

// The shared page. The host is little-endian and so is this layout.
constexpr std::uint32_t g_nFifoSizeInBytes = 4080;
struct PCIeSharedMemoryStruct {
    std::uint32_t DeviceReadPosition;
    std::uint32_t HostMessage;
    std::uint8_t Fifo[g_nFifoSizeInBytes];
};
static_assert(sizeof(PCIeSharedMemoryStruct) == 4088, "shared page layout");
constexpr std::size_t kDeviceReadPositionOffset = offsetof(PCIeSharedMemoryStruct, DeviceReadPosition);
constexpr std::size_t kHostMessageOffset = offsetof(PCIeSharedMemoryStruct, HostMessage);
constexpr std::size_t kFifoOffset = offsetof(PCIeSharedMemoryStruct, Fifo);

// HostMessage values; 0 (what the instrument leaves behind after each block) is a plain set, and
// anything else is a control message passed on unchanged from the caller.
constexpr std::uint32_t kHostMessageSet = 0;
constexpr std::uint32_t ControlMessageQuery = 4;
constexpr std::uint32_t ControlMessageQueryCapabilities = 5;

// In a capability answer the mask follows the block's mask word.
constexpr std::size_t kCapabilityAnswerOffset = 4;
// First word of a capability answer; the mask follows it.
constexpr std::uint32_t kCapabilityMarker = 0x1F2E3C4B;

// The doorbell is the first 64-bit word of the register page.
constexpr std::uint64_t kDoorbellRootComplexBlock = 1;
constexpr std::uint64_t kDoorbellEndpointBlock = 2;
constexpr std::uint64_t kDoorbellOutOfBand = 8;

// Interrupt bits.
constexpr std::uint32_t kIrqBlockConsumedRootComplex = 1;
constexpr std::uint32_t kIrqBlockConsumedEndpoint = 2;
constexpr std::uint32_t kIrqHostCommand = 4;

// Requests (group 0xA9). Compared on their low 32 bits, as the kernel sees them.
constexpr std::uint32_t PAX_WAIT_IRQ = 0x4008A901u;
constexpr std::uint32_t PAX_LINK = 0x4004A902u;
constexpr std::uint32_t PAX_UNLINK = 0xA903u;
constexpr std::uint32_t PAX_OOB_MESSAGE = 0x4100A905u;
constexpr std::uint32_t PAX_GET_HOST_COMMAND = 0x8100A906u;

struct wait_mask_t {
    std::uint32_t timeout;  // milliseconds
    std::uint32_t mask;     // interrupt bits waited for
};

// Out-of-band texts and host-command texts travel in buffers of this size, terminator included.
constexpr std::size_t kDriverTextBufferSize = 256;

}  // namespace simpcie

#endif
