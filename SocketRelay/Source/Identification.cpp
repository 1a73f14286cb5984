#include "Identification.h"

#include <cstdio>
#include <cstring>

namespace identification {

const char kFirstRegisterFirmware[] = "3.20.326";
const char kFirstAlwaysAckFirmware[] = "3.20.348";

namespace {

// The version is the fourth comma-separated field, or the word after the
// first '-' in it when the reply holds a '-' anywhere.
void ScanVersion(const char* reply, char* version)
{
    version[0] = '\0';
    const char* format = std::strchr(reply, '-') ? "%*[^,],%*[^,],%*[^,],%*[^-]-%99s" : "%*[^,],%*[^,],%*[^,],%99s";
    if (std::sscanf(reply, format, version) != 1)
        version[0] = '\0';
    if (version[0] == '0')
        std::memmove(version, version + 1, std::strlen(version));
}

DEVICETYPE TypeOf(const char* reply)
{
    if (std::strstr(reply, "PAX"))
        return DEVICETYPE_PAX;
    if (std::strstr(reply, "NEL"))
        return DEVICETYPE_NEL;
    if (std::strstr(reply, "VOR"))
        return DEVICETYPE_VOR;
    return DEVICETYPE_UNKNOWN;
}

}  // namespace

Identity ParseIdentification(const char* reply)
{
    Identity identity;
    if (!reply)
        return identity;
    ScanVersion(reply, identity.version);
    identity.type = TypeOf(reply);
    // Versions compare as text, so "10.0.0" sorts below "3.20.326".
    if (identity.type != DEVICETYPE_UNKNOWN && std::strcmp(identity.version, kFirstRegisterFirmware) >= 0) {
        identity.registerChannel = true;
        identity.oldBehavior = std::strcmp(identity.version, kFirstAlwaysAckFirmware) < 0;
    }
    return identity;
}

}  // namespace identification
