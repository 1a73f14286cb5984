// A scripted peer behind the socket primitives of SocketPlatform.h, on a
// virtual clock: data arrives in chunks of any size at given times, silences
// of any length pass, the peer closes or resets. No real socket and no real
// time, so the receive framing runs deterministically.
#ifndef FUZZ_LAN_FAKE_SOCKET_H
#define FUZZ_LAN_FAKE_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fakesocket {

enum class EventKind : uint8_t { Data, Silence, Close, Reset };

struct Event {
    EventKind kind;
    uint32_t amount;  // Data: bytes; Silence: milliseconds
};

// Starts a new script at virtual time 0. After the last event the peer
// closes the connection.
void Load(const std::vector<Event>& script);

// The byte at a position of the stream the peer sends.
uint8_t StreamByte(size_t position);

// Virtual microseconds passed since Load.
uint64_t ElapsedMicroseconds();

// Calls into the primitives since Load (a receive that never ends shows here).
uint64_t Calls();

}  // namespace fakesocket

#endif
