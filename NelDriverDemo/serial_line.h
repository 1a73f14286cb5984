// Optional serial-line library whose RTS line marks a setting in progress.
#ifndef NELDEMO_SERIAL_LINE_H
#define NELDEMO_SERIAL_LINE_H

#include <cstdint>

#ifdef _WIN32
inline constexpr const char* kSerialLibraryFile = "SerialRelay.dll";
#else
inline constexpr const char* kSerialLibraryFile = "libserialrelay.so";
#endif

using SerialPortHandle = intptr_t;
inline constexpr SerialPortHandle kNoSerialPort = -1;

struct SerialLine {
    SerialPortHandle (*open)(const char* portName) = nullptr;
    int (*close)(SerialPortHandle port) = nullptr;
    int (*setRts)(SerialPortHandle port, int state) = nullptr;
    int (*setDtr)(SerialPortHandle port, int state) = nullptr;
};

// Loads the library once and never unloads it; missing library or exports stay null.
const SerialLine& LoadSerialLibrary();

#endif
