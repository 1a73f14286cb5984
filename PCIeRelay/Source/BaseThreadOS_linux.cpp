#include "BaseThreadOS.h"

#include "BaseAssert.h"
#include "BaseMutexLocker.h"
#include "BaseThread.h"
#include "CancellationPoint.h"
#include "SchedulingChoice.h"
#include "TimeArithmetic.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <mutex>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// Minimum stack size for the given attributes including the static TLS; glibc exports it
// without declaring it. Weak, so that its absence only costs the reserve.
extern "C" std::size_t __pthread_get_minstack(const pthread_attr_t* attr) __attribute__((weak));

namespace Brantel {

namespace {

// The top of the stack proper stays intact between runs, like the thread area above it.
constexpr std::size_t kStackKeptBytes = 0x4000;
// The kernel accepts thread names of at most 15 characters.
constexpr std::size_t kMaxKernelThreadName = 15;
constexpr double kMicrosecondsPerSecondD = 1e6;
constexpr unsigned int kMicrosecondsPerSecond = 1000000U;
constexpr long kNanosecondsPerMicrosecond = 1000L;
// Keeps the conversion to whole seconds defined for absurd arguments (about 30000 years).
constexpr double kLongestSleepSeconds = 1e12;

static_assert(std::is_integral<pthread_t>::value && sizeof(pthread_t) <= sizeof(std::uintptr_t),
              "pthread_t must fit CBaseThreadOS::m_Thread");

thread_local CBaseThreadOS* t_current = nullptr;
std::once_flag g_signalSetup;

pthread_t nativeHandle(std::uintptr_t handle)
{
    return static_cast<pthread_t>(handle);
}

void SigHandler(int) {}

// SIGUSR1 only interrupts blocking calls; without a handler it would end the process.
void installSignalHandler()
{
    struct sigaction action {};
    action.sa_handler = SigHandler;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, nullptr);
}

std::size_t pageSize()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t roundUpToPage(std::size_t bytes)
{
    const std::size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

// The platform puts the thread descriptor and the static TLS at the top of a caller-supplied
// stack. That room is mapped on top of the requested size, so the thread gets all of it as
// stack even when the TLS is large (under the thread sanitizer it is nearly 1 MiB).
std::size_t threadAreaBytes()
{
    if (__pthread_get_minstack == nullptr) {
        return 0;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return 0;
    }
    const std::size_t minimum = __pthread_get_minstack(&attr);
    pthread_attr_destroy(&attr);
    const auto ownMinimum = static_cast<std::size_t>(CBaseThreadOS::kMinimumStackSize);
    return minimum > ownMinimum ? roundUpToPage(minimum - ownMinimum) : 0;
}

// The stack sits above one inaccessible page, so an overflow faults instead of writing into
// whatever mapping lies below.
void* mapStack(std::size_t regionBytes)
{
    const std::size_t guard = pageSize();
    void* base = mmap(nullptr, guard + regionBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        throw "mmap failed";
    }
    void* stack = static_cast<char*>(base) + guard;
    if (mprotect(stack, regionBytes, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, guard + regionBytes);
        throw "mmap failed";
    }
    return stack;
}

void unmapStack(void* stack, std::size_t regionBytes)
{
    const std::size_t guard = pageSize();
    munmap(static_cast<char*>(stack) - guard, guard + regionBytes);
}

RealTimeLimitResult raiseRealTimeLimit(int priority)
{
    // A negative priority turns into a huge soft limit, which the call rejects as invalid.
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(priority);
    limit.rlim_max = static_cast<rlim_t>(kRealTimePriorityHardLimit);
    if (setrlimit(RLIMIT_RTPRIO, &limit) == 0) {
        return RealTimeLimitResult::Raised;
    }
    return errno == EPERM ? RealTimeLimitResult::NoPermission : RealTimeLimitResult::OtherFailure;
}

bool init_pthread_attr(pthread_attr_t& attr, int priority, void* stackAddr, std::size_t regionBytes)
{
    if (pthread_attr_setstack(&attr, stackAddr, regionBytes) != 0 ||
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE) != 0) {
        return false;
    }
    const SchedulingChoice choice = chooseScheduling(raiseRealTimeLimit(priority), priority);
    if (choice.policy == SchedulingPolicy::Inherited) {
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        return true;
    }
    sched_param param{};
    param.sched_priority = choice.priority;
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, choice.policy == SchedulingPolicy::RoundRobin ? SCHED_RR : SCHED_OTHER);
    pthread_attr_setschedparam(&attr, &param);
    return true;
}

class ThreadAttributes {
public:
    ThreadAttributes() : m_valid(pthread_attr_init(&m_attr) == 0) {}
    ~ThreadAttributes()
    {
        if (m_valid) {
            pthread_attr_destroy(&m_attr);
        }
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    bool valid() const { return m_valid; }
    pthread_attr_t& get() { return m_attr; }

private:
    pthread_attr_t m_attr{};
    bool m_valid;
};

// Keeps a cancellation of the calling thread from breaking off a section it must finish.
class CancellationDeferred {
public:
    CancellationDeferred() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_oldState); }
    ~CancellationDeferred() { pthread_setcancelstate(m_oldState, nullptr); }
    CancellationDeferred(const CancellationDeferred&) = delete;
    CancellationDeferred& operator=(const CancellationDeferred&) = delete;

private:
    int m_oldState = PTHREAD_CANCEL_DISABLE;
};

void setKernelThreadName(const std::string& name)
{
    pthread_setname_np(pthread_self(), name.substr(0, kMaxKernelThreadName).c_str());
}

double toSeconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / kMicrosecondsPerSecondD;
}

// Sleeps the whole interval. Signals interrupt the sleep; it goes on towards a fixed deadline,
// because re-sleeping a "remaining" time drifts longer with every interruption.
void sleepFully(timespec interval)
{
    timespec deadline{};
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) {
        timespec remaining{};
        prepareForCancellationPoint();
        while (nanosleep(&interval, &remaining) != 0 && errno == EINTR) {
            interval = remaining;
        }
        return;
    }
    deadline.tv_sec += interval.tv_sec;
    deadline.tv_nsec += interval.tv_nsec;
    if (deadline.tv_nsec >= kNanosecondsPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNanosecondsPerSecond;
    }
    prepareForCancellationPoint();
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// For cancellation points outside this runtime (see CancellationPoint.h): the unwound frames
// below may still carry poisoned stack bytes, which the sanitizer's rethrow would trip over.
__attribute__((noinline)) void clearStalePoisonBelowHere(void* stackLow)
{
#if defined(__SANITIZE_ADDRESS__)
    char here = 0;
    __asan_unpoison_memory_region(stackLow, static_cast<std::size_t>(&here - static_cast<char*>(stackLow)));
#else
    static_cast<void>(stackLow);
#endif
}

}  // namespace

// Nothing beyond the common fields on this platform.
struct CBaseThreadOS::PlatformState {};

CBaseThreadOS::CBaseThreadOS(const char* sName, int stackSize)
    : m_Terminating(false),
      m_StackSize(stackSize < kMinimumStackSize ? kMinimumStackSize : stackSize),
      m_Thread(0),
      m_ThreadValid(false),
      m_StackAddr(nullptr),
      m_Name(sName != nullptr ? sName : ""),
      m_ThreadAreaBytes(threadAreaBytes()),
      m_Alive(false),
      m_UserSeconds(-1.0),
      m_KernelSeconds(-1.0)
{
    m_StackAddr = mapStack(regionBytes());
    std::call_once(g_signalSetup, installSignalHandler);
}

CBaseThreadOS::~CBaseThreadOS()
{
    const bool joined = join();
    BRANTEL_ASSERT(joined);
    unmapStack(m_StackAddr, regionBytes());
}

void* CBaseThreadOS::threadFunc(void* arg)
{
    auto* self = static_cast<CBaseThreadOS*>(arg);
    t_current = self;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    setKernelThreadName(self->m_Name);

    // Runs on every way out, cancellation included.
    struct EndOfRun {
        CBaseThreadOS& thread;
        ~EndOfRun()
        {
            rusage usage{};
            if (getrusage(RUSAGE_THREAD, &usage) == 0) {
                thread.m_UserSeconds.store(toSeconds(usage.ru_utime));
                thread.m_KernelSeconds.store(toSeconds(usage.ru_stime));
            }
            thread.m_Alive.store(false);
        }
    } endOfRun{*self};

    self->m_WaitCondition.wakeOne();
    try {
        self->run();
    } catch (...) {
        // Cancellation arrives as an exception that is not a C++ object; it must go on.
        if (!std::current_exception()) {
            clearStalePoisonBelowHere(self->m_StackAddr);
            throw;
        }
    }
    return nullptr;
}

bool CBaseThreadOS::start(int priority)
{
    CBaseMutexLocker locker(&m_mutex);
    BRANTEL_ASSERT(!m_ThreadValid);

    ThreadAttributes attributes;
    if (!attributes.valid() || !init_pthread_attr(attributes.get(), priority, m_StackAddr, regionBytes())) {
        return false;
    }
    m_UserSeconds.store(-1.0);
    m_KernelSeconds.store(-1.0);
    m_Alive.store(true);
    pthread_t thread{};
    if (pthread_create(&thread, &attributes.get(), &CBaseThreadOS::threadFunc, this) != 0) {
        m_Alive.store(false);
        return false;
    }
    m_Thread = static_cast<std::uintptr_t>(thread);
    m_ThreadValid.store(true);
    // A caller cancelled here would leave the handshake's wake-up for the next start.
    CancellationDeferred deferred;
    m_WaitCondition.wait(OrxWaitCondition::kWaitForever);
    return m_ThreadValid.load();
}

bool CBaseThreadOS::is_running()
{
    return m_ThreadValid.load() && m_Alive.load() && pthread_kill(nativeHandle(m_Thread), 0) == 0;
}

bool CBaseThreadOS::running()
{
    CBaseMutexLocker locker(&m_mutex);
    return is_running();
}

void CBaseThreadOS::cancel()
{
    m_Terminating.store(true);
    pthread_cancel(nativeHandle(m_Thread));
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
    // Checked before taking the lock: another joiner may hold it while waiting for this thread.
    BRANTEL_ASSERT(t_current != this);
    CBaseMutexLocker locker(&m_join_mutex);
    if (!m_ThreadValid.load()) {
        return true;
    }
    prepareForCancellationPoint();
    const int rc = pthread_join(nativeHandle(m_Thread), nullptr);
    BRANTEL_ASSERT(rc != EINVAL);
    if (rc == EDEADLK) {
        return false;
    }
    m_ThreadValid.store(false);
    m_Terminating.store(false);
    discardStackPages();
    return true;
}

std::size_t CBaseThreadOS::regionBytes() const
{
    return static_cast<std::size_t>(m_StackSize) + m_ThreadAreaBytes;
}

void CBaseThreadOS::discardStackPages()
{
    const std::size_t page = pageSize();
    const auto stackBytes = static_cast<std::size_t>(m_StackSize);
    if (stackBytes <= kStackKeptBytes) {
        return;
    }
    // Whole pages from the bottom only, so that nothing of the kept top part goes.
    const std::size_t discard = (stackBytes - kStackKeptBytes) / page * page;
    if (discard > 0) {
        madvise(m_StackAddr, discard, MADV_DONTNEED);
    }
}

bool CBaseThreadOS::wait(unsigned int)
{
    return join();
}

int CBaseThreadOS::kill(int sig)
{
    CBaseMutexLocker locker(&m_mutex);
    // The handle means nothing once joined.
    if (!m_ThreadValid.load()) {
        return ESRCH;
    }
    return pthread_kill(nativeHandle(m_Thread), sig);
}

void CBaseThreadOS::yield()
{
    sched_yield();
}

void CBaseThreadOS::usleep(unsigned int numUs)
{
    timespec interval{};
    interval.tv_sec = static_cast<time_t>(numUs / kMicrosecondsPerSecond);
    interval.tv_nsec = static_cast<long>(numUs % kMicrosecondsPerSecond) * kNanosecondsPerMicrosecond;
    sleepFully(interval);
}

void CBaseThreadOS::busyWaitSeconds(double numSec, double)
{
    if (!(numSec > 0.0)) {
        return;
    }
    double whole = 0.0;
    const double fraction = std::modf(std::min(numSec, kLongestSleepSeconds), &whole);
    timespec interval{};
    interval.tv_sec = static_cast<time_t>(whole);
    interval.tv_nsec = static_cast<long>(fraction * static_cast<double>(kNanosecondsPerSecond));
    sleepFully(interval);
}

int CBaseThreadOS::getPriority()
{
    CBaseMutexLocker locker(&m_mutex);
    if (!is_running()) {
        return kPriorityUnknown;
    }
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(nativeHandle(m_Thread), &policy, &param) != 0) {
        return kPriorityUnknown;
    }
    return policy != SCHED_OTHER ? param.sched_priority : 0;
}

void CBaseThreadOS::setPriority(int priority)
{
    CBaseMutexLocker locker(&m_mutex);
    if (!is_running()) {
        return;
    }
    sched_param param{};
    param.sched_priority = priority > 0 ? priority : 0;
    pthread_setschedparam(nativeHandle(m_Thread), priority > 0 ? SCHED_RR : SCHED_OTHER, &param);
}

void CBaseThreadOS::disableContextSwitch()
{
    CBaseMutexLocker locker(&m_mutex);
    if (!is_running()) {
        return;
    }
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(nativeHandle(m_Thread), SCHED_FIFO, &param);
}

CBaseThread* CBaseThreadOS::getBaseThread()
{
    return dynamic_cast<CBaseThread*>(t_current);
}

}  // namespace Brantel
