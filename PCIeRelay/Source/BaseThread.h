#ifndef BRANTEL_BASE_THREAD_H
#define BRANTEL_BASE_THREAD_H

#include "BaseThreadOS.h"
#include "relay_export.h"

#include <atomic>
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

private:
    static std::atomic<double> m_ProcessorClock;
    static std::atomic<int> m_NumInstance;
};

}  // namespace Brantel

#endif
