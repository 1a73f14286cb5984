// OS-neutral socket handle type for the portable parts of the LAN transport.
#ifndef SOCKETRELAY_SOCKET_TYPES_H
#define SOCKETRELAY_SOCKET_TYPES_H

#include <cstdint>

#ifdef _WIN32
typedef uintptr_t SOCKET;  // the same type Winsock declares
#else
typedef int SOCKET;
#endif

// No socket: -1 on Linux, Winsock's all-ones value on Windows.
constexpr SOCKET kInvalidSocket = static_cast<SOCKET>(-1);

#endif
