/*
 * Lays out and reads the raw Ethernet frame of the register channel and discovery: destination and
 * source MAC and EtherType, then frame type, direction, transaction number and payload size, then
 * the payload. BuildFrame writes frames for sending; ParseFrame decodes received ones, and
 * CheckDataReply and TakeDataReply judge a decoded frame against the host's MAC and the last
 * transaction number sent.
 */
#include "RawFrame.h"

#include <cstring>

namespace rawframe {

const uint8_t kBroadcastMac[kMacSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

void PutBigEndian16(uint8_t* out, uint16_t value)
{
    // Most significant byte first: 0x888E is written as 0x88, 0x8E.
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value & 0xFF);
}

uint16_t GetBigEndian16(const uint8_t* in)
{
    return static_cast<uint16_t>((in[0] << 8) | in[1]);
}

// Bytes 0 to 13 are the Ethernet header; the LMXA header runs from byte 14 to 19 and the payload
// starts at kHeaderSize, byte 20.
constexpr size_t kOffsetDst = 0;
constexpr size_t kOffsetSrc = 6;
constexpr size_t kOffsetEtherType = 12;
constexpr size_t kOffsetFrameType = 14;
constexpr size_t kOffsetDirection = 15;
constexpr size_t kOffsetTransaction = 16;
constexpr size_t kOffsetPayloadSize = 18;

}  // namespace

size_t BuildFrame(uint8_t* out, size_t outSize, const uint8_t* dstMac, const uint8_t* srcMac, const LMXA_HEADER& header,
                  const uint8_t* payload)
{
    // A 9-byte payload gives a frame of 29 bytes.
    const size_t length = kHeaderSize + header.PayloadSize;
    if (!out || header.PayloadSize > kMaxPayload || length > outSize)
        return 0;
    // A null payload is accepted only with a size of 0.
    if (header.PayloadSize > 0 && !payload)
        return 0;
    std::memcpy(out + kOffsetDst, dstMac, kMacSize);
    std::memcpy(out + kOffsetSrc, srcMac, kMacSize);
    PutBigEndian16(out + kOffsetEtherType, kEtherType);
    out[kOffsetFrameType] = header.FrameType;
    out[kOffsetDirection] = static_cast<uint8_t>(header.Direction);
    PutBigEndian16(out + kOffsetTransaction, header.TransactionNumber);
    PutBigEndian16(out + kOffsetPayloadSize, header.PayloadSize);
    if (header.PayloadSize > 0)
        std::memcpy(out + kHeaderSize, payload, header.PayloadSize);
    return length;
}

ParseResult ParseFrame(const uint8_t* frame, size_t length, ParsedFrame& out)
{
    // Below 20 bytes nothing is decoded and out is left as it was.
    if (!frame || length < kHeaderSize)
        return ParseResult::TooShort;
    // The fields are filled before the size check, so a PayloadBeyondFrame result still carries
    // addresses and header for the caller to classify the frame.
    out.dstMac = frame + kOffsetDst;
    out.srcMac = frame + kOffsetSrc;
    out.etherType = GetBigEndian16(frame + kOffsetEtherType);
    out.header.FrameType = frame[kOffsetFrameType];
    out.header.Direction = static_cast<char>(frame[kOffsetDirection]);
    out.header.TransactionNumber = GetBigEndian16(frame + kOffsetTransaction);
    out.header.PayloadSize = GetBigEndian16(frame + kOffsetPayloadSize);
    out.payload = frame + kHeaderSize;
    if (out.header.PayloadSize > length - kHeaderSize)
        return ParseResult::PayloadBeyondFrame;
    return ParseResult::Ok;
}

ReplyCheck CheckDataReply(const ParsedFrame& frame, const uint8_t* ownMac, uint16_t lastTransaction)
{
    if (std::memcmp(frame.dstMac, ownMac, kMacSize) != 0)
        return ReplyCheck::WrongDestination;
    if (frame.header.Direction != kDirectionToHost || frame.header.FrameType != kFrameTypeData ||
        frame.header.TransactionNumber != lastTransaction)
        return ReplyCheck::WrongHeader;
    return ReplyCheck::Ok;
}

ReplyVerdict TakeDataReply(const uint8_t* frame, size_t length, const uint8_t* ownMac, const uint8_t* instrumentMac,
                           uint16_t lastTransaction, ParsedFrame& parsed, std::unique_ptr<char[]>& payload)
{
    // Cleared first so that payload is empty after every refusal.
    payload.reset();
    const ParseResult decoded = ParseFrame(frame, length, parsed);
    if (decoded == ParseResult::TooShort)
        return ReplyVerdict::TooShort;
    // Compared only after the TooShort case, because the MAC pointers are set only for frames of
    // 20 bytes or more.
    if (std::memcmp(parsed.dstMac, ownMac, kMacSize) != 0)
        return ReplyVerdict::WrongDestination;
    if (instrumentMac && std::memcmp(parsed.srcMac, instrumentMac, kMacSize) != 0)
        return ReplyVerdict::WrongSource;
    if (parsed.header.Direction != kDirectionToHost || parsed.header.FrameType != kFrameTypeData)
        return ReplyVerdict::ForeignType;
    if (parsed.header.TransactionNumber != lastTransaction)
        return ReplyVerdict::WrongHeader;
    // Checked last, so a frame with an oversized PayloadSize that is not the awaited reply is
    // passed over instead of ending the wait.
    if (decoded == ParseResult::PayloadBeyondFrame)
        return ReplyVerdict::PayloadBeyondFrame;
    const size_t size = parsed.header.PayloadSize;
    // The size comes from the 16-bit field, but ParseFrame has kept it within the received length;
    // the extra byte holds the NUL.
    payload.reset(new char[size + 1]);
    std::memcpy(payload.get(), parsed.payload, size);
    payload[size] = '\0';
    return ReplyVerdict::Accepted;
}

}  // namespace rawframe
