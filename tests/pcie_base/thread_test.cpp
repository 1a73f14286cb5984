/*
 * Exercises CBaseThread's lifecycle through FunctionThread. It covers naming inside and outside
 * the thread and in the kernel, restart after join on the same stack, the running and finished
 * flags, exceptions leaving run, kill, and stop requests. Stop is tested with ThreadEnableCancel:
 * outside a scope it only sets terminating, and a pending stop acts when a scope is entered.
 * Inside a scope, a stop unwinds a thread blocked in an OrxWaitCondition wait. Events synchronise
 * the test with each body, so every check runs in a known state.
 */
#include "BaseThread.h"
#include "OrxWaitCondition.h"
#include "ProcMaps.h"
#include "TestThread.h"
#include "ThreadEnableCancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>

namespace {

using namespace pcie_base_test;
using Brantel::CBaseThread;
using Brantel::OrxWaitCondition;
using Brantel::ThreadEnableCancel;
using Clock = std::chrono::steady_clock;

// Sets a flag when destroyed, to see that an unwinding ran destructors.
struct DestructionMark {
    // Reference to a flag owned by the test, so the result stays visible after the thread has
    // ended.
    std::atomic<bool>& destroyed;
    ~DestructionMark() { destroyed = true; }
};

// Scans /proc/self/task/<tid>/comm for every thread of this process and reports whether any kernel
// name matches exactly.
bool kernelThreadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            return true;
        }
    }
    return false;
}

TEST(BaseThreadTest, NameInsideAndOutsideItsThread)
{
    // From the main thread, and from a std::async thread not made by CBaseThread, the name falls
    // back to "UnknownThread" and no object is found.
    EXPECT_STREQ(CBaseThread::getName(), "UnknownThread");
    EXPECT_EQ(CBaseThread::getBaseThread(), nullptr);
    EXPECT_STREQ(std::async(std::launch::async, [] { return CBaseThread::getName(); }).get(), "UnknownThread");

    std::string nameInside;
    const CBaseThread* objectInside = nullptr;
    FunctionThread thread("NamedWorker", 0, [&](FunctionThread&) {
        // Inside run, the same static calls find this object, so their answer depends on the
        // calling thread.
        nameInside = CBaseThread::getName();
        objectInside = CBaseThread::getBaseThread();
    });
    EXPECT_STREQ(thread.name(), "NamedWorker");
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(thread.wait(0));
    EXPECT_EQ(nameInside, "NamedWorker");
    EXPECT_EQ(objectInside, &thread);
}

// The kernel name is given before start returns; names longer than the kernel allows are cut.
TEST(BaseThreadTest, KernelThreadCarriesTheNameWhenStartReturns)
{
    Event release;
    FunctionThread thread("CHwPCIeClientDevice", 0, [&](FunctionThread&) { release.waitFor(); });
    ASSERT_TRUE(thread.start(0));
    EXPECT_TRUE(thread.running());
    // "CHwPCIeClientDevice" has 19 characters and the kernel keeps 15, so the expected name is
    // "CHwPCIeClientDe".
    EXPECT_TRUE(kernelThreadNamed("CHwPCIeClientDe"));
    release.set();
    EXPECT_TRUE(thread.wait(0));
}

TEST(BaseThreadTest, RestartsAfterJoinOnTheSameStack)
{
    std::atomic<int> runs{0};
    std::atomic<const void*> frame{nullptr};
    FunctionThread thread("restartable", 0, [&](FunctionThread&) {
        int local = 0;
        frame = &local;
        ++runs;
    });
    // -1 means no CPU time is reported before any run.
    EXPECT_EQ(thread.getUserSeconds(), -1.0);
    void* const stack = thread.stackAddress();
    // Taken once before the first start, so all three runs are checked against the same mapping.
    const Mapping region = mappingOf(stack);
    for (int expectedRuns = 1; expectedRuns <= 3; ++expectedRuns) {
        ASSERT_TRUE(thread.start(0));
        ASSERT_TRUE(thread.wait(0));
        EXPECT_EQ(runs.load(), expectedRuns);
        EXPECT_FALSE(thread.running());
        EXPECT_EQ(thread.stackAddress(), stack);
        // The local of every run lies in that one region, so a restart reuses the stack instead of
        // mapping a new one.
        EXPECT_TRUE(region.contains(frame.load()));
        EXPECT_GE(thread.getUserSeconds(), 0.0);
        EXPECT_GE(thread.getKernelSeconds(), 0.0);
    }
}

TEST(BaseThreadTest, EndedThreadIsNotRunningBeforeItIsJoined)
{
    FunctionThread thread("short", 0, [](FunctionThread&) {});
    ASSERT_TRUE(thread.start(0));
    const auto giveUp = Clock::now() + kBound;
    // Polls without joining until the body has ended, bounded by kBound.
    while (thread.running() && Clock::now() < giveUp) {
        CBaseThread::yield();
    }
    EXPECT_FALSE(thread.running());
    // Ended but not yet joined: running is false, finished is true, and the join still succeeds.
    EXPECT_TRUE(thread.finished());
    EXPECT_TRUE(thread.wait(0));
}

TEST(BaseThreadTest, ExceptionsLeavingRunEndTheThreadQuietly)
{
    // One thrower each for a std::exception, an int and a string literal, covering class,
    // fundamental and pointer exception types.
    const std::function<void()> throwers[] = {
        [] { throw std::runtime_error("standard"); },
        [] { throw 42; },
        [] { throw "text"; },
    };
    for (const auto& thrower : throwers) {
        std::atomic<bool> destroyed{false};
        FunctionThread thread("thrower", 0, [&](FunctionThread&) {
            DestructionMark mark{destroyed};
            thrower();
        });
        ASSERT_TRUE(thread.start(0));
        EXPECT_TRUE(thread.wait(0));
        // The destructor ran, so the exception unwound the stack and the join still succeeded.
        EXPECT_TRUE(destroyed.load());
    }
}

TEST(BaseThreadTest, HandleExceptionRethrowsAsPlainStdException)
{
    FunctionThread thread("handler", 0, [](FunctionThread&) {});
    try {
        // The catch order tells a rethrow of the original type apart from one as std::exception
        // alone.
        thread.handleException(std::runtime_error("specific"));
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error&) {
        FAIL() << "the specific type went through";
    } catch (const std::exception&) {
        SUCCEED();
    }
}

TEST(BaseThreadTest, KillReachesOnlyAStartedThread)
{
    Event release;
    FunctionThread thread("target", 0, [&](FunctionThread&) { release.waitFor(); });
    // Signal 0 only checks the target: ESRCH before start and after join, 0 while running.
    EXPECT_EQ(thread.kill(0), ESRCH);
    ASSERT_TRUE(thread.start(0));
    EXPECT_EQ(thread.kill(0), 0);
    // The thread survives SIGUSR1 and still returns normally once released.
    EXPECT_EQ(thread.kill(SIGUSR1), 0);
    release.set();
    ASSERT_TRUE(thread.wait(0));
    EXPECT_EQ(thread.kill(0), ESRCH);
}

// Outside a cancel scope a stop only marks the thread; wait then lasts until run() returns.
// A scope entered and left earlier must have restored that state.
TEST(BaseThreadCancelTest, StopOutsideCancelScopeDoesNotEndTheThread)
{
    Event leftScope;
    Event stopped;
    std::atomic<bool> completed{false};
    FunctionThread thread("uncancellable", 0, [&](FunctionThread&) {
        {
            // Entered and left at once, before any stop exists, to check that leaving restores the
            // non-cancellable state.
            ThreadEnableCancel scope;
        }
        leftScope.set();
        stopped.waitFor();
        completed = true;
    });
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(leftScope.waitFor());
    thread.stop();
    // The request is recorded but the body continues; terminating stays set until the join, which
    // clears it.
    EXPECT_TRUE(thread.terminating());
    EXPECT_TRUE(thread.running());
    stopped.set();
    ASSERT_TRUE(thread.wait(0));
    EXPECT_TRUE(completed.load());
    EXPECT_FALSE(thread.terminating());
}

TEST(BaseThreadCancelTest, PendingStopTakesEffectWhenAScopeIsEntered)
{
    Event stopped;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> passedScope{false};
    FunctionThread thread("pending", 0, [&](FunctionThread&) {
        // Shows unwinding: if the stop cancels the thread at the scope, this destructor still
        // runs.
        DestructionMark mark{destroyed};
        stopped.waitFor();
        // The stop arrived before this line, so entering the scope ends the thread here and
        // passedScope is never set.
        ThreadEnableCancel scope;
        passedScope = true;
    });
    ASSERT_TRUE(thread.start(0));
    thread.stop();
    stopped.set();
    ASSERT_TRUE(thread.wait(0));
    EXPECT_FALSE(passedScope.load());
    EXPECT_TRUE(destroyed.load());
}

// A stop ends a thread blocked in a wait inside a cancel scope, unwinding its stack; the object
// can be started again afterwards and the old request does not follow it.
TEST(BaseThreadCancelTest, StopEndsThreadBlockedInWaitAndObjectRestarts)
{
    OrxWaitCondition never;
    Event blocking;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> returnedFromWait{false};
    std::atomic<bool> cancelScopeOnly{true};
    std::atomic<int> runs{0};
    FunctionThread thread("blocked", 0, [&](FunctionThread&) {
        // The second run only enters and leaves a scope. Reaching the next line shows the first
        // stop did not carry over.
        if (++runs > 1) {
            ThreadEnableCancel scope;
            cancelScopeOnly = false;
            return;
        }
        DestructionMark mark{destroyed};
        ThreadEnableCancel scope;
        blocking.set();
        // Blocks for good, so only the stop can end this run.
        never.wait(OrxWaitCondition::kWaitForever);
        returnedFromWait = true;
    });
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(blocking.waitFor());
    thread.stop();
    ASSERT_TRUE(thread.wait(0));
    EXPECT_FALSE(returnedFromWait.load());
    EXPECT_TRUE(destroyed.load());
    // The join cleared the request, so the restart below begins without it.
    EXPECT_FALSE(thread.terminating());

    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(thread.wait(0));
    EXPECT_FALSE(cancelScopeOnly.load());
}

TEST(BaseThreadCancelTest, StopOfIdleObjectDoesNothing)
{
    FunctionThread thread("idle", 0, [](FunctionThread&) {});
    // With no thread running, stop leaves no request behind, and wait returns true at once.
    thread.stop();
    EXPECT_FALSE(thread.terminating());
    EXPECT_FALSE(thread.running());
    EXPECT_TRUE(thread.wait(0));
}

}  // namespace
