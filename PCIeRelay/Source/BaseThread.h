#ifndef BRANTEL_BASE_THREAD_H
#define BRANTEL_BASE_THREAD_H

#include "BaseThreadOS.h"
#include "relay_export.h"

#include <atomic>
#include <cstdint>
#include <exception>

namespace Brantel {

// The thread base of the library's own threads; knows the processor clock and the name of the
// calling thread.
class RELAY_EXPORT CBaseThread : public CBaseThreadOS {
public:
    static constexpr int kDefaultStackSize = 1048576;

    // A stackSize of 0 selects kDefaultStackSize.
    CBaseThread(const char* sName, int stackSize);
    ~CBaseThread() override;

    // Rethrows e as a plain std::exception.
    virtual void handleException(const std::exception& e);

    // Spins on the tick counter, without yielding, for numSec seconds.
    static void busyWaitSecondsHard(double numSec);
    // Determines the tick rate if needed and returns it.
    static double getProcessorClock();
    // Name of the calling thread's object, or "UnknownThread" outside threads of this class.
    static const char* getName();

    // Defined by the Windows build only.
    using CBaseThreadOS::busyWaitSeconds;
    static void sleepSeconds(double numSec);
    // Spins numSec on the tick counter at getProcessorClock()'s rate, yielding in between.
    static void busyWaitSeconds(double numSec);
    static void setProcessorClock(double ticksPerSecond);
    static std::int64_t readTimer();
    static double readSeconds();
    static int getNumInstance();
    // The seven priority levels of the Windows scheduler; they apply while the thread runs.
    void setPriorityIdle();
    void setPriorityLowest();
    void setPriorityBelowNormal();
    void setPriorityNormal();
    void setPriorityAboveNormal();
    void setPriorityHighest();
    void setPriorityTimeCritical();

private:
    static std::atomic<double> m_ProcessorClock;
    static std::atomic<int> m_NumInstance;
};

}  // namespace Brantel

#endif
