// The simulated bus: which instrument sits on which node, the openings of the nodes, the host's
// mappings of their pages, the links between nodes and the doorbell watcher. The interposed system
// calls and the control interface both come here. One per process, never destroyed (the interposed
// calls can arrive until the very end of the process).
#ifndef SIMPCIE_SIM_BUS_LINUX_H
#define SIMPCIE_SIM_BUS_LINUX_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pcie/doorbell_watcher_linux.h"
#include "pcie/driver_abi.h"
#include "pcie/open_node_linux.h"
#include "pcie/pcie_instrument.h"

namespace simpcie {

// How many nodes are open and how many of their pages are mapped. The taken-over calls read these
// first, so that calls on anything else pass on without touching the bus (they also arrive while
// a sanitizer runtime is still starting).
extern std::atomic<int> g_openNodeCount;
extern std::atomic<int> g_nodeMappingCount;

class SimBus {
public:
    static SimBus& instance();

    // Interposed calls. Each returns nothing when the descriptor or range is not a node's, and the
    // caller passes the call on to the C library.
    int openNode(int slot, int flags);  // a descriptor, or -1 with errno
    std::optional<int> closeNode(int fd);
    std::optional<void*> mapNode(void* address, std::size_t length, int protection, int flags, int fd, long offset);
    std::optional<int> unmapNode(void* address, std::size_t length);
    std::optional<int> ioctlNode(int fd, unsigned long request, void* argument);

    // Control interface; negative errno values on failure.
    int configure(std::string_view text, std::string& error);
    int isOpen(int slot);
    int mappingCount(int slot);
    int linkedNode(int slot);
    int setReadPosition(int slot, unsigned position);
    int raiseHostCommand(int slot, std::string_view text);
    int pendingHostCommands(int slot);
    int irqWaiters(int slot);
    // Runs `action` on the slot's instrument outside the bus lock; its result, or the error.
    int withInstrument(int slot, const std::function<int(PcieInstrument&)>& action);

private:
    struct Slot {
        std::shared_ptr<PcieInstrument> instrument;  // none: no instrument on this node
        std::shared_ptr<OpenNode> open;
        int hostFd = -1;
        int linkedSlot = -1;
    };
    struct Mapping {
        std::uintptr_t begin;
        std::uintptr_t end;
        int slot;
    };

    SimBus() = default;

    // A child of fork() has none of the instruments' threads: the nodes it inherited become plain
    // descriptors there, and the bus starts empty of openings.
    static void lockForFork();
    static void unlockAfterFork();
    static void forgetAfterFork();

    // Under the lock.
    void ensureConfigured();
    void install(std::vector<NodeConfig> nodes);
    Slot* slotByFd(int fd);
    // The watcher's look at every doorbell; takes the lock only after an opening or closing.
    std::function<bool()> doorbellScan();
    int link(Slot& slot, unsigned long minor);
    int unlink(Slot& slot);

    std::mutex m_mutex;
    bool m_configured = false;
    std::array<Slot, kSlotCount> m_slots;
    std::vector<Mapping> m_mappings;
    std::unique_ptr<DoorbellWatcher> m_watcher;
    // Changes with every opening and closing, so that the watcher takes the lock only then.
    std::atomic<unsigned> m_openGeneration{0};
    // What a child of fork() inherited; kept, never ended (their threads are not in the child).
    std::vector<std::shared_ptr<OpenNode>> m_inheritedNodes;
    std::vector<std::unique_ptr<DoorbellWatcher>> m_inheritedWatchers;
};

}  // namespace simpcie

#endif
