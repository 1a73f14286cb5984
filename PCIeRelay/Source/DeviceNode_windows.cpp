/*
 * Windows implementation of the device node calls: each operation becomes a DeviceIoControl
 * request to the driver, made through a table of system calls that Install can replace and Current
 * reads atomically. Failures come back as the negated GetLastError code. A page is mapped by
 * asking the driver to map a numbered region of the device named by its config-space ids.
 * Interrupt waits pair a driver request with an event that another thread can signal, and Release
 * closes interrupts, pages, both events and the handle.
 */
#include "DeviceNode.h"

#include "PCIeDriverCalls.h"
#include "PCIeSharedMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace pciedriver {

namespace {

HANDLE SystemOpen(const char* path)
{
    return ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL SystemControl(HANDLE device, DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes,
                   DWORD* returned)
{
    return ::DeviceIoControl(device, code, const_cast<void*>(input), inputBytes, output, outputBytes, returned,
                             nullptr);
}

HANDLE SystemCreateEvent(const char* name)
{
    return ::CreateEventA(nullptr, FALSE, FALSE, name);
}

DWORD SystemWait(HANDLE event, DWORD milliseconds)
{
    return ::WaitForSingleObject(event, milliseconds);
}

BOOL SystemClose(HANDLE handle)
{
    return ::CloseHandle(handle);
}

// SystemClose serves both for closing a node and for closing an event.
const Calls kSystemCalls = {SystemOpen, SystemControl, SystemClose, SystemCreateEvent, SystemWait, SystemClose};

// Starts on the system table; Install stores a replacement and nullptr brings the system table
// back. Only the pointer is stored, so an installed table must outlive its use.
std::atomic<const Calls*> g_calls{&kSystemCalls};

}  // namespace

const Calls& SystemCalls()
{
    return kSystemCalls;
}

const Calls& Current()
{
    // The table is loaded afresh on each call, so an Install takes effect at the next driver call.
    return *g_calls.load();
}

void Install(const Calls* calls)
{
    g_calls.store(calls != nullptr ? calls : &kSystemCalls);
}

}  // namespace pciedriver

namespace Brantel {

namespace {

using namespace pciedriver;

constexpr long long kMicrosecondsPerSecond = 1000000;
// A wait without limit polls the driver in slices of this length.
constexpr long long kPollSliceUs = kMicrosecondsPerSecond;
constexpr std::size_t kEventNameSize = 64;

HANDLE ToHandle(DeviceNodeHandle handle)
{
    // Reverses the cast in DeviceNodeOpen; the handle value passes through intptr_t unchanged.
    return reinterpret_cast<HANDLE>(handle);
}

HANDLE ToHandle(std::uint64_t event)
{
    // Events are kept as 64-bit numbers, with 0 meaning no event.
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(event));
}

// The last error as a negative number; never 0, so a failure never reads as a result.
int Failure()
{
    const DWORD error = ::GetLastError();
    return error != 0 ? -static_cast<int>(error) : -static_cast<int>(ERROR_GEN_FAILURE);
}

// One request; bytes returned in `returned`. 0, or a negative error number.
int Control(DeviceNodeHandle handle, DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes,
            DWORD& returned)
{
    returned = 0;
    // Negative handles, including kInvalidDeviceNode and failed opens, are refused before reaching
    // the driver.
    if (!IsOpenDeviceNode(handle)) {
        return -static_cast<int>(ERROR_INVALID_HANDLE);
    }
    // The call succeeds when it returns a nonzero BOOL; returned then holds the driver's byte
    // count.
    if (!Current().control(ToHandle(handle), code, input, inputBytes, output, outputBytes, &returned)) {
        return Failure();
    }
    return 0;
}

int Control(DeviceNodeHandle handle, DWORD code, const void* input, DWORD inputBytes)
{
    DWORD returned = 0;
    // For requests with input only; the byte count is dropped.
    return Control(handle, code, input, inputBytes, nullptr, 0, returned);
}

// Reports a message request that failed, told apart from one the driver left pending.
void ReportFifoFailure(const char* name, const char* pendingText, int error)
{
    // error is the negative code from Control, so it is negated back before the comparison with
    // ERROR_IO_PENDING.
    if (-error == static_cast<int>(ERROR_IO_PENDING)) {
        std::printf("%s", pendingText);
    } else {
        std::printf("%s failed - %d\n", name, -error);
    }
    std::fflush(stdout);
}

}  // namespace

// Each wait for FIFO space is 10000 us here, and the texts end in newlines, unlike the Linux ones.
const DeviceNodeTraits kDeviceNodeTraits = {
    10000, "Waiting for device\n", "Timeout waiting for device\n", "IOCTL_LUMAX_WAIT_IRQ_MASK", "IOCTL_LUMAX_LINK",
};

DeviceNodeHandle DeviceNodeOpen(const char* path)
{
    if (path == nullptr) {
        return -static_cast<int>(ERROR_INVALID_PARAMETER);
    }
    const HANDLE handle = Current().open(path);
    // Both INVALID_HANDLE_VALUE and a null handle count as failure, so neither one is ever
    // returned as an open node.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return Failure();
    }
    return reinterpret_cast<DeviceNodeHandle>(handle);
}

int DeviceNodeClose(DeviceNodeHandle handle)
{
    if (!IsOpenDeviceNode(handle)) {
        return -static_cast<int>(ERROR_INVALID_HANDLE);
    }
    return Current().closeNode(ToHandle(handle)) ? 0 : Failure();
}

int DeviceNodeReadConfigSpace(DeviceNodeHandle handle, unsigned char (&space)[kConfigSpaceSize])
{
    // Zeroed first, so a failed or short read leaves no stale bytes for DeviceNodeMapPage.
    std::memset(space, 0, sizeof space);
    DWORD returned = 0;
    const std::uint32_t key = kConfigSpaceKey;
    return Control(handle, IOCTL_RADEZODURODU_READ_CONFIG_SPACE, &key, sizeof key, space, sizeof space, returned);
}

int DeviceNodeMapPage(DeviceNodeHandle handle, long location, void*& page)
{
    page = nullptr;
    unsigned char space[kConfigSpaceSize];
    const int read = DeviceNodeReadConfigSpace(handle, space);
    if (read != 0) {
        return read;
    }
    MapRequest request{};
    // The request names the device by the leading bytes of its config space, as many as
    // request.ids holds.
    std::memcpy(&request.ids, space, sizeof request.ids);
    // On this platform location is the region number, passed to the driver as 32 bits.
    request.region = static_cast<std::uint32_t>(location);
    std::uint64_t address = 0;
    DWORD returned = 0;
    const int mapped = Control(handle, IOCTL_RADEZODURODU_MAP_USER_PHYSICAL_MEMORY, &request, sizeof request, &address,
                               sizeof address, returned);
    if (mapped != 0) {
        return mapped;
    }
    // A reply that is not exactly 8 bytes, or that carries address 0, fails with
    // ERROR_INVALID_DATA, and page stays null.
    if (returned != sizeof address || address == 0) {
        return -static_cast<int>(ERROR_INVALID_DATA);
    }
    page = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    return 0;
}

int DeviceNodeUnmapPage(DeviceNodeHandle handle, void* page)
{
    // The driver finds the mapping by the user address that DeviceNodeMapPage returned.
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(page);
    return Control(handle, IOCTL_RADEZODURODU_UNMAP_USER_PHYSICAL_MEMORY, &address, sizeof address);
}

// Two steps in order: set up interrupts, then enable them with kInterruptEnableValue; the first
// failure is printed and returns false.
bool DeviceNodeStartInterrupts(DeviceNodeHandle handle)
{
    int result = Control(handle, IOCTL_LUMAX_INIT_INTERRUPT, nullptr, 0);
    if (result != 0) {
        std::printf("IOCTL_LUMAX_INIT_INTERRUPT device 0 failed - %d\n", -result);
        return false;
    }
    const std::uint32_t value = kInterruptEnableValue;
    result = Control(handle, IOCTL_LUMAX_ENABLE_INTERRUPT, &value, sizeof value);
    if (result != 0) {
        std::printf("IOCTL_LUMAX_ENABLE_INTERRUPT device 0 failed - %d\n", -result);
        return false;
    }
    return true;
}

long DeviceNodeWrite(DeviceNodeHandle handle, const char* data, unsigned nBytes)
{
    DWORD accepted = 0;
    const int result = Control(handle, IOCTL_LUMAX_WRITE_FIFO, data, nBytes, nullptr, 0, accepted);
    if (result != 0) {
        ReportFifoFailure("IOCTL_LUMAX_WRITE_FIFO", "IOCTL_LUMAX_WRITE_FIFO: write started ok, but IO pending!",
                          result);
        // The negative error goes back to the caller after it is printed, so the caller sees it
        // like any other failure.
        return result;
    }
    // Never more than was offered, whatever the driver reports.
    return static_cast<long>(std::min<DWORD>(accepted, nBytes));
}

long DeviceNodeRead(DeviceNodeHandle handle, char* buffer, unsigned nBytes)
{
    DWORD received = 0;
    // The driver writes straight into buffer; received is the byte count it reports.
    const int result = Control(handle, IOCTL_LUMAX_READ_FIFO, nullptr, 0, buffer, nBytes, received);
    if (result != 0) {
        ReportFifoFailure("IOCTL_LUMAX_READ_FIFO", "IOCTL_LUMAX_READ_FIFO: read started ok, but IO pending!", result);
        return result;
    }
    return static_cast<long>(std::min<DWORD>(received, nBytes));
}

int DeviceNodeWaitReadable(DeviceNodeHandle handle, long long timeoutUs)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutUs < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(forever ? 0 : timeoutUs);
    for (;;) {
        // When the wait has no limit, kPollSliceUs bounds each request, so the loop asks the
        // driver again every second.
        long long sliceUs = kPollSliceUs;
        if (!forever) {
            const long long leftUs =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            // Each slice is what is left before the deadline, never below 0 and never above
            // timeoutUs; e.g. 1500000 us left gives 1 second and 500000 microseconds in the
            // request.
            sliceUs = std::max(0LL, std::min(leftUs, timeoutUs));
        }
        PollRequest request{static_cast<std::uint32_t>(sliceUs / kMicrosecondsPerSecond),
                            static_cast<std::uint32_t>(sliceUs % kMicrosecondsPerSecond)};
        std::uint32_t events = 0;
        DWORD returned = 0;
        const int result =
            Control(handle, IOCTL_LUMAX_POLL_SELECT_RD, &request, sizeof request, &events, sizeof events, returned);
        if (result != 0) {
            std::printf("IOCTL_LUMAX_POLL_SELECT_RD failed - %d\n", -result);
            std::fflush(stdout);
            return result;
        }
        // Only kPollReadable in the returned events ends the wait with 1; any other bits loop
        // again until the deadline.
        if ((events & kPollReadable) != 0) {
            return 1;
        }
        // A wait without limit never returns 0; it ends only on input or on a driver failure.
        if (!forever && Clock::now() >= deadline) {
            return 0;
        }
    }
}

int DeviceNodePrepareWait(int minor, std::uint32_t mask, std::uint64_t& event)
{
    // An existing event is reused, so a wait after DeviceNodePrepareWait or after an earlier wait
    // creates nothing new.
    if (event != 0) {
        return 0;
    }
    char name[kEventNameSize] = {};
    if (minor >= 0) {
        // Minor and mask are joined without a separator; e.g. minor 3 and mask 16 give
        // Global\WAITIRQMASK316.
        std::snprintf(name, sizeof name, "Global\\WAITIRQMASK%d%d", minor, static_cast<int>(mask));
    }
    // A negative minor creates an unnamed event, as DeviceNodeWaitIrq asks for with -1.
    const HANDLE created = Current().createEvent(minor >= 0 ? name : nullptr);
    if (created == nullptr) {
        return Failure();
    }
    event = reinterpret_cast<std::uintptr_t>(created);
    return 0;
}

void DeviceNodeWakeWaiter(std::uint64_t event)
{
    // 0 means no event was ever created, so there is nothing to signal.
    if (event != 0) {
        ::SetEvent(ToHandle(event));
    }
}

int DeviceNodeWaitInterrupt(DeviceNodeHandle handle, int minor, wait_mask_t& record, std::uint64_t& event)
{
    if (!IsOpenDeviceNode(handle)) {
        return -static_cast<int>(ERROR_INVALID_HANDLE);
    }
    const int prepared = DeviceNodePrepareWait(minor, record.mask, event);
    if (prepared != 0) {
        return prepared;
    }
    WaitIrqRequest request{record.timeout, record.mask, event};
    std::uint32_t arrived = 0;
    DWORD returned = 0;
    const int result =
        Control(handle, IOCTL_LUMAX_WAIT_IRQ_MASK, &request, sizeof request, &arrived, sizeof arrived, returned);
    if (result != 0) {
        return result;
    }
    // When the reply already carries bits of the mask, those bits are the result; otherwise the
    // event is waited on for record.timeout milliseconds.
    if (returned == sizeof arrived && (arrived & record.mask) != 0) {
        return static_cast<int>(arrived & record.mask);
    }
    const DWORD waited = Current().wait(ToHandle(event), record.timeout);
    switch (waited) {
    case WAIT_OBJECT_0:
        // A signalled event returns the whole mask, because which bit arrived is not known; a
        // DeviceNodeWakeWaiter call gives the same result.
        return static_cast<int>(record.mask);
    case WAIT_TIMEOUT:
        return 0;
    case WAIT_ABANDONED:
        std::printf("WaitIrqMaskWin(), status abandoned, from  WaitForSingleObject() = 0x%X\n",
                    static_cast<unsigned>(waited));
        std::fflush(stdout);
        return -static_cast<int>(ERROR_INVALID_HANDLE);
    default:
        std::printf("WaitIrqMaskWin(),status failed, from  WaitForSingleObject() = 0x%X\n",
                    static_cast<unsigned>(waited));
        std::fflush(stdout);
        return Failure();
    }
}

int DeviceNodeWaitIrq(DeviceNodeHandle handle, wait_mask_t& record)
{
    std::uint64_t event = 0;
    // -1 asks for an unnamed event, which lives only for this one wait and is closed right after
    // it.
    const int result = DeviceNodeWaitInterrupt(handle, -1, record, event);
    if (event != 0) {
        Current().closeEvent(ToHandle(event));
    }
    return result;
}

int DeviceNodeSendOutOfBand(DeviceNodeHandle handle, const char (&text)[kDriverTextSize])
{
    return Control(handle, IOCTL_LUMAX_OOB_MESSAGE, text, static_cast<DWORD>(kDriverTextSize));
}

int DeviceNodeGetHostCommand(DeviceNodeHandle handle, char (&buffer)[kDriverTextSize])
{
    // Emptied first, so any failure leaves an empty text.
    buffer[0] = '\0';
    char command[kHostCommandSize] = {};
    DWORD returned = 0;
    const int result = Control(handle, IOCTL_LUMAX_GET_HOST_COMMAND, nullptr, 0, command,
                               static_cast<DWORD>(sizeof command), returned);
    if (result != 0) {
        return result;
    }
    // Host commands are short; a longer text is cut to the buffer the device thread keeps.
    const std::size_t length = strnlen(command, std::min<std::size_t>(returned, sizeof command));
    // strnlen also stops at the returned byte count, and at most kDriverTextSize - 1 bytes are
    // kept, leaving room for the terminator.
    const std::size_t kept = std::min(length, kDriverTextSize - 1);
    std::memcpy(buffer, command, kept);
    buffer[kept] = '\0';
    return 0;
}

int DeviceNodeLink(DeviceNodeHandle handle, int slaveMinor)
{
    // The minor goes to the driver as a 32-bit input value.
    const std::uint32_t minor = static_cast<std::uint32_t>(slaveMinor);
    return Control(handle, IOCTL_LUMAX_LINK, &minor, sizeof minor);
}

int DeviceNodeUnlink(DeviceNodeHandle handle)
{
    const std::uint32_t none = 0;
    // Unlink sends a zero 32-bit value as its input.
    return Control(handle, IOCTL_LUMAX_UNLINK, &none, sizeof none);
}

// Only the low 32 bits of value are stored, with release order, so earlier stores are ordered
// before the doorbell.
void DeviceNodeRingDoorbell(char* registerPage, std::uint64_t value)
{
    // The driver's register page takes 32-bit stores.
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(registerPage), static_cast<std::uint32_t>(value),
                     __ATOMIC_RELEASE);
}

void DeviceNodeRelease(DeviceNodeHandle handle, void* sharedPage, void* registerPage, std::uint64_t& hostCommandEvent,
                       std::uint64_t& registerEvent)
{
    // Interrupts are closed before the pages and events go; failures are printed but do not stop
    // the teardown.
    const int closed = Control(handle, IOCTL_LUMAX_CLOSE_INTERRUPT, nullptr, 0);
    if (closed != 0) {
        std::printf("IOCTL_LUMAX_ENABLE_INTERRUPT device 0 failed - %d\n", -closed);
    }
    for (void* page : {sharedPage, registerPage}) {
        if (page == nullptr) {
            continue;
        }
        const int unmapped = DeviceNodeUnmapPage(handle, page);
        if (unmapped != 0) {
            std::printf("IOCTL_RADEZODURODU_UNMAP_USER_PHYSICAL_MEMORY device 0 failed - %d\n", -unmapped);
        }
    }
    std::fflush(stdout);
    // Each event is closed once and set to 0, so a later release or DeviceNodeWakeWaiter finds
    // nothing to act on.
    for (std::uint64_t* event : {&hostCommandEvent, &registerEvent}) {
        if (*event != 0) {
            Current().closeEvent(ToHandle(*event));
            *event = 0;
        }
    }
    // The handle is closed last, after every request that needs it.
    DeviceNodeClose(handle);
}

void ReportSystemError(const char* what, int errorNumber)
{
    // Prints the number as given, without any system text.
    std::fprintf(stderr, "%s failed - %d\n", what, errorNumber);
}

}  // namespace Brantel
