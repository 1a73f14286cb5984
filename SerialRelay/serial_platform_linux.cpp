#include "serial_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "serial_port_name.h"

SerialHandle OpenSerialDevice(const char* portName)
{
    // Non-blocking so that a port without carrier does not stall the open; only ioctls follow.
    int fd = open(SerialDevicePath(portName).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? kInvalidSerialHandle : static_cast<SerialHandle>(fd);
}

int SetModemLine(SerialHandle handle, ModemLine line, bool raised)
{
    int bits = line == ModemLine::Rts ? TIOCM_RTS : TIOCM_DTR;
    return ioctl(static_cast<int>(handle), raised ? TIOCMBIS : TIOCMBIC, &bits) == 0 ? 0 : -1;
}

void CloseSerialDevice(SerialHandle handle)
{
    close(static_cast<int>(handle));
}
