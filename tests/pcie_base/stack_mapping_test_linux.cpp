/*
 * Tests that the thread constructor throws "mmap failed" when its stack region cannot be mapped.
 * The test runs in a child process because it lowers the address-space limit, and the child's exit
 * code carries the outcome.
 */
#include "BaseThread.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace pcie_base_test;

// 64 MiB of room above current use, far less than kHugeStack's 1 GiB.
constexpr rlim_t kHeadroomBytes = 64UL << 20;
constexpr int kHugeStack = 1 << 30;

// Reads VmSize, given in kB, from /proc/self/status. It returns 0 if the line is absent, and the
// caller treats that as failure.
rlim_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            rlim_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// Child process: leaves little address space, then asks for a large stack.
[[noreturn]] void constructWithStackBeyondTheAddressSpace()
{
    const rlim_t inUse = addressSpaceInUse();
    const rlimit limit{inUse + kHeadroomBytes, inUse + kHeadroomBytes};
    // Distinct exit codes tell the parent which step went wrong: 2 is setup, 3 is another message,
    // 4 is no throw. Only 0 passes.
    if (inUse == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::exit(2);
    }
    try {
        FunctionThread thread("huge", kHugeStack, [](FunctionThread&) {});
    } catch (const char* message) {
        std::exit(std::strcmp(message, "mmap failed") == 0 ? 0 : 3);
    }
    std::exit(4);
}

// When the stack cannot be mapped, the constructor says so.
TEST(StackMappingTest, ConstructorThrowsWhenTheStackCannotBeMapped)
{
    EXPECT_EXIT(constructWithStackBeyondTheAddressSpace(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
