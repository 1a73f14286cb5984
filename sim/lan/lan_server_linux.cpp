/*
 * Runs the simulated instrument's TCP server on Linux. The main thread owns the listener and polls
 * it together with a signalfd for SIGTERM and SIGINT and a reap eventfd. Each accepted connection
 * becomes a Client served on its own thread by serveClient, which feeds received bytes to a
 * LanSession and sends the steps it returns. A shared stop eventfd ends every client thread's
 * waits at once. A finished thread raises the reap event so the main thread joins it and closes
 * its descriptor.
 */
#include "lan/lan_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "lan/lan_session.h"

namespace sim {

namespace {

constexpr std::size_t kReceiveChunk = 4096;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

void signalEvent(int fd)
{
    const std::uint64_t one = 1;
    // An eventfd write of 1 cannot be short; a full counter still leaves it readable.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

// Waits up to `ms` for the stop event; true when stopping.
bool waitForStop(int stopFd, unsigned ms)
{
    pollfd pfd{stopFd, POLLIN, 0};
    int waited = 0;
    do {
        // A wait retried after EINTR starts the full timeout again; a poll error and a timeout
        // both count as not stopping.
        waited = ::poll(&pfd, 1, static_cast<int>(ms));
    } while (waited < 0 && errno == EINTR);
    return waited > 0;
}

// A reply larger than the socket's send buffer would leave the kernel in
// pieces, paced by this thread's wake-ups; a real instrument bursts it out.
// Make room for the whole reply (beyond the system limit where permitted).
void makeRoomFor(int fd, std::size_t size)
{
    int current = 0;
    socklen_t length = sizeof current;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &current, &length) != 0 || current < 0 ||
        static_cast<std::size_t>(current) >= size)
        return;
    // Example: a 200 MiB reply asks for 64 MiB. SO_SNDBUFFORCE can exceed the system maximum but
    // needs privilege; when it is refused, SO_SNDBUF is tried, which the kernel caps at its limit.
    constexpr std::size_t kMaxRoom = 64u << 20;
    const int wanted = static_cast<int>(std::min(size, kMaxRoom));
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &wanted, sizeof wanted) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
}

bool sendAll(int fd, const char* data, std::size_t size, bool sizeRoom = true)
{
    if (sizeRoom)
        makeRoomFor(fd, size);
    // Blocking socket and signals blocked on this thread: one call sends the whole reply.
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a signal. A
        // short count advances the pointer, and the rest is sent next.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendReply(int fd, int stopFd, const std::string& reply, const LanOptions& options)
{
    // The delay waits on the stop event, so a stopping server cuts it short and the connection
    // ends.
    if (options.delayMs > 0 && waitForStop(stopFd, options.delayMs))
        return false;
    if (options.splitBytes == 0)
        return sendAll(fd, reply.data(), reply.size());
    // Example: a 10-byte reply with splitBytes 4 goes out as 4, 4 and 2 bytes, with a pause before
    // the second and third pieces.
    for (std::size_t offset = 0; offset < reply.size(); offset += options.splitBytes) {
        if (offset > 0 && waitForStop(stopFd, options.splitPauseMs))
            return false;
        const std::size_t piece = std::min(options.splitBytes, reply.size() - offset);
        if (!sendAll(fd, reply.data() + offset, piece))
            return false;
    }
    return true;
}

// Pieces without end until the client goes or the server stops.
void sendEndless(int fd, int stopFd, unsigned pauseUs)
{
    constexpr std::size_t kFullRoom = 64u << 20;
    // Large pieces at full speed, small ones when paced. Room is made once here, which is why
    // sendAll is told not to resize for each piece.
    const std::string piece = makeBlob("", pauseUs == 0 ? kEndlessBurstBytes : kEndlessPieceBytes);
    makeRoomFor(fd, kFullRoom);
    // ppoll takes a timespec, giving the microsecond pacing that poll's millisecond timeout
    // cannot. 1500 us becomes 0 s and 1500000 ns, and 0 turns the wait into a bare check of the
    // stop event.
    const timespec pause{static_cast<time_t>(pauseUs / 1000000), static_cast<long>(pauseUs % 1000000) * 1000};
    for (;;) {
        if (!sendAll(fd, piece.data(), piece.size(), false))
            return;
        pollfd pfd{stopFd, POLLIN, 0};
        int waited = 0;
        do {
            waited = ::ppoll(&pfd, 1, &pause, nullptr);
        } while (waited < 0 && errno == EINTR);
        if (waited > 0)
            return;
    }
}

struct Client {
    int fd = -1;
    std::thread thread;
    // Set by the client thread as its last act and read by the main thread, which joins only
    // threads that have set it.
    std::atomic<bool> done{false};
};

void serveClient(Client& client, int stopFd, int reapFd, const LanOptions& options, Instrument& instrument,
                 LineRecorder* recorder)
{
    LanSession session(instrument, options, recorder);
    char buffer[kReceiveChunk];
    bool open = true;
    while (open) {
        pollfd fds[2] = {{client.fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        const ssize_t received = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // 0 means the peer closed its side; any other receive error also ends the session.
        if (received <= 0)
            break;
        for (const LanSession::Step& step :
             session.receive(std::string_view(buffer, static_cast<std::size_t>(received)))) {
            // Steps run in order. An endless reply only stops when the client goes or the server
            // stops, and the connection ends with it.
            if (step.endlessPauseUs) {
                sendEndless(client.fd, stopFd, *step.endlessPauseUs);
                open = false;
                break;
            }
            if (step.reply && !sendReply(client.fd, stopFd, *step.reply, options)) {
                open = false;
                break;
            }
            if (step.close) {
                open = false;
                break;
            }
        }
    }
    // The peer sees the end now; the descriptor itself is closed by the thread that joins this one.
    ::shutdown(client.fd, SHUT_RDWR);
    // Keeping the descriptor open until the join means its number cannot be reused while the main
    // thread may still call shutdown on it during stop.
    client.done = true;
    signalEvent(reapFd);
}

void reapClients(std::list<std::unique_ptr<Client>>& clients, bool all)
{
    for (auto it = clients.begin(); it != clients.end();) {
        Client& client = **it;
        // With all false, only finished threads are joined, so the main loop does not block. all
        // true comes only after stop has been signalled, when every thread is leaving.
        if (!all && !client.done) {
            ++it;
            continue;
        }
        client.thread.join();
        ::close(client.fd);
        it = clients.erase(it);
    }
}

void drainEvent(int fd)
{
    std::uint64_t count = 0;
    // The read resets the counter, so one read covers any number of finished clients and poll
    // stops reporting the event. The descriptor is nonblocking, so a spurious wake-up cannot hang
    // here.
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

}  // namespace

int runLanServer(const LanOptions& options, Instrument& instrument, LineRecorder* recorder)
{
    // SIGTERM and SIGINT arrive through a descriptor; every thread started below inherits the mask.
    sigset_t stopSignals;
    // Blocked before any thread starts, so the signals stay pending for the signalfd instead of
    // killing the process or reaching some other thread.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const Fd signalFd(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    const Fd stopFd(::eventfd(0, EFD_CLOEXEC));
    const Fd reapFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (signalFd.get() < 0 || stopFd.get() < 0 || reapFd.get() < 0) {
        std::fprintf(stderr, "sim_lan_instrument: cannot set up events: %s\n", std::strerror(errno));
        return kExitCannotListen;
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    if (::inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "sim_lan_instrument: not an IPv4 address: %s\n", options.address.c_str());
        return kExitUsage;
    }
    const Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) {
        std::fprintf(stderr, "sim_lan_instrument: socket: %s\n", std::strerror(errno));
        return kExitCannotListen;
    }
    const int one = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // EADDRINUSE is reported as kExitAddressInUse (3); every other bind error is reported as 2.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        std::fprintf(stderr, "sim_lan_instrument: cannot bind %s:%u: %s\n", options.address.c_str(),
                     static_cast<unsigned>(options.port), std::strerror(error));
        return error == EADDRINUSE ? kExitAddressInUse : kExitCannotListen;
    }
    if (::listen(listener.get(), SOMAXCONN) != 0) {
        std::fprintf(stderr, "sim_lan_instrument: listen: %s\n", std::strerror(errno));
        return kExitCannotListen;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength);

    // The port is read back from the socket, so with port 0 the line shows the port the kernel
    // picked.
    const std::string ready = "listening " + options.address + ":" + std::to_string(ntohs(bound.sin_port)) + "\n";
    std::fputs(ready.c_str(), stdout);
    std::fflush(stdout);
    // Closing after the write lets a reader of that descriptor see end of file once the line is
    // out.
    if (options.readyFd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(options.readyFd, ready.data(), ready.size());
        ::close(options.readyFd);
    }

    std::list<std::unique_ptr<Client>> clients;
    while (true) {
        pollfd fds[3] = {{listener.get(), POLLIN, 0}, {signalFd.get(), POLLIN, 0}, {reapFd.get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "sim_lan_instrument: poll: %s\n", std::strerror(errno));
            break;
        }
        // The stop signal is handled before accepting, so no new client starts once stopping has
        // begun.
        if (fds[1].revents != 0)
            break;
        if (fds[2].revents != 0) {
            drainEvent(reapFd.get());
            reapClients(clients, false);
        }
        if (fds[0].revents != 0) {
            const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;  // the peer gave up already, or a transient shortage: keep serving
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Each Client lives on the heap, so the reference its thread holds stays valid while
            // the list grows or other entries are erased.
            auto client = std::make_unique<Client>();
            client->fd = fd;
            Client& ref = *client;
            clients.push_back(std::move(client));
            ref.thread = std::thread(serveClient, std::ref(ref), stopFd.get(), reapFd.get(), std::cref(options),
                                     std::ref(instrument), recorder);
        }
    }

    // The order matters. The stop event ends the polls and waits, shutdown ends a send blocked on
    // a peer that does not read, and only then can every thread be joined.
    signalEvent(stopFd.get());
    for (const auto& client : clients)
        ::shutdown(client->fd, SHUT_RDWR);  // ends a send blocked on a peer that does not read
    reapClients(clients, true);
    return kExitOk;
}

}  // namespace sim
