// The texts of LAN discovery: the request payload, the host text taken from a
// reply, and the entry rewritten after identification. No sockets here.
#ifndef SOCKETRELAY_DISCOVERY_TEXT_H
#define SOCKETRELAY_DISCOVERY_TEXT_H

#include <cstddef>
#include <cstdint>

namespace discovery {

// Each entry the caller passes holds at least this many bytes; the library
// never writes more into one (63 characters and the NUL).
constexpr size_t kEntrySize = 64;
constexpr size_t kTypeCapacity = 100;  // 99 characters and the NUL

// Sent without terminator: "Enumerate", and on Windows "Enumerate0" as the
// Windows hosts have always sent it.
extern const char kRequestText[];
#ifdef _WIN32
constexpr size_t kRequestTextSize = 10;
#else
constexpr size_t kRequestTextSize = 9;
#endif
extern const char kUnknownType[];  // "UNKNOWN": the instrument did not answer "*idn?"

// Copies the host text of a reply payload into entry: up to the payload's
// first NUL, at most payloadSize bytes and at most entrySize - 1 characters.
// The entry is always terminated. Returns the characters copied.
size_t CopyReplyText(char* entry, size_t entrySize, const uint8_t* payload, size_t payloadSize);

struct InstrumentText {
    char type[kTypeCapacity];
    int serial;
};

// What an identification reply tells for the entry: the serial number after
// the first '/', and the word after the first ',' up to white space, cut at
// its next ','. Without a ',' the type is "Unknown".
InstrumentText ParseIdentificationForEntry(const char* reply);

// Writes "type,serial,host" (serial with at least six digits) into entry. A
// type too long for the entry is shortened so that the host stays whole; when
// even serial and host do not fit, the entry is left as it is and false is
// returned.
bool FormatEntry(char* entry, size_t entrySize, const char* type, int serial, const char* host);

}  // namespace discovery

#endif
