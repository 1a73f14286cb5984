/*
 * Linux versions of the node helpers. OpenDriverNode opens a driver node and maps its shared and
 * register pages at the offsets given. SocketPairNode stands in for a node with a SOCK_SEQPACKET
 * socket pair and two anonymous shared pages. Each write the device makes arrives at the peer as
 * one record, which takeWriteSizes and drainPeer read without ever blocking.
 */
#include "TestNodes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace devicetest {

namespace {

// Larger than any write the driver takes at once.
constexpr std::size_t kLargestRecord = 65536;

void* MapAnonymousPage()
{
    // The page is zero-filled. MAP_FAILED is turned into null so callers can test against nullptr.
    void* page = mmap(nullptr, Brantel::PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

}  // namespace

bool OpenDriverNode(const char* path, long sharedOffset, long registerOffset, NodeHandles& node)
{
    // Reset first, so a failure leaves fd at -1 and both pages null.
    node = NodeHandles{};
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    void* shared = mmap(nullptr, Brantel::PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, sharedOffset);
    void* registers = mmap(nullptr, Brantel::PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, registerOffset);
    // If only one mapping succeeded, it is undone and the fd closed, so nothing stays open.
    if (shared == MAP_FAILED || registers == MAP_FAILED) {
        if (shared != MAP_FAILED) {
            munmap(shared, Brantel::PAGE_SIZE);
        }
        if (registers != MAP_FAILED) {
            munmap(registers, Brantel::PAGE_SIZE);
        }
        close(fd);
        return false;
    }
    node.fd = fd;
    node.shared = static_cast<Brantel::PCIeSharedMemoryStruct*>(shared);
    node.registerPage = static_cast<char*>(registers);
    return true;
}

int UnwritableDuplicate(int fd)
{
    const int duplicate = dup(fd);
    if (duplicate < 0) {
        return -1;
    }
    // shutdown acts on the socket that fd and duplicate share, so writing through either of them
    // fails from now on.
    if (shutdown(duplicate, SHUT_WR) != 0) {
        close(duplicate);
        return -1;
    }
    return duplicate;
}

SocketPairNode::SocketPairNode()
{
    int ends[2] = {-1, -1};
    // On failure m_ok stays false and every handle stays at -1 or null.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    // Big enough for the largest piece the device writes.
    const int bufferBytes = 4 * static_cast<int>(kLargestRecord);
    // The room must exist at both ends: the device's sending side and the peer's receiving side.
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    m_node.fd = ends[0];
    m_peer = ends[1];
    m_node.shared = static_cast<Brantel::PCIeSharedMemoryStruct*>(MapAnonymousPage());
    m_node.registerPage = static_cast<char*>(MapAnonymousPage());
    // The socket is kept even when a page failed, so callers must check ok().
    m_ok = m_node.shared != nullptr && m_node.registerPage != nullptr;
}

SocketPairNode::~SocketPairNode()
{
    // m_node goes to the device, which takes it over, so only the peer is closed here.
    closePeer();
}

std::vector<long> SocketPairNode::takeWriteSizes()
{
    std::vector<long> sizes;
    std::vector<char> record(kLargestRecord);
    for (;;) {
        // With MSG_DONTWAIT, -1 means nothing is queued, and 0 means the device's end was closed.
        // Either ends the loop. Each successful recv takes exactly one record.
        const ssize_t n = recv(m_peer, record.data(), record.size(), MSG_DONTWAIT);
        if (n <= 0) {
            return sizes;
        }
        sizes.push_back(static_cast<long>(n));
    }
}

bool SocketPairNode::sendFromPeer(const std::string& text)
{
    // True only when the whole text went out in a single send, which makes it one record.
    return send(m_peer, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

std::string SocketPairNode::drainPeer()
{
    std::string bytes;
    std::vector<char> record(kLargestRecord);
    for (;;) {
        const ssize_t n = recv(m_peer, record.data(), record.size(), MSG_DONTWAIT);
        if (n <= 0) {
            return bytes;
        }
        bytes.append(record.data(), static_cast<std::size_t>(n));
    }
}

void SocketPairNode::closePeer()
{
    // Guarded, so an explicit closePeer followed by the destructor closes only once.
    if (m_peer >= 0) {
        close(m_peer);
        m_peer = -1;
    }
}

}  // namespace devicetest
