// Reading an instrument's answer to "*IDN?": maker, model, an identification field whose part
// after the first "/" is the serial number, and the firmware version.
#ifndef BRANTEL_IDENTIFICATION_REPLY_H
#define BRANTEL_IDENTIFICATION_REPLY_H

#include <cstddef>

namespace Brantel {

// Short type names, indexed by DEVICETYPE; the last one stands for a type not known.
constexpr int kDeviceNameCount = 4;
inline constexpr const char* devicenames[kDeviceNameCount] = {"PAX", "NEL", "VOR", "UNK"};

// The type whose name ("PAX", "NEL", "VOR", tried in that order) occurs first anywhere in the
// text; DEVICETYPE_UNKNOWN when none does.
int IdentifyDeviceType(const char* reply);

// The decimal number after the first "/" (with at least one character before it), as "%d" reads
// it; 0 when there is none or it does not fit an int.
int ReadSerialNumber(const char* reply);

// The firmware text: with a "-" anywhere in the reply, the word after the first "-" of the fourth
// field onwards, else the fourth field's first word; empty when the fields are not there. At most
// size - 1 characters are kept.
void ReadFirmwareVersion(const char* reply, char* firmware, std::size_t size);

}  // namespace Brantel

#endif
