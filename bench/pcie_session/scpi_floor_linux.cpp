/*
 * Serves queries over a local socket pair: a responder thread answers each read on the far end
 * with one write of the stored reply, and a query writes on the near end, waits for it to turn
 * readable and reads once.
 */
#include "scpi_floor.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchpcie {

namespace {
constexpr int kWaitMs = 5000;
constexpr unsigned kBufferSize = 1000;
}  // namespace

ScpiFloor::~ScpiFloor()
{
    if (m_host >= 0) {
        // Shutting the near end down makes the responder's read return 0, so the join below can
        // finish before the descriptors close.
        shutdown(m_host, SHUT_RDWR);
    }
    if (m_responder.joinable()) {
        m_responder.join();
    }
    if (m_host >= 0) {
        close(m_host);
    }
    if (m_instrument >= 0) {
        close(m_instrument);
    }
}

bool ScpiFloor::start(const std::string& reply)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return false;
    }
    m_host = pair[0];
    m_instrument = pair[1];
    m_reply = reply;
    m_responder = std::thread([this] { respond(); });
    return true;
}

void ScpiFloor::respond()
{
    char line[kBufferSize];
    for (;;) {
        const ssize_t n = read(m_instrument, line, sizeof line);
        if (n <= 0) {
            return;
        }
        if (write(m_instrument, m_reply.data(), m_reply.size()) != static_cast<ssize_t>(m_reply.size())) {
            return;
        }
    }
}

bool ScpiFloor::query(const char* line, unsigned length)
{
    char reply[kBufferSize];
    return NodeQuery(m_host, line, length, reply, sizeof reply) == static_cast<int>(m_reply.size());
}

int NodeQuery(int fd, const char* line, unsigned length, char* reply, unsigned size)
{
    if (write(fd, line, length) != static_cast<ssize_t>(length)) {
        return -1;
    }
    pollfd readable{fd, POLLIN, 0};
    // Zero (five seconds passed with nothing to read) and an error both give -1.
    if (poll(&readable, 1, kWaitMs) != 1) {
        return -1;
    }
    return static_cast<int>(read(fd, reply, size));
}

}  // namespace benchpcie
