// Console and time services of the demo; one implementation file per platform.
#ifndef NELDEMO_CONSOLE_H
#define NELDEMO_CONSOLE_H

#include <cstdint>

inline constexpr int kEndOfInput = -1;

// One key press without echo and without Enter on a terminal; otherwise the next character.
// kEndOfInput when input has ended.
int ReadKey();
// The next character of standard input (line-buffered); kEndOfInput at its end.
int ReadInputChar();
void SleepMilliseconds(unsigned milliseconds);
uint64_t MillisecondClock();
void YieldToOtherThreads();

// Start or stop the packet driver's service that LAN fast settings rely on.
bool ControlPacketService(bool start);

#endif
