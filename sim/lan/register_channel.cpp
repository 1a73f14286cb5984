/*
 * Decides the register channel's answer to each raw Ethernet frame. handleFrame checks the header
 * and direction, and answers discovery sent to this interface or to broadcast with the address
 * text. Unicast data frames go to handleData, which reads the message code and serves queries,
 * capability requests, register sets and mode switches through Instrument. reply builds the header
 * of every answer, addressed back to the sender. Firmware gating is fixed at construction. The
 * only state that changes is m_synchronous, which the mode switches set and which decides whether
 * sets are acknowledged on firmware that does not acknowledge every set.
 */
#include "lan/register_channel.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// Wire format: destination, source, EtherType, then frame type, direction,
// transaction number and payload size (both big-endian), then the payload.
constexpr std::size_t kDestination = 0;
constexpr std::size_t kSource = 6;
constexpr std::size_t kEtherTypeAt = 12;
constexpr std::size_t kFrameTypeAt = 14;
constexpr std::size_t kDirectionAt = 15;
constexpr std::size_t kTransactionAt = 16;
constexpr std::size_t kPayloadSizeAt = 18;
constexpr std::size_t kHeaderBytes = 20;
constexpr std::uint8_t kFrameData = 0xAB;
constexpr std::uint8_t kFrameDiscovery = 0xAC;
constexpr std::uint8_t kFrameDiscoveryReply = 0xAD;
constexpr std::uint8_t kToInstrument = 'S';
constexpr std::uint8_t kToHost = 'R';
// Transaction numbers are 15 bits wide; the mask turns a decremented 0 into 0x7FFF.
constexpr std::uint16_t kTransactionMask = 0x7FFF;

// The image in a data frame: read position, message code, register block.
constexpr std::size_t kMessageAt = 4;
constexpr std::size_t kBlockAt = 8;
constexpr std::uint32_t kMessageSet = 0;
constexpr std::uint32_t kMessageSynchronous = 1;
constexpr std::uint32_t kMessageAsynchronous = 2;

// A firmware version's numbers stop growing here: larger ones compare as this.
constexpr std::uint64_t kVersionNumberCap = 1000000000;
constexpr std::uint32_t kMessageQuery = 4;
constexpr std::uint32_t kMessageCapabilities = 5;
constexpr std::uint32_t kCapabilityMarker = 0x1F2E3C4B;
constexpr char kAck[] = "Ack\n";
constexpr char kNak[] = "Nak\n";
constexpr std::uint16_t kOversizeClaim = 100;

const std::uint8_t kBroadcast[kMacBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::uint16_t readBig16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

void writeBig16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

void appendWord(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);  // host order, as the image carries it
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

// "3.20.348", "03.20.348" or "FW-3.20.348": the numbers after the last '-'. 64 bits wide, so
// that a number clamps instead of wrapping where unsigned long is 32 bits (Windows).
std::vector<std::uint64_t> versionNumbers(std::string_view firmware)
{
    // Worked example: "FW-3.20.348" leaves "3.20.348" and gives {3, 20, 348}. "03.20.348" gives
    // the same, since leading zeros add nothing.
    if (const std::size_t dash = firmware.rfind('-'); dash != std::string_view::npos)
        firmware.remove_prefix(dash + 1);
    std::vector<std::uint64_t> numbers;
    std::uint64_t current = 0;
    bool inNumber = false;
    for (char c : firmware) {
        if (c >= '0' && c <= '9') {
            // Clamping at each digit keeps current from overflowing: "99999999999" yields
            // 1000000000.
            current = std::min<std::uint64_t>(current * 10 + static_cast<std::uint64_t>(c - '0'), kVersionNumberCap);
            inNumber = true;
        } else if (c == '.' && inNumber) {
            numbers.push_back(current);
            current = 0;
            inNumber = false;
        } else {
            // Parsing stops at the first other character, or at a dot that follows no digits. So
            // "3.20a" gives {3, 20}, "3..4" gives {3} and "abc" gives nothing.
            break;
        }
    }
    if (inNumber)
        numbers.push_back(current);
    return numbers;
}

bool atLeast(std::string_view firmware, const std::vector<std::uint64_t>& threshold)
{
    const std::vector<std::uint64_t> version = versionNumbers(firmware);
    // True when the numbers compare at least equal to threshold. A shorter prefix compares less,
    // so "3.20" is older than 3.20.326 while "10.0" is newer. An unparsable version gives false.
    return !version.empty() &&
           !std::lexicographical_compare(version.begin(), version.end(), threshold.begin(), threshold.end());
}

}  // namespace

bool firmwareHasRegisterChannel(std::string_view firmware)
{
    return atLeast(firmware, {3, 20, 326});
}

bool firmwareAcknowledgesEverySet(std::string_view firmware)
{
    return atLeast(firmware, {3, 20, 348});
}

RegisterChannel::RegisterChannel(Instrument& instrument, RawChannelOptions options, std::string addressText)
    : m_instrument(instrument),
      m_options(std::move(options)),
      m_addressText(std::move(addressText)),
      m_hasChannel(firmwareHasRegisterChannel(instrument.identity().firmware)),
      m_acksEverySet(firmwareAcknowledgesEverySet(instrument.identity().firmware))
{
}

RawReply RegisterChannel::reply(const std::uint8_t* request, const std::uint8_t* ownMac, std::uint8_t frameType,
                                std::uint16_t transaction, const std::vector<std::uint8_t>& payload) const
{
    RawReply out;
    std::vector<std::uint8_t>& frame = out.frame;
    frame.resize(kHeaderBytes);
    std::memcpy(frame.data() + kDestination, request + kSource, kMacBytes);  // back to the requester
    std::memcpy(frame.data() + kSource, ownMac, kMacBytes);
    writeBig16(frame.data() + kEtherTypeAt, kRawEtherType);
    frame[kFrameTypeAt] = frameType;
    frame[kDirectionAt] = kToHost;
    writeBig16(frame.data() + kTransactionAt, transaction);
    writeBig16(frame.data() + kPayloadSizeAt, static_cast<std::uint16_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return out;
}

std::optional<RawReply> RegisterChannel::handleFrame(const std::uint8_t* frame, std::size_t length,
                                                     const std::uint8_t* ownMac)
{
    // Frames shorter than the header are dropped, so every fixed-offset read below stays inside
    // the frame.
    if (frame == nullptr || ownMac == nullptr || length < kHeaderBytes)
        return std::nullopt;
    // Only frames headed to the instrument count; frames marked for a host, such as replies, are
    // ignored.
    if (readBig16(frame + kEtherTypeAt) != kRawEtherType || frame[kDirectionAt] != kToInstrument)
        return std::nullopt;
    const bool toUs = std::memcmp(frame + kDestination, ownMac, kMacBytes) == 0;
    const bool broadcast = std::memcmp(frame + kDestination, kBroadcast, kMacBytes) == 0;
    // Discovery is answered even when the channel is silent or the firmware has no channel, since
    // those checks live only in handleData. Discovery replies carry transaction 0.
    if (frame[kFrameTypeAt] == kFrameDiscovery && (toUs || broadcast)) {
        const std::vector<std::uint8_t> address(m_addressText.begin(), m_addressText.end());
        return reply(frame, ownMac, kFrameDiscoveryReply, 0, address);
    }
    // Data frames count only when addressed to this interface, never when broadcast.
    if (frame[kFrameTypeAt] == kFrameData && toUs)
        return handleData(frame, length, ownMac);
    return std::nullopt;
}

std::optional<RawReply> RegisterChannel::handleData(const std::uint8_t* frame, std::size_t length,
                                                    const std::uint8_t* ownMac)
{
    if (!m_hasChannel || m_options.silent)
        return std::nullopt;
    const std::size_t claimed = readBig16(frame + kPayloadSizeAt);
    // The payload is the smaller of the claimed size and what the frame holds: a claim of 100 in a
    // frame carrying 30 payload bytes gives 30.
    const std::size_t payloadSize = std::min(claimed, length - kHeaderBytes);
    if (payloadSize < kBlockAt)
        return std::nullopt;  // no message code: nothing an instrument could act on
    const std::uint8_t* payload = frame + kHeaderBytes;
    std::uint32_t message = 0;
    // The message code sits at payload offset 4 in host order, and memcpy reads it without any
    // alignment need. The first four payload bytes are not read here.
    std::memcpy(&message, payload + kMessageAt, sizeof message);
    const std::uint8_t* block = payload + kBlockAt;
    const std::size_t blockSize = payloadSize - kBlockAt;

    const std::uint16_t transaction = readBig16(frame + kTransactionAt);
    const bool modeSwitch = message == kMessageSynchronous || message == kMessageAsynchronous;
    // Faults spare the mode switches, so that a session still opens its channel.
    const bool faulty = !modeSwitch;
    // Worked example: request transaction 5 is answered as 4, and transaction 0 as 0x7FFF. Mode
    // switches always keep their own number.
    const std::uint16_t answered = faulty && m_options.wrongTransaction
                                       ? static_cast<std::uint16_t>((transaction - 1) & kTransactionMask)
                                       : transaction;

    std::vector<std::uint8_t> payloadOut;
    unsigned delayMs = 0;
    if (message == kMessageQuery) {
        const RegisterBlock current = m_instrument.registerBlock();
        payloadOut.assign(current.begin(), current.end());
    } else if (message == kMessageCapabilities) {
        // The capability reply is three host-order words: the message code, the marker or zero,
        // then the mask from the options or else from the instrument.
        appendWord(payloadOut, kMessageCapabilities);
        appendWord(payloadOut, m_options.marker ? kCapabilityMarker : 0);
        appendWord(payloadOut, m_options.capabilities.value_or(m_instrument.capabilityMask()));
    } else {
        // Every code other than query and capabilities lands here. Codes other than set and the
        // two mode switches change nothing but are still acknowledged.
        if (message == kMessageSet)
            m_instrument.writeRegisterBlock(block, blockSize);
        else if (message == kMessageSynchronous)
            m_synchronous = true;
        else if (message == kMessageAsynchronous)
            m_synchronous = false;
        // Control messages are always acknowledged: the host waits for them.
        const bool acknowledged = message != kMessageSet || m_acksEverySet || m_synchronous;
        if (!acknowledged || (faulty && m_options.noAck))
            return std::nullopt;
        // Nak replaces Ack only for messages that are not mode switches; a mode switch always gets
        // Ack unless the channel is silent.
        if (faulty && m_options.nak)
            payloadOut.assign(kNak, kNak + sizeof kNak - 1);
        else
            payloadOut.assign(kAck, kAck + sizeof kAck - 1);
        // Only set acknowledgements are delayed; the endpoint waits lateAckMs before sending them.
        if (message == kMessageSet)
            delayMs = m_options.lateAckMs;
    }
    RawReply out = reply(frame, ownMac, kFrameData, answered, payloadOut);
    // The inflated size also applies to query and capability replies, each claiming 100 bytes more
    // than it carries.
    if (faulty && m_options.oversizePayload)
        writeBig16(out.frame.data() + kPayloadSizeAt, static_cast<std::uint16_t>(payloadOut.size() + kOversizeClaim));
    out.delayMs = delayMs;
    return out;
}

}  // namespace sim
