// The few operating-system calls of the serial-line library; one file per platform.
#ifndef SERIALRELAY_SERIAL_PLATFORM_H
#define SERIALRELAY_SERIAL_PLATFORM_H

#include <cstdint>

using SerialHandle = intptr_t;
inline constexpr SerialHandle kInvalidSerialHandle = -1;

enum class ModemLine { Rts, Dtr };

SerialHandle OpenSerialDevice(const char* path);
// 0 on success, -1 when the line could not be changed.
int SetModemLine(SerialHandle handle, ModemLine line, bool raised);
void CloseSerialDevice(SerialHandle handle);

#endif
