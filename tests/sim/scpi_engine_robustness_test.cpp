// Arbitrary bytes and scrambled commands through the SCPI engine and the line framing: nothing
// crashes (the sanitizer builds watch the memory), the error queue stays bounded, and every reply
// is one line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lan/lan_session.h"
#include "model/instrument.h"

namespace {

// Fragments for random lines: headers, separators, quotes, numbers (including 1e400, beyond double
// range), suffixes, keywords and control characters.
const std::vector<std::string> kPieces = {
    "*IDN?",
    "*OPT?",
    "*RST",
    "*CLS",
    "*ESR?",
    "*OPC?",
    "&GTR",
    ":FREQ",
    "FREQ?",
    ":SOUR",
    ":POW",
    "POW?",
    "OUTP",
    "OUTP?",
    ":SOUR:IQ:STAT",
    "IQ:STAT?",
    ":SOUR:LOSC:FREQ?",
    ":SOUR:LOSC:POW?",
    "SOUR:SETT:APPL",
    ":CONN:TRIG:OMOD",
    "OMOD?",
    ":SYST:ERR?",
    "SYST:ERR:ALL?",
    ":GEN:NUMB",
    ":GEN:SEL?",
    ":GEN:EVEN",
    " ",
    ";",
    ",",
    ":",
    "?",
    "\"",
    "'",
    "\"IdPNelFreq\"",
    "1e9",
    "-10",
    "1e400",
    "#H",
    "#B2",
    "ON",
    "OFF",
    "MAX",
    "GHz",
    "dBm",
    "MLAT",
    "PEMS",
    "\r",
    "\t",
    "*",
    "&",
    "1.2.3",
    "\"\"",
    "'a''b'",
};

// Builds a line of 0 to 12 parts. Each part has a one-in-six chance of being a random byte from 0
// to 255, which may be a line feed or NUL; otherwise it is a random piece. A line with zero parts
// is empty.
std::string randomLine(std::mt19937& random)
{
    std::string line;
    const int parts = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < parts; ++i) {
        if (std::uniform_int_distribution<int>(0, 5)(random) == 0)
            line += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        else
            line += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(random)];
    }
    return line;
}

// The random generator is seeded from the type, so each run replays the same 20,000 lines for all
// three instrument types.
TEST(ScpiEngineRobustness, RandomLinesKeepTheInstrumentSound)
{
    for (sim::InstrumentType type : {sim::InstrumentType::Pax, sim::InstrumentType::Nel, sim::InstrumentType::Vor}) {
        sim::Instrument instrument(sim::defaultIdentity(type));
        std::mt19937 random(1234u + static_cast<unsigned>(type));
        for (int i = 0; i < 20000; ++i) {
            const std::string line = randomLine(random);
            const std::optional<std::string> reply = instrument.executeLine(line);
            // A random byte can put a line feed into the line itself. Such lines are left out of
            // the one-line reply check.
            if (reply && line.find('\n') == std::string::npos) {
                ASSERT_EQ(reply->find('\n'), std::string::npos) << line;
            }
            const std::size_t queued =
                instrument.withState([](const sim::InstrumentState& state) { return state.errors().size(); });
            // After every line the error queue must hold at most its default capacity.
            ASSERT_LE(queued, sim::ErrorQueue::kDefaultCapacity);
        }
        // Still answers normally afterwards.
        instrument.executeLine("*RST;*CLS");
        // After reset and clear, a normal compound line must work and leave no error.
        EXPECT_EQ(instrument.executeLine("FREQ 2e9;FREQ?;SYST:ERR?"), std::string("2000000000;0,\"No error\""));
    }
}

// The same random text goes through the session. Only one chunk in three gets a line feed, so many
// lines span several receives.
TEST(ScpiEngineRobustness, RandomByteStreamsThroughTheLineFraming)
{
    sim::Instrument instrument(sim::defaultIdentity(sim::InstrumentType::Nel));
    sim::LanOptions options;
    sim::LanSession session(instrument, options, nullptr);
    std::mt19937 random(99);
    std::size_t lines = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string bytes = randomLine(random);
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
            bytes += '\n';
        for (const sim::LanSession::Step& step : session.receive(bytes)) {
            ++lines;
            // Every reply the session produces must be non-empty and end in a line feed. With
            // default options no step asks to close.
            if (step.reply) {
                ASSERT_FALSE(step.reply->empty());
                ASSERT_EQ(step.reply->back(), '\n');
            }
            ASSERT_FALSE(step.close);
        }
    }
    EXPECT_GT(lines, 0u);
    // A partial line left from the random stream is ended first; the next line is whole.
    session.receive("\n");
    // After the lone line feed, a whole *OPC? line gives exactly one step with its normal reply.
    const auto steps = session.receive("*OPC?\n");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].reply, std::string("1\n"));
}

}  // namespace
