/*
 * Gives the counting wake-up signal through a Win32 semaphore whose handle is kept in the object's
 * storage: wakeOne releases one count and wait consumes one within numMs milliseconds. Wake-ups
 * posted before a wait are kept until consumed.
 */
#include "OrxWaitCondition.h"

#include "BaseAssert.h"

#include <windows.h>

#include <new>

namespace Brantel {

namespace {

// Upper bound of the semaphore count; a release that would go beyond it fails and adds no wake-up.
constexpr LONG kMaximumWakeUps = 0x3FFFFFFF;

HANDLE semaphoreIn(unsigned char* storage)
{
    return *reinterpret_cast<HANDLE*>(storage);
}

}  // namespace

OrxWaitCondition::OrxWaitCondition()
{
    static_assert(sizeof(HANDLE) <= kSemaphoreBytes && alignof(HANDLE) <= kSemaphoreAlignment,
                  "HANDLE does not fit OrxWaitCondition's storage");
    // The count starts at 0, so a wait blocks until the first wakeOne.
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, kMaximumWakeUps, nullptr);
    BRANTEL_ASSERT(semaphore != nullptr);
    // Only the handle is stored in the raw bytes; semaphoreIn reads it back.
    new (m_Semaphore) HANDLE(semaphore);
}

OrxWaitCondition::~OrxWaitCondition()
{
    CloseHandle(semaphoreIn(m_Semaphore));
}

bool OrxWaitCondition::wait(unsigned long numMs)
{
    // Because kWaitForever equals INFINITE, numMs can be handed to WaitForSingleObject unchanged,
    // and the no-limit case needs no branch of its own.
    static_assert(sizeof(unsigned long) == sizeof(DWORD) && OrxWaitCondition::kWaitForever == INFINITE,
                  "the no-limit wait must be the platform's own");
    // Only a consumed wake-up is a success; a failed wait is no wake-up either.
    return WaitForSingleObject(semaphoreIn(m_Semaphore), static_cast<DWORD>(numMs)) == WAIT_OBJECT_0;
}

void OrxWaitCondition::wakeOne()
{
    // Releases exactly one count, waking at most one waiter or leaving one wake-up for the next
    // wait.
    ReleaseSemaphore(semaphoreIn(m_Semaphore), 1, nullptr);
}

}  // namespace Brantel
