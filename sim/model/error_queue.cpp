/*
 * A bounded first-in first-out queue of SCPI errors that holds at least one entry. NoError is
 * never stored, and pop on an empty queue returns it.
 */
#include "model/error_queue.h"

namespace sim {

ErrorQueue::ErrorQueue(std::size_t capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

bool ErrorQueue::push(ScpiError error)
{
    if (error == ScpiError::NoError)
        return true;
    if (m_entries.size() >= m_capacity) {
        // A full queue drops the new error and turns its newest entry into QueueOverflow.
        m_entries.back() = ScpiError::QueueOverflow;
        return false;
    }
    m_entries.push_back(error);
    return true;
}

ScpiError ErrorQueue::pop()
{
    if (m_entries.empty())
        return ScpiError::NoError;
    const ScpiError front = m_entries.front();
    m_entries.pop_front();
    return front;
}

std::string formatErrorEntry(ScpiError error)
{
    return std::to_string(errorCode(error)) + ",\"" + errorText(error) + "\"";
}

}  // namespace sim
