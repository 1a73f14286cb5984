// The few operating-system calls of the serial-line library; one file per platform.
#ifndef SERIALRELAY_SERIAL_PLATFORM_H
#define SERIALRELAY_SERIAL_PLATFORM_H

#include <cstdint>

using SerialHandle = intptr_t;
inline constexpr SerialHandle kInvalidSerialHandle = -1;

enum class ModemLine { Rts, Dtr };

// portName as the caller gave it, not empty; each platform maps it to its
// device path (serial_port_name.h).
SerialHandle OpenSerialDevice(const char* portName);
// 0 on success, -1 when the line could not be changed.
int SetModemLine(SerialHandle handle, ModemLine line, bool raised);
void CloseSerialDevice(SerialHandle handle);

#endif
