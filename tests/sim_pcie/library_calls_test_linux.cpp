// A shared library the test program loads calls open, mmap, ioctl, munmap and close by name: with
// the simulated driver linked into the program, those calls must reach it too.
#include <string>

#include "node_fixture.h"

extern "C" int simpcieProbeNode(const char* path, char* report, int size);

namespace {

using LibraryCalls = simpcie_test::SimPcieBus;

TEST_F(LibraryCalls, ReachTheSimulatedDriver)
{
    char report[512] = {};
    EXPECT_EQ(simpcieProbeNode("/dev/pax3", report, sizeof report), 0) << report;
    EXPECT_EQ(std::string(report), "reply Brantel,NEL,SIM1000/100123,4.1-3.05.100; interrupt 1; read position 256");
    EXPECT_EQ(simpcie_mapping_count(simpcie_test::kNel), 0);
    EXPECT_EQ(simpcie_test::lineOf(simpcie_test::kNel, 0), "*IDN?");
}

}  // namespace
