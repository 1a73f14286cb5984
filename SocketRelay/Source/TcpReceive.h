// The message channel's framing of one reply, apart from the socket calls
// (SocketPlatform.h), so that it can be tested and fuzzed without a network.
#ifndef SOCKETRELAY_TCP_RECEIVE_H
#define SOCKETRELAY_TCP_RECEIVE_H

#include <cstddef>

#include "SocketTypes.h"

namespace tcpreceive {

constexpr unsigned kChunkSize = 1000;

struct Bounds {
    unsigned timeoutMs;     // longest wait for further bytes; 0 waits without limit
    size_t maxBytes;        // the most one reply may hold
    unsigned timeMultiple;  // the whole receive ends after timeMultiple * timeoutMs
};

struct Outcome {
    int status;         // a VISA status
    bool streamBroken;  // the rest of a reply is still under way: the connection must go
};

// Receives one reply: it ends at the first read shorter than a chunk, or at
// `wanted` bytes (0: no count). chunk is a scratch buffer of kChunkSize bytes.
// The reply is handed out as a new[] buffer with a NUL after its count bytes
// (null when nothing came). A reply that reaches maxBytes without having
// ended gives VI_ERROR_IO, one still running when the time bound passes
// VI_ERROR_TMO; both break the stream.
Outcome ReceiveReply(SOCKET socket, char* chunk, unsigned wanted, const Bounds& bounds, char*& reply, unsigned& count);

}  // namespace tcpreceive

#endif
