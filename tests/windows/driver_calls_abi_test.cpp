// The library's view of the Windows driver interface (PCIeDriverCalls.h, PCIeDriverContract.h) and
// the fake driver's (FakePCIeDriverAbi.h) are written apart on purpose, so that the fake checks
// the library instead of sharing its mistakes. Here the build compares them: a value that one side
// changes alone stops the build.
#include <cstddef>
#include <type_traits>

#include "FakePCIeDriverAbi.h"
#include "PCIeDriverCalls.h"
#include "PCIeDriverContract.h"

namespace {

namespace lib = pciedriver;
namespace fake = fakepcie;

// Nodes.
static_assert(Brantel::kMinorCount == fake::kMinorCount);

// Control codes.
static_assert(lib::IOCTL_RADEZODURODU_MAP_USER_PHYSICAL_MEMORY == fake::kMapUserPhysicalMemory);
static_assert(lib::IOCTL_RADEZODURODU_UNMAP_USER_PHYSICAL_MEMORY == fake::kUnmapUserPhysicalMemory);
static_assert(lib::IOCTL_RADEZODURODU_READ_CONFIG_SPACE == fake::kReadConfigSpace);
static_assert(lib::IOCTL_LUMAX_INIT_INTERRUPT == fake::kInitInterrupt);
static_assert(lib::IOCTL_LUMAX_ENABLE_INTERRUPT == fake::kEnableInterrupt);
static_assert(lib::IOCTL_LUMAX_CLOSE_INTERRUPT == fake::kCloseInterrupt);
static_assert(lib::IOCTL_LUMAX_READ_FIFO == fake::kReadFifo);
static_assert(lib::IOCTL_LUMAX_WRITE_FIFO == fake::kWriteFifo);
static_assert(lib::IOCTL_LUMAX_POLL_SELECT_RD == fake::kPollSelectRead);
static_assert(lib::IOCTL_LUMAX_OOB_MESSAGE == fake::kOutOfBandMessage);
static_assert(lib::IOCTL_LUMAX_GET_HOST_COMMAND == fake::kGetHostCommand);
static_assert(lib::IOCTL_LUMAX_WAIT_IRQ_MASK == fake::kWaitIrqMask);
static_assert(lib::IOCTL_LUMAX_LINK == fake::kLink);
static_assert(lib::IOCTL_LUMAX_UNLINK == fake::kUnlink);

// Configuration space and regions.
static_assert(lib::kConfigSpaceKey == fake::kConfigSpaceKey);
static_assert(lib::kConfigSpaceSize == fake::kConfigSpaceSize);
static_assert(lib::kDeviceIdSharedInRegion0A == fake::kDeviceRegion0First);
static_assert(lib::kDeviceIdSharedInRegion0B == fake::kDeviceRegion0Second);
static_assert(lib::kDeviceIdSharedInRegion1 == fake::kDeviceRegion1);
static_assert(lib::kRegisterPageRegion == static_cast<long>(fake::kRegisterRegion));

// The map record.
static_assert(sizeof(lib::MapRequest) == sizeof(fake::MapInput));
static_assert(offsetof(lib::MapRequest, ids) == offsetof(fake::MapInput, vendorAndDevice));
static_assert(offsetof(lib::MapRequest, region) == offsetof(fake::MapInput, region));
static_assert(std::is_same_v<decltype(lib::MapRequest::ids), decltype(fake::MapInput::vendorAndDevice)>);
static_assert(std::is_same_v<decltype(lib::MapRequest::region), decltype(fake::MapInput::region)>);

// Interrupts and readiness.
static_assert(lib::kInterruptEnableValue == fake::kEnableValue);
static_assert(sizeof(lib::PollRequest) == sizeof(fake::PollInput));
static_assert(offsetof(lib::PollRequest, seconds) == offsetof(fake::PollInput, seconds));
static_assert(offsetof(lib::PollRequest, microseconds) == offsetof(fake::PollInput, microseconds));
static_assert(lib::kPollReadable == fake::kReadableBits);

// The wait record.
static_assert(sizeof(lib::WaitIrqRequest) == sizeof(fake::WaitInput));
static_assert(offsetof(lib::WaitIrqRequest, timeout) == offsetof(fake::WaitInput, timeoutMs));
static_assert(offsetof(lib::WaitIrqRequest, mask) == offsetof(fake::WaitInput, mask));
static_assert(offsetof(lib::WaitIrqRequest, event) == offsetof(fake::WaitInput, event));
static_assert(std::is_same_v<decltype(lib::WaitIrqRequest::event), decltype(fake::WaitInput::event)>);

// Texts and message pieces.
static_assert(Brantel::kDriverTextSize == fake::kOutOfBandInputSize);
static_assert(lib::kHostCommandSize == fake::kHostCommandOutputSize);
static_assert(Brantel::kMaxMessagePiece == fake::kMaxWritePiece);

}  // namespace
