// Latency and rate of SCPI exchanges through the LAN library, side by side
// with the same exchanges written with plain system calls (the floor) and
// with PyVISA's pure-Python backend, against the simulated instrument on
// loopback. Run: build/bin/bench_lan_session [--iterations N] [--address A]
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_stats.h"
#include "floor_client.h"
#include "sc_calls.h"
#include "socketrelay.h"

namespace {

using sccalls::Printf;
using sccalls::Queryf;

constexpr int kScpiPort = 5025;
// Size of the BLOB? reply; the simulated instrument is started with BLOB?=1000000 so that it
// produces it.
constexpr size_t kBigReply = 1000000;
constexpr const char* kPython = "/usr/bin/python3";

struct Row {
    bench::Figure library, floor, pyvisa;
};

void Fail(const char* what)
{
    std::fprintf(stderr, "benchmark: %s\n", what);
    std::exit(1);
}

// Runs the PyVISA script pinned to cpu and reads its output as whitespace-separated triples of
// name, median and rate; parsing stops at the first triple that does not fit, and names never
// printed stay absent.
std::map<std::string, bench::Figure> RunPyvisa(const std::string& address, int iterations, int bigIterations, int cpu)
{
    std::map<std::string, bench::Figure> figures;
    const std::string output = bench::RunAndCapture(
        {kPython, PYVISA_BENCH_SCRIPT, address, std::to_string(iterations), std::to_string(bigIterations)}, cpu);
    std::istringstream lines(output);
    std::string name;
    bench::Figure figure;
    while (lines >> name >> figure.medianUs >> figure.ratePerSecond) {
        figure.valid = true;
        figures[name] = figure;
    }
    return figures;
}

void PrintRow(const char* what, const Row& row)
{
    std::printf(" %s\n", what);
    bench::PrintFigure("library", row.library);
    bench::PrintFigure("floor (plain system calls)", row.floor);
    bench::PrintFigure("PyVISA (pyvisa-py)", row.pyvisa);
    // Ratios are printed only when both figures were measured, so a missing PyVISA column also
    // drops its ratio.
    if (row.library.valid && row.floor.valid)
        std::printf("  library/floor median ratio: %.3f\n", row.library.medianUs / row.floor.medianUs);
    if (row.library.valid && row.pyvisa.valid)
        std::printf("  library/PyVISA rate ratio:  %.2f\n", row.library.ratePerSecond / row.pyvisa.ratePerSecond);
}

void RunPlacement(const std::string& address, int benchCpu, int simCpu, int iterations, int bigIterations,
                  bool withPyvisa)
{
    std::printf("\n== placement: benchmark on CPU %d, simulated instrument on CPU %d\n", benchCpu, simCpu);
    // Starts the simulated instrument on simCpu and waits until its output shows "listening" or
    // the limit of 5000 passes.
    bench::ChildProcess sim(SIM_LAN_INSTRUMENT_PATH,
                            {"--type", "NEL", "--address", address, "--blob", "BLOB?=" + std::to_string(kBigReply)},
                            simCpu, "listening", 5000);
    if (!sim.ready())
        Fail("the simulated instrument did not start");
    // The benchmark is pinned to benchCpu after the child starts; with both set to 0 they share
    // one CPU.
    if (!bench::PinToCpu(benchCpu))
        Fail("cannot pin the benchmark");

    const std::string resource = "TCPIP::" + address + "::5025::SOCKET";
    ViSession rm = 0, vi = 0;
    scOpenDefaultRM(&rm);
    if (scOpen(rm, const_cast<ViRsrc>(resource.c_str()), 0, 0, &vi) != VI_SUCCESS)
        Fail("scOpen failed");

    Row query, setStatus, big;
    double hz = 0;
    query.library = bench::Measure(100, iterations, [&] {
        if (Queryf(vi, ":FREQ?\n", "%lf", &hz) != VI_SUCCESS)
            Fail("library query failed");
    });
    int n = 0, esr = 0;
    setStatus.library = bench::Measure(100, iterations, [&] {
        // n grows on each call, so successive sets send different frequencies, 1000000001,
        // 1000000002 and so on, wrapping every 1000; the floor column continues the same count.
        Printf(vi, ":FREQ %d\n", 1000000000 + (++n % 1000));
        if (Queryf(vi, "*ESR?\n", "%d", &esr) != VI_SUCCESS)
            Fail("library status query failed");
    });
    // A reply ends at the first short network read; when the sender stalls
    // mid-reply (a busy machine), the rest comes with the next scRead.
    std::unique_ptr<ViByte[]> blob(new ViByte[kBigReply]);
    // reads also counts the scRead calls of the 2 warmup runs, which is why the average below
    // divides by bigIterations + 2; for example, 44 calls over 22 replies print 2.00.
    long reads = 0;
    big.library = bench::Measure(2, bigIterations, [&] {
        scWrite(vi, reinterpret_cast<ViBuf>(const_cast<char*>("BLOB?\n")), 6, nullptr);
        size_t total = 0;
        // Keeps reading into the next free part of blob until the whole reply has arrived.
        while (total < kBigReply) {
            ViUInt32 count = 0;
            const ViStatus status = scRead(vi, blob.get() + total, static_cast<ViUInt32>(kBigReply - total), &count);
            ++reads;
            if (status < 0 || count == 0) {
                std::fprintf(stderr, "status 0x%08X after %zu bytes\n", static_cast<unsigned>(status), total);
                Fail("library big read failed");
            }
            total += count;
        }
    });
    std::printf(" (the 1,000,000-byte replies took %.2f scRead calls each on average)\n",
                static_cast<double>(reads) / (bigIterations + 2));
    // The library session is closed before the floor connects, so only one of the two sessions is
    // open while each column is measured.
    scClose(vi);

    {
        // The floor lives in this block, so its socket closes before the PyVISA script connects.
        bench::FloorClient floor(address, kScpiPort);
        if (!floor.connected())
            Fail("floor connect failed");
        query.floor = bench::Measure(100, iterations, [&] {
            floor.Send(":FREQ?\n");
            floor.ReadLine();
        });
        setStatus.floor = bench::Measure(100, iterations, [&] {
            floor.Send(":FREQ " + std::to_string(1000000000 + (++n % 1000)) + "\n");
            // Only one reply is read per iteration, after *ESR?, matching the library column.
            floor.Send("*ESR?\n");
            floor.ReadLine();
        });
        big.floor = bench::Measure(2, bigIterations, [&] {
            floor.Send("BLOB?\n");
            if (floor.ReadCount(kBigReply) != kBigReply)
                Fail("floor big read failed");
        });
    }

    if (withPyvisa) {
        auto figures = RunPyvisa(address, iterations, bigIterations, benchCpu);
        // operator[] yields an unmeasured figure for any name the script did not print.
        query.pyvisa = figures["query"];
        setStatus.pyvisa = figures["set_status"];
        big.pyvisa = figures["big_read"];
    }
    PrintRow("SCPI query \":FREQ?\" (scVQueryf)", query);
    PrintRow("SCPI set with status check (\":FREQ n\" then \"*ESR?\")", setStatus);
    PrintRow("1,000,000-byte reply (scRead)", big);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.61";
    int iterations = 2000;
    int bigIterations = 20;
    // Options come in pairs and unknown names are skipped; a non-number gives 0, which the check
    // below catches.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--iterations"))
            iterations = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--address"))
            address = argv[i + 1];
        else if (!std::strcmp(argv[i], "--big-iterations"))
            bigIterations = std::atoi(argv[i + 1]);
    }
    if (iterations < 10 || bigIterations < 2)
        Fail("too few iterations");
    // PyVISA is measured only if the interpreter can import both pyvisa and pyvisa_py.
    const bool withPyvisa =
        std::system((std::string(kPython) + " -c 'import pyvisa, pyvisa_py' 2>/dev/null").c_str()) == 0;
    if (!withPyvisa)
        std::printf("PyVISA with pyvisa-py is not installed for %s: its column is left out\n", kPython);
    std::printf("LAN session benchmark: %d iterations (%d for the 1,000,000-byte reply), simulated instrument on %s\n",
                iterations, bigIterations, address.c_str());
    // Runs first with both processes on CPU 0, then, when more than one CPU exists, with the
    // instrument on CPU 1.
    RunPlacement(address, 0, 0, iterations, bigIterations, withPyvisa);
    if (bench::CpuCount() > 1)
        RunPlacement(address, 0, 1, iterations, bigIterations, withPyvisa);
    return 0;
}
