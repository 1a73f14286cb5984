/*
 * Checks how a thread's scheduling is chosen and applied on Linux. chooseScheduling is tested as a
 * pure function of the outcome of raising RLIMIT_RTPRIO and of the requested priority. Running
 * threads are then queried through getPriority after setPriority and disableContextSwitch. A
 * forked child drops its real-time limit to show that start still succeeds with inherited
 * scheduling.
 */
#include "BaseThread.h"
#include "SchedulingChoice.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace pcie_base_test;
using Brantel::chooseScheduling;
using Brantel::RealTimeLimitResult;
using Brantel::SchedulingPolicy;

// Bit number of CAP_SYS_RESOURCE in the capability masks of /proc/self/status.
constexpr int kCapSysResource = 24;

TEST(SchedulingChoiceTest, FollowsTheOutcomeOfRaisingTheLimit)
{
    struct Case {
        RealTimeLimitResult limit;
        int priority;
        SchedulingPolicy policy;
        int expectedPriority;
    };
    // When the limit was raised, a positive priority gives round robin at that value, and zero or
    // negative gives time sharing at 0. For lack of permission the thread inherits its creator's
    // scheduling at 0. Any other failure still follows the requested priority.
    const Case cases[] = {
        {RealTimeLimitResult::Raised, 5, SchedulingPolicy::RoundRobin, 5},
        {RealTimeLimitResult::Raised, 0, SchedulingPolicy::TimeSharing, 0},
        {RealTimeLimitResult::Raised, -3, SchedulingPolicy::TimeSharing, 0},
        {RealTimeLimitResult::OtherFailure, 99, SchedulingPolicy::RoundRobin, 99},
        {RealTimeLimitResult::OtherFailure, -1, SchedulingPolicy::TimeSharing, 0},
        {RealTimeLimitResult::NoPermission, 5, SchedulingPolicy::Inherited, 0},
        {RealTimeLimitResult::NoPermission, 0, SchedulingPolicy::Inherited, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.limit) << " / " << c.priority);
        const auto choice = chooseScheduling(c.limit, c.priority);
        EXPECT_EQ(choice.policy, c.policy);
        EXPECT_EQ(choice.priority, c.expectedPriority);
    }
}

TEST(ThreadPriorityTest, UnknownWhileNotRunning)
{
    FunctionThread thread("idle", 0, [](FunctionThread&) {});
    // Neither call changes the answer before start: getPriority reports unknown while no thread
    // runs.
    thread.setPriority(5);
    thread.disableContextSwitch();
    EXPECT_EQ(thread.getPriority(), Brantel::CBaseThreadOS::kPriorityUnknown);
}

// Raising the priority needs a privilege this process may lack; lowering it back never does.
TEST(ThreadPriorityTest, PriorityOfARunningThread)
{
    Event release;
    FunctionThread thread("prioritised", 0, [&](FunctionThread&) { release.waitFor(); });
    ASSERT_TRUE(thread.start(0));
    EXPECT_EQ(thread.getPriority(), 0);

    thread.setPriority(5);
    const int raised = thread.getPriority();
    // Without the privilege the raise can be refused, which leaves the default 0.
    EXPECT_TRUE(raised == 5 || raised == 0) << raised;
    if (raised == 5) {
        // Once the priority is raised, disabling context switches is expected to move the thread
        // to the highest SCHED_FIFO priority.
        thread.disableContextSwitch();
        EXPECT_EQ(thread.getPriority(), sched_get_priority_max(SCHED_FIFO));
    }
    thread.setPriority(0);
    EXPECT_EQ(thread.getPriority(), 0);

    release.set();
    EXPECT_TRUE(thread.wait(0));
}

bool mayRaiseResourceLimits()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test for "CapEff:"; the rest of the line is the
        // effective set in hexadecimal.
        if (line.rfind("CapEff:", 0) == 0) {
            unsigned long long capabilities = 0;
            std::istringstream(line.substr(7)) >> std::hex >> capabilities;
            // Example: a mask with bit 24 set (0x1000000) holds CAP_SYS_RESOURCE, which would let
            // the child raise its zeroed RLIMIT_RTPRIO again.
            return ((capabilities >> kCapSysResource) & 1U) != 0;
        }
    }
    return false;
}

// Child process: drops the right to raise the real-time limit, then asks for priority 5.
[[noreturn]] void startPrioritisedWithoutPermission()
{
    // Soft and hard limits of 0 forbid any real-time priority, so the thread's attempt to raise
    // the limit is refused.
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0) {
        std::exit(2);
    }
    Event release;
    FunctionThread thread("fallback", 0, [&](FunctionThread&) { release.waitFor(); });
    if (!thread.start(5)) {
        std::exit(3);
    }
    const int priority = thread.getPriority();
    release.set();
    thread.wait(0);
    // Exit codes: 2 means setup failed, 3 means start refused, 4 means the priority was not 0.
    std::exit(priority == 0 ? 0 : 4);
}

// Without the right to raise the real-time limit, a thread asking for priority 5 still starts,
// with the scheduling of its creator.
TEST(ThreadPriorityTest, StartFallsBackToInheritedSchedulingWithoutPermission)
{
    // With the capability the limit could be raised back, so the fallback path would never be
    // reached.
    if (mayRaiseResourceLimits()) {
        GTEST_SKIP() << "this process may raise the real-time limit";
    }
    EXPECT_EXIT(startPrioritisedWithoutPermission(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
