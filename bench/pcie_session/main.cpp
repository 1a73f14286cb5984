// The PCIe session layer against what it is built on: a fast setting (pcFastSetReal64), a fast
// query (pcFastQueryReal64) and a SCPI query (pcVQueryf) through the library on the simulated
// bus, each beside the same exchange made on the device transport directly, the simulated driver
// used directly and a plain-system-call floor. Rounds alternate, so every contender sees the same
// machine. Not a test: the figures depend on the machine.
//
//   bench_pcie_session [--iterations N] [--rounds R]
#include "HwPCIeClientDevice.h"
#include "PCIeDriverContract.h"
#include "bench_stats.h"
#include "direct_node.h"
#include "pcierelay.h"
#include "polling_floor.h"
#include "scpi_floor.h"
#include "sim_node.h"

#include "pcie/simpcie_control.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Brantel::CHwPCIeClientDevice;

constexpr int kDefaultIterations = 3000;
constexpr int kDefaultRounds = 6;
constexpr int kWarmup = 300;
constexpr double kSessionGoal = 1.10;  // session over the device transport used directly
constexpr double kFloorGoal = 2.0;     // session over the floor, every thread on one CPU
constexpr unsigned kBlockSize = 256;
// Id 1 serves both as the session's fast-register id and as the mask bit, 1 << 1.
constexpr ViUInt32 kFrequencyId = 1;
constexpr std::uint32_t kFrequencyBit = 1u << kFrequencyId;
constexpr unsigned kFrequencyOffset = 8;
constexpr int kNelType = 1;
constexpr unsigned kReplySize = 1000;
constexpr char kQuery[] = ":FREQ?\n";
// sizeof counts the terminating NUL, so the query goes out as its seven characters, newline
// included.
constexpr unsigned kQueryLength = sizeof kQuery - 1;
// Invented identities. The bench opens pax1 and pax2 itself before the library opens the driver,
// so the library finds only pax0.
constexpr const char* kConfiguration =
    "pax0 type=NEL serial=100123\npax1 type=NEL serial=100124\npax2 type=NEL serial=100125\n";
// The serial in the resource is pax0's, the node the library is left with.
constexpr char kResource[] = "PCIE::0x1e5d::NEL::100123::INSTR";

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_pcie_session: %s\n", what);
    std::exit(1);
}

// Unlike the device bench's Samples, this one carries a name for its failure message, computes its
// median on a copy, and can be reset so the warmup reuses the measured instances.
struct Samples {
    explicit Samples(const char* what) : name(what) {}

    void reset()
    {
        microseconds.clear();
        seconds = 0;
        count = 0;
    }

    const char* name;
    std::vector<double> microseconds;
    double seconds = 0;
    int count = 0;

    template <typename Op>
    void run(int iterations, Op&& op)
    {
        const Clock::time_point begin = Clock::now();
        for (int i = 0; i < iterations; ++i) {
            const Clock::time_point t0 = Clock::now();
            if (!op()) {
                std::fprintf(stderr, "bench_pcie_session: %s failed\n", name);
                std::exit(1);
            }
            microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        count += iterations;
    }

    bench::Figure figure()
    {
        bench::Figure f;
        if (microseconds.empty()) {
            return f;
        }
        std::vector<double> sorted = microseconds;
        // A copy is partitioned, so the stored samples keep their order.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        f.medianUs = sorted[sorted.size() / 2];
        f.ratePerSecond = count / seconds;
        f.valid = true;
        return f;
    }
};

// Packs the variadic arguments into a va_list for pcVQueryf; the const_casts only adapt the
// literals to its parameter types.
ViStatus Queryf(ViSession vi, const char* write, const char* read, ...)
{
    va_list ap;
    va_start(ap, read);
    const ViStatus status = pcVQueryf(vi, const_cast<ViString>(write), const_cast<ViString>(read), ap);
    va_end(ap);
    return status;
}

int ArgumentAfter(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            const int value = std::atoi(argv[i + 1]);
            return value > 0 ? value : fallback;
        }
    }
    return fallback;
}

void PrintRatio(const char* what, const bench::Figure& over, const bench::Figure& base, double goal)
{
    // A ratio at or below the goal prints met: medians of 11 µs over 10 µs give 1.10, which meets
    // kSessionGoal.
    const double ratio = over.medianUs / base.medianUs;
    std::printf("  median ratio %-46s %5.2f (goal: at most %.2f) -> %s\n", what, ratio, goal,
                ratio <= goal ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv)
{
    const int iterations = ArgumentAfter(argc, argv, "--iterations", kDefaultIterations);
    const int rounds = ArgumentAfter(argc, argv, "--rounds", kDefaultRounds);

    char error[256] = {};
    if (simpcie_configure(kConfiguration, error, sizeof error) != 0) {
        Fail(error);
    }
    benchpcie::SimNode deviceNode;
    benchpcie::SimNode directNode;
    if (!benchpcie::OpenSimNode("/dev/pax1", Brantel::kPaxSharedPageOffset, Brantel::kPaxRegisterPageOffset,
                                deviceNode) ||
        !benchpcie::OpenSimNode("/dev/pax2", Brantel::kPaxSharedPageOffset, Brantel::kPaxRegisterPageOffset,
                                directNode)) {
        Fail("cannot open /dev/pax1 and /dev/pax2 of the simulated driver");
    }
    CHwPCIeClientDevice device(deviceNode.fd, static_cast<Brantel::PCIeSharedMemoryStruct*>(deviceNode.shared),
                               static_cast<char*>(deviceNode.registers), kNelType, 100124, 1, nullptr, true);
    device.SetTransferBlockSize(kBlockSize);
    benchpcie::DirectNode direct(directNode);

    ViSession rm = 0;
    ViSession vi = 0;
    pcOpenDefaultRM(&rm);
    if (pcOpen(rm, const_cast<ViRsrc>(kResource), 0, 0, &vi) != VI_SUCCESS) {
        Fail("cannot open a session on the simulated upconverter");
    }

    // The floors answer as the instrument does.
    char reply[kReplySize] = {};
    // One real query on pax2 captures the instrument's reply text, so the SCPI floor can answer
    // with the same bytes.
    const int replyLength = benchpcie::NodeQuery(directNode.fd, kQuery, kQueryLength, reply, sizeof reply);
    if (replyLength <= 0) {
        Fail("no reply to :FREQ? from /dev/pax2");
    }
    benchpcie::PollingFloor registerFloor;
    benchpcie::ScpiFloor scpiFloor;
    // The length bounds the string, so only the bytes the query returned are used.
    if (!registerFloor.start() || !scpiFloor.start(std::string(reply, static_cast<std::size_t>(replyLength)))) {
        Fail("cannot start the floors");
    }

    double value = 1e9;
    // value is raised before each call, so every setting differs from the one before and value
    // ends as the last one sent.
    auto sessionSet = [&] { return pcFastSetReal64(vi, kFrequencyId, value += 1.0) == VI_SUCCESS; };
    double deviceValue = 1e9;
    auto deviceSet = [&] {
        deviceValue += 1.0;
        const std::uint32_t bits = kFrequencyBit;
        return device.SetReg(reinterpret_cast<const char*>(&bits), 0, sizeof bits) == 0 &&
               device.SetReg(reinterpret_cast<const char*>(&deviceValue), kFrequencyOffset, sizeof deviceValue) == 0 &&
               device.SendReg() == 0;
    };
    double directValue = 1e9;
    auto directSet = [&] { return direct.roundTrip(kFrequencyBit, kFrequencyOffset, directValue += 1.0); };
    double floorValue = 1e9;
    auto floorSet = [&] { return registerFloor.roundTrip(kFrequencyBit, kFrequencyOffset, floorValue += 1.0); };

    ViReal64 queried = 0;
    auto sessionQuery = [&] { return pcFastQueryReal64(vi, kFrequencyId, &queried) == VI_SUCCESS; };
    double deviceQueried = 0;
    // Selects parameter 1 with the mask word, then reads its double at offset 8 back through
    // QueryReg.
    auto deviceQuery = [&] {
        const std::uint32_t bits = kFrequencyBit;
        return device.SetReg(reinterpret_cast<const char*>(&bits), 0, sizeof bits) == 0 &&
               device.QueryReg(reinterpret_cast<char*>(&deviceQueried), kFrequencyOffset, sizeof deviceQueried) == 0;
    };

    double scpiValue = 0;
    auto sessionScpi = [&] { return Queryf(vi, kQuery, "%lf", &scpiValue) == VI_SUCCESS; };
    // One byte beyond kReplySize leaves room for the terminator that sscanf needs after a
    // full-length reply.
    char buffer[kReplySize + 1];
    auto deviceScpi = [&] {
        // The whole query must be accepted, and a reply must be reported available, before
        // ReceiveMsg reads it.
        if (device.SendMsg(kQuery, kQueryLength) != static_cast<int>(kQueryLength) || !device.IsDataAvailable(5000)) {
            return false;
        }
        const int n = device.ReceiveMsg(buffer, kReplySize);
        if (n <= 0) {
            return false;
        }
        // n is at most kReplySize, so the terminator always falls inside buffer.
        buffer[n] = '\0';
        return std::sscanf(buffer, "%lf", &scpiValue) == 1;
    };
    auto directScpi = [&] {
        const int n = benchpcie::NodeQuery(directNode.fd, kQuery, kQueryLength, buffer, kReplySize);
        if (n <= 0) {
            return false;
        }
        buffer[n] = '\0';
        return std::sscanf(buffer, "%lf", &scpiValue) == 1;
    };
    auto floorScpi = [&] { return scpiFloor.query(kQuery, kQueryLength); };

    // Each contender has its own Samples, and runAll calls them in one fixed order every round, so
    // all see the same machine state.
    Samples set[4] = {Samples("session set"), Samples("device set"), Samples("direct set"), Samples("floor set")};
    Samples query[2] = {Samples("session query"), Samples("device query")};
    Samples scpi[4] = {Samples("session SCPI"), Samples("device SCPI"), Samples("direct SCPI"), Samples("floor SCPI")};
    auto runAll = [&](int n) {
        set[0].run(n, sessionSet);
        set[1].run(n, deviceSet);
        set[2].run(n, directSet);
        set[3].run(n, floorSet);
        query[0].run(n, sessionQuery);
        query[1].run(n, deviceQuery);
        scpi[0].run(n, sessionScpi);
        scpi[1].run(n, deviceScpi);
        scpi[2].run(n, directScpi);
        scpi[3].run(n, floorScpi);
    };
    // The warmup runs through the same instances, so every one of them is cleared before the
    // measured rounds.
    runAll(kWarmup);
    for (Samples& s : set) {
        s.reset();
    }
    for (Samples& s : query) {
        s.reset();
    }
    for (Samples& s : scpi) {
        s.reset();
    }
    for (int round = 0; round < rounds; ++round) {
        runAll(iterations);
    }

    // The figures count only when the values arrived.
    unsigned char block[kBlockSize] = {};
    double onInstrument = 0;
    // Block 0 is pax0, the instrument behind the session; since the queries run after the sets in
    // every round, the last fast query must also read the last value set.
    if (simpcie_register_block(0, block, sizeof block) < 0) {
        Fail("cannot read the instrument's register block");
    }
    std::memcpy(&onInstrument, block + kFrequencyOffset, sizeof onInstrument);
    // Exact comparison holds only if the double reaches the block and comes back unchanged.
    if (onInstrument != value || queried != value) {
        Fail("the last fast setting did not arrive");
    }

    std::printf("PCIe session against the device transport, the simulated driver and the floor, %d rounds of %d\n",
                rounds, iterations);
    const bench::Figure setFig[4] = {set[0].figure(), set[1].figure(), set[2].figure(), set[3].figure()};
    const bench::Figure queryFig[2] = {query[0].figure(), query[1].figure()};
    const bench::Figure scpiFig[4] = {scpi[0].figure(), scpi[1].figure(), scpi[2].figure(), scpi[3].figure()};
    bench::PrintFigure("pcFastSetReal64 (session)", setFig[0]);
    bench::PrintFigure("SetReg+SendReg (device transport)", setFig[1]);
    bench::PrintFigure("set on the simulated driver directly", setFig[2]);
    bench::PrintFigure("set floor (plain threads, shared page)", setFig[3]);
    bench::PrintFigure("pcFastQueryReal64 (session)", queryFig[0]);
    bench::PrintFigure("SetReg+QueryReg (device transport)", queryFig[1]);
    bench::PrintFigure("pcVQueryf :FREQ? (session)", scpiFig[0]);
    bench::PrintFigure("SendMsg+ReceiveMsg (device transport)", scpiFig[1]);
    bench::PrintFigure("write/poll/read on the node directly", scpiFig[2]);
    bench::PrintFigure("SCPI floor (socket pair, plain thread)", scpiFig[3]);
    // Session goals compare against the device transport used directly and floor goals against the
    // plain floors; the fast query has no floor goal because it has no floor contender.
    PrintRatio("session/device, fast set", setFig[0], setFig[1], kSessionGoal);
    PrintRatio("session/device, fast query", queryFig[0], queryFig[1], kSessionGoal);
    PrintRatio("session/device, SCPI query", scpiFig[0], scpiFig[1], kSessionGoal);
    PrintRatio("session/floor, fast set", setFig[0], setFig[3], kFloorGoal);
    PrintRatio("session/floor, SCPI query", scpiFig[0], scpiFig[3], kFloorGoal);
    std::printf("  median ratio %-46s %5.2f\n", "direct/floor, set (the simulated driver's share)",
                setFig[2].medianUs / setFig[3].medianUs);

    // The session is closed before the resource manager, and the device transport last.
    pcClose(vi);
    pcClose(rm);
    device.Close();
    return 0;
}
