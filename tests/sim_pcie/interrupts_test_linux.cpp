// The wait-interrupt request: time-out, consumed bits, the host-command result, several waiters,
// and a waiting thread ended by cancellation or by closing the node.
#include <pthread.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "node_fixture.h"

namespace {

using simpcie_test::kLongWaitMs;
using simpcie_test::Node;
using simpcie_test::SimPcieBus;

constexpr std::uint32_t kBlockIrq = simpcie::kIrqBlockConsumedRootComplex;
constexpr std::uint32_t kHostIrq = simpcie::kIrqHostCommand;

using Interrupts = SimPcieBus;

TEST_F(Interrupts, TimesOutWithZeroAfterTheTimeout)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    constexpr std::uint32_t kTimeoutMs = 50;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(node.waitIrq(kTimeoutMs, kBlockIrq | kHostIrq), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_EQ(node.waitIrq(0, kBlockIrq | kHostIrq), 0);
}

TEST_F(Interrupts, ConsumesOnlyTheBitsOfItsMask)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok() && node.map());
    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), 0);
    EXPECT_EQ(node.waitIrq(0, kBlockIrq), 0);
    EXPECT_EQ(node.waitIrq(0, kHostIrq), 4);
    EXPECT_EQ(node.waitIrq(0, kHostIrq), 0);

    // Both pending: a wait for both takes both.
    node.ring(simpcie::kDoorbellRootComplexBlock);
    ASSERT_TRUE(
        simpcie_test::waitUntil([] { return simpcie_test::statsOf(simpcie_test::kPax).block_interrupts == 1; }));
    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:UNLINK"), 0);
    EXPECT_EQ(node.waitIrq(0, kBlockIrq | kHostIrq), 5);
    EXPECT_EQ(node.waitIrq(0, kBlockIrq | kHostIrq), 0);
}

TEST_F(Interrupts, RefusesAnEmptyMaskAndAMissingRecord)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    errno = 0;
    EXPECT_EQ(node.waitIrq(0, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(::ioctl(node.fd(), simpcie::PAX_WAIT_IRQ, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
}

TEST_F(Interrupts, EachWaiterGetsItsOwnInterrupt)
{
    Node node("/dev/pax3");
    ASSERT_TRUE(node.ok() && node.map());
    std::atomic<int> hostResult{-2};
    std::thread deviceThread([&] { hostResult = node.waitIrq(kLongWaitMs, kHostIrq); });
    ASSERT_TRUE(simpcie_test::waitUntil([] { return simpcie_irq_waiters(simpcie_test::kNel) == 1; }));

    // A register transfer on another thread meanwhile: its interrupt does not end the other wait.
    node.ring(simpcie::kDoorbellRootComplexBlock);
    EXPECT_EQ(node.waitIrq(kLongWaitMs, kBlockIrq), 1);
    EXPECT_EQ(hostResult.load(), -2);

    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kNel, "SPHC01:SCAN?"), 0);
    deviceThread.join();
    EXPECT_EQ(hostResult.load(), 4);
    EXPECT_EQ(simpcie_irq_waiters(simpcie_test::kNel), 0);
}

TEST_F(Interrupts, WaitsAfterEndedOnesAreStillWoken)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    EXPECT_EQ(node.waitIrq(1, kHostIrq), 0);  // one that timed out before
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> result{-2};
        std::thread waiter([&] { result = node.waitIrq(kLongWaitMs, kHostIrq); });
        ASSERT_TRUE(simpcie_test::waitUntil([] { return simpcie_irq_waiters(simpcie_test::kPax) == 1; })) << round;
        ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), 0);
        waiter.join();
        EXPECT_EQ(result.load(), 4) << round;
        EXPECT_EQ(node.waitIrq(0, kHostIrq), 0) << round;
        char text[simpcie::kDriverTextBufferSize] = {};
        ASSERT_EQ(::ioctl(node.fd(), simpcie::PAX_GET_HOST_COMMAND, text), 0);
    }
}

struct CancelledWait {
    int fd;
    int result = -2;
};

// The C library's header declares ioctl noexcept. A caller that has cleanups of its own (here the
// thread sanitizer's) and sees that declaration gets no unwinding entry for the call, and a
// cancellation inside it ends in std::terminate; calling through a pointer that may throw keeps
// the call unwindable. The pointer is volatile so that the compiler cannot see through it.
using IoctlCall = int (*)(int, unsigned long, ...);
IoctlCall volatile g_cancellableIoctl = ::ioctl;

void* waitWithCancellation(void* argument)
{
    auto* wait = static_cast<CancelledWait*>(argument);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    simpcie::wait_mask_t record{kLongWaitMs * 6, kHostIrq};
    wait->result = g_cancellableIoctl(wait->fd, simpcie::PAX_WAIT_IRQ, &record);
    return nullptr;
}

TEST_F(Interrupts, CancellationEndsABlockedWait)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    CancelledWait wait{node.fd()};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, waitWithCancellation, &wait), 0);
    ASSERT_TRUE(simpcie_test::waitUntil([] { return simpcie_irq_waiters(simpcie_test::kPax) == 1; }));
    ASSERT_EQ(pthread_cancel(thread), 0);
    void* exit = nullptr;
    ASSERT_EQ(pthread_join(thread, &exit), 0);
    EXPECT_EQ(exit, PTHREAD_CANCELED);
    EXPECT_EQ(wait.result, -2);
    EXPECT_EQ(simpcie_irq_waiters(simpcie_test::kPax), 0);

    // The node goes on working for the next waiter.
    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), 0);
    EXPECT_EQ(node.waitIrq(kLongWaitMs, kHostIrq), 4);
}

TEST_F(Interrupts, ClosingTheNodeEndsABlockedWait)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    std::atomic<int> result{-2};
    std::atomic<int> error{0};
    std::thread waiter([&result, &error, fd = node.fd()] {
        simpcie::wait_mask_t record{kLongWaitMs * 6, kHostIrq};
        result = ::ioctl(fd, simpcie::PAX_WAIT_IRQ, &record);
        error = errno;
    });
    ASSERT_TRUE(simpcie_test::waitUntil([] { return simpcie_irq_waiters(simpcie_test::kPax) == 1; }));
    EXPECT_EQ(node.close(), 0);
    waiter.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(error.load(), EBADF);
}

}  // namespace
