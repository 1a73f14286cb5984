// The instruments' requests to the host: a text "SPHC01:" followed by "LINK? <type>,<serial>",
// "UNLINK" or "SCAN?". Link and unlink are answered out of band with "SPHC01:<result>\n".
#ifndef BRANTEL_HOST_COMMAND_PROTOCOL_H
#define BRANTEL_HOST_COMMAND_PROTOCOL_H

#include <cstddef>

namespace Brantel {

enum CMD { CMD_LINK = 0, CMD_UNLINK = 1, CMD_SCAN = 2, CMD_UNK = 3 };

constexpr const char* kHostCommandPrefix = "SPHC01:";
constexpr std::size_t kHostCommandPrefixLength = 7;

// Room for the longest answer "SPHC01:-2147483648\n" and its terminator.
constexpr std::size_t kHostCommandAnswerSize = 32;

struct HostCommand {
    CMD cmd = CMD_UNK;
    int nSlaveType = 0;
    int nSlaveSerial = 0;
    // False when a link argument is a number no int can hold; such a slave cannot exist.
    bool bArgumentsValid = true;
};

// For a text of `length` bytes that starts with the prefix and has at least one byte after it:
// true, with the part after the prefix in body and bodyLength. Otherwise false.
bool SplitHostCommand(const char* text, std::size_t length, const char*& body, std::size_t& bodyLength);

// Classifies the part after the prefix. A link reads "<type>,<serial>" after "LINK? " (0 for
// what is absent, as "%d,%d" reads it).
HostCommand ParseHostCommand(const char* body, std::size_t length);

// "SPHC01:<result>\n" into buffer; returns its length, or -1 when it does not fit.
int FormatHostCommandAnswer(int result, char* buffer, std::size_t size);

}  // namespace Brantel

#endif
