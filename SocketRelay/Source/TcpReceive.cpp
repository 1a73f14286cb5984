#include "TcpReceive.h"

#include <algorithm>
#include <cstdint>

#include "ReplyAccumulator.h"
#include "SocketPlatform.h"
#include "relay_visa.h"

namespace tcpreceive {

namespace {
constexpr unsigned kPauseAfterFullChunkUs = 1000;
constexpr char kLineFeed = '\n';
}  // namespace

Outcome ReceiveReply(SOCKET socket, char* chunkBuffer, unsigned wanted, const Bounds& bounds, char*& replyOut,
                     unsigned& count)
{
    replyOut = nullptr;
    count = 0;
    auto chunkFor = [wanted](size_t received) -> unsigned {
        if (wanted > 0 && wanted - received < kChunkSize)
            return static_cast<unsigned>(wanted - received);
        return kChunkSize;
    };

    const bool timed = bounds.timeoutMs > 0;
    const uint64_t end =
        socketplatform::NowMilliseconds() + static_cast<uint64_t>(bounds.timeMultiple) * bounds.timeoutMs;
    ReplyAccumulator reply(bounds.maxBytes);
    Outcome outcome{VI_SUCCESS, false};
    bool overBound = false;  // what came is no usable reply: handed out empty
    auto stop = [&outcome](int status, bool broken) {
        outcome.status = status;
        outcome.streamBroken = broken;
    };
    size_t queued = 0;  // bytes known to be queued; a whole chunk needs no wait
    for (;;) {
        const unsigned chunk = chunkFor(reply.size());
        const bool dataWaiting = queued >= chunk;
        // The time bound: however steadily bytes come, the receive ends.
        unsigned waitMs = bounds.timeoutMs;
        bool lastWait = false;
        if (timed) {
            const uint64_t now = socketplatform::NowMilliseconds();
            if (now >= end) {
                stop(VI_ERROR_TMO, true);
                overBound = true;
                break;
            }
            if (end - now < waitMs) {
                waitMs = static_cast<unsigned>(end - now);
                lastWait = true;
            }
        }
        if (!dataWaiting && !socketplatform::WaitReadable(socket, waitMs)) {
            stop(VI_ERROR_TMO, lastWait);
            overBound = lastWait;
            break;
        }
        // When several whole chunks are queued, one read takes them all: each of
        // them would have been a full chunk read, so the reply ends where it would.
        size_t want = chunk;
        char* target = chunkBuffer;
        if (dataWaiting && chunk == kChunkSize) {
            size_t room = wanted > 0 ? std::min<size_t>(queued, wanted - reply.size()) : queued;
            room = std::min(room, bounds.maxBytes - reply.size());
            if (room >= 2 * static_cast<size_t>(kChunkSize)) {
                want = room - room % kChunkSize;
                target = reply.Extend(want);
            }
        }
        queued = 0;
        const long got = socketplatform::Receive(socket, target, want);
        if (got == socketplatform::kWouldBlock)
            continue;  // spurious readiness
        if (got == socketplatform::kPeerGone) {
            stop(VI_ERROR_CONN_LOST, true);
            break;
        }
        if (got < 0) {
            stop(VI_ERROR_IO, true);
            break;
        }
        if (got == 0) {
            // The peer closed: a reply already under way ends here, otherwise the
            // connection is gone and saying success would hide it.
            if (reply.size() == 0)
                stop(VI_ERROR_CONN_LOST, true);
            break;
        }
        const size_t received = static_cast<size_t>(got);
        bool fullChunk;
        if (target == chunkBuffer) {
            if (received > bounds.maxBytes - reply.size()) {
                stop(VI_ERROR_IO, true);  // past the size bound
                overBound = true;
                break;
            }
            reply.Append(chunkBuffer, received);
            fullChunk = received == chunk;
        } else {
            reply.Commit(received);
            fullChunk = received % kChunkSize == 0;  // a remainder is the short read that ends the reply
        }
        if (wanted > 0 && reply.size() == wanted && reply.last() != kLineFeed)
            outcome.status = VI_SUCCESS_MAX_CNT;
        if (outcome.status != VI_SUCCESS || !fullChunk || (wanted > 0 && reply.size() >= wanted))
            break;
        if (reply.size() >= bounds.maxBytes) {
            stop(VI_ERROR_IO, true);  // at the size bound and not ended
            overBound = true;
            break;
        }
        // Give further bytes time to arrive, unless a whole next chunk is already
        // queued: then the pause cannot change where the reply ends.
        queued = socketplatform::PendingBytes(socket);
        if (queued < chunkFor(reply.size()))
            socketplatform::PauseMicroseconds(kPauseAfterFullChunkUs);
    }
    if (overBound)
        return outcome;
    count = static_cast<unsigned>(reply.size());
    replyOut = reply.Release();
    return outcome;
}

}  // namespace tcpreceive
