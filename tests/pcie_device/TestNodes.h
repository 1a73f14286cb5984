// Handles and pages to build a device on: a node of the simulated driver, or one end of a
// record-preserving socket pair with anonymous pages, whose other end shows each write whole.
#ifndef PCIE_DEVICE_TEST_NODES_H
#define PCIE_DEVICE_TEST_NODES_H

#include "PCIeSharedMemory.h"

#include <string>
#include <vector>

namespace devicetest {

struct NodeHandles {
    int fd = -1;
    Brantel::PCIeSharedMemoryStruct* shared = nullptr;
    char* registerPage = nullptr;
};

// Opens and maps a node as the driver interface does; false (with nothing left open) on failure.
bool OpenDriverNode(const char* path, long sharedOffset, long registerOffset, NodeHandles& node);

// A second handle on the same socket that can no longer write; -1 on failure.
int UnwritableDuplicate(int fd);

// The device takes over node.fd and both pages; the peer stays with the caller.
class SocketPairNode {
public:
    SocketPairNode();
    ~SocketPairNode();
    SocketPairNode(const SocketPairNode&) = delete;
    SocketPairNode& operator=(const SocketPairNode&) = delete;

    bool ok() const { return m_ok; }
    const NodeHandles& node() const { return m_node; }
    // Sizes of the writes waiting at the peer, each read whole; reads them away without waiting
    // for more (a write to a local socket is queued when it returns).
    std::vector<long> takeWriteSizes();
    // One write of text from the peer.
    bool sendFromPeer(const std::string& text);
    // Everything waiting at the peer, without waiting for more.
    std::string drainPeer();
    // Closes the peer end, so reads on the device's end see the end.
    void closePeer();

private:
    NodeHandles m_node;
    int m_peer = -1;
    bool m_ok = false;
};

}  // namespace devicetest

#endif
