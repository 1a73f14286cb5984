// sim_lan_instrument: a simulated signal source on the LAN, for tests and for trying scripts.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "lan/lan_options.h"
#include "lan/lan_server.h"
#include "lan/line_recorder.h"
#include "lan/raw_endpoint.h"
#include "lan/register_channel.h"
#include "model/instrument.h"

int main(int argc, char** argv)
{
    // The arguments without the program name.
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
    // Sets the power-on bit of the event status before the server runs.
    if (options.powerOn)
        instrument.withState([](sim::InstrumentState& state) { state.setEventStatusBits(sim::esr::kPowerOn); });

    std::unique_ptr<sim::LineRecorder> recorder;
    // The line recorder exists only when logging or a record file is asked for; otherwise the
    // server gets a null recorder.
    if (options.log || !options.recordPath.empty()) {
        recorder = std::make_unique<sim::LineRecorder>(options.recordPath, options.log);
        if (!recorder->ok()) {
            std::cerr << "sim_lan_instrument: cannot open record file " << options.recordPath << "\n";
            return sim::kExitUsage;
        }
    }

    // The register channel is up before the server says it listens.
    std::unique_ptr<sim::FrameRecorder> frames;
    std::unique_ptr<sim::RegisterChannel> channel;
    std::unique_ptr<sim::RawEndpoint> raw;
    // The register channel runs only when an interface is named. Its frame record is optional, but
    // once asked for it must open, or the program exits with the usage status.
    if (!options.rawInterface.empty()) {
        if (!options.rawRecordPath.empty()) {
            frames = std::make_unique<sim::FrameRecorder>(options.rawRecordPath);
            if (!frames->ok()) {
                std::cerr << "sim_lan_instrument: cannot open frame record " << options.rawRecordPath << "\n";
                return sim::kExitUsage;
            }
        }
        channel = std::make_unique<sim::RegisterChannel>(instrument, options.raw, options.address);
        // raw is declared after channel and frames, so it is destroyed first and its thread never
        // outlives what it uses.
        raw = std::make_unique<sim::RawEndpoint>(*channel, frames.get());
        std::string error;
        // Failing to get the socket or the interface exits with kExitCannotListen before the
        // server starts.
        if (!raw->start(options.rawInterface, error)) {
            std::cerr << "sim_lan_instrument: register channel on " << options.rawInterface << ": " << error << "\n";
            return sim::kExitCannotListen;
        }
    }
    // Blocks until the server returns. Its status becomes the exit status once the register thread
    // is stopped and joined.
    const int status = sim::runLanServer(options, instrument, recorder.get());
    if (raw)
        raw->stop();
    return status;
}
