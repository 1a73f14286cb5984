// sim_lan_instrument: a simulated signal source on the LAN, for tests and for trying scripts.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "lan/lan_options.h"
#include "lan/lan_server.h"
#include "lan/line_recorder.h"
#include "model/instrument.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sim::ParsedOptions parsed = sim::parseLanOptions(args);
    if (parsed.outcome == sim::ParsedOptions::Outcome::Help) {
        std::cout << sim::lanUsage("sim_lan_instrument");
        return sim::kExitOk;
    }
    if (parsed.outcome == sim::ParsedOptions::Outcome::Error) {
        std::cerr << "sim_lan_instrument: " << parsed.error << "\n(--help lists the options)\n";
        return sim::kExitUsage;
    }
    const sim::LanOptions& options = parsed.options;

    sim::Instrument instrument(options.identity);
    if (options.powerOn)
        instrument.withState([](sim::InstrumentState& state) { state.setEventStatusBits(sim::esr::kPowerOn); });

    std::unique_ptr<sim::LineRecorder> recorder;
    if (options.log || !options.recordPath.empty()) {
        recorder = std::make_unique<sim::LineRecorder>(options.recordPath, options.log);
        if (!recorder->ok()) {
            std::cerr << "sim_lan_instrument: cannot open record file " << options.recordPath << "\n";
            return sim::kExitUsage;
        }
    }
    return sim::runLanServer(options, instrument, recorder.get());
}
