// What a reply to "*idn?" tells about the instrument: its type, its firmware
// version and whether (and how) it has a register channel.
#ifndef SOCKETRELAY_IDENTIFICATION_H
#define SOCKETRELAY_IDENTIFICATION_H

#include "relay_visa.h"

namespace identification {

constexpr int kVersionCapacity = 100;         // 99 characters and the NUL
extern const char kFirstRegisterFirmware[];   // "3.20.326"
extern const char kFirstAlwaysAckFirmware[];  // "3.20.348"

struct Identity {
    DEVICETYPE type = DEVICETYPE_UNKNOWN;
    char version[kVersionCapacity] = {};
    bool registerChannel = false;  // known type and firmware from the first register generation
    bool oldBehavior = false;      // register firmware before acknowledgements became unconditional
};

// reply is NUL-terminated. A version word longer than 99 characters is cut.
Identity ParseIdentification(const char* reply);

}  // namespace identification

#endif
