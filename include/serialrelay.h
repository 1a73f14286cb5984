/* Exports of libserialrelay.so: a serial port's modem lines as markers.
 *
 * A port handle is the value SerialOpen returns; it belongs to the caller
 * until SerialClose. The library keeps no table of its own and starts no
 * threads; calls on one handle must not overlap. */
#ifndef SERIALRELAY_H
#define SERIALRELAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What SerialOpen returns when the port cannot be opened. */
#define SERIALRELAY_INVALID_PORT ((intptr_t)-1)

/* Opens a port for its modem lines only (no data is read or written).
 * portName: "COM1".."COM256" for /dev/ttyS0../dev/ttyS255, any other text is
 * a device path; the text is not kept. Returns the handle, or
 * SERIALRELAY_INVALID_PORT when portName is null or the port cannot be
 * opened; calls on that handle fail with -1 and touch nothing. */
intptr_t SerialOpen(const char* portName);

/* Closes the port; the handle is invalid afterwards. 0, or -1 for a handle
 * that SerialOpen cannot have returned. */
int SerialClose(intptr_t port);

/* Raise (state nonzero) or lower (0) the RTS or DTR line. 0 on success, -1
 * when the handle is invalid or the port refuses the change. */
int SerialSetRTS(intptr_t port, int state);
int SerialSetDTR(intptr_t port, int state);

#ifdef __cplusplus
}
#endif

#endif
