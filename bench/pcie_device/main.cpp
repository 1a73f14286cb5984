// Round trip of a register set through the device transport and the simulated driver (SetReg of
// the mask word and of one value, then SendReg until the block is consumed), side by side with the
// same exchange written with plain threads and a shared page (the floor), and with the same
// exchange written directly against the simulated driver (what the driver alone costs). Not a
// test: the figures depend on the machine.
//
//   bench_pcie_device [--iterations N] [--rounds R]
#include "HwPCIeClientDevice.h"
#include "PCIeDriverContract.h"
#include "bench_stats.h"
#include "direct_node.h"
#include "polling_floor.h"
#include "sim_node.h"

#include "pcie/simpcie_control.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Brantel::CHwPCIeClientDevice;

constexpr int kDefaultIterations = 5000;
constexpr int kDefaultRounds = 6;
// Warmup calls are timed into a Samples that is then dropped, so the measured rounds start with
// all three paths already exercised.
constexpr int kWarmup = 500;
// The library's median may be at most twice the floor's for the goal to count as met.
constexpr double kGoalRatio = 2.0;
constexpr unsigned kBlockSize = 256;
// The upconverter's frequency: parameter 1, a double at offset 8 of the block.
constexpr std::uint32_t kFrequencyBit = 1u << 1;
constexpr unsigned kFrequencyOffset = 8;
constexpr int kNelType = 1;
constexpr int kNelSerial = 100123;
// Two simulated instruments: pax0 is driven through the device transport and pax1 directly, so the
// two paths never share a FIFO.
constexpr const char* kConfiguration = "pax0 type=NEL serial=100123\npax1 type=NEL serial=100124\n";

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_pcie_device: %s\n", what);
    std::exit(1);
}

// Gathers per-call latencies in microseconds, plus wall time and call count summed over every run,
// so the rate also includes the loop's own overhead between calls.
struct Samples {
    std::vector<double> microseconds;
    double seconds = 0;
    int count = 0;

    // Times each call of op; a failed call ends the benchmark.
    template <typename Op>
    void run(int iterations, Op&& op)
    {
        const Clock::time_point begin = Clock::now();
        for (int i = 0; i < iterations; ++i) {
            const Clock::time_point t0 = Clock::now();
            if (!op()) {
                Fail("a round trip failed");
            }
            microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        count += iterations;
    }

    // The value below which `fraction` of the samples lie.
    double percentile(double fraction)
    {
        // Works on a sorted copy and truncates the index: with 11 samples, p10 reads element 1 and
        // p90 element 9.
        std::vector<double> sorted = microseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0
                              : sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
    }

    bench::Figure figure()
    {
        bench::Figure f;
        if (microseconds.empty()) {
            return f;
        }
        // nth_element reorders the stored samples, which is harmless because percentile sorts its
        // own copy; with an even count the upper middle value is taken, e.g. index 3 of 6.
        std::nth_element(microseconds.begin(), microseconds.begin() + static_cast<long>(microseconds.size() / 2),
                         microseconds.end());
        f.medianUs = microseconds[microseconds.size() / 2];
        // The rate is calls over the whole runs' wall time, not over the sum of the samples.
        f.ratePerSecond = count / seconds;
        f.valid = true;
        return f;
    }
};

// Reads the node's register block back through the simulator's control call; -1 marks a failed
// read, and it cannot equal any value set here, which all start above 1e9.
double FrequencyOfInstrument(int node)
{
    unsigned char block[kBlockSize] = {};
    if (simpcie_register_block(node, block, sizeof block) < 0) {
        return -1.0;
    }
    double value = 0;
    std::memcpy(&value, block + kFrequencyOffset, sizeof value);
    return value;
}

// Only a positive integer after the flag replaces the fallback; a flag given last with no value is
// ignored, because the loop stops one short of argc.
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

}  // namespace

int main(int argc, char** argv)
{
    const int iterations = ArgumentAfter(argc, argv, "--iterations", kDefaultIterations);
    const int rounds = ArgumentAfter(argc, argv, "--rounds", kDefaultRounds);

    char error[256] = {};
    if (simpcie_configure(kConfiguration, error, sizeof error) != 0) {
        Fail(error);
    }
    benchpcie::SimNode node;
    benchpcie::SimNode directNode;
    // The bench opens both nodes itself and hands pax0's descriptor and mappings to the device
    // transport.
    if (!benchpcie::OpenSimNode("/dev/pax0", Brantel::kPaxSharedPageOffset, Brantel::kPaxRegisterPageOffset, node) ||
        !benchpcie::OpenSimNode("/dev/pax1", Brantel::kPaxSharedPageOffset, Brantel::kPaxRegisterPageOffset,
                                directNode)) {
        Fail("cannot open /dev/pax0 and /dev/pax1 of the simulated driver");
    }
    benchpcie::DirectNode direct(directNode);
    CHwPCIeClientDevice device(node.fd, static_cast<Brantel::PCIeSharedMemoryStruct*>(node.shared),
                               static_cast<char*>(node.registers), kNelType, kNelSerial, 0, nullptr, true);
    // The transfer block size matches the 256-byte blocks of PollingFloor.
    device.SetTransferBlockSize(kBlockSize);
    benchpcie::PollingFloor floor;
    if (!floor.start()) {
        Fail("cannot start the floor");
    }

    // Each contender raises its own value on every call, so the final check can tell that the last
    // call reached its target, not an earlier one.
    double value = 1e9;
    auto library = [&] {
        value += 1.0;
        const std::uint32_t bits = kFrequencyBit;
        // The mask word at offset 0 selects parameter 1, the double at offset 8 carries its value,
        // and SendReg then delivers the block.
        return device.SetReg(reinterpret_cast<const char*>(&bits), 0, sizeof bits) == 0 &&
               device.SetReg(reinterpret_cast<const char*>(&value), kFrequencyOffset, sizeof value) == 0 &&
               device.SendReg() == 0;
    };
    double floorValue = 1e9;
    auto plain = [&] {
        floorValue += 1.0;
        return floor.roundTrip(kFrequencyBit, kFrequencyOffset, floorValue);
    };

    double directValue = 1e9;
    auto raw = [&] {
        directValue += 1.0;
        return direct.roundTrip(kFrequencyBit, kFrequencyOffset, directValue);
    };

    // All three warmups share one Samples, which is never reported.
    Samples warm;
    warm.run(kWarmup, library);
    warm.run(kWarmup, plain);
    warm.run(kWarmup, raw);
    Samples librarySamples;
    Samples floorSamples;
    Samples directSamples;
    // Alternating rounds, so that all see the same machine.
    for (int round = 0; round < rounds; ++round) {
        librarySamples.run(iterations, library);
        floorSamples.run(iterations, plain);
        directSamples.run(iterations, raw);
    }
    // The figures count only when the values arrived.
    if (FrequencyOfInstrument(0) != value || floor.appliedValue(kFrequencyOffset) != floorValue ||
        FrequencyOfInstrument(1) != directValue) {
        Fail("the last value set did not arrive");
    }

    const bench::Figure lib = librarySamples.figure();
    const bench::Figure flo = floorSamples.figure();
    std::printf("Register set round trip (mask word + one double, %u-byte blocks), %d rounds of %d each\n", kBlockSize,
                rounds, iterations);
    bench::PrintFigure("device transport + simulated driver", lib);
    bench::PrintFigure("floor (plain threads, shared page)", flo);
    const bench::Figure dir = directSamples.figure();
    bench::PrintFigure("simulated driver used directly", dir);
    std::printf("  %-44s p10 %6.1f us  p90 %6.1f us  p99 %6.1f us\n", "device transport + simulated driver",
                librarySamples.percentile(0.1), librarySamples.percentile(0.9), librarySamples.percentile(0.99));
    std::printf("  %-44s p10 %6.1f us  p90 %6.1f us  p99 %6.1f us\n", "floor (plain threads, shared page)",
                floorSamples.percentile(0.1), floorSamples.percentile(0.9), floorSamples.percentile(0.99));
    std::printf("  %-44s p10 %6.1f us  p90 %6.1f us  p99 %6.1f us\n", "simulated driver used directly",
                directSamples.percentile(0.1), directSamples.percentile(0.9), directSamples.percentile(0.99));
    // Library/direct isolates the transport and direct/floor the simulated driver; the rate ratio
    // is inverted, so a value above 1 means the floor is faster.
    std::printf("  median ratio library/direct (the transport's own share): %.2f\n", lib.medianUs / dir.medianUs);
    std::printf("  median ratio direct/floor (the simulated driver's share): %.2f\n", dir.medianUs / flo.medianUs);
    const double ratio = lib.medianUs / flo.medianUs;
    std::printf("  rate ratio floor/library: %.2f\n", flo.ratePerSecond / lib.ratePerSecond);
    std::printf("  median ratio library/floor: %.2f (goal: within %.1fx) -> %s\n", ratio, kGoalRatio,
                ratio <= kGoalRatio ? "met" : "not met");
    // Close is reached only on the success path; every failure exits the process through Fail.
    device.Close();
    return 0;
}
