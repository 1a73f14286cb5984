// A message exchange in which the controller reads each reply explicitly (as through a driver's
// read call). It adds the IEEE 488.2 query errors that a socket stream cannot show, where every reply
// is sent as soon as it exists.
#ifndef SIM_SCPI_SESSION_H
#define SIM_SCPI_SESSION_H

#include <optional>
#include <string>
#include <string_view>

#include "model/instrument.h"

namespace sim {

class ScpiSession {
public:
    explicit ScpiSession(Instrument& instrument) : m_instrument(instrument) {}

    // Executes one line. A reply of an earlier line that was never read is discarded with
    // "Query INTERRUPTED".
    void write(std::string_view line);

    // The pending reply, ending in a line feed. With none pending: "Query UNTERMINATED" and nothing.
    std::optional<std::string> read();

    bool replyPending() const { return m_pending.has_value(); }

private:
    Instrument& m_instrument;
    std::optional<std::string> m_pending;
};

}  // namespace sim

#endif
