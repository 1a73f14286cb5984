/*
 * Keeps at most one unread reply per session: a write drops any unread reply with a query error
 * before running its line, and a read hands the reply over once and leaves nothing pending.
 */
#include "model/scpi_session.h"

#include <utility>

namespace sim {

void ScpiSession::write(std::string_view line)
{
    if (m_pending) {
        m_pending.reset();
        m_instrument.reportError(ScpiError::QueryInterrupted);
    }
    if (std::optional<std::string> reply = m_instrument.executeLine(line))
        m_pending = std::move(*reply) + "\n";
}

std::optional<std::string> ScpiSession::read()
{
    if (!m_pending) {
        m_instrument.reportError(ScpiError::QueryUnterminated);
        return std::nullopt;
    }
    std::optional<std::string> reply = std::move(m_pending);
    m_pending.reset();
    return reply;
}

}  // namespace sim
