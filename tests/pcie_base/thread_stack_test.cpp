/*
 * Checks the stack each thread object gets. Requested sizes are raised to a 16 KiB minimum, and
 * CBaseThread defaults to 1 MiB. The thread really runs on the object's own read-write region,
 * with an inaccessible guard page just below it. Both the default and the smallest stacks must
 * hold the frames put on them. PlainThread derives straight from CBaseThreadOS so its protected
 * size and address can be read back.
 */
#include "BaseThread.h"
#include "ProcMaps.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

using namespace pcie_base_test;

// A thread class that takes the stack size as given, without CBaseThread's default.
class PlainThread : public Brantel::CBaseThreadOS {
public:
    PlainThread(int stackSize) : Brantel::CBaseThreadOS("plain", stackSize) {}
    // Joins before the members are destroyed, so a running thread never outlives m_frame.
    ~PlainThread() override { wait(0); }
    void run() override
    {
        int local = 0;
        // Records an address inside run's frame, later checked to lie within the mapped stack.
        m_frame = &local;
    }
    int stackSize() const { return m_StackSize; }
    const char* stackLow() const { return static_cast<const char*>(m_StackAddr); }
    const void* frame() const { return m_frame.load(); }

private:
    // Atomic because the thread writes it and the test reads it after the join.
    std::atomic<const void*> m_frame{nullptr};
};

TEST(ThreadStackTest, SizesBelowTheMinimumAreRaised)
{
    struct Case {
        int requested;
        int expected;
    };
    // Worked values: 0x4000 is 16384, so -1, 0, 100 and 16383 are raised to it, while 16384 and
    // larger pass unchanged.
    const Case cases[] = {{-1, 0x4000},   {0, 0x4000},    {100, 0x4000}, {16383, 0x4000},
                          {16384, 16384}, {20000, 20000}, {65536, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        PlainThread thread(c.requested);
        EXPECT_EQ(thread.stackSize(), c.expected);
    }
}

TEST(ThreadStackTest, CBaseThreadDefaultsToOneMebibyte)
{
    FunctionThread byDefault("default", 0, [](FunctionThread&) {});
    EXPECT_EQ(byDefault.stackSize(), 1048576);
    FunctionThread given("given", 65536, [](FunctionThread&) {});
    EXPECT_EQ(given.stackSize(), 65536);
}

// The thread runs on the object's own region, and a page that cannot be touched lies below it.
TEST(ThreadStackTest, ThreadRunsOnItsOwnGuardedStack)
{
    PlainThread thread(65536);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(thread.wait(0));
    // Looks up the /proc/self/maps entry that holds the stack's lowest byte.
    const Mapping stack = mappingOf(thread.stackLow());
    EXPECT_EQ(stack.permissions, "rw-p");
    EXPECT_EQ(stack.low, reinterpret_cast<std::uintptr_t>(thread.stackLow()));
    EXPECT_GE(stack.high - stack.low, static_cast<std::uintptr_t>(thread.stackSize()));
    EXPECT_TRUE(stack.contains(thread.frame()));
    // The byte just below the stack lies in a "---p" mapping, so running past the stack's low end
    // faults instead of reaching other memory.
    EXPECT_EQ(mappingOf(thread.stackLow() - 1).permissions, "---p");
}

TEST(ThreadStackTest, DefaultStackHoldsLargeFrames)
{
    constexpr std::size_t kFrameBytes = 512 * 1024;
    std::atomic<int> sum{0};
    FunctionThread thread("deep", 0, [&](FunctionThread&) {
        // volatile keeps the 512 KiB array, and so the deep frame, from being optimised away. The
        // array is half the default stack.
        volatile char frame[kFrameBytes];
        frame[0] = 1;
        frame[kFrameBytes - 1] = 2;
        sum = frame[0] + frame[kFrameBytes - 1];
    });
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(thread.wait(0));
    EXPECT_EQ(sum.load(), 3);
}

TEST(ThreadStackTest, SmallestStackRuns)
{
    // 100 is raised to the 16384 minimum, which must still hold run's frame.
    PlainThread thread(100);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(thread.wait(0));
    EXPECT_NE(thread.frame(), nullptr);
}

}  // namespace
