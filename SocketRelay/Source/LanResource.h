// The LAN resource grammar: TCPIP::host::port::SOCKET in any letter case.
#ifndef SOCKETRELAY_LAN_RESOURCE_H
#define SOCKETRELAY_LAN_RESOURCE_H

#include <cstddef>

namespace lanresource {

constexpr size_t kWorkBufferSize = 1000;  // 999 characters and the NUL

struct LanResource {
    char host[kWorkBufferSize];  // lower-cased
    int port;                    // value of the port's leading digits (0 without digits)
};

// False for anything but the accepted form, and for a string that does not
// fit the work buffer (it is refused, not cut).
bool ParseLanResource(const char* name, LanResource& out);

}  // namespace lanresource

#endif
