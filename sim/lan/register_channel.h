// The simulated instrument's register channel on raw Ethernet (EtherType
// 0x888E): what it answers to each received frame, with the fault options of
// the tests. Frames are handled whole, from the Ethernet header on. No
// sockets here; lan/raw_endpoint_linux.cpp carries the frames.
#ifndef SIM_REGISTER_CHANNEL_H
#define SIM_REGISTER_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/instrument.h"

namespace sim {

constexpr std::uint16_t kRawEtherType = 0x888E;
constexpr std::size_t kMacBytes = 6;

struct RawChannelOptions {
    bool silent = false;            // answer no data frame, mode switches included (discovery still answered)
    bool noAck = false;             // acknowledge no set or control message
    bool nak = false;               // answer sets and control messages with "Nak\n"
    bool wrongTransaction = false;  // replies carry the number before the request's
    bool oversizePayload = false;   // replies claim more payload than the frame holds
    unsigned lateAckMs = 0;         // acknowledgements of sets this much later
    bool marker = true;             // capability reply with its marker word
    std::optional<std::uint32_t> capabilities;  // default: one bit per parameter of the type
};

// Whether firmware of this version has a register channel, and whether it
// acknowledges every set (otherwise only in synchronous mode). Versions
// compare by their numbers: "3.20.400" and "10.0" are newer than "3.20.348".
bool firmwareHasRegisterChannel(std::string_view firmware);
bool firmwareAcknowledgesEverySet(std::string_view firmware);

struct RawReply {
    std::vector<std::uint8_t> frame;
    unsigned delayMs = 0;  // send this much later
};

class RegisterChannel {
public:
    // addressText: the instrument's IPv4 address, sent in discovery replies.
    RegisterChannel(Instrument& instrument, RawChannelOptions options, std::string addressText);

    // The reply to one received frame, if any. ownMac: the receiving interface's address.
    std::optional<RawReply> handleFrame(const std::uint8_t* frame, std::size_t length, const std::uint8_t* ownMac);

    bool synchronous() const { return m_synchronous; }

private:
    std::optional<RawReply> handleData(const std::uint8_t* frame, std::size_t length, const std::uint8_t* ownMac);
    RawReply reply(const std::uint8_t* request, const std::uint8_t* ownMac, std::uint8_t frameType,
                   std::uint16_t transaction, const std::vector<std::uint8_t>& payload) const;

    Instrument& m_instrument;
    const RawChannelOptions m_options;
    const std::string m_addressText;
    const bool m_hasChannel;
    const bool m_acksEverySet;
    bool m_synchronous = true;
};

}  // namespace sim

#endif
