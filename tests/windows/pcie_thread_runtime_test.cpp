// The PCIe library's thread runtime on Windows: threads that end by polling terminating(),
// joiners, priorities, thread times, the semaphore wait object and the clock rate from the
// registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>

#include "BaseThread.h"
#include "OrxWaitCondition.h"
#include "ProcessorClock.h"
#include "TestThread.h"
#include "ThreadEnableCancel.h"
#include "process_handles.h"

namespace {

using Brantel::CBaseThread;
using Brantel::CBaseThreadOS;
using Brantel::OrxWaitCondition;
using Brantel::ProcessorClock;
using pcie_base_test::Event;
using pcie_base_test::FunctionThread;
using pcie_base_test::kBound;
using Clock = std::chrono::steady_clock;

// eventually checks the condition and yields between checks until it holds or kBound has passed
// since the call. It returns false on timeout instead of hanging, so callers wrap it in
// ASSERT_TRUE and a thread that never gets there fails the test rather than blocking the run.
template <typename Condition>
bool eventually(Condition condition)
{
    // The deadline is fixed once, before the first check, so a condition that is already true
    // returns at once without a second clock read.
    const auto deadline = Clock::now() + kBound;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        // Yielding rather than sleeping hands the processor to the thread under test without
        // adding a fixed delay to every check.
        CBaseThreadOS::yield();
    }
    return true;
}

// Runs until a stop or a wait asks it to end.
void untilTerminating(FunctionThread& self)
{
    // A body that never looks at terminating() cannot be ended by stop() or wait() here, because
    // both only raise the flag; this loop is how each such body returns.
    while (!self.terminating()) {
        CBaseThreadOS::yield();
    }
}

// The body blocks on the event before it ever reads the flag, so every check made after stop()
// sees a thread that is certainly still running. That shows stop() only flags and never ends the
// thread itself.
TEST(WinThreadRuntimeTest, StopOnlyFlagsAndRunEndsByPollingTerminating)
{
    Event mayLookAtTheFlag;
    std::atomic<bool> sawTerminating{false};
    FunctionThread thread("poller", [&](FunctionThread& self) {
        mayLookAtTheFlag.waitFor();
        untilTerminating(self);
        sawTerminating = true;
    });
    EXPECT_FALSE(thread.terminating());
    ASSERT_TRUE(thread.start(0));
    EXPECT_TRUE(thread.running());
    EXPECT_FALSE(thread.finished());

    thread.stop();
    // Flagged only: the thread goes on until run() looks at the flag.
    EXPECT_TRUE(thread.terminating());
    EXPECT_TRUE(thread.running());
    {
        // No cancellation to enable here: the scope changes nothing.
        Brantel::ThreadEnableCancel scope;
    }
    EXPECT_TRUE(thread.running());

    // Only now can the body reach untilTerminating. It finds the flag already raised, returns at
    // once and sets sawTerminating, so finished() turns true well within the bound.
    mayLookAtTheFlag.set();
    ASSERT_TRUE(eventually([&] { return thread.finished(); }));
    EXPECT_TRUE(sawTerminating);
    // The end clears the request.
    EXPECT_FALSE(thread.terminating());
    // On a thread that has already ended, wait(0) returns true without blocking.
    EXPECT_TRUE(thread.wait(0));
}

// On an object whose thread never started, stop() raises no flag. Such an object already counts as
// finished, and wait(0) returns true at once.
TEST(WinThreadRuntimeTest, StopOnAnIdleObjectDoesNotFlag)
{
    FunctionThread thread("idle", [](FunctionThread&) {});
    thread.stop();
    EXPECT_FALSE(thread.terminating());
    EXPECT_TRUE(thread.finished());
    EXPECT_TRUE(thread.wait(0));
}

TEST(WinThreadRuntimeTest, StartingARunningObjectReturnsFalse)
{
    FunctionThread thread("twice", untilTerminating);
    ASSERT_TRUE(thread.start(0));
    // A second start while the first thread still runs returns false and leaves the running thread
    // as it was. The following wait(0) raises the flag, untilTerminating sees it, and the join
    // completes.
    EXPECT_FALSE(thread.start(0));
    EXPECT_TRUE(thread.running());
    EXPECT_TRUE(thread.wait(0));
    EXPECT_FALSE(thread.running());
}

// The body holds on release after it sees the flag, so both joiners are still blocked when the
// test checks them. The first wait raises the flag, the second joins a thread that is already
// flagged, and both return true once the single run ends.
TEST(WinThreadRuntimeTest, WaitAsksTheThreadToEndAndReleasesEveryJoiner)
{
    Event release;
    std::atomic<int> runs{0};
    FunctionThread thread("joined", [&](FunctionThread& self) {
        untilTerminating(self);
        // Stays on until the test has seen both joiners start waiting.
        release.waitFor();
        ++runs;
    });
    ASSERT_TRUE(thread.start(0));

    auto first = std::async(std::launch::async, [&] { return thread.wait(0); });
    // The second joiner starts only after the first has raised the flag, which fixes the order of
    // the two waits.
    ASSERT_TRUE(eventually([&] { return thread.terminating(); }));
    auto second = std::async(std::launch::async, [&] { return thread.wait(0); });
    // A zero wait_for only reads the status. A timeout means the first joiner is still blocked
    // inside wait().
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    release.set();
    ASSERT_EQ(first.wait_for(kBound), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    // One run for two joiners: neither wait started the thread again.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(thread.running());
    EXPECT_FALSE(thread.terminating());
}

TEST(WinThreadRuntimeTest, RestartsAfterWait)
{
    std::atomic<int> runs{0};
    FunctionThread thread("restartable", [&](FunctionThread&) { ++runs; });
    // After each start-and-join round, runs equals the round number: 1, 2, 3.
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(thread.start(0));
        EXPECT_TRUE(thread.wait(0));
        EXPECT_EQ(runs, round);
    }
    // A thread that ended on its own may be started again without a wait in between.
    ASSERT_TRUE(eventually([&] { return thread.finished(); }));
    ASSERT_TRUE(thread.start(0));
    EXPECT_TRUE(thread.wait(0));
    EXPECT_EQ(runs, 4);
}

// Leaving the inner block runs the destructor. ended is already true right after the block, so the
// destructor raised the flag and did not return before the body's last line ran.
TEST(WinThreadRuntimeTest, DestructorEndsAPollingThread)
{
    std::atomic<bool> ended{false};
    {
        FunctionThread thread("destroyed", [&](FunctionThread& self) {
            untilTerminating(self);
            ended = true;
        });
        ASSERT_TRUE(thread.start(0));
    }
    EXPECT_TRUE(ended);
}

// getName and getBaseThread answer for the calling thread. Outside any CBaseThread they give
// "UnknownThread" and null; inside a run they give that object's name and address. getNumInstance
// counts live objects: it is one higher while the object exists and back to before once it is
// destroyed.
TEST(WinThreadRuntimeTest, NamesAndInstanceCount)
{
    EXPECT_STREQ(CBaseThread::getName(), "UnknownThread");
    EXPECT_EQ(CBaseThread::getBaseThread(), nullptr);
    const int before = CBaseThread::getNumInstance();
    std::string nameInside;
    const CBaseThread* objectInside = nullptr;
    {
        FunctionThread thread("NamedWorker", [&](FunctionThread&) {
            nameInside = CBaseThread::getName();
            objectInside = CBaseThread::getBaseThread();
        });
        EXPECT_EQ(CBaseThread::getNumInstance(), before + 1);
        ASSERT_TRUE(thread.start(0));
        ASSERT_TRUE(thread.wait(0));
        EXPECT_EQ(nameInside, "NamedWorker");
        EXPECT_EQ(objectInside, &thread);
    }
    EXPECT_EQ(CBaseThread::getNumInstance(), before);
    // A fresh std::async thread is not a CBaseThread, so it reads "UnknownThread". This shows the
    // name belongs to each thread rather than being the last name set anywhere.
    EXPECT_STREQ(std::async(std::launch::async, [] { return CBaseThread::getName(); }).get(), "UnknownThread");
}

// A positive size is kept exactly as given (100 stays 100), 0 selects kDefaultStackSize, and a
// negative size becomes 0. Both the tiny and the negative cases still start and join.
TEST(WinThreadRuntimeTest, StackSizeGoesToThePlatformUnchanged)
{
    FunctionThread small("small", 100, [](FunctionThread&) {});
    EXPECT_EQ(small.stackSize(), 100);
    ASSERT_TRUE(small.start(0));
    EXPECT_TRUE(small.wait(0));
    FunctionThread byDefault("default", 0, [](FunctionThread&) {});
    EXPECT_EQ(byDefault.stackSize(), CBaseThread::kDefaultStackSize);
    FunctionThread negative("negative", -4096, [](FunctionThread&) {});
    EXPECT_EQ(negative.stackSize(), 0);
    ASSERT_TRUE(negative.start(0));
    EXPECT_TRUE(negative.wait(0));
}

TEST(WinThreadRuntimeTest, PrioritiesWhileRunningAndWithoutAHandle)
{
    FunctionThread thread("prioritised", untilTerminating);
    // Before start there is no handle, so no priority can be read.
    EXPECT_EQ(thread.getPriority(), CBaseThreadOS::kPriorityUnknown);
    thread.setPriority(THREAD_PRIORITY_HIGHEST);  // no thread: nothing to set
    EXPECT_EQ(thread.getPriority(), -9999);

    // start takes the priority the new thread runs at, and it reads back unchanged.
    ASSERT_TRUE(thread.start(THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(thread.getPriority(), THREAD_PRIORITY_ABOVE_NORMAL);

    // Level pairs a setter with the platform priority it should produce, so a single loop checks
    // all seven setters, from idle up to time critical.
    struct Level {
        void (CBaseThread::*setter)();
        int priority;
    };
    const Level levels[] = {
        {&CBaseThread::setPriorityIdle, THREAD_PRIORITY_IDLE},
        {&CBaseThread::setPriorityLowest, THREAD_PRIORITY_LOWEST},
        {&CBaseThread::setPriorityBelowNormal, THREAD_PRIORITY_BELOW_NORMAL},
        {&CBaseThread::setPriorityNormal, THREAD_PRIORITY_NORMAL},
        {&CBaseThread::setPriorityAboveNormal, THREAD_PRIORITY_ABOVE_NORMAL},
        {&CBaseThread::setPriorityHighest, THREAD_PRIORITY_HIGHEST},
        {&CBaseThread::setPriorityTimeCritical, THREAD_PRIORITY_TIME_CRITICAL},
    };
    for (const Level& level : levels) {
        // SCOPED_TRACE tags any failure with the priority that was being checked.
        SCOPED_TRACE(level.priority);
        (thread.*level.setter)();
        EXPECT_EQ(thread.getPriority(), level.priority);
    }
    thread.setPriority(THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(thread.getPriority(), THREAD_PRIORITY_LOWEST);
    thread.disableContextSwitch();
    EXPECT_EQ(thread.getPriority(), THREAD_PRIORITY_LOWEST);

    EXPECT_TRUE(thread.wait(0));
    // After the join the handle is gone, so the priority is unknown again.
    EXPECT_EQ(thread.getPriority(), CBaseThreadOS::kPriorityUnknown);
}

// Both times read -1.0 until a run has ended, including while the body is held on release. After
// the join they hold that run's user and kernel seconds.
TEST(WinThreadRuntimeTest, ThreadTimesAreMeasuredAfterTheEnd)
{
    Event release;
    FunctionThread thread("timed", [&](FunctionThread&) {
        release.waitFor();
        // Enough processor time for the platform's tick to see.
        const auto until = Clock::now() + std::chrono::milliseconds(200);
        // volatile keeps the increments from being optimized away, so the loop really uses
        // processor time for the platform's accounting to register.
        volatile unsigned long long work = 0;
        while (Clock::now() < until) {
            work = work + 1;
        }
    });
    EXPECT_EQ(thread.getUserSeconds(), -1.0);
    EXPECT_EQ(thread.getKernelSeconds(), -1.0);
    ASSERT_TRUE(thread.start(0));
    EXPECT_EQ(thread.getUserSeconds(), -1.0);
    EXPECT_EQ(thread.getKernelSeconds(), -1.0);
    release.set();
    ASSERT_TRUE(thread.wait(0));
    EXPECT_GE(thread.getKernelSeconds(), 0.0);
    EXPECT_GT(thread.getUserSeconds() + thread.getKernelSeconds(), 0.0);
    // The 10 s bound catches a value left unconverted, since the body spins for only about 0.2 s.
    EXPECT_LT(thread.getUserSeconds(), 10.0);

    // Measured again by the next run.
    ASSERT_TRUE(thread.start(0));
    EXPECT_TRUE(thread.wait(0));
    EXPECT_GT(thread.getUserSeconds() + thread.getKernelSeconds(), 0.0);
}

// A std::exception's message reaches handled(), while throw 42 leaves handled() empty. In both
// cases the thread ends, wait returns true, and the thread times are still taken.
TEST(WinThreadRuntimeTest, ExceptionFromRunGoesToHandleExceptionAndEndsTheThread)
{
    FunctionThread thread("throwing", [](FunctionThread&) { throw std::runtime_error("lost the device"); });
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(thread.wait(0));
    EXPECT_EQ(thread.handled(), "lost the device");
    EXPECT_FALSE(thread.running());
    EXPECT_GE(thread.getUserSeconds(), 0.0);

    FunctionThread odd("throwing-int", [](FunctionThread&) { throw 42; });
    ASSERT_TRUE(odd.start(0));
    ASSERT_TRUE(odd.wait(0));
    EXPECT_EQ(odd.handled(), "");
    EXPECT_FALSE(odd.running());
}

// kill returns nonzero and leaves the thread running, so the normal flag-and-join through wait(0)
// still ends it.
TEST(WinThreadRuntimeTest, KillIsNotSupported)
{
    FunctionThread thread("signalled", untilTerminating);
    ASSERT_TRUE(thread.start(0));
    EXPECT_NE(thread.kill(2), 0);
    EXPECT_TRUE(thread.running());
    EXPECT_TRUE(thread.wait(0));
}

// Each round creates and joins one thread and one wait condition. If any round kept a handle open,
// 1000 rounds would go far beyond the slack.
TEST(WinThreadRuntimeTest, ThousandStartsLeaveNoHandleBehind)
{
    // A few may be taken for good by the platform on the way.
    constexpr DWORD kSlackHandles = 16;
    FunctionThread thread("cycled", [](FunctionThread&) {});
    const DWORD before = processhandles::Count();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(thread.start(0));
        ASSERT_TRUE(thread.wait(0));
        OrxWaitCondition condition;
        // wakeOne with no waiter must neither block nor keep an object open.
        condition.wakeOne();
    }
    EXPECT_LE(processhandles::Count(), before + kSlackHandles);
}

TEST(WinWaitConditionTest, TimeOutReturnsFalseAfterTheTimeout)
{
    OrxWaitCondition condition;
    const auto start = Clock::now();
    // With nobody to wake it, wait(100) returns false once the timeout has passed.
    EXPECT_FALSE(condition.wait(100));
    // The platform's timer may end a wait up to one tick early.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(80));
}

// The rate the test reads from the registry itself, or -1.0 when the value is missing.
double registryRateHz()
{
    DWORD megahertz = 0;
    DWORD size = sizeof(megahertz);
    // RRF_RT_REG_DWORD accepts only a DWORD value. A missing key, a missing value or any other
    // type all give -1.0.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", RRF_RT_REG_DWORD,
                     nullptr, &megahertz, &size) != ERROR_SUCCESS) {
        return -1.0;
    }
    // The registry holds megahertz, so for example 2400 becomes 2.4e9 Hz.
    return static_cast<double>(megahertz) * 1e6;
}

TEST(WinProcessorClockTest, RateComesFromTheRegistry)
{
    const double expected = registryRateHz();
    // Windows, and wine from the host's processor, always provide the value.
    ASSERT_GT(expected, 0.0);
    // The returned bool reports plausibility: it is true exactly when the rate exceeds 1e7 Hz, and
    // the stored rate must equal the registry's value exactly.
    const bool plausible = ProcessorClock::determineProcessorClockrate();
    EXPECT_EQ(ProcessorClock::getProcessorClockrate(), expected);
    EXPECT_EQ(plausible, expected > 1e7);
    // The first thread object copied it.
    FunctionThread thread("clocked", [](FunctionThread&) {});
    EXPECT_EQ(CBaseThread::getProcessorClock(), expected);
}

TEST(WinProcessorClockTest, MicrosecondClockIsNotMeasuredHere)
{
    // On this platform the microsecond clock gives 0.0 for both argument values.
    EXPECT_EQ(ProcessorClock::getClockInMicroSeconds(false), 0.0);
    EXPECT_EQ(ProcessorClock::getClockInMicroSeconds(true), 0.0);
}

TEST(WinProcessorClockTest, TimerCountsAndSecondsFollowTheSetClock)
{
    const double saved = CBaseThread::getProcessorClock();
    const std::int64_t first = CBaseThread::readTimer();
    const std::int64_t second = CBaseThread::readTimer();
    EXPECT_GE(second, first);
    // With the clock set to 1e9, readSeconds is ticks divided by 1e9. It is read before the later
    // readTimer call, so it can be no larger than fromTicks, and it is within one second of it.
    CBaseThread::setProcessorClock(1e9);
    const double seconds = CBaseThread::readSeconds();
    const double fromTicks = static_cast<double>(CBaseThread::readTimer()) / 1e9;
    EXPECT_LE(seconds, fromTicks);
    EXPECT_GT(seconds, fromTicks - 1.0);
    // The clock rate is shared by the whole process, so it is restored to keep later tests
    // converting with the registry rate.
    CBaseThread::setProcessorClock(saved);
}

TEST(WinProcessorClockTest, BusyWaitSpinsItsTickBudget)
{
    // 5 ms of ticks at an assumed rate: the wait returns only once that many ticks passed.
    const double rate = 1e9;
    // 0.005 s at 1e9 Hz is 5,000,000 ticks, and the measured difference must exceed that.
    const auto budget = static_cast<std::int64_t>(0.005 * rate);
    const std::int64_t start = ProcessorClock::readProcessorClock();
    CBaseThreadOS::busyWaitSeconds(0.005, rate);
    EXPECT_GT(ProcessorClock::readProcessorClock() - start, budget);
    // Nothing to wait for.
    CBaseThreadOS::busyWaitSeconds(-1.0, rate);
    CBaseThreadOS::busyWaitSeconds(0.005, -1.0);
}

}  // namespace
