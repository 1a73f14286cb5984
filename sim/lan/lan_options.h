// Command line of sim_lan_instrument: identity, address, and fault options for tests.
#ifndef SIM_LAN_OPTIONS_H
#define SIM_LAN_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lan/register_channel.h"
#include "model/instrument_identity.h"

namespace sim {

constexpr std::uint16_t kDefaultScpiPort = 5025;
constexpr std::size_t kMaxBlobBytes = 128u * 1024u * 1024u;
constexpr unsigned kMaxRawDelayMs = 60000;

// Answer exactly this query line with `size` bytes, the last one a line feed.
struct BlobRule {
    std::string query;
    std::size_t size = 0;
};

// Answer exactly this query line with bytes that never end: pieces of
// kEndlessPieceBytes, pauseUs apart, until the client goes. At full speed
// (0) pieces of kEndlessBurstBytes keep the connection's send buffer full.
constexpr std::size_t kEndlessPieceBytes = 1000;
constexpr std::size_t kEndlessBurstBytes = 1024u * 1024u;
constexpr unsigned kMaxEndlessPauseUs = 1000000;
struct EndlessRule {
    std::string query;
    unsigned pauseUs = 0;
};

struct LanOptions {
    Identity identity;
    std::string address = "127.0.0.1";
    std::uint16_t port = kDefaultScpiPort;  // 0 picks a free port
    bool silent = false;                    // execute commands, never answer
    unsigned delayMs = 0;                   // before every reply
    std::size_t splitBytes = 0;             // 0: each reply in one send
    unsigned splitPauseMs = 0;
    std::vector<BlobRule> blobs;
    std::vector<EndlessRule> endless;
    std::size_t closeAfter = 0;  // close a connection after this many lines; 0: never
    int readyFd = -1;            // also write the readiness line here
    bool log = false;            // each received line to standard error
    std::string recordPath;      // each received line appended to this file
    bool powerOn = false;        // start with the power-on bit in the event status register
    std::string rawInterface;    // serve the register channel on this interface; empty: none
    std::string rawRecordPath;   // each raw frame received or sent appended to this file
    RawChannelOptions raw;
};

struct ParsedOptions {
    enum class Outcome { Run, Help, Error };
    Outcome outcome = Outcome::Run;
    LanOptions options;
    std::string error;
};

// Arguments without the program name. Accepts "--name value" and "--name=value".
ParsedOptions parseLanOptions(const std::vector<std::string>& args);

std::string lanUsage(std::string_view program);

}  // namespace sim

#endif
