#ifndef BRANTEL_ORX_WAIT_CONDITION_H
#define BRANTEL_ORX_WAIT_CONDITION_H

#include "relay_export.h"

#include <cstddef>
#include <limits>

namespace Brantel {

// A counting semaphore, whatever the name says: a wake-up given while nobody waits is kept for
// the next wait, and several wake-ups add up.
class RELAY_EXPORT OrxWaitCondition {
public:
    static constexpr unsigned long kWaitForever = std::numeric_limits<unsigned long>::max();

    OrxWaitCondition();
    ~OrxWaitCondition();
    OrxWaitCondition(const OrxWaitCondition&) = delete;
    OrxWaitCondition& operator=(const OrxWaitCondition&) = delete;

    // True when a wake-up was consumed within numMs (kWaitForever: no limit).
    // A cancellation point: a cancelled thread leaves it by unwinding.
    bool wait(unsigned long numMs);
    void wakeOne();

private:
    static constexpr std::size_t kSemaphoreBytes = 32;
    static constexpr std::size_t kSemaphoreAlignment = 8;
    // Storage of the platform semaphore, so that this header needs no platform types.
    alignas(kSemaphoreAlignment) unsigned char m_Semaphore[kSemaphoreBytes];
};

}  // namespace Brantel

#endif
