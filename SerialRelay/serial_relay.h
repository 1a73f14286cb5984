/* Exports of libserialrelay.so: a serial port's modem lines as markers. */
#ifndef SERIALRELAY_H
#define SERIALRELAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* -1 when the port cannot be opened; calls on that handle do nothing. */
intptr_t SerialOpen(const char* portName);
int SerialClose(intptr_t port);
int SerialSetRTS(intptr_t port, int state);
int SerialSetDTR(intptr_t port, int state);

#ifdef __cplusplus
}
#endif

#endif
