// One opening of a simulated node: the socket pair of the message channel, the memory behind the
// two pages, the instrument's message thread, and the interrupt state with its waiters.
#ifndef SIMPCIE_OPEN_NODE_LINUX_H
#define SIMPCIE_OPEN_NODE_LINUX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pcie/driver_abi.h"
#include "pcie/host_command_queue.h"
#include "pcie/pcie_instrument.h"

namespace simpcie {

class OpenNode {
public:
    // Creates everything and starts the message thread. Nothing with errno set on failure.
    static std::shared_ptr<OpenNode> create(int slot, std::shared_ptr<PcieInstrument> instrument, bool nonBlocking,
                                            bool closeOnExec, bool writable);
    ~OpenNode();

    OpenNode(const OpenNode&) = delete;
    OpenNode& operator=(const OpenNode&) = delete;

    int slot() const { return m_slot; }
    bool isEndpoint() const { return m_slot == kEndpointSlot; }
    int hostFd() const { return m_hostFd; }
    int memoryFd() const { return m_memoryFd; }
    bool writable() const { return m_writable; }
    PcieInstrument& instrument() { return *m_instrument; }

    // Offset of a page in the node's memory for a host mmap offset; nothing for any other offset.
    std::optional<long> memoryOffsetFor(long hostOffset) const;

    // Called from the doorbell watcher: acts on a doorbell value waiting in the register page.
    // Returns true when there was one.
    bool serviceDoorbell();

    // Interrupts.
    void raise(std::uint32_t bits);
    // The wait request: the consumed bits (0 after the timeout), or -1 with errno. A cancellation
    // point: the wait blocks in ppoll.
    int waitInterrupt(const wait_mask_t& wait);

    // Host commands.
    HostCommandQueue::Push queueHostCommand(const std::string& text);
    std::size_t pendingHostCommands();
    std::size_t waiterCount();
    // The next host command, or an empty text when none waits; its interrupt is raised again while
    // more wait.
    std::string takeHostCommand();

    // Ends the opening: wakes the waiters (their wait fails with EBADF), stops the message thread
    // and closes the host's descriptor. Returns the result of that close.
    int shutdown();

private:
    // Under the interrupt lock: -1 (EBADF) once closed, else the pending bits of mask, consumed (0: none).
    int takePending(std::uint32_t mask);
    friend class IrqWaiter;

    OpenNode(int slot, std::shared_ptr<PcieInstrument> instrument, bool writable);
    void messageLoop();
    bool sendAll(const std::string& bytes);

    const int m_slot;
    const std::shared_ptr<PcieInstrument> m_instrument;
    const bool m_writable;
    int m_hostFd = -1;
    int m_instrumentFd = -1;
    int m_memoryFd = -1;
    int m_stopFd = -1;
    std::size_t m_memorySize = 0;
    std::uint8_t* m_sharedPage = nullptr;  // the instrument's view
    std::uint8_t* m_registerPage = nullptr;
    std::thread m_messageThread;

    // The watcher looks at the doorbell without the bus lock; this keeps it from acting on a node
    // that has been closed meanwhile.
    std::mutex m_serviceMutex;
    bool m_retired = false;

    std::mutex m_irqMutex;  // everything below
    std::uint32_t m_pending = 0;
    std::vector<class IrqWaiter*> m_waiters;
    std::vector<int> m_spareWaitFds;  // eventfds of finished waits, for the next ones
    bool m_closed = false;
    HostCommandQueue m_hostCommands;
};

}  // namespace simpcie

#endif
