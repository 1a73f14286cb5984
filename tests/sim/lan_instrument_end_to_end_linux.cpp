// sim_lan_instrument over loopback TCP, started through SimProcess and spoken to with plain sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"
#include "tcp_test_client.h"

namespace {

using simsupport::SimConfig;
using simsupport::SimProcess;
using simsupport::TcpTestClient;
using namespace std::chrono_literals;

// The defaults are pinned here: port 5025 and an address inside 127.0.0.x. The resource string is
// built from that address and port in the TCPIP::address::port::SOCKET form.
TEST(SimLanInstrument, AnswersIdentificationOnItsOwnLoopbackAddress)
{
    SimProcess sim({"--type", "NEL", "--serial", "123456", "--firmware", "3.20.340"});
    EXPECT_EQ(sim.port(), 5025);
    EXPECT_EQ(sim.address().rfind("127.0.0.", 0), 0u);
    EXPECT_EQ(sim.resource(), "TCPIP::" + sim.address() + "::5025::SOCKET");

    TcpTestClient client(sim.address(), sim.port());
    // The query is sent in lower case, so identification must not depend on the letter case of the
    // header. The serial and firmware given on the command line appear in the reply as given.
    EXPECT_EQ(client.query("*idn?"), "Brantel,NEL,1441.0007k02/123456,3.20.340");
}

// Each SimProcess gets its own loopback address, so two simulators can listen side by side. The
// first is started with no arguments and must identify as a NEL.
TEST(SimLanInstrument, TwoInstancesGetDifferentAddresses)
{
    SimProcess first;
    SimProcess second({"--type", "PAX"});
    EXPECT_NE(first.address(), second.address());
    TcpTestClient a(first.address(), first.port());
    TcpTestClient b(second.address(), second.port());
    EXPECT_NE(a.query("*IDN?").find("NEL"), std::string::npos);
    EXPECT_NE(b.query("*IDN?").find("PAX"), std::string::npos);
}

}  // namespace
