// What one TCP connection of the simulated LAN instrument does with the bytes it receives: cut them
// into lines, execute each line, and decide the reply bytes (fault options included). No sockets here.
#ifndef SIM_LAN_SESSION_H
#define SIM_LAN_SESSION_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lan/lan_options.h"
#include "lan/line_recorder.h"
#include "model/instrument.h"

namespace sim {

// A line longer than this is dropped whole and reported as "Input buffer overrun".
constexpr std::size_t kMaxLineBytes = 1024u * 1024u;

class LineAssembler {
public:
    explicit LineAssembler(std::size_t maxLineBytes = kMaxLineBytes) : m_maxLineBytes(maxLineBytes) {}

    struct Line {
        std::string text;      // without its line feed
        bool overrun = false;  // too long: text is empty
    };

    // Appends received bytes and returns every line they complete.
    std::vector<Line> feed(std::string_view bytes);

private:
    std::size_t m_maxLineBytes;
    std::string m_partial;
    bool m_discarding = false;
};

// Exactly `size` bytes ending in a line feed: `head` (cut if needed) then filler of letters and
// digits, so that the reply holds no separator that a client might parse.
std::string makeBlob(std::string_view head, std::size_t size);

class LanSession {
public:
    LanSession(Instrument& instrument, const LanOptions& options, LineRecorder* recorder);

    struct Step {
        std::optional<std::string> reply;        // bytes to send, ending in a line feed
        bool close = false;                      // close the connection after the reply
        std::optional<unsigned> endlessPauseUs;  // send bytes without end, pieces this far apart
    };

    // Feeds received bytes; one step per completed line, in order.
    std::vector<Step> receive(std::string_view bytes);

    // Handles one complete line (without its line feed).
    Step handleLine(std::string_view line);

private:
    Step finish(Step step);

    Instrument& m_instrument;
    const LanOptions& m_options;
    LineRecorder* m_recorder;
    LineAssembler m_assembler;
    std::size_t m_lines = 0;
};

}  // namespace sim

#endif
