// The raw-Ethernet frame of the register channel and of discovery: building
// and checking, without any socket.
#ifndef SOCKETRELAY_RAW_FRAME_H
#define SOCKETRELAY_RAW_FRAME_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace rawframe {

constexpr size_t kMacSize = 6;
constexpr size_t kEthernetHeaderSize = 14;
constexpr size_t kHeaderSize = 20;  // Ethernet header and LMXA_HEADER
constexpr size_t kFrameBufferSize = 1024;
constexpr size_t kMaxPayload = kFrameBufferSize - kHeaderSize;
constexpr uint16_t kEtherType = 0x888E;

constexpr uint8_t kFrameTypeData = 0xAB;
constexpr uint8_t kFrameTypeDiscoveryRequest = 0xAC;
constexpr uint8_t kFrameTypeDiscoveryReply = 0xAD;
constexpr char kDirectionToInstrument = 'S';
constexpr char kDirectionToHost = 'R';
constexpr uint16_t kTransactionMask = 0x7FFF;

extern const uint8_t kBroadcastMac[kMacSize];

// Frames of the host's own ('S') that one raw receive passes over. The Windows
// packet driver hands back what the host sends; after ten the next frame is
// taken as it is, so a driver that echoes without end cannot hold a receive.
#ifdef _WIN32
constexpr unsigned kMaxOwnFramesPassedOver = 10;
#else
constexpr unsigned kMaxOwnFramesPassedOver = std::numeric_limits<unsigned>::max();
#endif

// Header after the Ethernet header; multi-byte fields are big-endian on the
// wire and held here in host order.
struct LMXA_HEADER {
    uint8_t FrameType;
    char Direction;
    uint16_t TransactionNumber;
    uint16_t PayloadSize;
};

// The transaction number after current: 15 bits, so 32767 is followed by 0.
inline uint16_t NextTransactionNumber(uint16_t current)
{
    return static_cast<uint16_t>((current + 1) & kTransactionMask);
}

// Writes a whole frame into out. Returns its length, or 0 when it does not
// fit into outSize or the payload is larger than a frame can carry.
size_t BuildFrame(uint8_t* out, size_t outSize, const uint8_t* dstMac, const uint8_t* srcMac, const LMXA_HEADER& header,
                  const uint8_t* payload);

struct ParsedFrame {
    const uint8_t* dstMac;
    const uint8_t* srcMac;
    uint16_t etherType;
    LMXA_HEADER header;
    const uint8_t* payload;  // PayloadSize bytes, all inside the frame
};

enum class ParseResult { Ok, TooShort, PayloadBeyondFrame };

// Decodes a received frame. A PayloadSize that claims more bytes than were
// read is refused, so the payload never reaches past the frame.
ParseResult ParseFrame(const uint8_t* frame, size_t length, ParsedFrame& out);

enum class ReplyCheck { Ok, WrongDestination, WrongHeader };

// The checks on a data reply: addressed to us, from the instrument, of the
// data type and answering the last frame sent.
ReplyCheck CheckDataReply(const ParsedFrame& frame, const uint8_t* ownMac, uint16_t lastTransaction);

enum class ReplyVerdict {
    Accepted,
    TooShort,
    PayloadBeyondFrame,
    WrongDestination,
    WrongSource,  // not from the instrument the channel was opened for
    ForeignType,  // not a data frame towards the host
    WrongHeader,  // a data frame of the instrument with another transaction number
};

// The raw receive's handling of one frame read while it waits for the reply
// to lastTransaction: decode, check and, when accepted, copy its payload into
// a new[] buffer of PayloadSize + 1 bytes, NUL-terminated. instrumentMac null
// takes any source. The checks run in the order of the verdicts above, so a
// frame that is not the awaited reply is classed before its payload size
// matters. parsed is filled as far as the frame could be decoded; payload
// stays empty unless accepted.
ReplyVerdict TakeDataReply(const uint8_t* frame, size_t length, const uint8_t* ownMac, const uint8_t* instrumentMac,
                           uint16_t lastTransaction, ParsedFrame& parsed, std::unique_ptr<char[]>& payload);

// Whether a verdict ends the wait for the reply: the awaited reply itself,
// usable or not. Every other frame is passed over.
inline bool EndsWait(ReplyVerdict verdict)
{
    return verdict == ReplyVerdict::Accepted || verdict == ReplyVerdict::PayloadBeyondFrame;
}

}  // namespace rawframe

#endif
