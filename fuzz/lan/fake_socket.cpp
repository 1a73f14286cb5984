/*
 * Stands in for the socket primitives with a scripted peer on a virtual clock. Load turns a list
 * of events into timed arrivals, and the primitives count the call and, all but NowMilliseconds,
 * move due arrivals into the queue through Deliver. Only PauseMicroseconds and WaitReadable
 * advance the clock. All state lives in one global peer that each Load resets, so calls belong
 * after a Load. Bytes handed out come from StreamByte by stream position, so a reply can be
 * checked against the stream's start.
 */
#include "fake_socket.h"

#include <algorithm>
#include <cstdlib>

#include "SocketPlatform.h"

namespace fakesocket {

namespace {

constexpr uint64_t kMicrosecondsPerMillisecond = 1000;
constexpr uint64_t kMaxCalls = 2000000;

struct Arrival {
    uint64_t atUs;
    EventKind kind;
    uint32_t bytes;
};

struct Peer {
    std::vector<Arrival> arrivals;  // in time order
    size_t next = 0;                // first arrival not yet delivered
    uint64_t nowUs = 0;
    size_t queued = 0;  // delivered, not yet read
    size_t sent = 0;    // bytes delivered so far
    size_t read = 0;    // bytes read so far
    bool closed = false;
    bool reset = false;
    uint64_t calls = 0;
};

Peer g_peer;

void Count()
{
    // A receive loop that never ends is the fault looked for.
    if (++g_peer.calls > kMaxCalls)
        std::abort();
}

void Deliver()
{
    // Delivers, in order, every arrival whose time has come: with arrivals at 0 and 5000 µs and
    // nowUs at 3000, only the first is delivered.
    while (g_peer.next < g_peer.arrivals.size() && g_peer.arrivals[g_peer.next].atUs <= g_peer.nowUs) {
        const Arrival& arrival = g_peer.arrivals[g_peer.next++];
        if (arrival.kind == EventKind::Data) {
            g_peer.queued += arrival.bytes;
            g_peer.sent += arrival.bytes;
        } else if (arrival.kind == EventKind::Close) {
            g_peer.closed = true;
        } else if (arrival.kind == EventKind::Reset) {
            g_peer.reset = true;
        }
    }
}

bool Readable()
{
    return g_peer.queued > 0 || g_peer.closed || g_peer.reset;
}

}  // namespace

void Load(const std::vector<Event>& script)
{
    g_peer = Peer{};
    uint64_t at = 0;
    for (const Event& event : script) {
        if (event.kind == EventKind::Silence) {
            // A silence only delays later arrivals: Silence 5 then Data 10 puts the data at 5000
            // µs.
            at += event.amount * kMicrosecondsPerMillisecond;
            continue;
        }
        g_peer.arrivals.push_back({at, event.kind, event.amount});
        if (event.kind != EventKind::Data)
            return;  // nothing follows a close or a reset
    }
    // Reached only when the script holds no close or reset, so every loaded script ends in one.
    g_peer.arrivals.push_back({at, EventKind::Close, 0});
}

uint8_t StreamByte(size_t position)
{
    // Bytes repeat every 23 positions, so a dropped or doubled byte breaks the comparison.
    return static_cast<uint8_t>('A' + position % 23);
}

uint64_t ElapsedMicroseconds()
{
    return g_peer.nowUs;
}

uint64_t Calls()
{
    return g_peer.calls;
}

}  // namespace fakesocket

namespace socketplatform {

using fakesocket::g_peer;

long Receive(SOCKET, char* buffer, size_t count)
{
    fakesocket::Count();
    fakesocket::Deliver();
    // A reset wins over queued data, which is then never read.
    if (g_peer.reset)
        return kPeerGone;
    if (g_peer.queued == 0)
        return g_peer.closed ? 0 : kWouldBlock;
    // With 10 queued and count 4, positions read..read+3 are copied and 6 stay queued.
    const size_t taken = std::min(count, g_peer.queued);
    for (size_t i = 0; i < taken; ++i)
        buffer[i] = static_cast<char>(fakesocket::StreamByte(g_peer.read + i));
    g_peer.read += taken;
    g_peer.queued -= taken;
    return static_cast<long>(taken);
}

size_t PendingBytes(SOCKET)
{
    fakesocket::Count();
    fakesocket::Deliver();
    return g_peer.queued;
}

void PauseMicroseconds(unsigned microseconds)
{
    fakesocket::Count();
    g_peer.nowUs += microseconds;
    fakesocket::Deliver();
}

bool WaitReadable(SOCKET, unsigned milliseconds)
{
    fakesocket::Count();
    fakesocket::Deliver();
    if (fakesocket::Readable())
        return true;
    const uint64_t limitUs = milliseconds == 0 ? UINT64_MAX : g_peer.nowUs + milliseconds * 1000ull;
    // The script always ends in a close, so a wait without limit ends too.
    if (g_peer.next < g_peer.arrivals.size() && g_peer.arrivals[g_peer.next].atUs <= limitUs) {
        // The clock jumps to the next arrival, not to the limit, so time passes only as far as the
        // peer needs.
        g_peer.nowUs = g_peer.arrivals[g_peer.next].atUs;
        fakesocket::Deliver();
        return true;
    }
    g_peer.nowUs = limitUs;
    return false;
}

uint64_t NowMilliseconds()
{
    fakesocket::Count();
    return g_peer.nowUs / 1000;
}

}  // namespace socketplatform
