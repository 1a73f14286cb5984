/*
 * Gives a counting wake-up signal on top of a POSIX semaphore that lives in the object's own
 * storage: wakeOne adds one wake-up and wait consumes one, either blocking without limit or until
 * a deadline. A wake-up posted before anyone waits is kept, not lost. Each wait calls
 * prepareForCancellationPoint just before it blocks.
 */
#include "OrxWaitCondition.h"

#include "BaseAssert.h"
#include "CancellationPoint.h"
#include "TimeArithmetic.h"

#include <semaphore.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace Brantel {

namespace {

sem_t* semaphoreIn(unsigned char* storage)
{
    return reinterpret_cast<sem_t*>(storage);
}

}  // namespace

OrxWaitCondition::OrxWaitCondition()
{
    // The sem_t is built in place inside m_Semaphore, so the header's byte and alignment sizes
    // must cover it on this platform.
    static_assert(sizeof(sem_t) <= kSemaphoreBytes && alignof(sem_t) <= kSemaphoreAlignment,
                  "sem_t does not fit OrxWaitCondition's storage");
    // The second argument 0 shares the semaphore only between threads of this process, and the
    // count starts at 0, so the first wait blocks until a wakeOne.
    const int rc = sem_init(new (m_Semaphore) sem_t, 0, 0);
    BRANTEL_ASSERT(rc == 0);
}

OrxWaitCondition::~OrxWaitCondition()
{
    sem_destroy(semaphoreIn(m_Semaphore));
}

bool OrxWaitCondition::wait(unsigned long numMs)
{
    sem_t* semaphore = semaphoreIn(m_Semaphore);
    int rc = 0;
    if (numMs == kWaitForever) {
        prepareForCancellationPoint();
        // A signal interrupting the wait gives EINTR, and the wait is then simply repeated; any
        // other failure returns false.
        while ((rc = sem_wait(semaphore)) != 0 && errno == EINTR) {
        }
        return rc == 0;
    }

    timespec now{};
    // sem_timedwait takes an absolute CLOCK_REALTIME deadline, so the relative numMs is turned
    // into one starting from the current wall-clock time.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        std::fprintf(stderr, "clock_gettime failed: %s\n", std::strerror(errno));
        return false;
    }
    const AbsoluteTime deadline = deadlineAfter(AbsoluteTime{now.tv_sec, now.tv_nsec}, numMs);
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline.seconds);
    until.tv_nsec = deadline.nanoseconds;
    prepareForCancellationPoint();
    // Restarting after EINTR reuses the same absolute deadline, so interruptions do not extend the
    // total wait; reaching the deadline fails with ETIMEDOUT and returns false.
    while ((rc = sem_timedwait(semaphore, &until)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

void OrxWaitCondition::wakeOne()
{
    sem_post(semaphoreIn(m_Semaphore));
}

}  // namespace Brantel
