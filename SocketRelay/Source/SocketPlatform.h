// The few socket primitives the portable receive framing needs; implemented
// per platform in TcpBaseClient_<os>.cpp.
#pragma once

#include <cstddef>

#include "SocketTypes.h"

namespace socketplatform {

constexpr long kWouldBlock = -2;

// Bytes read (0 when the peer closed), kWouldBlock, or -1 on an error.
long Receive(SOCKET socket, char* buffer, size_t count);

// Bytes already waiting in the socket's receive queue (0 when unknown).
size_t PendingBytes(SOCKET socket);

void PauseMicroseconds(unsigned microseconds);

}  // namespace socketplatform
