// The page shared with the instrument: the instrument's read position, the kind of the next
// register transfer and the ring of register blocks. Little-endian, as the host.
#ifndef BRANTEL_PCIE_SHARED_MEMORY_H
#define BRANTEL_PCIE_SHARED_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace Brantel {

constexpr std::uint32_t g_nFifoSizeInBytes = 4080;
// Size of each mapped page, the shared page and the register page alike.
constexpr std::size_t PAGE_SIZE = 4096;

// HostMessage values the library writes itself; other values come unchanged from the caller.
constexpr std::uint32_t ControlMessageQuery = 4;
constexpr std::uint32_t ControlMessageQueryCapabilities = 5;

// A capability answer follows the block's mask word.
constexpr std::uint32_t kCapabilityAnswerOffset = 4;

struct PCIeSharedMemoryStruct {
    std::uint32_t DeviceReadPosition;  // written by the instrument
    std::uint32_t HostMessage;         // written by the host
    unsigned char Fifo[g_nFifoSizeInBytes];
};

static_assert(offsetof(PCIeSharedMemoryStruct, DeviceReadPosition) == 0, "shared page layout");
static_assert(offsetof(PCIeSharedMemoryStruct, HostMessage) == 4, "shared page layout");
static_assert(offsetof(PCIeSharedMemoryStruct, Fifo) == 8, "shared page layout");
static_assert(sizeof(PCIeSharedMemoryStruct) == 4088, "shared page layout");
static_assert(sizeof(PCIeSharedMemoryStruct) <= PAGE_SIZE, "the structure fits its page");

}  // namespace Brantel

#endif
