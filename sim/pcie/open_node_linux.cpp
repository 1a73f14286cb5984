#include "pcie/open_node_linux.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "pcie/message_assembler.h"
#include "pcie/real_calls_linux.h"
#include "pcie/shared_word.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMPCIE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SIMPCIE_ADDRESS_SANITIZER 1
#endif
#if defined(SIMPCIE_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SIMPCIE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SIMPCIE_THREAD_SANITIZER 1
#endif

namespace simpcie {

namespace {

constexpr std::size_t kReceiveChunk = 64 * 1024;
constexpr std::size_t kRegisterPageIndex = 1;
// Waiters of one interrupt woken after the interrupt lock is released; any more under it.
constexpr std::size_t kWakesOutsideLock = 8;

// A cancellation unwinds the frames above the wait without the address sanitizer seeing it, so
// their stack poison would stay behind; clear it first whenever a cancellation can act here.
void prepareForCancellation()
{
#if defined(SIMPCIE_ADDRESS_SANITIZER)
    int state = PTHREAD_CANCEL_DISABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    pthread_setcancelstate(state, nullptr);
    if (state == PTHREAD_CANCEL_ENABLE)
        __asan_handle_no_return();
#endif
}

using PpollFunction = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

// The wait that a cancellation may end. The thread sanitizer's own ppoll keeps per-thread state
// that an unwinding out of it never restores (the thread's later locks would go unseen), so under
// it the C library's ppoll is called directly.
PpollFunction cancellablePoll()
{
#if defined(SIMPCIE_THREAD_SANITIZER)
    static const PpollFunction library = [] {
        void* libc = dlopen("libc.so.6", RTLD_NOLOAD | RTLD_LAZY);
        void* symbol = libc != nullptr ? dlsym(libc, "ppoll") : nullptr;
        return symbol != nullptr ? reinterpret_cast<PpollFunction>(symbol) : &::ppoll;
    }();
    return library;
#else
    return &::ppoll;
#endif
}

void closeQuietly(int& fd)
{
    if (fd >= 0)
        real::close(fd);
    fd = -1;
}

bool setFlag(int fd, int getCommand, int setCommand, int flag, bool on)
{
    const int flags = fcntl(fd, getCommand);
    if (flags < 0)
        return false;
    return fcntl(fd, setCommand, on ? (flags | flag) : (flags & ~flag)) == 0;
}

timespec toTimespec(std::chrono::nanoseconds duration)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(duration.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(duration.count() % 1000000000);
    return ts;
}

}  // namespace

// One caller blocked in the wait request; woken through its own eventfd so that every waiter of a
// node sees every interrupt that concerns it. The eventfds are kept for the next waits: making
// and closing one per wait cost more than the rest of the request.
class IrqWaiter {
public:
    IrqWaiter(OpenNode& node, std::uint32_t mask) : m_node(node), m_mask(mask)
    {
        std::lock_guard<std::mutex> lock(m_node.m_irqMutex);
        auto& waiters = m_node.m_waiters;
        auto& spares = m_node.m_spareWaitFds;
        // Reserved before anything is taken, so that neither registering nor giving the
        // descriptor back can fail.
        waiters.reserve(waiters.size() + 1);
        spares.reserve(waiters.size() + spares.size() + 1);
        if (!spares.empty()) {
            m_fd = spares.back();
            spares.pop_back();
        } else {
            m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        }
        if (m_fd >= 0)
            waiters.push_back(this);
    }

    ~IrqWaiter()
    {
        if (m_fd < 0)
            return;
        std::lock_guard<std::mutex> lock(m_node.m_irqMutex);
        auto& waiters = m_node.m_waiters;
        waiters.erase(std::remove(waiters.begin(), waiters.end(), this), waiters.end());
        // A wake that arrives after the last look stays counted; the next wait then looks once
        // more and finds nothing, which costs less than draining it here every time.
        m_node.m_spareWaitFds.push_back(m_fd);
    }

    IrqWaiter(const IrqWaiter&) = delete;
    IrqWaiter& operator=(const IrqWaiter&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    std::uint32_t mask() const { return m_mask; }

    // Under the node's interrupt lock.
    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
    }

    void drain()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(m_fd, &count, sizeof count);
    }

private:
    OpenNode& m_node;
    const std::uint32_t m_mask;
    int m_fd = -1;
};

OpenNode::OpenNode(int slot, std::shared_ptr<PcieInstrument> instrument, bool writable)
    : m_slot(slot), m_instrument(std::move(instrument)), m_writable(writable)
{
}

std::shared_ptr<OpenNode> OpenNode::create(int slot, std::shared_ptr<PcieInstrument> instrument, bool nonBlocking,
                                           bool closeOnExec, bool writable)
{
    std::shared_ptr<OpenNode> node(new OpenNode(slot, std::move(instrument), writable));
    // Cleaning up must not lose the errno of the step that failed.
    auto fail = [&node]() -> std::shared_ptr<OpenNode> {
        const int error = errno;
        node.reset();
        errno = error;
        return nullptr;
    };
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return fail();
    node->m_hostFd = ends[0];
    node->m_instrumentFd = ends[1];
    if (!setFlag(node->m_instrumentFd, F_GETFL, F_SETFL, O_NONBLOCK, true) ||
        !setFlag(node->m_hostFd, F_GETFL, F_SETFL, O_NONBLOCK, nonBlocking) ||
        !setFlag(node->m_hostFd, F_GETFD, F_SETFD, FD_CLOEXEC, closeOnExec))
        return fail();

    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize < static_cast<long>(kPageSize)) {
        errno = ENOMEM;
        return fail();
    }
    node->m_memorySize = static_cast<std::size_t>(pageSize) * 2;
    node->m_memoryFd = memfd_create("simpcie-node", MFD_CLOEXEC);
    if (node->m_memoryFd < 0 || ftruncate(node->m_memoryFd, static_cast<off_t>(node->m_memorySize)) != 0)
        return fail();
    void* memory = real::mmap(nullptr, node->m_memorySize, PROT_READ | PROT_WRITE, MAP_SHARED, node->m_memoryFd, 0);
    if (memory == MAP_FAILED)
        return fail();
    node->m_sharedPage = static_cast<std::uint8_t*>(memory);
    node->m_registerPage = node->m_sharedPage + static_cast<std::size_t>(pageSize) * kRegisterPageIndex;
    storeShared32(node->m_sharedPage, kDeviceReadPositionOffset, node->m_instrument->readPosition());

    node->m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (node->m_stopFd < 0)
        return fail();
    try {
        node->m_messageThread = std::thread([raw = node.get()] { raw->messageLoop(); });
    } catch (const std::system_error&) {
        errno = EAGAIN;
        return fail();
    }
    return node;
}

OpenNode::~OpenNode()
{
    if (m_messageThread.joinable() || m_hostFd >= 0)
        shutdown();
    closeQuietly(m_instrumentFd);
    closeQuietly(m_stopFd);
    closeQuietly(m_memoryFd);
    for (int& fd : m_spareWaitFds)
        closeQuietly(fd);
    if (m_sharedPage != nullptr)
        real::munmap(m_sharedPage, m_memorySize);
}

std::optional<long> OpenNode::memoryOffsetFor(long hostOffset) const
{
    const long pageSize = static_cast<long>(m_memorySize / 2);
    if (hostOffset == (isEndpoint() ? kEndpointSharedPageOffset : kPaxSharedPageOffset))
        return 0;
    if (hostOffset == (isEndpoint() ? kEndpointRegisterPageOffset : kPaxRegisterPageOffset))
        return pageSize;
    return std::nullopt;
}

bool OpenNode::serviceDoorbell()
{
    if (m_instrument->hasFault(SIMPCIE_FAULT_STALL_BLOCKS))
        return false;
    // A plain look first: taking the word writes to it, which is not worth doing on every idle look.
    if (loadShared64(m_registerPage, 0) == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_serviceMutex);
    if (m_retired)
        return false;
    const std::uint64_t value = takeShared64(m_registerPage, 0);
    const std::uint64_t blockDoorbell = isEndpoint() ? kDoorbellEndpointBlock : kDoorbellRootComplexBlock;
    if (value == blockDoorbell) {
        m_instrument->consumeBlock(m_sharedPage);
        if (!m_instrument->hasFault(SIMPCIE_FAULT_NO_BLOCK_IRQ)) {
            // Counted first: a host woken by the interrupt may read the statistics at once.
            m_instrument->countBlockInterrupt();
            raise(isEndpoint() ? kIrqBlockConsumedEndpoint : kIrqBlockConsumedRootComplex);
        }
    } else {
        m_instrument->countDoorbell(value == kDoorbellOutOfBand);
    }
    return true;
}

void OpenNode::raise(std::uint32_t bits)
{
    // The woken waiter takes the interrupt lock at once; waking it after the lock is released
    // spares it blocking on the lock. A descriptor stays open as long as the node, so a wait that
    // ends meanwhile only leaves a spurious wake behind.
    std::array<int, kWakesOutsideLock> wakes{};
    std::size_t wakeCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_irqMutex);
        m_pending |= bits;
        for (IrqWaiter* waiter : m_waiters) {
            if ((waiter->mask() & bits) == 0)
                continue;
            if (wakeCount < wakes.size())
                wakes[wakeCount++] = waiter->fd();
            else
                waiter->wake();
        }
    }
    const std::uint64_t one = 1;
    for (std::size_t i = 0; i < wakeCount; ++i)
        [[maybe_unused]] const ssize_t written = write(wakes[i], &one, sizeof one);
}

int OpenNode::takePending(std::uint32_t mask)
{
    std::lock_guard<std::mutex> lock(m_irqMutex);
    if (m_closed) {
        errno = EBADF;
        return -1;
    }
    const std::uint32_t bits = m_pending & mask;
    m_pending &= ~bits;
    return static_cast<int>(bits);
}

int OpenNode::waitInterrupt(const wait_mask_t& wait)
{
    if (m_instrument->hasFault(SIMPCIE_FAULT_WAIT_FAILS)) {
        errno = EIO;
        return -1;
    }
    if (wait.mask == 0) {
        errno = EINVAL;
        return -1;
    }
    // An interrupt already pending (the usual case on a busy node) needs no waiter at all.
    if (const int taken = takePending(wait.mask); taken != 0)
        return taken;
    if (wait.timeout == 0)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait.timeout);
    IrqWaiter waiter(*this, wait.mask);
    if (!waiter.ok())
        return -1;
    while (true) {
        if (const int taken = takePending(wait.mask); taken != 0)
            return taken;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return 0;
        const timespec remaining = toTimespec(deadline - now);
        pollfd entry{waiter.fd(), POLLIN, 0};
        prepareForCancellation();
        const int ready = cancellablePoll()(&entry, 1, &remaining, nullptr);
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready > 0)
            waiter.drain();
    }
}

HostCommandQueue::Push OpenNode::queueHostCommand(const std::string& text)
{
    HostCommandQueue::Push result;
    {
        std::lock_guard<std::mutex> lock(m_irqMutex);
        result = m_hostCommands.push(text);
    }
    if (result == HostCommandQueue::Push::Queued)
        raise(kIrqHostCommand);
    return result;
}

std::size_t OpenNode::pendingHostCommands()
{
    std::lock_guard<std::mutex> lock(m_irqMutex);
    return m_hostCommands.size();
}

std::size_t OpenNode::waiterCount()
{
    std::lock_guard<std::mutex> lock(m_irqMutex);
    return m_waiters.size();
}

std::string OpenNode::takeHostCommand()
{
    std::optional<std::string> text;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(m_irqMutex);
        text = m_hostCommands.pop();
        more = !m_hostCommands.empty();
    }
    if (more)
        raise(kIrqHostCommand);
    return text.value_or(std::string());
}

int OpenNode::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_serviceMutex);
        m_retired = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_irqMutex);
        m_closed = true;
        for (IrqWaiter* waiter : m_waiters)
            waiter->wake();
    }
    int result = 0;
    if (m_hostFd >= 0) {
        result = real::close(m_hostFd);
        m_hostFd = -1;
    }
    if (m_messageThread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
        m_messageThread.join();
    }
    return result;
}

bool OpenNode::sendAll(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(m_instrumentFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd entries[2] = {{m_instrumentFd, POLLOUT, 0}, {m_stopFd, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0 && errno != EINTR)
            return false;
        if ((entries[1].revents & POLLIN) != 0)
            return false;
    }
    return true;
}

void OpenNode::messageLoop()
{
    try {
        MessageAssembler assembler;
        std::string buffer(kReceiveChunk, '\0');
        while (true) {
            pollfd entries[2] = {{m_instrumentFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            if (poll(entries, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if ((entries[1].revents & POLLIN) != 0)
                return;
            if (entries[0].revents == 0)
                continue;
            const ssize_t n = recv(m_instrumentFd, &buffer[0], buffer.size(), 0);
            if (n == 0)
                return;  // the host's end is closed
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                return;
            }
            for (MessageAssembler::Line& line :
                 assembler.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
                if (line.overrun) {
                    m_instrument->handleOverrun();
                    continue;
                }
                if (std::optional<std::string> reply = m_instrument->handleLine(line.bytes)) {
                    if (!sendAll(*reply))
                        return;
                }
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "simpcie: instrument on %s stopped: %s\n", nodePath(m_slot).c_str(), error.what());
    }
}

}  // namespace simpcie
