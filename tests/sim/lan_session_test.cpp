// The portable part of sim_lan_instrument: command line, line framing and reply shaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lan/lan_options.h"
#include "lan/lan_session.h"

namespace {

using sim::LanOptions;
using sim::ParsedOptions;

// Takes the vector by value so tests can pass a braced list straight to parseLanOptions.
ParsedOptions parse(std::vector<std::string> args)
{
    return sim::parseLanOptions(args);
}

TEST(LanOptions, DefaultsServeANelOnTheScpiPort)
{
    const ParsedOptions parsed = parse({});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run);
    EXPECT_EQ(parsed.options.address, "127.0.0.1");
    EXPECT_EQ(parsed.options.port, 5025);
    EXPECT_EQ(parsed.options.identity.type, sim::InstrumentType::Nel);
    // idnReply builds the four comma-separated *IDN? fields from the identity alone.
    EXPECT_EQ(sim::idnReply(parsed.options.identity), "Brantel,NEL,SIM1000/100001,3.20.348");
}

// Options are mixed between the "--name value" and "--name=value" forms. Each parsed field is then
// checked one by one.
TEST(LanOptions, EveryOptionInBothForms)
{
    const ParsedOptions parsed = parse({"--type",
                                        "vor",
                                        "--serial=77",
                                        "--firmware",
                                        "3.20.326",
                                        "--maker",
                                        "M",
                                        "--model=VOR-X",
                                        "--opt",
                                        "NEL-B26,NEL-B140V",
                                        "--address",
                                        "127.0.0.9",
                                        "--port=0",
                                        "--silent",
                                        "--delay-ms",
                                        "15",
                                        "--split",
                                        "7:20",
                                        "--blob",
                                        "BLOB?=2048",
                                        "--blob=*IDN?=1000",
                                        "--close-after",
                                        "3",
                                        "--ready-fd",
                                        "9",
                                        "--record",
                                        "/tmp/x",
                                        "--log",
                                        "--pon",
                                        "--part",
                                        "P1",
                                        "--idn",
                                        "a,b,c"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.error;
    const LanOptions& o = parsed.options;
    EXPECT_EQ(o.identity.type, sim::InstrumentType::Vor);
    EXPECT_EQ(o.identity.serial, "77");
    EXPECT_EQ(o.identity.firmware, "3.20.326");
    EXPECT_EQ(o.identity.maker, "M");
    EXPECT_EQ(o.identity.model, "VOR-X");
    EXPECT_EQ(o.identity.partNumber, "P1");
    EXPECT_EQ(o.identity.options, "NEL-B26,NEL-B140V");
    EXPECT_EQ(o.identity.idnOverride, "a,b,c");
    EXPECT_EQ(o.address, "127.0.0.9");
    EXPECT_EQ(o.port, 0);
    EXPECT_TRUE(o.silent);
    EXPECT_EQ(o.delayMs, 15u);
    // "7:20" is read as the piece size, then the pause in milliseconds.
    EXPECT_EQ(o.splitBytes, 7u);
    EXPECT_EQ(o.splitPauseMs, 20u);
    ASSERT_EQ(o.blobs.size(), 2u);
    EXPECT_EQ(o.blobs[0].query, "BLOB?");
    EXPECT_EQ(o.blobs[0].size, 2048u);
    // In "--blob=*IDN?=1000", the text after the option name is split into the query "*IDN?" and
    // the size 1000.
    EXPECT_EQ(o.blobs[1].query, "*IDN?");
    EXPECT_EQ(o.blobs[1].size, 1000u);
    EXPECT_EQ(o.closeAfter, 3u);
    EXPECT_EQ(o.readyFd, 9);
    EXPECT_EQ(o.recordPath, "/tmp/x");
    EXPECT_TRUE(o.log);
    EXPECT_TRUE(o.powerOn);
}

// Every case must give Error with a non-empty message. The cases are: an unknown type, a port
// outside 0 to 65535 or with trailing text, non-numeric values, a split with a zero size, a
// missing pause or letters, a blob without size, with size 0, with an empty query or with an
// oversized size, close-after 0, an option missing its value, an unknown option, and a value
// attached to a flag.
TEST(LanOptions, RefusesBadValues)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--type", "ABC"},      {"--port", "65536"},   {"--port", "-1"},  {"--port", "50x"},
        {"--delay-ms", "soon"}, {"--split", "0:10"},   {"--split", "10"}, {"--split", "a:b"},
        {"--blob", "BLOB?"},    {"--blob", "BLOB?=0"}, {"--blob", "=10"}, {"--blob", "Q?=999999999999"},
        {"--close-after", "0"}, {"--ready-fd", "x"},   {"--serial"},      {"--bogus"},
        {"--silent=yes"},
    };
    for (const auto& args : bad) {
        const ParsedOptions parsed = parse(args);
        EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::Error) << args.front();
        EXPECT_FALSE(parsed.error.empty());
    }
    // --help gives Help even after valid options. The usage text must list --close-after.
    EXPECT_EQ(parse({"--port", "1", "--help"}).outcome, ParsedOptions::Outcome::Help);
    EXPECT_NE(sim::lanUsage("sim").find("--close-after"), std::string::npos);
}

// The assembler here has a 16-byte line limit. feed returns only lines completed by a line feed
// and keeps the unfinished tail for the next call.
TEST(LineAssembler, CutsLinesAcrossReceives)
{
    sim::LineAssembler assembler(16);
    EXPECT_TRUE(assembler.feed("*IDN").empty());
    auto lines = assembler.feed("?\nFREQ 1e9\n\nPOW");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "*IDN?");
    EXPECT_EQ(lines[1].text, "FREQ 1e9");
    // Two line feeds in a row give an empty line rather than being skipped.
    EXPECT_EQ(lines[2].text, "");
    lines = assembler.feed(" -3\r\n");
    ASSERT_EQ(lines.size(), 1u);
    // Only the line feed ends a line; a carriage return before it stays in the text.
    EXPECT_EQ(lines[0].text, "POW -3\r");
}

// With a limit of 8, the feeds "12345" and "6789" reach 9 bytes. The line is then dropped.
TEST(LineAssembler, DropsALineThatIsTooLongAndRecovers)
{
    sim::LineAssembler assembler(8);
    EXPECT_TRUE(assembler.feed("12345").empty());
    EXPECT_TRUE(assembler.feed("6789").empty());  // now 9 bytes: too long
    // Bytes up to the next line feed ("abc") are thrown away too. The dropped line comes out as
    // one overrun entry with empty text, and "OK" after it comes out normally.
    auto lines = assembler.feed("abc\nOK\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].overrun);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_FALSE(lines[1].overrun);
    EXPECT_EQ(lines[1].text, "OK");
    lines = assembler.feed("12345678\n");  // exactly the limit is fine
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].overrun);
}

// makeBlob must give exactly size bytes, with a single line feed as the last byte.
TEST(Blob, ExactSizeEndingInALineFeed)
{
    for (std::size_t size : {1u, 2u, 10u, 1000u, 2048u, 5000u}) {
        const std::string blob = sim::makeBlob("a,b,c,3.20.348", size);
        ASSERT_EQ(blob.size(), size);
        EXPECT_EQ(blob.back(), '\n');
        EXPECT_EQ(blob.find('\n'), size - 1);
    }
    // The text comes first, then a space, then filler starting "ABCD", then the line feed: 14 + 1
    // + 4 + 1 = 20.
    EXPECT_EQ(sim::makeBlob("a,b,c,3.20.348", 20), "a,b,c,3.20.348 ABCD\n");
    // When size is too small, the text is cut to size - 1 bytes ("a,b,") to leave room for the
    // line feed.
    EXPECT_EQ(sim::makeBlob("a,b,c,3.20.348", 5), "a,b,\n");
    // With empty text no space is written, and the filler starts right away.
    EXPECT_EQ(sim::makeBlob("", 5), "ABCD\n");
}

// Each test gets a fresh NEL instrument. The session drives that same object, so tests can read
// the resulting state by calling executeLine on it directly.
class LanSessionTest : public ::testing::Test {
protected:
    sim::LanSession session(const LanOptions& options) { return sim::LanSession(instrument, options, nullptr); }

    sim::Instrument instrument{sim::defaultIdentity(sim::InstrumentType::Nel)};
};

// One step per line. A query gets its reply plus a line feed, a plain command gets an empty
// optional, and "FREQ?;POW?" gets one reply joined by ';'.
TEST_F(LanSessionTest, RepliesEndInALineFeedAndCommandsAnswerNothing)
{
    LanOptions options;
    sim::LanSession s = session(options);
    const auto steps = s.receive("*IDN?\r\nFREQ 2e9\nFREQ?;POW?\n");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].reply, std::string("Brantel,NEL,SIM1000/100001,3.20.348\n"));
    EXPECT_FALSE(steps[1].reply);
    EXPECT_EQ(steps[2].reply, std::string("2000000000;-30\n"));
    for (const auto& step : steps)
        EXPECT_FALSE(step.close);
}

// Silent suppresses every reply, yet FREQ 3e9 still changes the instrument.
TEST_F(LanSessionTest, SilentStillExecutes)
{
    LanOptions options;
    options.silent = true;
    sim::LanSession s = session(options);
    const auto steps = s.receive("FREQ 3e9;FREQ?\n*IDN?\n");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(steps[0].reply);
    EXPECT_FALSE(steps[1].reply);
    EXPECT_EQ(instrument.executeLine("FREQ?"), std::string("3000000000"));
}

// closeAfter 2 marks the second step with close, and no step is produced for anything after it.
TEST_F(LanSessionTest, CloseAfterCountsLinesAndStopsThere)
{
    LanOptions options;
    options.closeAfter = 2;
    sim::LanSession s = session(options);
    const auto steps = s.receive("*OPC?\nOUTP ON\nOUTP OFF\n");
    ASSERT_EQ(steps.size(), 2u);  // the third line is never executed
    EXPECT_EQ(steps[0].reply, std::string("1\n"));
    EXPECT_FALSE(steps[0].close);
    // The close flag is on the step of the last allowed line, so a reply to that line could still
    // be sent before closing.
    EXPECT_TRUE(steps[1].close);
    EXPECT_EQ(instrument.executeLine("OUTP?"), std::string("1"));
}

// Blob matching ignores letter case. *OPT? has no blob and answers normally.
TEST_F(LanSessionTest, BlobsAnswerTheirQueryOnly)
{
    LanOptions options;
    options.blobs = {{"BLOB?", 2048}, {"*IDN?", 1000}};
    sim::LanSession s = session(options);
    const auto steps = s.receive("blob?\n*idn?\n*OPT?\n");
    ASSERT_EQ(steps.size(), 3u);
    ASSERT_TRUE(steps[0].reply && steps[1].reply);
    EXPECT_EQ(steps[0].reply->size(), 2048u);
    // BLOB? has no reply of its own, so the blob is filler only, like makeBlob with empty text.
    EXPECT_EQ(steps[0].reply->substr(0, 4), "ABCD");
    EXPECT_EQ(steps[1].reply->size(), 1000u);
    // A blob on a real query puts that query's reply at the front of the filler.
    EXPECT_EQ(steps[1].reply->rfind("Brantel,NEL,SIM1000/100001,3.20.348 ", 0), 0u);
    EXPECT_EQ(steps[2].reply, std::string("0\n"));
    // An invented blob query is no SCPI error.
    EXPECT_EQ(instrument.executeLine("SYST:ERR:COUN?"), std::string("0"));
}

// kMaxLineBytes + 10 bytes without a line feed give no step, because the line has not ended yet.
TEST_F(LanSessionTest, AnOverlongLineIsReportedAsInputBufferOverrun)
{
    LanOptions options;
    sim::LanSession s = session(options);
    const std::string huge(sim::kMaxLineBytes + 10, 'A');
    auto steps = s.receive(huge);
    EXPECT_TRUE(steps.empty());
    steps = s.receive("\n*ESR?;SYST:ERR?\n");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(steps[0].reply);
    // The line feed completes the overrun line, which gives a step without a reply. It records
    // -363 in the queue and changes the *ESR? value.
    EXPECT_EQ(steps[1].reply, std::string("8;-363,\"Input buffer overrun\"\n"));
}

}  // namespace
