// A received raw frame as the register channel and discovery handle it:
// decode, check as the reply to the last frame sent, copy the payload; and a
// discovery reply's host text copied into a 64-byte entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DiscoveryText.h"
#include "RawFrame.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckReply(const std::vector<uint8_t>& frame, const uint8_t* ownMac, const uint8_t* instrumentMac,
                uint16_t lastTransaction)
{
    rawframe::ParsedFrame parsed{};
    std::unique_ptr<char[]> payload;
    const rawframe::ReplyVerdict verdict =
        rawframe::TakeDataReply(frame.data(), frame.size(), ownMac, instrumentMac, lastTransaction, parsed, payload);
    // Only the awaited reply ends the wait; whatever else came is passed over.
    Require(rawframe::EndsWait(verdict) ==
            (verdict == rawframe::ReplyVerdict::Accepted || verdict == rawframe::ReplyVerdict::PayloadBeyondFrame));
    if (verdict != rawframe::ReplyVerdict::Accepted) {
        Require(!payload);
        return;
    }
    const size_t size = parsed.header.PayloadSize;
    Require(payload != nullptr);
    Require(rawframe::kHeaderSize + size <= frame.size());
    Require(parsed.header.TransactionNumber == lastTransaction);
    Require(std::memcmp(parsed.dstMac, ownMac, rawframe::kMacSize) == 0);
    Require(!instrumentMac || std::memcmp(parsed.srcMac, instrumentMac, rawframe::kMacSize) == 0);
    Require(std::memcmp(payload.get(), frame.data() + rawframe::kHeaderSize, size) == 0);
    Require(payload[size] == '\0');
}

void CheckDiscoveryReply(const std::vector<uint8_t>& frame)
{
    rawframe::ParsedFrame parsed{};
    if (rawframe::ParseFrame(frame.data(), frame.size(), parsed) != rawframe::ParseResult::Ok)
        return;
    // Exactly the entry's size on the heap, so that a write past it is caught.
    std::unique_ptr<char[]> entry(new char[discovery::kEntrySize]);
    const size_t copied =
        discovery::CopyReplyText(entry.get(), discovery::kEntrySize, parsed.payload, parsed.header.PayloadSize);
    Require(copied < discovery::kEntrySize);
    Require(std::strlen(entry.get()) == copied);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The endpoint reads at most one frame buffer; held at its exact length so
    // that a read past the bytes received is caught.
    const size_t length = size < rawframe::kFrameBufferSize ? size : rawframe::kFrameBufferSize;
    const std::vector<uint8_t> frame(data, data + length);

    static const uint8_t kFixedMac[rawframe::kMacSize] = {0x02, 0, 0, 0, 0, 0x01};
    CheckReply(frame, kFixedMac, nullptr, 1);
    CheckReply(frame, kFixedMac, kFixedMac, 1);
    // As the host the frame is addressed to, from the instrument that sent it,
    // expecting the frame's own number, so that acceptance and the copy are reached.
    if (length >= rawframe::kHeaderSize) {
        const uint16_t own = static_cast<uint16_t>((frame[16] << 8) | frame[17]);
        CheckReply(frame, frame.data(), frame.data() + rawframe::kMacSize, own);
        CheckReply(frame, frame.data(), nullptr, own);
    }
    CheckDiscoveryReply(frame);
    return 0;
}
