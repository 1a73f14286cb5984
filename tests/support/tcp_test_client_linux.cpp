/*
 * Implements the test client on POSIX sockets. The constructor connects without blocking so that
 * the connect can be bounded by poll, then switches the socket back to blocking mode. Every later
 * read first waits with poll, so a missing reply ends in a timeout instead of a hang. readReply
 * and readBytes both go through receive, which stops either on a trailing line feed or on a byte
 * count. query pairs send with readReply. The single descriptor is the only state, and the
 * destructor closes it.
 */
#include "tcp_test_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace simsupport {

namespace {

// Appends strerror(errno), so errno must still hold the relevant error when this is called.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("TcpTestClient: " + what + ": " + std::strerror(errno));
}

// Returns poll's result: positive when data or a close is readable, 0 on timeout, negative on an
// error other than EINTR. An interrupted poll restarts with the full timeout.
int waitReadable(int fd, std::chrono::milliseconds timeout)
{
    pollfd pfd{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready;
}

}  // namespace

TcpTestClient::TcpTestClient(const std::string& address, int port, std::chrono::milliseconds timeout)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // The port is cast to 16 bits, so a value above 65535 wraps instead of being rejected; 70000
    // becomes 4464.
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton accepts only a numeric IPv4 address, so host names fail here with no name lookup.
    if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1)
        throw std::runtime_error("TcpTestClient: not an IPv4 address: " + address);
    // Non-blocking so connect returns at once with EINPROGRESS and the wait below can be bounded
    // by the timeout.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        fail("socket");
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            ::close(m_fd);
            fail("connect " + address);
        }
        // Writability means the connect finished, successfully or not; SO_ERROR tells which.
        pollfd pfd{m_fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&pfd, 1, static_cast<int>(timeout.count())) != 1 ||
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(m_fd);
            // close may have changed errno and a poll timeout sets none, so errno is set for
            // fail's message: the socket error when there is one, otherwise ETIMEDOUT.
            errno = error != 0 ? error : ETIMEDOUT;
            fail("connect " + address);
        }
    }
    // Blocking from here on; every read waits with poll first.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
}

TcpTestClient::~TcpTestClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TcpTestClient::send(std::string_view bytes)
{
    // send may accept fewer bytes than offered; the loop drops what went out and offers the rest
    // again.
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, and so an exception, instead of a
        // SIGPIPE signal.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            fail("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// In line mode only a line feed as the very last received byte ends the reply, so one inside a
// chunk followed by more data does not. In size mode each recv asks for at most the missing bytes,
// so nothing past `wanted` is consumed: with wanted 10 and 7 already received, the next recv asks
// for 3. A timeout or a close returns what arrived with complete false. Each wait gets the full
// timeout afresh.
TcpTestClient::Reply TcpTestClient::receive(std::size_t wanted, bool untilLineFeed, std::chrono::milliseconds timeout)
{
    Reply reply;
    char buffer[65536];
    while (true) {
        if (untilLineFeed && !reply.text.empty() && reply.text.back() == '\n') {
            reply.complete = true;
            return reply;
        }
        // With wanted 0 this returns complete at once, without reading.
        if (!untilLineFeed && reply.text.size() >= wanted) {
            reply.complete = true;
            return reply;
        }
        if (waitReadable(m_fd, timeout) <= 0)
            return reply;
        std::size_t ask = sizeof buffer;
        if (!untilLineFeed && wanted - reply.text.size() < ask)
            ask = wanted - reply.text.size();
        const ssize_t got = ::recv(m_fd, buffer, ask, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A zero result means the peer closed; any other recv error is reported the same way, as
        // closed.
        if (got <= 0) {
            reply.closed = true;
            return reply;
        }
        reply.chunks.push_back(static_cast<std::size_t>(got));
        reply.text.append(buffer, static_cast<std::size_t>(got));
    }
}

TcpTestClient::Reply TcpTestClient::readReply(std::chrono::milliseconds timeout)
{
    return receive(0, true, timeout);
}

TcpTestClient::Reply TcpTestClient::readBytes(std::size_t size, std::chrono::milliseconds timeout)
{
    return receive(size, false, timeout);
}

std::string TcpTestClient::query(std::string_view line, std::chrono::milliseconds timeout)
{
    send(std::string(line) + "\n");
    Reply reply = readReply(timeout);
    if (!reply.complete)
        throw std::runtime_error("TcpTestClient: no complete reply to '" + std::string(line) + "'");
    // complete guarantees the last byte is the line feed, so pop_back removes exactly it; a
    // carriage return before it stays in the result.
    reply.text.pop_back();
    return reply.text;
}

bool TcpTestClient::waitForClose(std::chrono::milliseconds timeout)
{
    char buffer[4096];
    // Each wait gets the full timeout again, so data that keeps arriving keeps this loop going
    // past the timeout.
    while (waitReadable(m_fd, timeout) > 0) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        // EINTR retries; any other recv error counts as a close.
        if (got == 0 || (got < 0 && errno != EINTR))
            return true;
    }
    return false;
}

bool TcpTestClient::readableWithin(std::chrono::milliseconds timeout)
{
    // Consumes nothing, so a later read still sees the byte that made this true.
    return waitReadable(m_fd, timeout) > 0;
}

}  // namespace simsupport
