// Serves one simulated instrument over TCP until SIGTERM or SIGINT.
#ifndef SIM_LAN_SERVER_H
#define SIM_LAN_SERVER_H

#include "lan/lan_options.h"
#include "lan/line_recorder.h"
#include "model/instrument.h"

namespace sim {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitCannotListen = 2,
    kExitAddressInUse = 3,
};

// Listens, prints "listening ADDR:PORT", serves every client on its own thread, and returns an
// ExitCode once stopped by a signal or when it cannot listen.
int runLanServer(const LanOptions& options, Instrument& instrument, LineRecorder* recorder);

}  // namespace sim

#endif
