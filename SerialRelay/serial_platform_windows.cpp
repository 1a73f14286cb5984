/*
 * Windows side of the serial platform calls: a port name is opened through the device namespace,
 * the handle travels as an integer and modem lines are switched with EscapeCommFunction.
 */
#include "serial_platform.h"

#include <windows.h>

#include "serial_port_name.h"

SerialHandle OpenSerialDevice(const char* portName)
{
    // Share mode 0 opens the port exclusively; OPEN_EXISTING fails instead of creating anything.
    HANDLE handle = CreateFileA(DeviceNamespacePath(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kInvalidSerialHandle : reinterpret_cast<SerialHandle>(handle);
}

int SetModemLine(SerialHandle handle, ModemLine line, bool raised)
{
    DWORD function;
    if (line == ModemLine::Rts) {
        function = raised ? SETRTS : CLRRTS;
    } else {
        function = raised ? SETDTR : CLRDTR;
    }
    return EscapeCommFunction(reinterpret_cast<HANDLE>(handle), function) ? 0 : -1;
}

void CloseSerialDevice(SerialHandle handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
