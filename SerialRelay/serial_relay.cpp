/*
 * C exports that open a serial port and raise or drop its RTS and DTR lines; handles come from the
 * platform layer and are range-checked before any platform call uses them.
 */
#include "serialrelay.h"

#include <climits>
#include <string>

#include "relay_export.h"
#include "serial_platform.h"

namespace {

constexpr int kFailed = -1;

// Nothing may escape through the C boundary.
template <typename Body>
auto Guarded(Body body, decltype(body()) onException) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return onException;
    }
}

bool Usable(intptr_t port)
{
    // Refuses negative handles, including the -1 of a failed open, and values that do not fit an
    // int.
    return port >= 0 && port <= INT_MAX;
}

int SetLine(intptr_t port, ModemLine line, int state)
{
    if (!Usable(port))
        return kFailed;
    // Any nonzero state raises the line; 0 drops it.
    return SetModemLine(port, line, state != 0);
}

}  // namespace

RELAY_EXPORT_C intptr_t SerialOpen(const char* portName)
{
    return Guarded(
        [&]() -> intptr_t {
            if (portName == nullptr || *portName == '\0')
                return kInvalidSerialHandle;
            return OpenSerialDevice(portName);
        },
        kInvalidSerialHandle);
}

RELAY_EXPORT_C int SerialClose(intptr_t port)
{
    if (!Usable(port))
        return kFailed;
    CloseSerialDevice(port);
    return 0;
}

RELAY_EXPORT_C int SerialSetRTS(intptr_t port, int state)
{
    return SetLine(port, ModemLine::Rts, state);
}

RELAY_EXPORT_C int SerialSetDTR(intptr_t port, int state)
{
    return SetLine(port, ModemLine::Dtr, state);
}
