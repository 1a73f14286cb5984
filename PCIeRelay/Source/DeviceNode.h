// The calls the transport makes on a node of the PCIe kernel driver. Each platform supplies its
// own file; failures come back as the negative system error number, which stays intact until
// the caller turns it into a status or a message.
#ifndef BRANTEL_DEVICE_NODE_H
#define BRANTEL_DEVICE_NODE_H

#include "DeviceNodeHandle.h"
#include "PCIeDriverContract.h"

#include <cstdint>

namespace Brantel {

// Read and write access (close-on-exec on Linux); the handle, or a negative error number.
DeviceNodeHandle DeviceNodeOpen(const char* path);
int DeviceNodeClose(DeviceNodeHandle handle);

// One shared, read-write page of PAGE_SIZE bytes; 0 and the page, or a failure. `location` is the
// page's offset in the node on Linux and the number of the memory region (BAR) the driver maps on
// Windows.
int DeviceNodeMapPage(DeviceNodeHandle handle, long location, void*& page);
int DeviceNodeUnmapPage(DeviceNodeHandle handle, void* page);

// One write or read, repeated only when a signal interrupted it; bytes moved.
long DeviceNodeWrite(DeviceNodeHandle handle, const char* data, unsigned nBytes);
long DeviceNodeRead(DeviceNodeHandle handle, char* buffer, unsigned nBytes);

// 1 when a read would not block (input, or an error the read will report), 0 after timeoutUs
// microseconds; a negative timeoutUs waits without limit.
int DeviceNodeWaitReadable(DeviceNodeHandle handle, long long timeoutUs);

// Waits for an interrupt of record.mask: the driver's result (kIrqHostCommand when a host command
// ended the wait, 0 after the time-out). The Windows driver signals a named event of the node's
// minor and the mask; `event` keeps it from one wait to the next and DeviceNodeRelease closes it.
// Linux uses neither.
int DeviceNodeWaitInterrupt(DeviceNodeHandle handle, int minor, wait_mask_t& record, std::uint64_t& event);
// Creates the event of DeviceNodeWaitInterrupt ahead of the first wait, so that another thread can
// end a wait with DeviceNodeWakeWaiter; 0, or a negative error number. Nothing to do on Linux,
// where a stop cancels the waiting thread instead.
int DeviceNodePrepareWait(int minor, std::uint32_t mask, std::uint64_t& event);
void DeviceNodeWakeWaiter(std::uint64_t event);
// The same with an event of its own (Linux: PAX_WAIT_IRQ).
int DeviceNodeWaitIrq(DeviceNodeHandle handle, wait_mask_t& record);
// PAX_OOB_MESSAGE with a whole text buffer, as the driver reads it.
int DeviceNodeSendOutOfBand(DeviceNodeHandle handle, const char (&text)[kDriverTextSize]);
// PAX_GET_HOST_COMMAND into a whole buffer, terminated.
int DeviceNodeGetHostCommand(DeviceNodeHandle handle, char (&buffer)[kDriverTextSize]);
// PAX_LINK with the slave's minor, and PAX_UNLINK.
int DeviceNodeLink(DeviceNodeHandle handle, int slaveMinor);
int DeviceNodeUnlink(DeviceNodeHandle handle);

// Stores the doorbell value in the register page as the platform's driver expects it.
void DeviceNodeRingDoorbell(char* registerPage, std::uint64_t value);

// Ends the use of a node a device owned: interrupts, both pages, the events of
// DeviceNodeWaitInterrupt (set to 0) and the handle. On Linux the instrument is told "READY" out
// of band first.
void DeviceNodeRelease(DeviceNodeHandle handle, void* sharedPage, void* registerPage, std::uint64_t& hostCommandEvent,
                       std::uint64_t& registerEvent);

// Gives up a node while it is being set up: unmaps the pages that are not null and closes the handle.
void DeviceNodeDiscard(DeviceNodeHandle handle, void* sharedPage, void* registerPage);

// What differs between the platforms' drivers around the FIFO and the device thread.
struct DeviceNodeTraits {
    unsigned fifoWaitUs;  // one wait for free FIFO space
    const char* fifoWaitText;
    const char* fifoTimeoutText;
    const char* waitFailureText;  // what a failed register wait reports
    const char* linkFailureText;
};
extern const DeviceNodeTraits kDeviceNodeTraits;

// A failure with its error number on standard error: "<what>: <system error text>" on Linux,
// "<what> failed - <number>" on Windows.
void ReportSystemError(const char* what, int errorNumber);

// Drops pending input: up to 1000 passes, each waiting 1 us and reading up to 1000 bytes; ends at
// the first pass without input.
void ClearFifo(DeviceNodeHandle handle);

}  // namespace Brantel

#endif
