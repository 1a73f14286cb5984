// sim_lan_instrument over loopback TCP, started through SimProcess and spoken to with plain sockets.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"
#include "tcp_test_client.h"

namespace {

using simsupport::SimConfig;
using simsupport::SimProcess;
using simsupport::TcpTestClient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Builds a SimConfig from simulator arguments. The tests that read recorded lines back through
// SimProcess pass record as true.
SimConfig config(std::vector<std::string> args, bool record = false)
{
    SimConfig c;
    c.args = std::move(args);
    c.record = record;
    return c;
}

TEST(SimLanInstrument, AnswersIdentificationOnItsOwnLoopbackAddress)
{
    SimProcess sim({"--type", "NEL", "--serial", "123456", "--firmware", "3.20.340", "--opt", "NEL-B26,NEL-B140V"});
    EXPECT_EQ(sim.port(), 5025);
    EXPECT_EQ(sim.address().rfind("127.0.0.", 0), 0u);
    EXPECT_EQ(sim.resource(), "TCPIP::" + sim.address() + "::5025::SOCKET");

    TcpTestClient client(sim.address(), sim.port());
    // The --opt value must come back from *OPT? exactly as it was passed.
    EXPECT_EQ(client.query("*idn?"), "Brantel,NEL,SIM1000/123456,3.20.340");
    EXPECT_EQ(client.query("*OPT?"), "NEL-B26,NEL-B140V");
}

TEST(SimLanInstrument, TwoInstancesGetDifferentAddresses)
{
    SimProcess first;
    SimProcess second({"--type", "PAX"});
    EXPECT_NE(first.address(), second.address());
    TcpTestClient a(first.address(), first.port());
    TcpTestClient b(second.address(), second.port());
    EXPECT_NE(a.query("*IDN?").find(",NEL,"), std::string::npos);
    EXPECT_NE(b.query("*IDN?").find(",PAX,"), std::string::npos);
}

// The second simulator reuses the first one's address and default port. Its constructor must throw
// a runtime_error whose message contains "address in use"; listening a second time counts as a
// failure.
TEST(SimLanInstrument, ATakenAddressIsReported)
{
    SimProcess first;
    SimConfig same;
    same.address = first.address();
    try {
        SimProcess second(same);
        FAIL() << "a second simulator listened on " << first.address();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("address in use"), std::string::npos) << error.what();
    }
}

// Port 0 lets the system choose the port. sim.port() must then report the real, nonzero port, and
// a client must be able to reach it.
TEST(SimLanInstrument, PortZeroPicksAFreePort)
{
    SimConfig c;
    c.port = 0;
    SimProcess sim(c);
    EXPECT_GT(sim.port(), 0);
    TcpTestClient client(sim.address(), sim.port());
    EXPECT_EQ(client.query("*OPC?"), "1");
}

// Four clients each run 100 rounds against one simulator at the same time.
TEST(SimLanInstrument, ServesSeveralClientsAtOnceWithoutMixingLines)
{
    SimProcess sim;
    constexpr int kClients = 4;
    constexpr int kRounds = 100;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    // Failures inside the threads are only counted in atomics and checked after every thread has
    // joined. Connection or query exceptions go to failed, and replies that differ from the value
    // sent go to wrong.
    std::atomic<int> failed{0};
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            try {
                TcpTestClient client(sim.address(), sim.port());
                for (int i = 0; i < kRounds; ++i) {
                    // Each value is different for every client and round: client 2, round 7 gives
                    // 2000002007. A reply delivered to the wrong connection, or a line mixed with
                    // another client's, then shows up as a mismatch.
                    const std::string frequency = std::to_string(2000000000 + c * 1000 + i);
                    // The set and the query travel on one line. The reply equals the value only if
                    // no other client's FREQ runs between the two commands of that line.
                    if (client.query(":FREQ " + frequency + ";:FREQ?") != frequency)
                        ++wrong;
                }
            } catch (const std::exception&) {
                ++failed;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // A fresh connection afterwards confirms that none of the 400 lines left an SCPI error in the
    // queue.
    TcpTestClient client(sim.address(), sim.port());
    EXPECT_EQ(client.query("SYST:ERR:ALL?"), "0,\"No error\"");
}

TEST(SimLanInstrument, ErrorsShowInTheStatusAndTheQueue)
{
    SimProcess sim;
    TcpTestClient client(sim.address(), sim.port());
    // Both lines go out in one write with nothing read in between. FOO is an unknown header and
    // -200 is rejected by POW, so each line leaves its own error.
    client.send("FOO\n:POW -200\n");
    // The queue is drained oldest first. :SYST:ERR? returns the header error, ALL? returns what
    // remains (the range error), and the queue is then empty.
    EXPECT_EQ(client.query("*ESR?"), "48");
    EXPECT_EQ(client.query(":SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(client.query("SYST:ERR:ALL?"), "-222,\"Data out of range\"");
    EXPECT_EQ(client.query(":SYST:ERR?"), "0,\"No error\"");
}

// A reply leaves in one send: a client reading whatever has arrived gets it in one piece.
TEST(SimLanInstrument, EachReplyArrivesInOnePiece)
{
    // BLOB? and BIG? are invented queries that answer with filler of the given size. *IDN? checks
    // that an ordinary reply also arrives as a single chunk.
    SimProcess sim({"--blob", "BLOB?=2048", "--blob", "BIG?=5000"});
    TcpTestClient client(sim.address(), sim.port());
    for (const char* query : {"BLOB?", "BIG?", "*IDN?"}) {
        client.send(std::string(query) + "\n");
        const TcpTestClient::Reply reply = client.readReply();
        ASSERT_TRUE(reply.complete) << query;
        EXPECT_EQ(reply.chunks.size(), 1u) << query;
    }
}

// Matching of blob queries ignores letter case: blob2k? is registered but BLOB2K? is asked, and
// BLOB5K? is registered but blob5k? is asked. Registering *IDN? replaces its normal reply with a
// 1000-byte blob.
TEST(SimLanInstrument, BlobsHaveExactlyTheirSize)
{
    SimProcess sim({"--blob", "BLOB?=1000", "--blob", "blob2k?=2048", "--blob", "BLOB5K?=5000", "--blob",
                    "MEG?=1000000", "--blob", "*IDN?=1000"});
    TcpTestClient client(sim.address(), sim.port());
    const struct {
        const char* query;
        std::size_t size;
    } cases[] = {{"BLOB?", 1000}, {"BLOB2K?", 2048}, {"blob5k?", 5000}, {"MEG?", 1000000}, {"*IDN?", 1000}};
    for (const auto& c : cases) {
        client.send(std::string(c.query) + "\n");
        const TcpTestClient::Reply reply = client.readBytes(c.size);
        ASSERT_EQ(reply.text.size(), c.size) << c.query;
        // The only line feed is the last byte, so a client that reads up to a line feed consumes
        // the blob exactly.
        EXPECT_EQ(reply.text.find('\n'), c.size - 1) << c.query;
        // Nothing follows: the next reply is the next query's own.
        EXPECT_EQ(client.query("*OPC?"), "1") << c.query;
    }
    client.send("*IDN?\n");
    // The padded identification starts with the default identity followed by a space before the
    // filler.
    EXPECT_EQ(client.readBytes(1000).text.rfind("Brantel,NEL,SIM1000/100001,3.20.348 ", 0), 0u);
}

// --split 100:50 sends pieces of 100 bytes with a 50 ms pause between them. A 450-byte blob
// therefore leaves as 100, 100, 100, 100 and 50 bytes.
TEST(SimLanInstrument, SplitSendsPiecesOfTheGivenSize)
{
    SimProcess sim({"--split", "100:50", "--blob", "BLOB?=450"});
    TcpTestClient client(sim.address(), sim.port());
    client.send("BLOB?\n");
    const TcpTestClient::Reply reply = client.readReply(2s);
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.text.size(), 450u);
    EXPECT_GE(reply.chunks.size(), 2u);
    // However the pieces were gathered by the receiver, none was cut.
    std::size_t received = 0;
    // The receiver may merge several pieces into one read. So only the running total at each chunk
    // boundary is checked: it must be a multiple of 100 everywhere except at the final total.
    for (std::size_t chunk : reply.chunks) {
        received += chunk;
        if (received != reply.text.size()) {
            EXPECT_EQ(received % 100, 0u);
        }
    }
}

// The elapsed time covers the whole query from send to reply. It must be at least the configured
// 200 ms.
TEST(SimLanInstrument, DelayHoldsEveryReply)
{
    SimProcess sim({"--delay-ms", "200"});
    TcpTestClient client(sim.address(), sim.port());
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(client.query("*OPC?"), "1");
    EXPECT_GE(Clock::now() - start, 200ms);
}

// The recorded line proves that *IDN? reached the simulator. The idle socket proves that no reply
// was sent.
TEST(SimLanInstrument, SilentExecutesButNeverAnswers)
{
    SimProcess sim(config({"--silent"}, true));
    TcpTestClient client(sim.address(), sim.port());
    client.send("*IDN?\n");
    EXPECT_EQ(sim.waitForRecordedLines(1), std::vector<std::string>{"*IDN?"});
    // This is checked only after the line was recorded, so the 100 ms wait starts once the query
    // has been handled.
    EXPECT_FALSE(client.readableWithin(100ms));
}

// With --close-after 2, *OPC? is line one and OUTP ON is line two, after which the server closes
// the connection.
TEST(SimLanInstrument, CloseAfterEndsTheConnectionAfterThatManyLines)
{
    SimProcess sim({"--close-after", "2"});
    TcpTestClient client(sim.address(), sim.port());
    EXPECT_EQ(client.query("*OPC?"), "1");
    client.send("OUTP ON\n");
    // OUTP ON sends no reply, so the close is the only sign that the second line was reached.
    EXPECT_TRUE(client.waitForClose());

    // A new connection still sees OUTP ON. The instrument state outlives the connection that
    // changed it.
    TcpTestClient again(sim.address(), sim.port());
    EXPECT_EQ(again.query("OUTP?"), "1");
}

// Recording keeps each line as it arrived, including the carriage return of a CRLF ending.
TEST(SimLanInstrument, RecordsEveryLineExactlyAsReceived)
{
    SimProcess sim(config({}, true));
    TcpTestClient client(sim.address(), sim.port());
    // readReply consumes the *IDN? reply. This lets the following query read only its own answer.
    client.send("*IDN?\r\n:FREQ 1000000000\n");
    client.readReply();
    EXPECT_EQ(client.query("*OPC?"), "1");
    EXPECT_EQ(sim.recordedLines(), (std::vector<std::string>{"*IDN?\r", ":FREQ 1000000000", "*OPC?"}));
}

// A 4,000,000-byte reply is never read. The simulator is then stuck in a blocking send while
// stop() runs.
TEST(SimLanInstrument, StopsCleanlyWhileClientsAreConnectedOrNotReading)
{
    SimProcess sim({"--blob", "MEG?=4000000"});
    TcpTestClient idle(sim.address(), sim.port());
    TcpTestClient stuck(sim.address(), sim.port());
    stuck.send("MEG?\n");  // never read: the simulator's send blocks
    // Waiting for the first bytes of the reply makes sure the server has begun sending before stop
    // is called.
    EXPECT_TRUE(stuck.readableWithin(5s));
    // stop() must return 0 despite the blocked send. The idle client must then see its connection
    // closed.
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_TRUE(idle.waitForClose());
}

// Runs the simulator binary through the shell with all output discarded. Returns its exit code, or
// -1 when it did not exit normally.
int runSimulator(const std::string& args)
{
    const int status = std::system((SimProcess::binaryPath() + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --help exits 0. An unknown option, an unknown type, and an address that is no valid IPv4 address
// each exit 1.
TEST(SimLanInstrument, CommandLineErrorsAndHelp)
{
    EXPECT_EQ(runSimulator("--help"), 0);
    EXPECT_EQ(runSimulator("--bogus"), 1);
    EXPECT_EQ(runSimulator("--type XYZ"), 1);
    EXPECT_EQ(runSimulator("--address 300.1.1.1 --port 0"), 1);
}

}  // namespace
