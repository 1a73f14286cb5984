/*
 * Turns the port names callers pass into the path each platform opens: on Linux a valid COM name
 * becomes a ttyS device, on Windows every name gets the device-namespace prefix.
 */
#include "serial_port_name.h"

#include <cctype>
#include <cstring>

namespace {
constexpr char kComPrefix[] = "COM";
constexpr size_t kComPrefixLength = sizeof kComPrefix - 1;
constexpr char kSerialDevicePrefix[] = "/dev/ttyS";
constexpr char kDeviceNamespace[] = "\\\\.\\";
}  // namespace

std::string SerialDevicePath(const char* portName)
{
    if (std::strncmp(portName, kComPrefix, kComPrefixLength) != 0)
        return portName;
    const char* digits = portName + kComPrefixLength;
    // A bare "COM" or a leading zero, as in "COM0" or "COM07", is not read as a COM number and the
    // name stays a path.
    if (*digits == '\0' || *digits == '0')
        return portName;
    unsigned long number = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return portName;
        number = number * 10 + static_cast<unsigned long>(*c - '0');
        // Checked after each digit, so a long digit run stops before the value can overflow;
        // "COM257" stays as it is.
        if (number > kMaxComPort)
            return portName;
    }
    // COM numbering starts at 1 and ttyS at 0: "COM3" gives "/dev/ttyS2".
    return kSerialDevicePrefix + std::to_string(number - 1);
}

std::string DeviceNamespacePath(const char* portName)
{
    const std::string name = portName;
    if (name.rfind(kDeviceNamespace, 0) == 0)
        return name;
    return kDeviceNamespace + name;
}
