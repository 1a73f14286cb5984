// The Windows PCIe driver's interface as the fake driver serves it: node names, control codes and
// the records they carry. Written apart from the library's PCIeDriverCalls.h on purpose, so that
// the fake checks the library instead of sharing its mistakes; driver_calls_abi_test.cpp compares
// the two at build time.
#ifndef RELAY_TESTS_FAKE_PCIE_DRIVER_ABI_H
#define RELAY_TESTS_FAKE_PCIE_DRIVER_ABI_H

#include <cstddef>
#include <cstdint>

namespace fakepcie {

// "\\.\RADEZODURODULUMAX<minor>", minors 0..15.
constexpr const char* kNodePrefix = "\\\\.\\RADEZODURODULUMAX";
constexpr int kMinorCount = 16;

// Control codes (device type 0xA000).
constexpr std::uint32_t kMapUserPhysicalMemory = 0xA0002000u;
constexpr std::uint32_t kUnmapUserPhysicalMemory = 0xA0002004u;
constexpr std::uint32_t kReadConfigSpace = 0xA0002028u;
constexpr std::uint32_t kInitInterrupt = 0xA0002054u;
constexpr std::uint32_t kEnableInterrupt = 0xA000205Cu;
constexpr std::uint32_t kCloseInterrupt = 0xA0002060u;
constexpr std::uint32_t kReadFifo = 0xA00022D2u;
constexpr std::uint32_t kWriteFifo = 0xA00022D6u;
constexpr std::uint32_t kPollSelectRead = 0xA00022E2u;
constexpr std::uint32_t kOutOfBandMessage = 0xA00022EAu;
constexpr std::uint32_t kGetHostCommand = 0xA00022EEu;
constexpr std::uint32_t kWaitIrqMask = 0xA00022F2u;
constexpr std::uint32_t kLink = 0xA00022F6u;
constexpr std::uint32_t kUnlink = 0xA00022FAu;

// Reading the configuration space takes this word and fills this many bytes; the vendor
// identifier is at byte 0, the device identifier at byte 2.
constexpr std::uint32_t kConfigSpaceKey = 0x00C71957u;
constexpr std::size_t kConfigSpaceSize = 256;
constexpr std::size_t kVendorIdOffset = 0;
constexpr std::size_t kDeviceIdOffset = 2;

// Device identifiers whose shared page is in region (BAR) 0, and the one where it is in region 1;
// the register page is region 2 on every device.
constexpr std::uint16_t kDeviceRegion0First = 198;
constexpr std::uint16_t kDeviceRegion0Second = 199;
constexpr std::uint16_t kDeviceRegion1 = 113;
constexpr std::uint32_t kRegisterRegion = 2;

// Input of kMapUserPhysicalMemory; the output is the page's 8-byte address, which is also the
// whole input of kUnmapUserPhysicalMemory.
struct MapInput {
    std::uint32_t vendorAndDevice;  // vendor in the low half, device in the high half
    std::uint32_t region;
};
static_assert(sizeof(MapInput) == 8, "map input layout");
using PageAddress = std::uint64_t;

// kEnableInterrupt's 32-bit input.
constexpr std::uint32_t kEnableValue = 11;

// kPollSelectRead: input a time-out, output 32-bit event bits; readable with any of these.
struct PollInput {
    std::uint32_t seconds;
    std::uint32_t microseconds;
};
static_assert(sizeof(PollInput) == 8, "poll input layout");
constexpr std::uint32_t kReadableBits = 0x41;

// kWaitIrqMask: input; the output is the 32-bit mask of the interrupts that had already come.
struct WaitInput {
    std::uint32_t timeoutMs;
    std::uint32_t mask;
    std::uint64_t event;  // handle of the event to signal
};
static_assert(sizeof(WaitInput) == 16, "wait input layout");

// kOutOfBandMessage takes a whole text buffer; kGetHostCommand gives at most this many bytes.
constexpr std::size_t kOutOfBandInputSize = 256;
constexpr std::size_t kHostCommandOutputSize = 1000;

// kLink: the slave's 32-bit minor; kUnlink: a 32-bit zero.
using LinkInput = std::uint32_t;

// The most one message write carries.
constexpr std::uint32_t kMaxWritePiece = 32767;

}  // namespace fakepcie

#endif
