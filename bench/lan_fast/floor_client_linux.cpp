/*
 * Implements the floor clients with Linux sockets. TcpFloor sends SCPI text over TCP with Nagle's
 * algorithm off and counts reply bytes without keeping them. RawFloor sends fixed 284-byte frames
 * of EtherType 0x888E on one interface and matches replies by transaction number. RawFloor::Open
 * must run before Send or Exchange, because it resolves the interface and fills the frame's
 * addresses, EtherType, markers and size field once; Send then changes only the transaction number
 * and message code. Every wait for data is limited to kWaitMs.
 */
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "floor_client.h"

namespace lanbench {

namespace {
constexpr uint16_t kEtherType = 0x888E;
constexpr size_t kHeader = 20;
constexpr size_t kImage = 264;
constexpr int kWaitMs = 2000;
}  // namespace

// Each of the six colon-separated fields is read as hex and cut to its low 8 bits; text after the
// sixth field is ignored, and fewer than six fields leave mac untouched.
bool ParseMac(const std::string& text, uint8_t* mac)
{
    unsigned bytes[6];
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<uint8_t>(bytes[i]);
    return true;
}

bool TcpFloor::Connect(const std::string& address, uint16_t port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    return inet_pton(AF_INET, address.c_str(), &peer.sin_addr) == 1 &&
           connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
}

TcpFloor::~TcpFloor()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool TcpFloor::Write(const std::string& bytes)
{
    return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Counts bytes only: each recv takes up to 1000 bytes, so got can pass size when more data is
// already queued, and a 2-byte reply such as "0\n" usually ends the loop after one read.
bool TcpFloor::Read(size_t size)
{
    char buffer[1000];
    size_t got = 0;
    while (got < size) {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, kWaitMs) <= 0)
            return false;
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool RawFloor::Open(const std::string& interfaceName, const uint8_t* peerMac)
{
    m_fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kEtherType));
    if (m_fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    // The index is saved before SIOCGIFHWADDR, which reuses request and overwrites the union
    // member that holds it.
    if (ioctl(m_fd, SIOCGIFINDEX, &request) != 0)
        return false;
    m_ifIndex = request.ifr_ifindex;
    if (ioctl(m_fd, SIOCGIFHWADDR, &request) != 0)
        return false;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(kEtherType);
    address.sll_ifindex = m_ifIndex;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    std::memcpy(m_frame, peerMac, 6);
    std::memcpy(m_frame + 6, request.ifr_hwaddr.sa_data, 6);
    m_frame[12] = 0x88;
    m_frame[13] = 0x8E;
    m_frame[14] = 0xAB;
    m_frame[15] = 'S';
    // The size field announces 264 payload bytes, so the 20-byte header and the payload fill the
    // 284-byte frame.
    m_frame[18] = static_cast<uint8_t>(kImage >> 8);
    m_frame[19] = static_cast<uint8_t>(kImage & 0xFF);
    return true;
}

RawFloor::~RawFloor()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool RawFloor::Send(uint32_t message)
{
    // Transaction numbers run from 1 to 32767 and then wrap to 0, keeping the top bit clear; the
    // responder echoes bytes 16 and 17, and Exchange compares them.
    m_transaction = static_cast<uint16_t>((m_transaction + 1) & 0x7FFF);
    m_frame[16] = static_cast<uint8_t>(m_transaction >> 8);
    m_frame[17] = static_cast<uint8_t>(m_transaction & 0xFF);
    // The message code sits at offset 24 in host byte order; the responder also reads it with
    // memcpy.
    std::memcpy(m_frame + kHeader + 4, &message, sizeof message);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(kEtherType);
    to.sll_ifindex = m_ifIndex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, m_frame, 6);
    return sendto(m_fd, m_frame, sizeof m_frame, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(sizeof m_frame);
}

bool RawFloor::Exchange(uint32_t message, size_t replyPayload)
{
    if (!Send(message))
        return false;
    uint8_t reply[1024];
    for (;;) {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, kWaitMs) <= 0)
            return false;
        const ssize_t n = recv(m_fd, reply, sizeof reply, 0);
        // Frames too short for a header are skipped, as are frames without 'R' in byte 15 or with
        // another transaction number; each skip starts a fresh kWaitMs wait.
        if (n < static_cast<ssize_t>(kHeader))
            continue;
        const uint16_t number = static_cast<uint16_t>((reply[16] << 8) | reply[17]);
        const size_t size = static_cast<size_t>((reply[18] << 8) | reply[19]);
        if (reply[15] == 'R' && number == m_transaction)
            return size == replyPayload;
    }
}

}  // namespace lanbench
