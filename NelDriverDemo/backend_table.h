// The libraries the binder can serve a session from, and the exports it resolves in each.
#ifndef NELDEMO_BACKEND_TABLE_H
#define NELDEMO_BACKEND_TABLE_H

#include "relay_visa.h"

enum BackendKind : int { BACKEND_VISA = 0, BACKEND_SOCKET = 1, BACKEND_PCIE = 2, BACKEND_COUNT = 3 };

struct BackendKindInfo {
    const char* prefix;      // export prefix in front of every base name
    const char* fileName;    // loaded by plain file name, platform search order
    ViUInt16 interfaceType;  // VI_ATTR_INTF_TYPE of its sessions (VISA: USB resources differ)
};

#ifdef _WIN32
inline constexpr BackendKindInfo kBackendKinds[BACKEND_COUNT] = {
    {"vi", "Visa32.dll", VI_INTF_TCPIP},
    {"sc", "SocketRelay.dll", VI_INTF_TCPIP},
    {"pc", "PCIeRelay.dll", VI_INTF_PXI},
};
#else
inline constexpr BackendKindInfo kBackendKinds[BACKEND_COUNT] = {
    {"vi", "libvisa.so", VI_INTF_TCPIP},
    {"sc", "libsocketrelay.so", VI_INTF_TCPIP},
    {"pc", "libpcierelay.so", VI_INTF_PXI},
};
#endif

// Order matters: it is the index of each entry in a backend's function table.
enum BaseFunction : int {
    FN_OPEN_DEFAULT_RM = 0,
    FN_CLOSE,
    FN_OPEN,
    FN_STATUS_DESC,
    FN_SET_ATTRIBUTE,
    FN_GET_ATTRIBUTE,
    FN_WRITE,
    FN_READ,
    FN_READ_STB,
    FN_VPRINTF,
    FN_SET_BUF,
    FN_VSCANF,
    FN_VQUERYF,
    FN_FAST_SETTING_SUPPORTED,
    FN_FAST_SET_REAL64,
    FN_FAST_SET_INT32,
    FN_FAST_SET_MULTIPLE,
    FN_FAST_SEND_CONTROL_MESSAGE,
    FN_ENUMERATE_PCIE_DEVICES,
    FN_CLEAR,
    FN_FAST_QUERY_REAL64,
    FN_FAST_QUERY_INT32,
    FN_FAST_QUERY_SUPPORTED,
    FN_ENUMERATE_SOCKET_DEVICES,
    FN_COUNT
};

inline constexpr const char* kBaseNames[FN_COUNT] = {
    "OpenDefaultRM",
    "Close",
    "Open",
    "StatusDesc",
    "SetAttribute",
    "GetAttribute",
    "Write",
    "Read",
    "ReadSTB",
    "VPrintf",
    "SetBuf",
    "VScanf",
    "VQueryf",
    "FastSettingSupported",
    "FastSetReal64",
    "FastSetInt32",
    "FastSetMultiple",
    "FastSendControlMessage",
    "EnumeratePCIeDevices",
    "Clear",
    "FastQueryReal64",
    "FastQueryInt32",
    "FastQuerySupported",
    "EnumerateSocketDevices",
};

// Size of the buffer an export name is formed in.
inline constexpr int kExportNameSize = 256;

#endif
