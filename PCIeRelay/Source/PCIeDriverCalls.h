// Every call the Windows build makes to the PCIe driver, as one table: the library fills it with
// the Win32 calls, tests with a driver of their own. Also the driver's control codes and the
// records they carry; the tests' fake driver keeps its own copy of these on purpose, so that it
// checks this one (tests/windows/driver_calls_abi_test.cpp compares the two).
#ifndef BRANTEL_PCIE_DRIVER_CALLS_H
#define BRANTEL_PCIE_DRIVER_CALLS_H

#include "DeviceNodeHandle.h"

#include <windows.h>

#include <cstdint>

namespace pciedriver {

// Control codes of device type 0xA000.
constexpr DWORD IOCTL_RADEZODURODU_MAP_USER_PHYSICAL_MEMORY = 0xA0002000;
constexpr DWORD IOCTL_RADEZODURODU_UNMAP_USER_PHYSICAL_MEMORY = 0xA0002004;
constexpr DWORD IOCTL_RADEZODURODU_READ_CONFIG_SPACE = 0xA0002028;
constexpr DWORD IOCTL_LUMAX_INIT_INTERRUPT = 0xA0002054;
constexpr DWORD IOCTL_LUMAX_ENABLE_INTERRUPT = 0xA000205C;
constexpr DWORD IOCTL_LUMAX_CLOSE_INTERRUPT = 0xA0002060;
constexpr DWORD IOCTL_LUMAX_READ_FIFO = 0xA00022D2;
constexpr DWORD IOCTL_LUMAX_WRITE_FIFO = 0xA00022D6;
constexpr DWORD IOCTL_LUMAX_POLL_SELECT_RD = 0xA00022E2;
constexpr DWORD IOCTL_LUMAX_OOB_MESSAGE = 0xA00022EA;
constexpr DWORD IOCTL_LUMAX_GET_HOST_COMMAND = 0xA00022EE;
constexpr DWORD IOCTL_LUMAX_WAIT_IRQ_MASK = 0xA00022F2;
constexpr DWORD IOCTL_LUMAX_LINK = 0xA00022F6;
constexpr DWORD IOCTL_LUMAX_UNLINK = 0xA00022FA;

// Input of IOCTL_RADEZODURODU_READ_CONFIG_SPACE; the output is the whole configuration space.
constexpr std::uint32_t kConfigSpaceKey = 0x00C71957;
constexpr std::size_t kConfigSpaceSize = 256;
// Device identifiers (configuration space bytes 2 and 3) and the region holding the shared page.
constexpr std::uint16_t kDeviceIdSharedInRegion0A = 198;
constexpr std::uint16_t kDeviceIdSharedInRegion0B = 199;
constexpr std::uint16_t kDeviceIdSharedInRegion1 = 113;
constexpr long kRegisterPageRegion = 2;

struct MapRequest {
    std::uint32_t ids;     // vendor identifier, device identifier in the upper half
    std::uint32_t region;  // BAR number
};
static_assert(sizeof(MapRequest) == 8, "map request layout");

// IOCTL_LUMAX_ENABLE_INTERRUPT's input.
constexpr std::uint32_t kInterruptEnableValue = 11;

// IOCTL_LUMAX_POLL_SELECT_RD: input time-out, output event bits; input waits with any of 0x41.
struct PollRequest {
    std::uint32_t seconds;
    std::uint32_t microseconds;
};
constexpr std::uint32_t kPollReadable = 0x41;

// IOCTL_LUMAX_WAIT_IRQ_MASK: input; the output is the 32-bit mask of the interrupts that have
// already arrived. Otherwise the driver signals the event when one does.
struct WaitIrqRequest {
    std::uint32_t timeout;  // milliseconds
    std::uint32_t mask;
    std::uint64_t event;  // handle of the named event
};
static_assert(sizeof(WaitIrqRequest) == 16, "wait request layout");

// IOCTL_LUMAX_GET_HOST_COMMAND delivers up to this many bytes.
constexpr std::size_t kHostCommandSize = 1000;

struct Calls {
    // CreateFile on the node: read and write, no sharing, creation disposition 2, normal attributes.
    HANDLE (*open)(const char* path);
    // DeviceIoControl, not overlapped.
    BOOL(*control)
    (HANDLE device, DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes, DWORD* returned);
    BOOL (*closeNode)(HANDLE device);
    // The named auto-reset event the driver signals (null name: one without a name).
    HANDLE (*createEvent)(const char* name);
    DWORD (*wait)(HANDLE event, DWORD milliseconds);
    BOOL (*closeEvent)(HANDLE event);
};

// The Win32 calls.
const Calls& SystemCalls();

// The table in use; Install(nullptr) goes back to the system's. Only while no node is open.
const Calls& Current();
void Install(const Calls* calls);

}  // namespace pciedriver

namespace Brantel {

// The node's configuration space; 0, or a negative error number.
int DeviceNodeReadConfigSpace(DeviceNodeHandle handle, unsigned char (&space)[pciedriver::kConfigSpaceSize]);
// Initialises and enables the node's interrupts, reporting failures; true when both succeeded.
bool DeviceNodeStartInterrupts(DeviceNodeHandle handle);

}  // namespace Brantel

#endif
