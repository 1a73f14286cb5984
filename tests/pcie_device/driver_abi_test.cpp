// The library's view of the driver interface (PCIeDriverContract.h, PCIeSharedMemory.h) and the
// simulated driver's (sim/pcie/driver_abi.h) are written apart on purpose, so that the simulator
// checks the library instead of sharing its mistakes. Here the build compares them: a value that
// one side changes alone stops the build.
#include <cstddef>
#include <type_traits>

#include "PCIeDriverContract.h"
#include "PCIeSharedMemory.h"
#include "pcie/driver_abi.h"

namespace {

namespace lib = Brantel;
namespace sim = simpcie;

// Nodes and the offsets of their two mappings.
static_assert(lib::kMinorCount == sim::kPaxNodeCount);
static_assert(lib::kPaxSharedPageOffset == sim::kPaxSharedPageOffset);
static_assert(lib::kPaxRegisterPageOffset == sim::kPaxRegisterPageOffset);
static_assert(lib::kEndpointSharedPageOffset == sim::kEndpointSharedPageOffset);
static_assert(lib::kEndpointRegisterPageOffset == sim::kEndpointRegisterPageOffset);
static_assert(lib::PAGE_SIZE == sim::kPageSize);

// Requests, on the low 32 bits the kernel compares.
static_assert(static_cast<std::uint32_t>(lib::PAX_WAIT_IRQ) == sim::PAX_WAIT_IRQ);
static_assert(static_cast<std::uint32_t>(lib::PAX_LINK) == sim::PAX_LINK);
static_assert(static_cast<std::uint32_t>(lib::PAX_UNLINK) == sim::PAX_UNLINK);
static_assert(static_cast<std::uint32_t>(lib::PAX_OOB_MESSAGE) == sim::PAX_OOB_MESSAGE);
static_assert(static_cast<std::uint32_t>(lib::PAX_GET_HOST_COMMAND) == sim::PAX_GET_HOST_COMMAND);

// The wait record.
static_assert(sizeof(lib::wait_mask_t) == sizeof(sim::wait_mask_t));
static_assert(offsetof(lib::wait_mask_t, timeout) == offsetof(sim::wait_mask_t, timeout));
static_assert(offsetof(lib::wait_mask_t, mask) == offsetof(sim::wait_mask_t, mask));

// Texts, doorbells and interrupt bits.
static_assert(lib::kDriverTextSize == sim::kDriverTextBufferSize);
static_assert(lib::kDoorbellRootComplexBlock == sim::kDoorbellRootComplexBlock);
static_assert(lib::kDoorbellEndpointBlock == sim::kDoorbellEndpointBlock);
static_assert(lib::kDoorbellOutOfBand == sim::kDoorbellOutOfBand);
static_assert(lib::kIrqBlockConsumedRootComplex == sim::kIrqBlockConsumedRootComplex);
static_assert(lib::kIrqBlockConsumedEndpoint == sim::kIrqBlockConsumedEndpoint);
static_assert(lib::kIrqHostCommand == sim::kIrqHostCommand);

// The shared page.
static_assert(lib::g_nFifoSizeInBytes == sim::g_nFifoSizeInBytes);
static_assert(sizeof(lib::PCIeSharedMemoryStruct) == sizeof(sim::PCIeSharedMemoryStruct));
static_assert(offsetof(lib::PCIeSharedMemoryStruct, DeviceReadPosition) == sim::kDeviceReadPositionOffset);
static_assert(offsetof(lib::PCIeSharedMemoryStruct, HostMessage) == sim::kHostMessageOffset);
static_assert(offsetof(lib::PCIeSharedMemoryStruct, Fifo) == sim::kFifoOffset);
static_assert(lib::ControlMessageQuery == sim::ControlMessageQuery);
static_assert(lib::ControlMessageQueryCapabilities == sim::ControlMessageQueryCapabilities);
static_assert(lib::kCapabilityAnswerOffset == sim::kCapabilityAnswerOffset);

}  // namespace
