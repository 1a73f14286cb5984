/*
 * Implements the simulated bus behind the interposed open, close, mmap, munmap and ioctl calls and
 * the test control functions. The interposed calls first read the global counters without the
 * lock, then look up the descriptor or range in the slot table under m_mutex; anything not
 * belonging to a node returns nullopt so the caller passes it on. Opening puts an OpenNode into a
 * configured slot and creates the doorbell watcher on the first opening. Closing the last node
 * takes the watcher out and destroys it after the lock is released. Configuration comes from the
 * environment on first use unless configure() replaced it while nothing was open.
 */
#include "pcie/sim_bus_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "pcie/real_calls_linux.h"
#include "pcie/simpcie_control.h"

namespace simpcie {

// Changed only while m_mutex is held, but read without it as a quick filter by the interposed
// calls.
std::atomic<int> g_openNodeCount{0};
std::atomic<int> g_nodeMappingCount{0};

namespace {

bool validSlot(int slot)
{
    return slot >= 0 && slot < kSlotCount;
}

// Requests the kernel serves for every descriptor before a driver sees them.
bool isGenericRequest(std::uint32_t command)
{
    // These requests go to the real ioctl on the host descriptor instead of failing with ENOTTY.
    return command == FIONBIO || command == FIOCLEX || command == FIONCLEX || command == FIOASYNC;
}

int fail(int error)
{
    errno = error;
    return -1;
}

}  // namespace

SimBus& SimBus::instance()
{
    // Allocated once and never deleted, so calls arriving during process exit still find it; the
    // fork handlers are registered in the same one-time step.
    static SimBus* const bus = [] {
        auto* created = new SimBus;
        pthread_atfork(&SimBus::lockForFork, &SimBus::unlockAfterFork, &SimBus::forgetAfterFork);
        return created;
    }();
    return *bus;
}

void SimBus::lockForFork()
{
    // Prepare handler: the lock stays held across fork(), so the child never inherits it held by a
    // thread that does not exist there. The parent and child handlers both release it.
    instance().m_mutex.lock();
}

void SimBus::unlockAfterFork()
{
    instance().m_mutex.unlock();
}

void SimBus::forgetAfterFork()
{
    SimBus& bus = instance();
    // Nodes and the watcher are moved aside rather than destroyed, so their shutdown never runs in
    // the child. A hostFd of -1 stops slotByFd from matching the inherited descriptors.
    for (Slot& slot : bus.m_slots) {
        if (slot.open)
            bus.m_inheritedNodes.push_back(std::move(slot.open));
        slot.hostFd = -1;
    }
    if (bus.m_watcher)
        bus.m_inheritedWatchers.push_back(std::move(bus.m_watcher));
    bus.m_mappings.clear();
    // With both counters at zero, the child's interposed calls on those descriptors pass straight
    // to the C library.
    g_openNodeCount.store(0);
    g_nodeMappingCount.store(0);
    bus.m_mutex.unlock();
}

void SimBus::ensureConfigured()
{
    if (m_configured)
        return;
    // Set before loading, so a bad environment is reported once and not retried. The slots then
    // stay without instruments, and opens fail with ENOENT.
    m_configured = true;
    std::string error;
    std::optional<std::vector<NodeConfig>> nodes = loadNodeConfigFromEnvironment(error);
    if (!nodes) {
        std::fprintf(stderr, "simpcie: configuration not used: %s\nkeys:\n%s", error.c_str(),
                     nodeConfigKeyHelp().c_str());
        return;
    }
    install(std::move(*nodes));
}

void SimBus::install(std::vector<NodeConfig> nodes)
{
    // Every slot is cleared first, so a slot missing from the new list ends up empty and unlinked.
    for (Slot& slot : m_slots) {
        slot.instrument.reset();
        slot.linkedSlot = -1;
    }
    for (NodeConfig& node : nodes) {
        const int index = node.slot;
        m_slots[static_cast<std::size_t>(index)].instrument = std::make_shared<PcieInstrument>(std::move(node));
    }
}

SimBus::Slot* SimBus::slotByFd(int fd)
{
    if (fd < 0)
        return nullptr;
    // Closed slots are skipped even if a stale hostFd were left in them.
    for (Slot& slot : m_slots) {
        if (slot.open && slot.hostFd == fd)
            return &slot;
    }
    return nullptr;
}

int SimBus::openNode(int slotIndex, int flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ensureConfigured();
    Slot& slot = m_slots[static_cast<std::size_t>(slotIndex)];
    if (!slot.instrument)
        return fail(ENOENT);
    if (slot.open)
        return fail(EBUSY);
    // Writable means O_WRONLY or O_RDWR; a read-only opening later has writable page mappings
    // refused with EACCES.
    const int access = flags & O_ACCMODE;
    std::shared_ptr<OpenNode> node = OpenNode::create(slotIndex, slot.instrument, (flags & O_NONBLOCK) != 0,
                                                      (flags & O_CLOEXEC) != 0, access == O_RDWR || access == O_WRONLY);
    // Fails with -1 and whatever errno create() left.
    if (!node)
        return -1;
    // The watcher is created only on the first opening. If it cannot be started, the new node is
    // shut down and the slot stays closed, so the open fails with EAGAIN.
    if (!m_watcher) {
        try {
            m_watcher = std::make_unique<DoorbellWatcher>(doorbellScan());
        } catch (const std::system_error&) {
            node->shutdown();
            return fail(EAGAIN);
        }
    }
    slot.open = std::move(node);
    slot.hostFd = slot.open->hostFd();
    g_openNodeCount.fetch_add(1);
    // The bump tells the watcher to rebuild its node list on its next look.
    m_openGeneration.fetch_add(1, std::memory_order_release);
    return slot.hostFd;
}

std::function<bool()> SimBus::doorbellScan()
{
    // The watcher looks many times per round trip; taking the bus lock for each look would stall
    // every request on the bus behind it. It keeps its own list of the open nodes instead and
    // renews it under the lock only when the openings changed.
    std::vector<std::shared_ptr<OpenNode>> watched;
    // One behind the current value, so the first look always rebuilds; with generation 0, unsigned
    // wrap gives UINT_MAX, which still differs.
    unsigned seen = m_openGeneration.load() - 1;  // renewed at the first look
    return [this, watched, seen]() mutable {
        const unsigned generation = m_openGeneration.load(std::memory_order_acquire);
        if (generation != seen) {
            std::vector<std::shared_ptr<OpenNode>> current;
            current.reserve(m_slots.size());
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const Slot& slot : m_slots) {
                    if (slot.open)
                        current.push_back(slot.open);
                }
                // Read under the same lock as the list, and every bump happens under that lock, so
                // the list and seen always describe the same set of openings.
                seen = m_openGeneration.load(std::memory_order_relaxed);
            }
            // A node dropped here may be the last reference; it is destroyed outside the lock.
            watched.swap(current);
        }
        bool activity = false;
        // The copied pointers keep a just-closed node alive until the next rebuild; the result is
        // true if any node had doorbell work.
        for (const std::shared_ptr<OpenNode>& node : watched) {
            if (node->serviceDoorbell())
                activity = true;
        }
        return activity;
    };
}

std::optional<int> SimBus::closeNode(int fd)
{
    // Most closes are of other descriptors; with no node open they pass on without taking the
    // lock.
    if (g_openNodeCount.load() == 0)
        return std::nullopt;
    std::shared_ptr<OpenNode> node;
    std::unique_ptr<DoorbellWatcher> watcher;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Slot* slot = slotByFd(fd);
        if (slot == nullptr)
            return std::nullopt;
        // Moved out under the lock, so no other call can find the node; its shutdown runs after
        // the lock is released.
        node = std::move(slot->open);
        slot->hostFd = -1;
        m_openGeneration.fetch_add(1, std::memory_order_release);
        // fetch_sub returns the old count, so 1 means this was the last node; the watcher is
        // destroyed only after the block ends, never while m_mutex is held.
        if (g_openNodeCount.fetch_sub(1) == 1)
            watcher = std::move(m_watcher);
    }
    watcher.reset();  // joins the watcher, which takes the lock
    return node->shutdown();
}

std::optional<void*> SimBus::mapNode(void* address, std::size_t length, int protection, int flags, int fd, long offset)
{
    // Anonymous mappings, negative descriptors and a bus with nothing open are passed on
    // untouched.
    if (fd < 0 || (flags & MAP_ANONYMOUS) != 0 || g_openNodeCount.load() == 0)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = slotByFd(fd);
    if (slot == nullptr)
        return std::nullopt;
    const std::optional<long> memoryOffset = slot->open->memoryOffsetFor(offset);
    const int type = flags & MAP_TYPE;
    // Only a single page (length exactly kPageSize) at an offset memoryOffsetFor accepts, mapped
    // shared, is allowed. A two-page request, for example, fails here with EINVAL and is not
    // passed on, because the descriptor is a node's.
    if (length != kPageSize || !memoryOffset || (type != MAP_SHARED && type != MAP_SHARED_VALIDATE)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    if ((protection & PROT_WRITE) != 0 && !slot->open->writable()) {
        errno = EACCES;
        return MAP_FAILED;
    }
    // Maps the node's memory descriptor at the translated offset, not the node descriptor itself.
    void* mapped = real::mmap(address, length, protection, flags, slot->open->memoryFd(), *memoryOffset);
    if (mapped != MAP_FAILED) {
        const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
        // Recorded as the half-open range [begin, begin + length) for the overlap test in
        // unmapNode.
        m_mappings.push_back(Mapping{begin, begin + length, slot->open->slot()});
        g_nodeMappingCount.fetch_add(1);
    }
    return mapped;
}

std::optional<int> SimBus::unmapNode(void* address, std::size_t length)
{
    if (g_nodeMappingCount.load() == 0)
        return std::nullopt;
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t end = begin + length;
    // Half-open test: a record of [0x1000, 0x2000) and an unmap of [0x2000, 0x3000) do not
    // overlap, because 0x2000 < 0x2000 is false.
    auto overlaps = [begin, end](const Mapping& mapping) { return mapping.begin < end && begin < mapping.end; };
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::none_of(m_mappings.begin(), m_mappings.end(), overlaps))
        return std::nullopt;
    // Under the lock, so that the range cannot be mapped again and recorded before it is forgotten.
    const int result = real::munmap(address, length);
    if (result == 0) {
        // Every record the range touches is dropped, and the counter falls by that number.
        const auto removed = std::remove_if(m_mappings.begin(), m_mappings.end(), overlaps);
        g_nodeMappingCount.fetch_sub(static_cast<int>(m_mappings.end() - removed));
        m_mappings.erase(removed, m_mappings.end());
    }
    return result;
}

int SimBus::link(Slot& slot, unsigned long minor)
{
    // The fault is checked before the argument, so with it set even a bad minor gives EIO.
    if (slot.instrument->hasFault(SIMPCIE_FAULT_LINK_FAILS))
        return fail(EIO);
    // The argument is a number carried in the pointer. Cast through unsigned to int, so argument 3
    // gives slot 3; the node itself, minors outside kPaxNodeCount and empty slots are refused.
    const int other = static_cast<int>(static_cast<unsigned>(minor));
    if (other < 0 || other >= kPaxNodeCount || &m_slots[static_cast<std::size_t>(other)] == &slot)
        return fail(EINVAL);
    if (!m_slots[static_cast<std::size_t>(other)].instrument)
        return fail(ENODEV);
    slot.linkedSlot = other;
    return 0;
}

int SimBus::unlink(Slot& slot)
{
    if (slot.instrument->hasFault(SIMPCIE_FAULT_LINK_FAILS))
        return fail(EIO);
    slot.linkedSlot = -1;
    return 0;
}

std::optional<int> SimBus::ioctlNode(int fd, unsigned long request, void* argument)
{
    if (g_openNodeCount.load() == 0)
        return std::nullopt;
    // Only the low 32 bits are compared with the request codes.
    const auto command = static_cast<std::uint32_t>(request);
    std::shared_ptr<OpenNode> node;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Slot* slot = slotByFd(fd);
        if (slot == nullptr)
            return std::nullopt;
        // Link and unlink write linkedSlot, so they finish under the lock. The other requests run
        // on a copied node pointer after the lock is released, so a blocking wait does not stall
        // the bus.
        if (command == PAX_LINK)
            return link(*slot, reinterpret_cast<unsigned long>(argument));
        if (command == PAX_UNLINK)
            return unlink(*slot);
        node = slot->open;
    }

    switch (command) {
    case PAX_WAIT_IRQ: {
        if (argument == nullptr)
            return fail(EFAULT);
        wait_mask_t wait{};
        std::memcpy(&wait, argument, sizeof wait);
        return node->waitInterrupt(wait);
    }
    case PAX_OOB_MESSAGE: {
        if (argument == nullptr)
            return fail(EFAULT);
        const char* text = static_cast<const char*>(argument);
        // The text must end within kDriverTextBufferSize bytes, or EINVAL; the recorded length
        // excludes the terminator.
        const void* terminator = std::memchr(text, '\0', kDriverTextBufferSize);
        if (terminator == nullptr)
            return fail(EINVAL);
        node->instrument().recordOutOfBand(
            std::string_view(text, static_cast<std::size_t>(static_cast<const char*>(terminator) - text)));
        return 0;
    }
    case PAX_GET_HOST_COMMAND: {
        if (argument == nullptr)
            return fail(EFAULT);
        const std::string text = node->takeHostCommand();
        // Copies the command together with its terminator.
        std::memcpy(argument, text.c_str(), text.size() + 1);
        return 0;
    }
    default:
        if (isGenericRequest(command))
            return real::ioctl(fd, request, argument);
        return fail(ENOTTY);
    }
}

int SimBus::configure(std::string_view text, std::string& error)
{
    // Parsing runs before the lock. An open node is checked first, so while one is open even a
    // malformed text gives -EBUSY, and error is overwritten with that reason.
    std::optional<std::vector<NodeConfig>> nodes = parseNodeConfig(text, error);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (g_openNodeCount.load() != 0) {
        error = "a node is open";
        return -EBUSY;
    }
    if (!nodes)
        return -EINVAL;
    // Marks the bus configured, so the environment is never read after this.
    m_configured = true;
    install(std::move(*nodes));
    return 0;
}

int SimBus::isOpen(int slot)
{
    // withInstrument has released m_mutex before running the action, and the action takes it
    // again; a non-recursive mutex could not be taken twice.
    return withInstrument(slot, [this, slot](PcieInstrument&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_slots[static_cast<std::size_t>(slot)].open ? 1 : 0;
    });
}

int SimBus::mappingCount(int slot)
{
    return withInstrument(slot, [this, slot](PcieInstrument&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count_if(m_mappings.begin(), m_mappings.end(),
                                              [slot](const Mapping& mapping) { return mapping.slot == slot; }));
    });
}

int SimBus::linkedNode(int slot)
{
    return withInstrument(slot, [this, slot](PcieInstrument&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int linked = m_slots[static_cast<std::size_t>(slot)].linkedSlot;
        return linked >= 0 ? linked : -ENOLINK;
    });
}

int SimBus::setReadPosition(int slot, unsigned position)
{
    return withInstrument(slot, [this, slot, position](PcieInstrument& instrument) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The read position may be changed only while the node is closed.
        if (m_slots[static_cast<std::size_t>(slot)].open)
            return -EBUSY;
        return instrument.setReadPosition(position) ? 0 : -EINVAL;
    });
}

int SimBus::raiseHostCommand(int slot, std::string_view text)
{
    return withInstrument(slot, [this, slot, text](PcieInstrument&) {
        std::shared_ptr<OpenNode> node;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            node = m_slots[static_cast<std::size_t>(slot)].open;
        }
        if (!node)
            return -ENOTCONN;
        // Each queue result maps to its errno; any other value gives -EINVAL.
        switch (node->queueHostCommand(std::string(text))) {
        case HostCommandQueue::Push::Queued:
            return 0;
        case HostCommandQueue::Push::TooLong:
            return -E2BIG;
        case HostCommandQueue::Push::Full:
            return -EAGAIN;
        }
        return -EINVAL;
    });
}

int SimBus::pendingHostCommands(int slot)
{
    return withInstrument(slot, [this, slot](PcieInstrument&) {
        std::shared_ptr<OpenNode> node;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            node = m_slots[static_cast<std::size_t>(slot)].open;
        }
        return node ? static_cast<int>(node->pendingHostCommands()) : -ENOTCONN;
    });
}

int SimBus::irqWaiters(int slot)
{
    return withInstrument(slot, [this, slot](PcieInstrument&) {
        std::shared_ptr<OpenNode> node;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            node = m_slots[static_cast<std::size_t>(slot)].open;
        }
        return node ? static_cast<int>(node->waiterCount()) : -ENOTCONN;
    });
}

int SimBus::withInstrument(int slot, const std::function<int(PcieInstrument&)>& action)
{
    // Checked before the lock; the first control call loads the environment configuration just as
    // a first open would.
    if (!validSlot(slot))
        return -EINVAL;
    std::shared_ptr<PcieInstrument> instrument;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ensureConfigured();
        instrument = m_slots[static_cast<std::size_t>(slot)].instrument;
    }
    if (!instrument)
        return -ENOENT;
    // The copied pointer keeps the instrument alive even if configure() replaces the slot's
    // instrument while the action runs.
    return action(*instrument);
}

}  // namespace simpcie
