// The calls the transport makes on a node of the PCIe kernel driver. Each platform supplies its
// own file; failures come back as the negative system error number, which stays intact until
// the caller turns it into a status or a message.
#ifndef BRANTEL_DEVICE_NODE_H
#define BRANTEL_DEVICE_NODE_H

#include "PCIeDriverContract.h"

namespace Brantel {

// Read-write and close-on-exec; returns the handle.
int DeviceNodeOpen(const char* path);
int DeviceNodeClose(int handle);

// One shared, read-write page of PAGE_SIZE bytes at `offset`; 0 and the page, or a failure.
int DeviceNodeMapPage(int handle, long offset, void*& page);
int DeviceNodeUnmapPage(void* page);

// One write or read, repeated only when a signal interrupted it; bytes moved.
long DeviceNodeWrite(int handle, const char* data, unsigned nBytes);
long DeviceNodeRead(int handle, char* buffer, unsigned nBytes);

// 1 when a read would not block (input, or an error the read will report), 0 after timeoutUs
// microseconds; a negative timeoutUs waits without limit.
int DeviceNodeWaitReadable(int handle, long long timeoutUs);

// PAX_WAIT_IRQ: the driver's result (kIrqHostCommand when a host command ended the wait).
int DeviceNodeWaitIrq(int handle, wait_mask_t& record);
// PAX_OOB_MESSAGE with a whole text buffer, as the driver reads it.
int DeviceNodeSendOutOfBand(int handle, const char (&text)[kDriverTextSize]);
// PAX_GET_HOST_COMMAND into a whole buffer.
int DeviceNodeGetHostCommand(int handle, char (&buffer)[kDriverTextSize]);
// PAX_LINK with the slave's minor as the argument itself, and PAX_UNLINK.
int DeviceNodeLink(int handle, int slaveMinor);
int DeviceNodeUnlink(int handle);

// "<what>: <system error text>" on standard error.
void ReportSystemError(const char* what, int errorNumber);

// Drops pending input: up to 1000 passes, each waiting 1 us and reading up to 1000 bytes; ends at
// the first pass without input.
void ClearFifo(int handle);

}  // namespace Brantel

#endif
