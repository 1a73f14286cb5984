// Every call the Windows raw endpoint makes to the packet driver, as one table:
// the library fills it with the Win32 calls, tests with a driver of their own.
#ifndef SOCKETRELAY_PACKET_DRIVER_H
#define SOCKETRELAY_PACKET_DRIVER_H

#include <windows.h>

namespace packetdriver {

constexpr DWORD kWaitForBindings = 0x12C810;
constexpr DWORD kBindAdapter = 0x12C800;

struct Calls {
    // CreateFile on the device path: read and write, no sharing, overlapped.
    HANDLE (*open)(const char* devicePath);
    // The three start an overlapped request; FALSE with ERROR_IO_PENDING means
    // that the overlapped event signals its end.
    BOOL (*control)(HANDLE device, DWORD code, const void* input, DWORD inputBytes, OVERLAPPED* overlapped);
    BOOL (*read)(HANDLE device, void* buffer, DWORD bytes, OVERLAPPED* overlapped);
    BOOL (*write)(HANDLE device, const void* buffer, DWORD bytes, OVERLAPPED* overlapped);
    // The outcome of a request whose event has signalled (or that was cancelled).
    BOOL (*result)(HANDLE device, OVERLAPPED* overlapped, DWORD* bytes);
    BOOL (*cancel)(HANDLE device);
    BOOL (*close)(HANDLE device);
};

// The Win32 calls.
const Calls& SystemCalls();

// The table in use; Install(nullptr) goes back to the system's. Only while no
// endpoint is open.
const Calls& Current();
void Install(const Calls* calls);

}  // namespace packetdriver

#endif
