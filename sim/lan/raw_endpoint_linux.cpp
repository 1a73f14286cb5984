/*
 * Serves the register channel on one Linux interface. start opens a packet socket for
 * kRawEtherType, learns the interface's index and hardware address, binds to it and starts the
 * serving thread. That thread polls the socket and a stop eventfd. It hands each frame to
 * RegisterChannel, records frames in both directions and sends each reply back out on the
 * interface. stop signals the eventfd and joins; the destructor stops before closing both
 * descriptors.
 */
#include "lan/raw_endpoint.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sim {

namespace {

// Frames longer than this arrive cut to this length.
constexpr std::size_t kFrameBuffer = 2048;

// Waits for the stop event at most ms; true when stopping.
bool stopWithin(int stopEvent, int ms)
{
    pollfd entry{stopEvent, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, ms);
    } while (ready < 0 && errno == EINTR);
    // False on timeout and on any poll failure other than an interruption.
    return ready > 0;
}

}  // namespace

RawEndpoint::RawEndpoint(RegisterChannel& channel, FrameRecorder* recorder) : m_channel(channel), m_recorder(recorder)
{
}

RawEndpoint::~RawEndpoint()
{
    stop();
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
}

bool RawEndpoint::start(const std::string& interfaceName, std::string& error)
{
    auto fail = [&](const char* what) {
        error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    // ifr_name holds IFNAMSIZ bytes including its terminator; the zeroed request supplies that
    // terminator after the memcpy.
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) {
        error = "interface name must have 1 to " + std::to_string(IFNAMSIZ - 1) + " characters";
        return false;
    }
    m_socket = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kRawEtherType));
    if (m_socket < 0)
        return fail("packet socket (needs root or CAP_NET_RAW)");
    ifreq request{};
    std::memcpy(request.ifr_name, interfaceName.c_str(), interfaceName.size());
    if (::ioctl(m_socket, SIOCGIFINDEX, &request) != 0)
        return fail(("interface " + interfaceName).c_str());
    m_interfaceIndex = request.ifr_ifindex;
    // The same request, still naming the interface, is reused to get the hardware address.
    if (::ioctl(m_socket, SIOCGIFHWADDR, &request) != 0)
        return fail("hardware address");
    std::memcpy(m_mac, request.ifr_hwaddr.sa_data, kMacBytes);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(kRawEtherType);
    address.sll_ifindex = m_interfaceIndex;
    // Binding limits reception to this interface and this EtherType.
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail("bind");
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopEvent < 0)
        return fail("eventfd");

    // The thread takes every signal blocked: SIGTERM and SIGINT belong to the
    // server's signal descriptor, wherever they arrive.
    sigset_t all, previous;
    sigfillset(&all);
    // The new thread inherits the mask in force when it is created; the caller's mask is restored
    // right after.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    m_thread = std::thread([this] { serve(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

void RawEndpoint::stop()
{
    // A thread that never started or has already stopped needs no signal, so stop can be called
    // more than once, as the destructor does.
    if (!m_thread.joinable())
        return;
    const std::uint64_t one = 1;
    // The eventfd stays readable once written, so every later poll in the thread also sees the
    // stop.
    [[maybe_unused]] const ssize_t written = ::write(m_stopEvent, &one, sizeof one);
    m_thread.join();
}

void RawEndpoint::serve()
{
    std::uint8_t frame[kFrameBuffer];
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop is checked before reading, so it wins over a frame that is waiting at the same
        // time.
        if (fds[1].revents != 0)
            return;
        const ssize_t length = ::recv(m_socket, frame, sizeof frame, 0);
        if (length < 0) {
            // An adapter that went down reports it once; it may come up again.
            if (errno == EINTR || errno == EAGAIN || errno == ENETDOWN)
                continue;
            return;
        }
        const std::size_t size = static_cast<std::size_t>(length);
        const std::optional<RawReply> reply = m_channel.handleFrame(frame, size, m_mac);
        if (m_recorder != nullptr)
            m_recorder->record(true, frame, size);
        if (!reply)
            continue;
        // A late reply holds up the frames behind it, as a busy instrument would.
        if (reply->delayMs > 0 && stopWithin(m_stopEvent, static_cast<int>(reply->delayMs)))
            return;
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(kRawEtherType);
        to.sll_ifindex = m_interfaceIndex;
        to.sll_halen = kMacBytes;
        // The reply's first six bytes are its destination, which is the requester's address.
        std::memcpy(to.sll_addr, reply->frame.data(), kMacBytes);
        ::sendto(m_socket, reply->frame.data(), reply->frame.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
        if (m_recorder != nullptr)
            m_recorder->record(false, reply->frame.data(), reply->frame.size());
    }
}

}  // namespace sim
