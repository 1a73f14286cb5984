// The benchmark's peer: answers SCPI lines and register frames with the sizes
// an instrument uses and no work beyond it, so that the library and a client
// written with plain system calls can be measured against the same peer.
//
//   lan_fast_floor_responder [--firmware V] --address A --raw-interface IF
//
// TCP port 5025: "*idn?" gives an identity of type NEL and firmware V
// (default 3.20.348); "*ESR?" gives "0"; ":FREQ?" gives "1000000000"; other
// queries "0"; other lines nothing. Raw frames of EtherType 0x888E: message 4
// gets a 256-byte block, 5 the capability words, 1 and 2 switch the mode;
// control messages are acknowledged, sets as the firmware does it (older than
// 3.20.348: only in synchronous mode).
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kEtherType = 0x888E;
constexpr uint16_t kScpiPort = 5025;
constexpr size_t kHeader = 20;
constexpr size_t kFrameBuffer = 1024;
constexpr size_t kBlock = 256;
constexpr uint32_t kMarker = 0x1F2E3C4B;
constexpr uint32_t kAllCapabilities = 0xFFF;
// From this firmware version on, sets are acknowledged in both modes; the same string is also the
// default --firmware.
constexpr char kFirstAlwaysAck[] = "3.20.348";

struct Options {
    std::string address;
    std::string interfaceName;
    std::string firmware = kFirstAlwaysAck;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--address")
            options.address = argv[i + 1];
        else if (name == "--raw-interface")
            options.interfaceName = argv[i + 1];
        else if (name == "--firmware")
            options.firmware = argv[i + 1];
        else
            return false;
    }
    // Arguments come in name-value pairs, and the argc parity check rejects a trailing name
    // without a value; for example --address A --raw-interface gives argc 4 and fails.
    return !options.address.empty() && !options.interfaceName.empty() && argc % 2 == 1;
}

// One raw endpoint that answers register frames; m_block keeps the last 256 bytes set, and
// m_synchronous keeps the mode chosen by messages 1 and 2.
class RawPeer {
public:
    bool Open(const std::string& name, bool alwaysAck)
    {
        m_alwaysAck = alwaysAck;
        m_fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kEtherType));
        if (m_fd < 0)
            return false;
        ifreq request{};
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        if (ioctl(m_fd, SIOCGIFINDEX, &request) != 0)
            return false;
        m_ifIndex = request.ifr_ifindex;
        if (ioctl(m_fd, SIOCGIFHWADDR, &request) != 0)
            return false;
        std::memcpy(m_mac, request.ifr_hwaddr.sa_data, 6);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(kEtherType);
        address.sll_ifindex = m_ifIndex;
        return bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    int fd() const { return m_fd; }

    void Serve()
    {
        uint8_t frame[kFrameBuffer];
        const ssize_t length = recv(m_fd, frame, sizeof frame, 0);
        // A request needs the 20-byte header plus the 8 bytes up to and including the message
        // code, along with the 0xAB and 'S' markers; replies carry 'R' and are ignored here.
        if (length < static_cast<ssize_t>(kHeader + 8) || frame[14] != 0xAB || frame[15] != 'S')
            return;
        // Only frames addressed to this interface's own hardware address are served.
        if (std::memcmp(frame, m_mac, 6) != 0)
            return;
        uint32_t message;
        std::memcpy(&message, frame + kHeader + 4, sizeof message);
        uint8_t payload[kBlock] = {};
        size_t size = 0;
        bool reply = true;
        // Message 4 returns the stored block, so a query reads back the last full set, or zeros
        // before any set has arrived.
        if (message == 4) {
            std::memcpy(payload, m_block, kBlock);
            size = kBlock;
        } else if (message == 5) {
            const uint32_t words[3] = {5, kMarker, kAllCapabilities};
            std::memcpy(payload, words, sizeof words);
            size = sizeof words;
        } else {
            if (message == 1)
                m_synchronous = true;
            if (message == 2)
                m_synchronous = false;
            // A set's data starts at offset 28; only frames of at least 284 bytes, like those the
            // floor client sends, update the block.
            if (message == 0 && static_cast<size_t>(length) >= kHeader + 8 + kBlock)
                std::memcpy(m_block, frame + kHeader + 8, kBlock);
            std::memcpy(payload, "Ack\n", 4);
            size = 4;
            // Control messages are always acknowledged; sets per the firmware's rule.
            reply = message != 0 || m_alwaysAck || m_synchronous;
        }
        // For example, with firmware 3.19 after message 2, m_alwaysAck and m_synchronous are both
        // false, and a set returns here with no frame sent.
        if (!reply)
            return;
        uint8_t out[kFrameBuffer];
        // The reply goes back to the request's source address, bytes 6 to 11, and carries this
        // interface's address as its source.
        std::memcpy(out, frame + 6, 6);
        std::memcpy(out + 6, m_mac, 6);
        out[12] = 0x88;
        out[13] = 0x8E;
        out[14] = 0xAB;
        out[15] = 'R';
        // Echoing the transaction bytes lets the client match the reply to its request.
        out[16] = frame[16];
        out[17] = frame[17];
        // The payload size is stored big-endian in bytes 18 and 19; for example, 256 becomes 0x01
        // then 0x00.
        out[18] = static_cast<uint8_t>(size >> 8);
        out[19] = static_cast<uint8_t>(size & 0xFF);
        std::memcpy(out + kHeader, payload, size);
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(kEtherType);
        to.sll_ifindex = m_ifIndex;
        to.sll_halen = 6;
        std::memcpy(to.sll_addr, out, 6);
        // Only the header and payload are sent, e.g. 24 bytes for an acknowledgement; a failed
        // send is not reported.
        sendto(m_fd, out, kHeader + size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

private:
    int m_fd = -1;
    int m_ifIndex = 0;
    uint8_t m_mac[6] = {};
    uint8_t m_block[kBlock] = {};
    bool m_alwaysAck = true;
    bool m_synchronous = true;
};

// Matches whole lines with the line feed already removed. The identity query is accepted in either
// case and everything else must match exactly, so any other line ending in '?' gets "0\n" and
// plain settings get an empty reply.
std::string ReplyTo(const std::string& line, const std::string& firmware)
{
    if (line == "*idn?" || line == "*IDN?")
        return "Bench,NEL,0000/000001," + firmware + "\n";
    if (line == "*ESR?")
        return "0\n";
    if (line == ":FREQ?")
        return "1000000000\n";
    if (!line.empty() && line.back() == '?')
        return "0\n";
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--firmware V] --address A --raw-interface IF\n", argv[0]);
        return 1;
    }
    RawPeer raw;
    // Firmware versions are compared as strings, character by character: "3.19.0" sorts below
    // "3.20.348", which turns off acknowledgement of asynchronous sets.
    if (!raw.Open(options.interfaceName, options.firmware >= kFirstAlwaysAck)) {
        std::perror("raw endpoint");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kScpiPort);
    if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        std::perror("listen");
        return 2;
    }
    std::printf("listening %s:%u\n", options.address.c_str(), kScpiPort);
    std::fflush(stdout);

    std::map<int, std::string> clients;  // descriptor, bytes of an unfinished line
    for (;;) {
        // The poll set is rebuilt on each pass because clients come and go; slot 0 is the
        // listener, slot 1 the raw socket, and clients follow from slot 2.
        std::vector<pollfd> fds = {{listener, POLLIN, 0}, {raw.fd(), POLLIN, 0}};
        for (const auto& client : clients)
            fds.push_back({client.first, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            // An interrupted poll is retried; any other failure ends the responder with status 3.
            if (errno == EINTR)
                continue;
            return 3;
        }
        if (fds[1].revents)
            raw.Serve();
        if (fds[0].revents) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // Registers the client with an empty pending line; it is polled from the next pass
                // on.
                clients[fd];
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            char buffer[4096];
            const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                // End of stream or an error closes the client; fds is a copy, so erasing from the
                // map does not disturb this loop.
                close(fds[i].fd);
                clients.erase(fds[i].fd);
                continue;
            }
            std::string& pending = clients[fds[i].fd];
            pending.append(buffer, static_cast<size_t>(got));
            std::string replies;
            // Each complete line gets its reply and is removed; for example "*ESR?\n:FR" answers
            // "0\n" and leaves ":FR" pending for the next read.
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                replies += ReplyTo(pending.substr(0, end), options.firmware);
                pending.erase(0, end + 1);
            }
            // All replies from one read go out in a single send; lines with empty replies add
            // nothing.
            if (!replies.empty())
                send(fds[i].fd, replies.data(), replies.size(), MSG_NOSIGNAL);
        }
    }
}
