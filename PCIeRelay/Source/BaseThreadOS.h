#ifndef BRANTEL_BASE_THREAD_OS_H
#define BRANTEL_BASE_THREAD_OS_H

#include "BaseMutex.h"
#include "OrxWaitCondition.h"
#include "relay_export.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Brantel {

class CBaseThread;

// A thread object with its own stack, mapped once and reused by every start.
//
// The thread ignores stop() except inside a ThreadEnableCancel scope, where a stop unwinds its
// stack (destructors run). A catch (...) inside run() must rethrow what it cannot name, or the
// unwinding stops and the process aborts. Exceptions leaving run() end the thread silently.
//
// A derived class must end and join its thread (stop() and wait()) in its own destructor:
// by the time this destructor joins, the derived parts that run() uses are gone.
//
// On Windows a thread ends only by returning from run(): stop() and wait() just set
// terminating(), which run() polls. start() does not wait for the thread to begin there, and the
// platform allocates a stack of the given size.
class RELAY_EXPORT CBaseThreadOS {
public:
    static constexpr int kMinimumStackSize = 0x4000;
    static constexpr int kPriorityUnknown = -9999;

    // Throws the C string "mmap failed" when the stack cannot be mapped.
    CBaseThreadOS(const char* sName, int stackSize);
    virtual ~CBaseThreadOS();
    CBaseThreadOS(const CBaseThreadOS&) = delete;
    CBaseThreadOS& operator=(const CBaseThreadOS&) = delete;

    // Returns once the new thread runs. Starting a thread that was not joined stops the process.
    bool start(int priority);
    virtual void run() = 0;
    void stop();
    // Joins the thread; the timeout is not used.
    bool wait(unsigned int timeout);
    bool running();
    int kill(int sig);

    static void yield();
    static void usleep(unsigned int numUs);
    // Linux sleeps numSec and ignores processorClock; Windows spins numSec × processorClock ticks.
    static void busyWaitSeconds(double numSec, double processorClock);
    // Windows build only: sleeps shorter than 2 ms take 2 ms, which the timer keeps more steadily.
    static void setCircumventWaitJitter(bool circumvent);

    int getPriority();
    void setPriority(int priority);
    void disableContextSwitch();

    const char* name() const;
    static CBaseThread* getBaseThread();

    bool terminating() const;
    bool finished();
    // Processor time the last run used; -1.0 until that run has ended.
    double getUserSeconds() const;
    double getKernelSeconds() const;

protected:
    bool join();
    void cancel();
    bool is_running();

    std::atomic<bool> m_Terminating;
    // Usable stack; the mapped region is larger by m_ThreadAreaBytes.
    int m_StackSize;
    OrxWaitCondition m_WaitCondition;
    CBaseMutex m_mutex;
    CBaseMutex m_join_mutex;
    // The platform thread handle, valid while m_ThreadValid is set.
    std::uintptr_t m_Thread;
    std::atomic<bool> m_ThreadValid;
    void* m_StackAddr;
    std::string m_Name;

private:
    // What only one platform's thread keeps; its platform file defines it.
    struct PlatformState;

    static void* threadFunc(void* arg);
    void discardStackPages();
    std::size_t regionBytes() const;

    // Room above the stack for what the platform keeps there (thread descriptor, static TLS).
    std::size_t m_ThreadAreaBytes;
    // Cleared when threadFunc ends: an ended thread that was not joined yet does not run.
    std::atomic<bool> m_Alive;
    std::atomic<double> m_UserSeconds;
    std::atomic<double> m_KernelSeconds;
    std::unique_ptr<PlatformState> m_Platform;
};

}  // namespace Brantel

#endif
