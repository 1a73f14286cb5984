// NelDriverDemo on the simulated PCIe bus, as a user runs it: the simulated driver is preloaded
// into the program and configured through the environment, the program finds the real PCIe
// library beside its bin directory.
#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

constexpr auto kBound = 30s;
// Invented identities: two upconverters behind the first two nodes.
constexpr char kTwoUpconverters[] =
    "SIMPCIE_CONFIG=pax0 type=NEL serial=100123 firmware=3.20.348;pax1 type=NEL serial=100124 firmware=3.20.348";
constexpr char kResource[] = "PCIe::0x1e5d::0x2b1f::100123::INSTR";

std::vector<std::string> Environment(const std::string& config)
{
    return {"LD_PRELOAD=" DEMO_PRELOAD, config};
}

bool LibraryMapped(int pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libpcierelay.so") != std::string::npos;
}

TEST(DemoOnPcie, ResourceOnTheCommandLineWithFastMode)
{
    ChildProcess demo(DEMO_PROGRAM, {kResource}, {Environment(kTwoUpconverters)});
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.waitForOutput("Enter command >", kBound)) << demo.output();
    demo.send("fm?\nf 2.5GHz\nf?\nl -5\nl?\ni?\nscpi? :FREQ?\nq\n");
    ASSERT_TRUE(demo.waitForOutput("Press Enter ...", kBound)) << demo.output();
    demo.send("\n");
    EXPECT_EQ(demo.waitForExit(kBound), 0) << demo.output();
    const std::string& out = demo.output();
    EXPECT_NE(out.find("Fast Mode = ON"), std::string::npos) << out;
    EXPECT_NE(out.find("Freq = 2.500000 GHz"), std::string::npos) << out;
    EXPECT_NE(out.find("Level = -5.000000 dBm"), std::string::npos) << out;
    EXPECT_NE(out.find("/100123"), std::string::npos) << out;
    EXPECT_NE(out.find("2500000000"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unknown Device Type"), std::string::npos) << out;
    EXPECT_EQ(out.find("VisaError"), std::string::npos) << out;
}

TEST(DemoOnPcie, DiscoveryListsBothAndTheKeySelectsTheSecond)
{
    ChildProcess demo(DEMO_PROGRAM, {"pcie"}, {Environment(kTwoUpconverters)});
    ASSERT_TRUE(demo.waitForOutput("Select serial number (1...2 or hit ESC) ", kBound)) << demo.output();
    EXPECT_NE(demo.output().find("Found 2 NEL device(s) on the PCIe bus:\n100123\n100124\n\n"), std::string::npos)
        << demo.output();
    demo.send("x92");  // neither x nor 9 selects anything
    ASSERT_TRUE(demo.waitForOutput("Enter command >", kBound)) << demo.output();
    demo.send("i?\nq\n");
    ASSERT_TRUE(demo.waitForOutput("Press Enter ...", kBound)) << demo.output();
    demo.send("\n");
    EXPECT_EQ(demo.waitForExit(kBound), 0) << demo.output();
    EXPECT_NE(demo.output().find("/100124"), std::string::npos) << demo.output();
    EXPECT_NE(demo.output().find("NelDriverDemo pcie"), std::string::npos) << demo.output();
}

TEST(DemoOnPcie, EnumerateCommandListsTheBusAndEnds)
{
    ChildProcess demo(DEMO_PROGRAM, {kResource}, {Environment(kTwoUpconverters)});
    ASSERT_TRUE(demo.waitForOutput("Enter command >", kBound)) << demo.output();
    demo.send("e\n");
    EXPECT_EQ(demo.waitForExit(kBound), 0) << demo.output();
    EXPECT_NE(demo.output().find("Found 2 NEL device(s) on the PCIe bus:\n100123\n100124\n"), std::string::npos)
        << demo.output();
    EXPECT_EQ(demo.output().find("Press Enter"), std::string::npos) << demo.output();
}

TEST(DemoOnPcie, NoNodeAtAllFindsNothingAndSaysSoOnce)
{
    ChildProcess demo(DEMO_PROGRAM, {"pcie"}, {Environment("SIMPCIE_CONFIG=")});
    EXPECT_EQ(demo.waitForExit(kBound), 0) << demo.output();
    const std::string& out = demo.output();
    EXPECT_NE(out.find("Found 0 NEL device(s) on the PCIe bus:"), std::string::npos) << out;
    const std::string line = "pcie open to /dev/pax0 failed errno = 2";
    const auto first = out.find(line);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;
}

// A resource that names no instrument while instruments are on the bus: the failed open leaves
// the driver open, the demo closes its resource manager and the binder unloads the library. No
// device thread may then be left running in unloaded code while the demo waits at its pause.
TEST(DemoOnPcie, ResourceNamingNoInstrumentLeavesNoThreadBehindTheUnload)
{
    ChildProcess demo(DEMO_PROGRAM, {"PCIe::0x1e5d::0x2b1f::4711::INSTR"}, {Environment(kTwoUpconverters)});
    ASSERT_TRUE(demo.waitForOutput("Press Enter ...", kBound)) << demo.output();
    EXPECT_NE(demo.output().find("open FAILED status = 0xbfff0011"), std::string::npos) << demo.output();
    EXPECT_FALSE(LibraryMapped(demo.pid())) << "the binder should have unloaded the library";
    // Device threads wake every 200 ms; a stray one would end the program well within this.
    EXPECT_EQ(demo.waitForExit(1500ms), -1);
    EXPECT_EQ(demo.terminatingSignal(), -1) << "the demo died at its pause:\n" << demo.output();
    demo.send("\n");
    EXPECT_EQ(demo.waitForExit(kBound), 0) << demo.output();
}

}  // namespace
