/*
 * Death tests that misusing a thread object ends the process with an assertion. The misuses are
 * starting it while it runs, starting it after its body ended but before it was joined, and
 * joining it from inside its own run.
 */
#include "BaseThread.h"
#include "OrxWaitCondition.h"
#include "TestThread.h"

#include <gtest/gtest.h>

namespace {

using namespace pcie_base_test;
using Brantel::OrxWaitCondition;

constexpr const char* kAssertion = "Assertion";

TEST(BaseThreadDeathTest, StartingARunningThreadStopsTheProcess)
{
    EXPECT_DEATH(
        {
            OrxWaitCondition never;
            FunctionThread thread("twice", 0, [&](FunctionThread&) { never.wait(OrxWaitCondition::kWaitForever); });
            thread.start(0);
            thread.start(0);
        },
        kAssertion);
}

TEST(BaseThreadDeathTest, StartingAnEndedButUnjoinedThreadStopsTheProcess)
{
    EXPECT_DEATH(
        {
            FunctionThread thread("unjoined", 0, [](FunctionThread&) {});
            thread.start(0);
            while (thread.running()) {
                Brantel::CBaseThreadOS::yield();
            }
            thread.start(0);
        },
        kAssertion);
}

TEST(BaseThreadDeathTest, JoiningFromTheThreadItselfStopsTheProcess)
{
    EXPECT_DEATH(
        {
            FunctionThread thread("selfjoin", 0, [](FunctionThread& self) { self.wait(0); });
            thread.start(0);
            thread.wait(0);
        },
        kAssertion);
}

}  // namespace
