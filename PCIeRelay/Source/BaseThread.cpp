/*
 * Extends the platform thread base with a shared processor tick rate: the first live instance
 * measures it, and the hard busy wait converts seconds to ticks with it.
 */
#include "BaseThread.h"

#include "ProcessorClock.h"

#include <cstdint>

namespace Brantel {

namespace {

constexpr const char* kUnknownThreadName = "UnknownThread";

}  // namespace

std::atomic<double> CBaseThread::m_ProcessorClock{1.0};
std::atomic<int> CBaseThread::m_NumInstance{0};

CBaseThread::CBaseThread(const char* sName, int stackSize)
    : CBaseThreadOS(sName, stackSize == 0 ? kDefaultStackSize : stackSize)
{
    // fetch_add returns the old count, so only a construction that finds no live instance measures
    // the clock again.
    if (m_NumInstance.fetch_add(1) == 0) {
        getProcessorClock();
    }
}

CBaseThread::~CBaseThread()
{
    m_NumInstance.fetch_sub(1);
}

void CBaseThread::handleException(const std::exception& e)
{
    throw std::exception(e);
}

void CBaseThread::busyWaitSecondsHard(double numSec)
{
    const std::int64_t start = ProcessorClock::readProcessorClock();
    // Seconds times ticks per second: 0.5 s at 2e9 ticks/s allows 1e9 ticks.
    const auto budget = static_cast<std::int64_t>(m_ProcessorClock.load() * numSec);
    while (ProcessorClock::readProcessorClock() - start <= budget) {
    }
}

double CBaseThread::getProcessorClock()
{
    ProcessorClock::determineProcessorClockrate();
    m_ProcessorClock.store(ProcessorClock::getProcessorClockrate());
    return m_ProcessorClock.load();
}

const char* CBaseThread::getName()
{
    const CBaseThread* self = getBaseThread();
    return self != nullptr ? self->name() : kUnknownThreadName;
}

}  // namespace Brantel
