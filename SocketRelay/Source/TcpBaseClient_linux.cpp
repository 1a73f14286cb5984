// TCP side of the LAN transport on Linux: connect, send, the readiness wait
// and name resolution.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "SocketPlatform.h"
#include "TcpBaseClient.h"

namespace {

// disconnect sleeps this long (10 ms) after closing a socket. It does not sleep when there was no
// socket to close.
constexpr unsigned kDisconnectPauseUs = 10000;
// Waits for readability or writability; 0 ms waits without limit. Restarts
// after a signal with the time that is left.
bool WaitReady(SOCKET socket, bool forWrite, unsigned ms)
{
    // On Linux SOCKET is int, so kInvalidSocket (-1) and any other negative value fail at once.
    if (socket < 0)
        return false;
    // The start time is taken once, so a retry after a signal waits only for the time still left.
    // For example, with ms 200 and 150 ms already gone, the next poll waits 50.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // A timeout of -1 makes poll wait without limit, which is what ms 0 asks for.
        int left = -1;
        if (ms > 0) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
            if (elapsed >= ms)
                return false;
            left = static_cast<int>(ms - elapsed);
        }
        pollfd entry;
        entry.fd = socket;
        entry.events = forWrite ? POLLOUT : POLLIN;
        entry.revents = 0;
        const int ready = poll(&entry, 1, left);
        if (ready > 0)
            return true;  // errors and hang-ups count as ready: the next call reports them
        if (ready == 0)
            return false;
        // Any poll error other than an interrupted call counts as not ready.
        if (errno != EINTR)
            return false;
    }
}

void PrintSystemError(const char* call)
{
    // errno is saved first, because the output calls below may change it.
    const int error = errno;
    std::printf("call to %s fails with <%s>, %d\n", call, std::strerror(error), error);
}

bool ResolveIPv4(const char* hostname, in_addr* address)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // Only IPv4 results are asked for, and the first entry with an address is taken.
    if (getaddrinfo(hostname, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

namespace socketplatform {

long Receive(SOCKET socket, char* buffer, size_t count)
{
    for (;;) {
        // EINTR retries the same receive. The peer-gone errno values are reported as kPeerGone,
        // and anything else as -1.
        const ssize_t got = recv(socket, buffer, count, 0);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kWouldBlock;
        if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN || errno == ETIMEDOUT)
            return kPeerGone;
        return -1;
    }
}

size_t PendingBytes(SOCKET socket)
{
    int pending = 0;
    // A failed query reports 0, the same as an empty queue.
    if (ioctl(socket, FIONREAD, &pending) != 0 || pending < 0)
        return 0;
    return static_cast<size_t>(pending);
}

void PauseMicroseconds(unsigned microseconds)
{
    usleep(microseconds);
}

bool StartNetworking()
{
    // Linux sockets need no start-up, so this always succeeds.
    return true;
}

bool WaitReadable(SOCKET socket, unsigned milliseconds)
{
    return WaitReady(socket, false, milliseconds);
}

uint64_t NowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool ResolveIPv4Address(const char* hostname, uint32_t& networkOrder)
{
    in_addr address;
    if (!ResolveIPv4(hostname, &address))
        return false;
    // s_addr is already in network byte order, so it is passed on unchanged.
    networkOrder = static_cast<uint32_t>(address.s_addr);
    return true;
}

}  // namespace socketplatform

// Returns 0 when connected, 1 for a bad port or an unresolvable name, 2 when no socket can be
// made, and 3 when an option fails or the connect fails. The old socket is closed only after the
// port and the name pass their checks, so those failures keep an existing connection.
int CTcpBaseClient::connectTcp(const char* hostname, int port)
{
    constexpr int kMaxPort = 65535;
    if (port < 0 || port > kMaxPort)
        return 1;
    in_addr address;
    if (!ResolveIPv4(hostname, &address))
        return 1;
    disconnect();  // a reconnect must not leak the old socket

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        PrintSystemError("socket");
        return 2;
    }
    // The socket is stored at once, so each later failure path can close it through disconnect.
    m_CurrentSocketDescr = fd;
    const int one = 1;
    // Disables Nagle batching, so short commands go out at once instead of waiting to be merged.
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        PrintSystemError("setsockopt");
        disconnect();
        return 3;
    }
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // Non-blocking mode bounds the connect by c_ConnectTimeoutMs (200 ms). The socket stays
    // non-blocking afterwards, and transmitTcp's EAGAIN wait relies on that.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        disconnect();
        return 3;
    }
    // A connect that succeeds at once skips the wait and the error check.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS || !WaitReady(fd, true, c_ConnectTimeoutMs)) {
            disconnect();
            return 3;
        }
        // Writable also means "connect failed"; a refused connection is no session.
        int pendingError = 0;
        socklen_t length = sizeof pendingError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pendingError, &length) != 0 || pendingError != 0) {
            disconnect();
            return 3;
        }
    }
    return 0;
}

void CTcpBaseClient::disconnect()
{
    if (m_CurrentSocketDescr != kInvalidSocket) {
        close(m_CurrentSocketDescr);
        usleep(kDisconnectPauseUs);
    }
    m_CurrentSocketDescr = kInvalidSocket;
}

// Sends the whole block; a peer that stopped reading ends the send after the
// operation timeout instead of leaving part of a command behind silently. A
// writable socket (the usual case) is sent to at once, without a wait first.
int CTcpBaseClient::transmitTcp(const unsigned char* pData, int nBytes)
{
    // These cases send nothing and still return 0.
    if (m_CurrentSocketDescr == kInvalidSocket || !pData || nBytes <= 0)
        return 0;
    size_t sent = 0;
    const size_t total = static_cast<size_t>(nBytes);
    while (sent < total) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE. The failure comes back as EPIPE
        // instead.
        const ssize_t done = send(m_CurrentSocketDescr, pData + sent, total - sent, MSG_NOSIGNAL);
        if (done > 0) {
            sent += static_cast<size_t>(done);
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Each stall gets the full operation timeout again, not a shared deadline. A timeout
            // of 0 waits without limit.
            if (WaitReady(m_CurrentSocketDescr, true, m_uViOperationTimeoutMs))
                continue;
            std::fputs("CTcpBaseClient::transmit timeout\n", stderr);
            return 1;
        }
        std::printf("CTcpBaseClient::transmit errno = %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
