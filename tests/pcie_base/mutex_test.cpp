/*
 * Tests CBaseMutex and CBaseRecursiveMutex through typed suites: tryLock with no timeout, zero,
 * positive and -1, recursive holding, and the scope, unlock and relock behaviour of both locker
 * classes. Ownership is probed from a second thread, because a recursive mutex would let its
 * holder lock again. Event and kBound from TestThread.h bound the waits, so a hang fails the test
 * instead of stalling it.
 */
#include "BaseMutex.h"
#include "BaseMutexLocker.h"
#include "BaseMutexRecursiveLocker.h"
#include "BaseRecursiveMutex.h"
#include "TestThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace pcie_base_test;
using Brantel::CBaseMutex;
using Brantel::CBaseRecursiveMutex;
using Clock = std::chrono::steady_clock;

// Runs `probe` on another thread, so that ownership is tested from outside the holder.
template <class Probe>
auto fromOtherThread(Probe probe)
{
    // get() blocks until the probe has finished on its own thread, so the caller sees the result
    // synchronously.
    return std::async(std::launch::async, probe).get();
}

template <class Mutex>
bool takeAndReleaseElsewhere(Mutex& mutex)
{
    return fromOtherThread([&mutex] {
        // Unlocking right after a successful tryLock leaves the mutex as it was found, so a probe
        // does not disturb the state under test.
        if (!mutex.tryLock()) {
            return false;
        }
        mutex.unlock();
        return true;
    });
}

template <class Mutex>
class MutexTest : public ::testing::Test {
protected:
    Mutex m_mutex;
};

using MutexTypes = ::testing::Types<CBaseMutex, CBaseRecursiveMutex>;
TYPED_TEST_SUITE(MutexTest, MutexTypes);

TYPED_TEST(MutexTest, TryLockTakesFreeMutexAndRefusesHeldOne)
{
    ASSERT_TRUE(this->m_mutex.tryLock());
    EXPECT_FALSE(takeAndReleaseElsewhere(this->m_mutex));
    this->m_mutex.unlock();
    EXPECT_TRUE(takeAndReleaseElsewhere(this->m_mutex));
}

TYPED_TEST(MutexTest, TryLockZeroOnHeldMutexFailsAtOnce)
{
    this->m_mutex.lock();
    const auto began = Clock::now();
    // Two seconds is only a loose bound for "at once"; the real check is the false result.
    EXPECT_FALSE(fromOtherThread([this] { return this->m_mutex.tryLock(0); }));
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(2));
    this->m_mutex.unlock();
}

TYPED_TEST(MutexTest, TryLockWithTimeoutOnHeldMutexFailsAfterTheTimeout)
{
    constexpr int kTimeoutMs = 200;
    this->m_mutex.lock();
    const auto began = Clock::now();
    EXPECT_FALSE(fromOtherThread([this] { return this->m_mutex.tryLock(kTimeoutMs); }));
    const auto waited = Clock::now() - began;
    // The failed wait must last at least the timeout, and at most the timeout plus kBound.
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_LT(waited, std::chrono::milliseconds(kTimeoutMs) + kBound);
    this->m_mutex.unlock();
}

TYPED_TEST(MutexTest, TryLockOnFreeMutexHoldsIt)
{
    // On a free mutex, each of -1, 0 and 100 must succeed and leave the mutex held.
    for (int timeoutMs : {-1, 0, 100}) {
        SCOPED_TRACE(timeoutMs);
        ASSERT_TRUE(this->m_mutex.tryLock(timeoutMs));
        EXPECT_FALSE(takeAndReleaseElsewhere(this->m_mutex));
        this->m_mutex.unlock();
    }
}

// tryLock(-1) and a long tryLock both wait for the holder instead of giving up.
TYPED_TEST(MutexTest, WaitingTryLockGetsMutexWhenReleased)
{
    for (int timeoutMs : {-1, 60000}) {
        SCOPED_TRACE(timeoutMs);
        this->m_mutex.lock();
        Event waiting;
        std::atomic<bool> returned{false};
        auto result = std::async(std::launch::async, [&] {
            waiting.set();
            const bool obtained = this->m_mutex.tryLock(timeoutMs);
            returned = true;
            if (obtained) {
                this->m_mutex.unlock();
            }
            return obtained;
        });
        ASSERT_TRUE(waiting.waitFor());
        // A false flag here shows only that tryLock had not yet returned while the mutex was still
        // held.
        EXPECT_FALSE(returned.load());
        this->m_mutex.unlock();
        // Bounded with kBound so a waiter that never wakes fails the test instead of blocking it.
        ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
        EXPECT_TRUE(result.get());
    }
}

TEST(RecursiveMutexTest, HolderMayLockAgainAndMustUnlockAsOften)
{
    CBaseRecursiveMutex mutex;
    mutex.lock();
    // The holder's tryLock calls raise the hold count to three; two unlocks leave one hold, so the
    // other thread still fails until the third unlock.
    ASSERT_TRUE(mutex.tryLock());
    ASSERT_TRUE(mutex.tryLock(0));
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(takeAndReleaseElsewhere(mutex));
    mutex.unlock();
    EXPECT_TRUE(takeAndReleaseElsewhere(mutex));
}

template <class Pair>
class LockerTest : public ::testing::Test {
protected:
    using Locker = typename Pair::first_type;
    // first_type is the locker under test, second_type the mutex it locks.
    typename Pair::second_type m_mutex;
};

using LockerTypes = ::testing::Types<std::pair<Brantel::CBaseMutexLocker, CBaseMutex>,
                                     std::pair<Brantel::CBaseMutexRecursiveLocker, CBaseRecursiveMutex>>;
TYPED_TEST_SUITE(LockerTest, LockerTypes);

TYPED_TEST(LockerTest, HoldsForItsScope)
{
    {
        typename TestFixture::Locker locker(&this->m_mutex);
        EXPECT_FALSE(takeAndReleaseElsewhere(this->m_mutex));
    }
    EXPECT_TRUE(takeAndReleaseElsewhere(this->m_mutex));
}

TYPED_TEST(LockerTest, UnlockReleasesAndRelockTakesAgain)
{
    typename TestFixture::Locker locker(&this->m_mutex);
    locker.unlock();
    EXPECT_TRUE(takeAndReleaseElsewhere(this->m_mutex));
    locker.relock();
    EXPECT_FALSE(takeAndReleaseElsewhere(this->m_mutex));
}

// After its own unlock, the locker must not release the mutex once more, neither by a second
// unlock nor in its destructor, while another thread holds it.
TYPED_TEST(LockerTest, ReleasesOnlyWhatItHolds)
{
    Event holding;
    Event release;
    std::future<void> holder;
    {
        typename TestFixture::Locker locker(&this->m_mutex);
        locker.unlock();
        holder = std::async(std::launch::async, [&] {
            this->m_mutex.lock();
            holding.set();
            release.waitFor();
            this->m_mutex.unlock();
        });
        ASSERT_TRUE(holding.waitFor());
        // At this point another thread holds the mutex, so this unlock and the destructor at the
        // closing brace must both leave it held; the failing tryLock(0) below proves it.
        locker.unlock();
    }
    EXPECT_FALSE(this->m_mutex.tryLock(0));
    release.set();
    holder.get();
    EXPECT_TRUE(takeAndReleaseElsewhere(this->m_mutex));
}

TYPED_TEST(LockerTest, RelockWhileHoldingKeepsOneLock)
{
    {
        typename TestFixture::Locker locker(&this->m_mutex);
        // A relock while already holding must not add a hold; otherwise the destructor would leave
        // one behind and the other thread's tryLock would fail.
        locker.relock();
    }
    EXPECT_TRUE(takeAndReleaseElsewhere(this->m_mutex));
}

}  // namespace
