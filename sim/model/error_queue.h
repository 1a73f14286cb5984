// The instrument's bounded SCPI error queue (first in, first out).
#ifndef SIM_ERROR_QUEUE_H
#define SIM_ERROR_QUEUE_H

#include <cstddef>
#include <deque>
#include <string>

#include "model/scpi_error.h"

namespace sim {

class ErrorQueue {
public:
    static constexpr std::size_t kDefaultCapacity = 16;

    explicit ErrorQueue(std::size_t capacity = kDefaultCapacity);

    // When the queue is full, its newest entry becomes "Queue overflow" and the new error is lost,
    // as SCPI prescribes. Returns false when the error was lost that way.
    bool push(ScpiError error);

    // Oldest entry; NoError when empty.
    ScpiError pop();

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::size_t capacity() const { return m_capacity; }
    void clear() { m_entries.clear(); }

private:
    std::size_t m_capacity;
    std::deque<ScpiError> m_entries;
};

// code,"text" as ":SYSTem:ERRor?" answers it.
std::string formatErrorEntry(ScpiError error);

}  // namespace sim

#endif
