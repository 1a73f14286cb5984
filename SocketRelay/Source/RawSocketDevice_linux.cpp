// Raw-Ethernet endpoint on Linux: a packet socket for EtherType 0x888E, the
// adapter choice through the interface requests and the ARP cache.
#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ArpTable.h"
#include "RawFrame.h"
#include "RawSocketDevice.h"
#include "ReplyFilter.h"
#include "TcpBaseClient.h"

static_assert(sizeof(sockaddr_ll) <= 32, "send address storage too small");
static_assert(sizeof(sock_filter) == sizeof(replyfilter::Instruction), "filter instruction layout");

namespace {

constexpr size_t kMaxAdapterName = 15;
constexpr size_t kArpLineLength = 500;
// Room for far more interfaces than a fixed 1024-byte list would show.
constexpr size_t kInterfaceRecords = 256;
// Frames taken from the queue before a request; a flood beyond it is passed
// over by the receive instead.
constexpr int kMaxDiscardedFrames = 1024;
constexpr size_t kDiscardBuffer = 64;

sockaddr_ll& SendAddress(unsigned char* storage)
{
    return *reinterpret_cast<sockaddr_ll*>(storage);
}

void CopyInterfaceName(char* target, const char* name)
{
    const size_t length = strnlen(name, kMaxAdapterName);
    std::memcpy(target, name, length);
    target[length] = '\0';
}

bool IsUnicast(const unsigned char* mac)
{
    return (mac[0] & 0x01) == 0;
}

// Only the instrument's replies to this adapter get through, decided in the
// kernel before a frame is queued.
bool AttachReplyFilter(int fd, const unsigned char* ownMac, const unsigned char* instrumentMac)
{
    const std::vector<replyfilter::Instruction> program = replyfilter::ReplyFilter(ownMac, instrumentMac);
    std::vector<sock_filter> code(program.size());
    for (size_t i = 0; i < program.size(); ++i)
        code[i] = sock_filter{program[i].code, program[i].jumpTrue, program[i].jumpFalse, program[i].operand};
    sock_fprog filter;
    filter.len = static_cast<unsigned short>(code.size());
    filter.filter = code.data();
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) == 0;
}

}  // namespace

CRawSocketDevice::CRawSocketDevice() : m_DstAddr{}, m_SrcAddr{}, m_SockFd(-1), m_Socket_address{} {}

CRawSocketDevice::~CRawSocketDevice()
{
    Close();
}

void CRawSocketDevice::SetDstAddr(const unsigned char* pAddr)
{
    if (pAddr)
        std::memcpy(m_DstAddr, pAddr, sizeof m_DstAddr);
}

void CRawSocketDevice::SetSrcAddr(const unsigned char* pAddr)
{
    if (pAddr)
        std::memcpy(m_SrcAddr, pAddr, sizeof m_SrcAddr);
}

int CRawSocketDevice::Open(const char* szAdapterName, const unsigned char* dstAddr)
{
    if (!szAdapterName)
        return 1;
    Close();
    // Protocol 0: nothing is queued until the filter is in place and the bind
    // below names the EtherType.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 1;
    ifreq request;
    std::memset(&request, 0, sizeof request);
    CopyInterfaceName(request.ifr_name, szAdapterName);
    if (ioctl(fd, SIOCGIFINDEX, &request) != 0) {
        perror("SIOCGIFINDEX");
        close(fd);
        return 1;
    }
    const int ifIndex = request.ifr_ifindex;
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) {
        perror("SIOCGIFHWADDR");
        close(fd);
        return 1;
    }
    SetSrcAddr(reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data));
    SetDstAddr(dstAddr);
    sockaddr_ll& address = SendAddress(m_Socket_address);
    std::memset(&address, 0, sizeof address);
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(rawframe::kEtherType);
    address.sll_ifindex = ifIndex;
    address.sll_halen = rawframe::kMacSize;
    std::memcpy(address.sll_addr, m_DstAddr, rawframe::kMacSize);
    // An endpoint towards one instrument hears only that instrument; a
    // broadcast endpoint (discovery) takes replies from anyone.
    if (dstAddr && IsUnicast(m_DstAddr) && !AttachReplyFilter(fd, m_SrcAddr, m_DstAddr)) {
        perror("SO_ATTACH_FILTER");
        close(fd);
        return 1;
    }
    // Only this adapter's frames: replies from other networks are not ours.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return 1;
    }
    m_SockFd = fd;
    return 0;
}

void CRawSocketDevice::Close()
{
    if (m_SockFd != -1)
        close(m_SockFd);
    m_SockFd = -1;
}

int CRawSocketDevice::Read(void* lpBuffer, unsigned long nNumberOfBytesToRead, unsigned long* lpNumberOfBytesRead,
                           unsigned nTimeoutMs)
{
    if (m_SockFd == -1 || !lpBuffer)
        return 1;
    // An adapter that went down and came up again leaves one error report on
    // the socket; it tells of the past, so the wait goes on after it, once.
    bool staleErrorTaken = false;
    ssize_t got;
    for (;;) {
        pollfd entry{m_SockFd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&entry, 1, nTimeoutMs == 0 ? -1 : static_cast<int>(nTimeoutMs));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return 1;
        got = recv(m_SockFd, lpBuffer, nNumberOfBytesToRead, 0);
        if (got < 0 && errno == ENETDOWN && !staleErrorTaken) {
            staleErrorTaken = true;
            continue;
        }
        break;
    }
    if (got < 0)
        return 1;
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = static_cast<unsigned long>(got);
    return 0;
}

void CRawSocketDevice::DiscardPending()
{
    if (m_SockFd == -1)
        return;
    unsigned char frame[kDiscardBuffer];
    for (int taken = 0; taken < kMaxDiscardedFrames; ++taken) {
        const ssize_t got = recv(m_SockFd, frame, sizeof frame, MSG_DONTWAIT | MSG_TRUNC);
        // A pending error (the adapter went down) is taken as well: it belongs
        // to the past, not to the request about to go out.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
    }
}

int CRawSocketDevice::Write(const void* lpBuffer, unsigned long nNumberOfBytesToWrite,
                            unsigned long* lpNumberOfBytesWritten)
{
    if (m_SockFd == -1 || !lpBuffer)
        return 1;
    const sockaddr_ll& address = SendAddress(m_Socket_address);
    auto send = [&] {
        return sendto(m_SockFd, lpBuffer, nNumberOfBytesToWrite, 0, reinterpret_cast<const sockaddr*>(&address),
                      sizeof address);
    };
    ssize_t sent = send();
    // The first send after the adapter came back up reports the earlier "down"
    // instead of sending; once that report is taken, the send goes through.
    if (sent < 0 && errno == ENETDOWN)
        sent = send();
    if (sent < 0) {
        std::puts("Send failed");
        return 1;
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = static_cast<unsigned long>(sent);
    return 0;
}

int FindAdapterFor(long i_DstIpAddr, int nAdapterIndex, char* o_szAdapterName)
{
    if (!o_szAdapterName)
        return 1;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("socket");
        return 1;
    }
    std::vector<ifreq> records(kInterfaceRecords);
    ifconf list;
    list.ifc_len = static_cast<int>(records.size() * sizeof(ifreq));
    list.ifc_req = records.data();
    if (ioctl(fd, SIOCGIFCONF, &list) != 0) {
        perror("ioctl(SIOCGIFCONF)");
        close(fd);
        return 1;
    }
    const size_t count = static_cast<size_t>(list.ifc_len) / sizeof(ifreq);
    const uint32_t destination = static_cast<uint32_t>(i_DstIpAddr);
    for (size_t i = 0; i < count; ++i) {
        ifreq& record = records[i];
        if (record.ifr_addr.sa_family != AF_INET)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(&record.ifr_addr)->sin_addr.s_addr;
        ifreq maskRequest;
        std::memset(&maskRequest, 0, sizeof maskRequest);
        CopyInterfaceName(maskRequest.ifr_name, record.ifr_name);
        if (ioctl(fd, SIOCGIFNETMASK, &maskRequest) != 0) {
            close(fd);
            return 1;
        }
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(&maskRequest.ifr_netmask)->sin_addr.s_addr;
        const bool byIndex = nAdapterIndex >= 0 && static_cast<size_t>(nAdapterIndex) == i;
        const bool bySubnet = nAdapterIndex < 0 && mask != 0 && (mask & address) == (mask & destination);
        if (byIndex || bySubnet) {
            CopyInterfaceName(o_szAdapterName, record.ifr_name);
            close(fd);
            return 0;
        }
    }
    close(fd);
    return 1;
}

int GetRemoteMacAddress(unsigned long RemoteIp, unsigned char* o_MacAddr)
{
    if (!o_MacAddr)
        return 1;
    FILE* table = std::fopen("/proc/net/arp", "re");
    if (!table)
        return 1;
    char line[kArpLineLength + 1];
    int result = 1;
    if (std::fgets(line, sizeof line, table)) {  // header line
        while (std::fgets(line, sizeof line, table)) {
            if (arptable::MatchLine(line, static_cast<uint32_t>(RemoteIp), o_MacAddr)) {
                result = 0;
                break;
            }
        }
    }
    std::fclose(table);
    return result;
}

int NdisOpenClient(const char* szHostname, CRawSocketDevice* pDev, int nAdapterIndex)
{
    if (!pDev)
        return 1;
    unsigned char destination[rawframe::kMacSize];
    std::memcpy(destination, rawframe::kBroadcastMac, sizeof destination);
    const unsigned long address = GetIpAddressForHost(szHostname);
    if (address == 0)
        return 1;
    char adapter[kMaxAdapterName + 1];
    if (FindAdapterFor(static_cast<long>(address), nAdapterIndex, adapter) != 0)
        return 1;
    if (nAdapterIndex < 0 && GetRemoteMacAddress(address, destination) != 0)
        return 1;
    pDev->SetDstAddr(destination);
    return pDev->Open(adapter, destination) == 0 ? 0 : 1;
}
