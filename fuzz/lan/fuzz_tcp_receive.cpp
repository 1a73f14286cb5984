// The message channel's receive loop and framing against a scripted peer:
// any timeout, count, size bound and time multiple; data in chunks of any
// size at any time, silences, a close or a reset. Checks that the receive
// ends, within its bounds, with a VISA status, and hands out exactly the
// stream's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TcpReceive.h"
#include "fake_socket.h"
#include "relay_visa.h"

namespace {

constexpr size_t kHeaderBytes = 6;
constexpr size_t kEventBytes = 3;
constexpr size_t kMaxEvents = 512;
constexpr unsigned kMaxTimeoutMs = 2000;
constexpr size_t kBoundStep = 500;  // size bounds from 500 to 128000 bytes
constexpr unsigned kMaxMultiple = 8;
constexpr SOCKET kAnySocket = 3;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

uint16_t Get16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

bool IsReceiveStatus(int status)
{
    return status == VI_SUCCESS || status == VI_SUCCESS_MAX_CNT || status == VI_ERROR_TMO || status == VI_ERROR_IO ||
           status == VI_ERROR_CONN_LOST;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    tcpreceive::Bounds bounds{};
    bounds.timeoutMs = Get16(data) % (kMaxTimeoutMs + 1);
    const unsigned wanted = Get16(data + 2);
    bounds.maxBytes = (static_cast<size_t>(data[4]) + 1) * kBoundStep;
    bounds.timeMultiple = 1 + data[5] % kMaxMultiple;

    std::vector<fakesocket::Event> script;
    for (size_t at = kHeaderBytes; at + kEventBytes <= size && script.size() < kMaxEvents; at += kEventBytes) {
        const auto kind = static_cast<fakesocket::EventKind>(data[at] % 4);
        script.push_back({kind, Get16(data + at + 1)});
    }
    fakesocket::Load(script);

    std::vector<char> chunk(tcpreceive::kChunkSize);
    char* raw = nullptr;
    unsigned count = 0;
    const tcpreceive::Outcome outcome = tcpreceive::ReceiveReply(kAnySocket, chunk.data(), wanted, bounds, raw, count);
    std::unique_ptr<char[]> reply(raw);

    Require(IsReceiveStatus(outcome.status));
    Require(count <= bounds.maxBytes);
    Require(wanted == 0 || count <= wanted);
    Require((count == 0) == !reply);
    if (outcome.status == VI_SUCCESS_MAX_CNT)
        Require(count == wanted);
    if (reply) {
        Require(reply[count] == '\0');
        for (size_t i = 0; i < count; ++i)
            Require(static_cast<uint8_t>(reply[i]) == fakesocket::StreamByte(i));
    }
    // The whole receive stays within its time bound (one pause of slack).
    if (bounds.timeoutMs > 0) {
        const uint64_t boundUs = static_cast<uint64_t>(bounds.timeMultiple) * bounds.timeoutMs * 1000u;
        Require(fakesocket::ElapsedMicroseconds() <= boundUs + 1000u);
    }
    return 0;
}
