/*
 * Implements FloorClient with a blocking TCP socket, Nagle's algorithm off, and a 64 KiB scratch
 * buffer that every read overwrites, so the reads report byte counts and keep no data. A failed
 * connect leaves the descriptor at -1, which connected() reports. Each wait for data gives up
 * after 5 seconds and returns the bytes counted so far.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "floor_client.h"

namespace bench {

FloorClient::FloorClient(const std::string& address, int port) : m_buffer(65536, '\0')
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

FloorClient::~FloorClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FloorClient::Send(const std::string& text)
{
    return write(m_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

size_t FloorClient::ReadLine()
{
    size_t total = 0;
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_fd, &set);
        timeval tv{5, 0};
        if (select(m_fd + 1, &set, nullptr, nullptr, &tv) <= 0)
            return total;
        const ssize_t got = read(m_fd, &m_buffer[0], m_buffer.size());
        if (got <= 0)
            return total;
        total += static_cast<size_t>(got);
        // A reply counts as ended when the last byte of a read is a line feed; a line feed earlier
        // in the same read does not stop the loop.
        if (m_buffer[static_cast<size_t>(got) - 1] == '\n')
            return total;
    }
}

size_t FloorClient::ReadCount(size_t count)
{
    size_t total = 0;
    while (total < count) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_fd, &set);
        timeval tv{5, 0};
        if (select(m_fd + 1, &set, nullptr, nullptr, &tv) <= 0)
            return total;
        // Asking for no more than what remains leaves the bytes of a following reply in the
        // socket.
        const size_t want = std::min(m_buffer.size(), count - total);
        const ssize_t got = read(m_fd, &m_buffer[0], want);
        if (got <= 0)
            return total;
        total += static_cast<size_t>(got);
    }
    return total;
}

}  // namespace bench
