/*
 * Checks how the processor clock rate is found and used: parsing cpuinfo-style text into Hz,
 * reading that text from a file, the once-only rate determination that threads share, and
 * intervals counted in processor ticks compared with std::chrono::steady_clock. The parser cases
 * fix that only the first "cpu MHz" value counts, and that anything unparsable yields the caller's
 * fallback. The timing tests spin on the steady clock rather than sleeping, so the thread stays on
 * the processor for the whole interval.
 */
#include "BaseThread.h"
#include "CpuInfoClock.h"
#include "ProcessorClock.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace pcie_base_test;
using Brantel::ProcessorClock;
using Clock = std::chrono::steady_clock;

// Fallback passed to the parsers; it is negative, so it can never be mistaken for a parsed rate.
constexpr double kUndetermined = -1.0;
// 10 MHz. determineProcessorClockrate is expected to report success exactly when the stored rate
// exceeds this.
constexpr double kPlausibleRate = 10000000.0;

TEST(CpuInfoClockTest, ReadsTheFirstCpuMhzEntry)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Worked case: "cpu MHz : 1800.5" gives 1800.5 * 1e6 = 1800500000 Hz. The third case holds two
    // entries and expects 3000 MHz, so only the first counts. The fourth finds the key after other
    // text on the line. A missing key, a non-numeric value, an empty value and empty input all
    // return the fallback.
    const Case cases[] = {
        {"cpu MHz\t\t: 2400.000\n", 2400000000.0},
        {"processor\t: 0\ncpu family\t: 6\nmodel name\t: Some CPU @ 2.60GHz\ncpu MHz\t\t: 1800.5\n", 1800500000.0},
        {"cpu cores : 4\ncpu MHz : 3000\ncpu MHz : 1000\n", 3000000000.0},
        {"cpu cpu MHz : 1000", 1000000000.0},
        {"model name : cpu\n", kUndetermined},
        {"cpu MHz : unknown\n", kUndetermined},
        {"cpu MHz :", kUndetermined},
        {"", kUndetermined},
    };
    for (const Case& c : cases) {
        // Tags any failure with the input text, since the loop otherwise reports only the expected
        // value.
        SCOPED_TRACE(c.text);
        std::istringstream text(c.text);
        EXPECT_DOUBLE_EQ(Brantel::cpuClockHz(text, kUndetermined), c.expected);
    }
}

TEST(CpuInfoClockTest, UnreadableFileKeepsTheRate)
{
    EXPECT_EQ(Brantel::cpuClockHzFromFile("/nonexistent/cpuinfo", kUndetermined), kUndetermined);

    // The name includes the run's random seed, so repeated or parallel runs do not share one
    // temporary file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("pcie_base_cpuinfo_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The temporary stream closes at the end of this statement, which flushes the text before it
    // is read back.
    std::ofstream(path) << "processor : 0\ncpu MHz : 2400.000\n";
    EXPECT_DOUBLE_EQ(Brantel::cpuClockHzFromFile(path.c_str(), kUndetermined), 2400000000.0);
    std::filesystem::remove(path);
}

TEST(ProcessorClockTest, RateIsDeterminedOnceAndSharedWithThreads)
{
    // Called twice; the second call must give the same answer and leave the rate unchanged.
    const bool plausible = ProcessorClock::determineProcessorClockrate();
    const double rate = ProcessorClock::getProcessorClockrate();
    EXPECT_EQ(plausible, rate > kPlausibleRate);
    EXPECT_EQ(ProcessorClock::determineProcessorClockrate(), plausible);
    EXPECT_EQ(ProcessorClock::getProcessorClockrate(), rate);
    // The thread class reports the same rate, so both read one shared determination.
    EXPECT_EQ(Brantel::CBaseThread::getProcessorClock(), rate);
}

// Tick-based intervals agree with the steady clock within a wide margin: the nominal rate from
// cpuinfo need not be the counter's exact rate.
TEST(ProcessorClockTest, MicrosecondIntervalsFollowRealTime)
{
    if (!ProcessorClock::determineProcessorClockrate()) {
        GTEST_SKIP() << "no processor clock rate on this machine";
    }
    constexpr auto kInterval = std::chrono::milliseconds(20);
    constexpr double kMargin = 10.0;
    const double expectedUs = std::chrono::duration<double, std::micro>(kInterval).count();

    // Expected to return 0 when passed false; the later call with true is expected to report the
    // time since this one.
    EXPECT_EQ(ProcessorClock::getClockInMicroSeconds(false), 0.0);
    const double secondsBefore = ProcessorClock::readSeconds();
    const auto until = Clock::now() + kInterval;
    while (Clock::now() < until) {
    }
    const double elapsedUs = ProcessorClock::getClockInMicroSeconds(true);
    const double elapsedSeconds = ProcessorClock::readSeconds() - secondsBefore;
    // With a margin of 10, the accepted range for the 20000 us interval is 2000 to 200000 us.
    EXPECT_GT(elapsedUs, expectedUs / kMargin);
    EXPECT_LT(elapsedUs, expectedUs * kMargin);
    EXPECT_GT(elapsedSeconds, expectedUs / 1e6 / kMargin);
    EXPECT_LT(elapsedSeconds, expectedUs / 1e6 * kMargin);
}

TEST(ProcessorClockTest, HardBusyWaitSpendsItsTickBudget)
{
    constexpr double kSeconds = 0.02;
    const double rate = Brantel::CBaseThread::getProcessorClock();
    const std::int64_t before = ProcessorClock::readProcessorClock();
    const auto began = Clock::now();
    Brantel::CBaseThread::busyWaitSecondsHard(kSeconds);
    // At 3e9 Hz, for example, the budget for 0.02 s is 60 million ticks. The counter must have
    // advanced past that, while the wall time stays under kBound.
    EXPECT_GT(static_cast<double>(ProcessorClock::readProcessorClock() - before), rate * kSeconds);
    EXPECT_LT(Clock::now() - began, kBound);
}

}  // namespace
