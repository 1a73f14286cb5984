#include "BaseThreadOS.h"

#include "BaseAssert.h"
#include "BaseMutexLocker.h"
#include "BaseThread.h"
#include "ProcessorClock.h"
#include "SleepDuration.h"

#include <process.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>

namespace Brantel {

namespace {

// Thread times come in units of 100 ns.
constexpr double kFileTimeUnitsPerSecond = 1e7;

// The slot holding the CBaseThreadOS of the running thread; allocated by the first construction.
std::atomic<DWORD> s_TlsKey{TLS_OUT_OF_INDEXES};
std::once_flag g_tlsSetup;
std::atomic<bool> s_bCircumventWaitJitter{false};

HANDLE nativeHandle(std::uintptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

CBaseThreadOS* currentThreadObject()
{
    const DWORD key = s_TlsKey.load();
    return key == TLS_OUT_OF_INDEXES ? nullptr : static_cast<CBaseThreadOS*>(TlsGetValue(key));
}

double toSeconds(const FILETIME& time)
{
    const ULONGLONG units = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
    return static_cast<double>(units) / kFileTimeUnitsPerSecond;
}

void sleepMilliseconds(std::uint32_t ms)
{
    Sleep(static_cast<DWORD>(ms));
}

}  // namespace

// The Windows thread keeps its handle in m_Thread (m_ThreadValid: the handle is open) and its
// running flag in m_Alive. The handle stays open after the thread ended until the next start or
// the destructor waits on it: only the handle tells that the thread has left the object for good.
struct CBaseThreadOS::PlatformState {
    // Identifier of the thread behind m_Thread.
    unsigned int threadId = 0;

    static unsigned __stdcall entry(void* arg)
    {
        threadFunc(arg);
        return 0;
    }

    // Hands an exception from run() to CBaseThread::handleException. What that throws (it
    // rethrows by default) ends here: an exception leaving the thread would end the process.
    static void passException(CBaseThreadOS& thread, const std::exception& e)
    {
        auto* baseThread = dynamic_cast<CBaseThread*>(&thread);
        if (baseThread == nullptr) {
            return;
        }
        try {
            baseThread->handleException(e);
        } catch (...) {
        }
    }

    static void readUsedCpuTimes(CBaseThreadOS& thread)
    {
        FILETIME creation{};
        FILETIME exit{};
        FILETIME kernel{};
        FILETIME user{};
        if (GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) {
            thread.m_KernelSeconds.store(toSeconds(kernel));
            thread.m_UserSeconds.store(toSeconds(user));
        }
    }

    // The thread's last use of the object.
    static void clearRunningFlag(CBaseThreadOS& thread)
    {
        CBaseMutexLocker locker(&thread.m_mutex);
        thread.m_Alive.store(false);
        thread.m_Terminating.store(false);
    }

    // Waits for an ended thread to leave (it is past clearRunningFlag) and closes its handle.
    static void releaseEndedThread(CBaseThreadOS& thread)
    {
        if (!thread.m_ThreadValid.load()) {
            return;
        }
        WaitForSingleObject(nativeHandle(thread.m_Thread), INFINITE);
        CloseHandle(nativeHandle(thread.m_Thread));
        thread.m_Thread = 0;
        thread.m_ThreadValid.store(false);
    }
};

CBaseThreadOS::CBaseThreadOS(const char* sName, int stackSize)
    : m_Terminating(false),
      // The platform takes the size as it is; a negative one selects its default.
      m_StackSize(std::max(stackSize, 0)),
      m_Thread(0),
      m_ThreadValid(false),
      m_StackAddr(nullptr),
      m_Name(sName != nullptr ? sName : ""),
      m_ThreadAreaBytes(0),
      m_Alive(false),
      m_UserSeconds(-1.0),
      m_KernelSeconds(-1.0),
      m_Platform(std::make_unique<PlatformState>())
{
    std::call_once(g_tlsSetup, [] { s_TlsKey.store(TlsAlloc()); });
}

CBaseThreadOS::~CBaseThreadOS()
{
    m_Terminating.store(true);
    wait(0);
    PlatformState::releaseEndedThread(*this);
}

void* CBaseThreadOS::threadFunc(void* arg)
{
    auto* self = static_cast<CBaseThreadOS*>(arg);
    const DWORD key = s_TlsKey.load();
    if (key != TLS_OUT_OF_INDEXES) {
        TlsSetValue(key, self);
    }
    try {
        self->run();
    } catch (const std::exception& e) {
        PlatformState::passException(*self, e);
    } catch (...) {
    }
    PlatformState::readUsedCpuTimes(*self);
    if (key != TLS_OUT_OF_INDEXES) {
        TlsSetValue(key, nullptr);
    }
    PlatformState::clearRunningFlag(*self);
    return nullptr;
}

bool CBaseThreadOS::start(int priority)
{
    CBaseMutexLocker locker(&m_mutex);
    if (m_Alive.load()) {
        return false;
    }
    PlatformState::releaseEndedThread(*this);
    m_UserSeconds.store(-1.0);
    m_KernelSeconds.store(-1.0);
    // Set before the thread exists: a short run() may end before the creation call returns.
    m_Alive.store(true);
    unsigned int threadId = 0;
    const std::uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned int>(m_StackSize), &PlatformState::entry,
                                                 this, STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId);
    if (thread == 0) {
        m_Alive.store(false);
        return false;
    }
    m_Thread = thread;
    m_ThreadValid.store(true);
    m_Platform->threadId = threadId;
    if (priority != 0) {
        SetThreadPriority(nativeHandle(thread), priority);
    }
    return true;
}

bool CBaseThreadOS::is_running()
{
    return m_Alive.load();
}

bool CBaseThreadOS::running()
{
    CBaseMutexLocker locker(&m_mutex);
    return is_running();
}

void CBaseThreadOS::cancel()
{
    m_Terminating.store(true);
}

void CBaseThreadOS::stop()
{
    CBaseMutexLocker locker(&m_mutex);
    if (is_running()) {
        cancel();
    }
}

bool CBaseThreadOS::join()
{
    HANDLE ending = nullptr;
    {
        CBaseMutexLocker locker(&m_mutex);
        if (!is_running()) {
            return true;
        }
        // The thread would wait for itself.
        BRANTEL_ASSERT(GetCurrentThreadId() != m_Platform->threadId);
        m_Terminating.store(true);
        // A handle of the joiner's own: a start() after the end closes the object's handle.
        if (!DuplicateHandle(GetCurrentProcess(), nativeHandle(m_Thread), GetCurrentProcess(), &ending, SYNCHRONIZE,
                             FALSE, 0)) {
            ending = nullptr;
        }
    }
    if (ending != nullptr) {
        WaitForSingleObject(ending, INFINITE);
        CloseHandle(ending);
    } else {
        // Out of handles: watch the running flag instead.
        while (running()) {
            Sleep(1);
        }
    }
    return true;
}

bool CBaseThreadOS::wait(unsigned int)
{
    return join();
}

int CBaseThreadOS::kill(int)
{
    // Windows threads take no signals.
    return ENOSYS;
}

void CBaseThreadOS::yield()
{
    Sleep(0);
}

void CBaseThreadOS::usleep(unsigned int numUs)
{
    sleepMilliseconds(sleepMillisecondsForMicroseconds(static_cast<double>(numUs), s_bCircumventWaitJitter.load()));
}

void CBaseThreadOS::busyWaitSeconds(double numSec, double processorClock)
{
    const std::int64_t start = ProcessorClock::readProcessorClock();
    const std::int64_t budget = tickBudget(numSec, processorClock);
    while (ProcessorClock::readProcessorClock() - start <= budget) {
        Sleep(0);
    }
}

void CBaseThreadOS::setCircumventWaitJitter(bool circumvent)
{
    s_bCircumventWaitJitter.store(circumvent);
}

int CBaseThreadOS::getPriority()
{
    CBaseMutexLocker locker(&m_mutex);
    if (!is_running()) {
        return kPriorityUnknown;
    }
    const int priority = GetThreadPriority(nativeHandle(m_Thread));
    return priority == THREAD_PRIORITY_ERROR_RETURN ? kPriorityUnknown : priority;
}

void CBaseThreadOS::setPriority(int priority)
{
    CBaseMutexLocker locker(&m_mutex);
    if (is_running()) {
        SetThreadPriority(nativeHandle(m_Thread), priority);
    }
}

// The Windows scheduler offers no way to keep a thread from being switched out.
void CBaseThreadOS::disableContextSwitch() {}

CBaseThread* CBaseThreadOS::getBaseThread()
{
    return dynamic_cast<CBaseThread*>(currentThreadObject());
}

// The class functions and priority levels only the Windows build has.

void CBaseThread::sleepSeconds(double numSec)
{
    sleepMilliseconds(sleepMillisecondsForSeconds(numSec, s_bCircumventWaitJitter.load()));
}

void CBaseThread::busyWaitSeconds(double numSec)
{
    CBaseThreadOS::busyWaitSeconds(numSec, m_ProcessorClock.load());
}

void CBaseThread::setProcessorClock(double ticksPerSecond)
{
    m_ProcessorClock.store(ticksPerSecond);
}

std::int64_t CBaseThread::readTimer()
{
    return ProcessorClock::readProcessorClock();
}

double CBaseThread::readSeconds()
{
    return static_cast<double>(readTimer()) / m_ProcessorClock.load();
}

int CBaseThread::getNumInstance()
{
    return m_NumInstance.load();
}

void CBaseThread::setPriorityIdle()
{
    setPriority(THREAD_PRIORITY_IDLE);
}

void CBaseThread::setPriorityLowest()
{
    setPriority(THREAD_PRIORITY_LOWEST);
}

void CBaseThread::setPriorityBelowNormal()
{
    setPriority(THREAD_PRIORITY_BELOW_NORMAL);
}

void CBaseThread::setPriorityNormal()
{
    setPriority(THREAD_PRIORITY_NORMAL);
}

void CBaseThread::setPriorityAboveNormal()
{
    setPriority(THREAD_PRIORITY_ABOVE_NORMAL);
}

void CBaseThread::setPriorityHighest()
{
    setPriority(THREAD_PRIORITY_HIGHEST);
}

void CBaseThread::setPriorityTimeCritical()
{
    setPriority(THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace Brantel
