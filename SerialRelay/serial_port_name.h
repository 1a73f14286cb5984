// Maps the port names callers use to device paths; pure logic.
#ifndef SERIALRELAY_SERIAL_PORT_NAME_H
#define SERIALRELAY_SERIAL_PORT_NAME_H

#include <string>

// "COMn" (n from 1 to kMaxComPort) names /dev/ttyS(n-1); any other name is a path itself.
inline constexpr unsigned long kMaxComPort = 256;
std::string SerialDevicePath(const char* portName);

// Windows: every name in the device namespace ("COM10" and up are reached only
// there, the short names work there too); a name already in it stays as it is.
std::string DeviceNamespacePath(const char* portName);

#endif
