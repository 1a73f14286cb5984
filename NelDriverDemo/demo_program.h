// The interactive demo: start-up, discovery and the command loop.
#ifndef NELDEMO_DEMO_PROGRAM_H
#define NELDEMO_DEMO_PROGRAM_H

#include <string>

#include "demo_arguments.h"
#include "relay_visa.h"
#include "serial_line.h"

inline constexpr int kResourceSize = 1024;
inline constexpr int kTextSize = 1024;

struct DemoState {
    ViBoolean fastModeDefault = 1;
    ViBoolean asyncDefault = 0;
    const SerialLine* serial = nullptr;
    SerialPortHandle port = kNoSerialPort;
    std::string banner;
    bool endNow = false;  // "e" ends the program at once
};

ViStatus DispatchCommand(ViSession vi, DemoState& state, const CommandWords& words);
void RunCommandLoop(ViSession vi, DemoState& state);
int RunDemo(int argc, char** argv);

#endif
