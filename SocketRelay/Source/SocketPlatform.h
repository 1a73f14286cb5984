// The few socket primitives the portable receive framing needs; implemented
// per platform in TcpBaseClient_<os>.cpp (and by a fake in the fuzz target).
#ifndef SOCKETRELAY_SOCKET_PLATFORM_H
#define SOCKETRELAY_SOCKET_PLATFORM_H

#include <cstddef>
#include <cstdint>

#include "SocketTypes.h"

namespace socketplatform {

constexpr long kWouldBlock = -2;
constexpr long kPeerGone = -3;  // the peer reset or abandoned the connection

// Bytes read (0 when the peer closed), kWouldBlock, kPeerGone, or -1 on any
// other error.
long Receive(SOCKET socket, char* buffer, size_t count);

// Bytes already waiting in the socket's receive queue (0 when unknown).
size_t PendingBytes(SOCKET socket);

void PauseMicroseconds(unsigned microseconds);

// Waits until the socket is readable; 0 ms waits without limit.
bool WaitReadable(SOCKET socket, unsigned milliseconds);

// Starts the platform's socket layer once per process (Winsock 2.2 on Windows);
// false when it cannot be started.
bool StartNetworking();

// A monotonic clock in milliseconds.
uint64_t NowMilliseconds();

// The IPv4 address of a host name or dotted text, in network byte order.
bool ResolveIPv4Address(const char* hostname, uint32_t& networkOrder);

}  // namespace socketplatform

#endif
