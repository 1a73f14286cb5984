/*
 * Holds the test helpers behind node_fixture.h. Node opens a path with plain open, maps the shared
 * and register pages with mmap at offsets chosen by whether the path is /dev/pcie_ep, and then
 * reads and writes those pages directly: atomic loads and stores for the read position, the host
 * message and the doorbell, and memcpy for block fields. The accessors dereference the mapped
 * pointers, so they need a successful map() first. close() may come before destruction, and the
 * pages stay mapped until the destructor. SimPcieBus installs kBus before each test and afterwards
 * expects every slot from 0 to the endpoint to be closed.
 */
#include "node_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace simpcie_test {

// Each line describes one node. The tests rely on pax0, pax3 and ep being the only nodes that
// open.
const char* const kBus =
    "pax0 type=PAX serial=100001 firmware=3.20.348 name=\"Left Pax\" attention=block:85000000\n"
    "pax3 type=NEL serial=100123 firmware=4.1-3.05.100 attention=ascii:1\n"
    "ep type=VOR serial=100777\n";

namespace {
constexpr int kReplyWaitMs = 10000;
constexpr std::size_t kReplyBuffer = 4096;
}  // namespace

// Only the exact path /dev/pcie_ep selects the endpoint offsets; a flags value of -1 means O_RDWR
// | O_CLOEXEC.
Node::Node(const std::string& path, int flags) : m_endpoint(path == "/dev/pcie_ep")
{
    m_fd = ::open(path.c_str(), flags == -1 ? (O_RDWR | O_CLOEXEC) : flags);
}

Node::~Node()
{
    if (m_shared != nullptr)
        ::munmap(m_shared, simpcie::kPageSize);
    if (m_registers != nullptr)
        ::munmap(m_registers, simpcie::kPageSize);
    // Safe after an explicit close(), which has already set the descriptor to -1.
    close();
}

bool Node::map()
{
    // Both mappings are tried even when the first fails, and each success is kept, so the
    // destructor unmaps whatever did map. The call reports success only when both pointers are
    // set.
    void* shared = ::mmap(nullptr, simpcie::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd,
                          m_endpoint ? simpcie::kEndpointSharedPageOffset : simpcie::kPaxSharedPageOffset);
    void* registers = ::mmap(nullptr, simpcie::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd,
                             m_endpoint ? simpcie::kEndpointRegisterPageOffset : simpcie::kPaxRegisterPageOffset);
    if (shared != MAP_FAILED)
        m_shared = static_cast<std::uint8_t*>(shared);
    if (registers != MAP_FAILED)
        m_registers = static_cast<std::uint8_t*>(registers);
    return m_shared != nullptr && m_registers != nullptr;
}

// Returning 0 when already closed lets a test call close() and still leave the destructor's call
// harmless.
int Node::close()
{
    if (m_fd < 0)
        return 0;
    const int result = ::close(m_fd);
    m_fd = -1;
    return result;
}

std::uint32_t Node::readPosition() const
{
    // Acquire loads and release stores keep the accesses made after a load, or before a store,
    // from being reordered across it.
    return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(m_shared + simpcie::kDeviceReadPositionOffset),
                           __ATOMIC_ACQUIRE);
}

std::uint32_t Node::hostMessage() const
{
    return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(m_shared + simpcie::kHostMessageOffset),
                           __ATOMIC_ACQUIRE);
}

void Node::setHostMessage(std::uint32_t message)
{
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(m_shared + simpcie::kHostMessageOffset), message,
                     __ATOMIC_RELEASE);
}

void Node::put32(std::uint32_t position, std::size_t offset, std::uint32_t value)
{
    // memcpy writes at any offset inside the block without alignment or aliasing concerns; the
    // same holds for the other field accessors.
    std::memcpy(block(position) + offset, &value, sizeof value);
}

void Node::putDouble(std::uint32_t position, std::size_t offset, double value)
{
    std::memcpy(block(position) + offset, &value, sizeof value);
}

std::uint32_t Node::get32(std::uint32_t position, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, block(position) + offset, sizeof value);
    return value;
}

double Node::getDouble(std::uint32_t position, std::size_t offset)
{
    double value = 0;
    std::memcpy(&value, block(position) + offset, sizeof value);
    return value;
}

void Node::ring(std::uint64_t value)
{
    // The doorbell is one 64-bit release store at the start of the register page, so the block
    // fields written before it are visible first.
    __atomic_store_n(reinterpret_cast<std::uint64_t*>(m_registers), value, __ATOMIC_RELEASE);
}

int Node::waitIrq(std::uint32_t timeoutMs, std::uint32_t mask)
{
    simpcie::wait_mask_t wait{timeoutMs, mask};
    return ::ioctl(m_fd, simpcie::PAX_WAIT_IRQ, &wait);
}

std::string Node::query(const std::string& text)
{
    // A short write counts as a failure. Marker strings in place of errors let a failed EXPECT
    // show which step went wrong.
    if (::write(m_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return "<write failed>";
    pollfd entry{m_fd, POLLIN, 0};
    // Waits up to 10 s for input and then reads once; a reply longer than 4096 bytes, or one split
    // across reads, comes back cut short.
    if (::poll(&entry, 1, kReplyWaitMs) != 1)
        return "<no reply>";
    char reply[kReplyBuffer];
    const ssize_t n = ::read(m_fd, reply, sizeof reply);
    return n < 0 ? "<read failed>" : std::string(reply, static_cast<std::size_t>(n));
}

void SimPcieBus::SetUp()
{
    char error[256] = {};
    ASSERT_EQ(simpcie_configure(kBus, error, sizeof error), 0) << error;
}

void SimPcieBus::TearDown()
{
    // EXPECT_NE against 1 rather than EXPECT_EQ against 0, so any other result counts as closed.
    for (int node = 0; node <= SIMPCIE_NODE_ENDPOINT; ++node)
        EXPECT_NE(simpcie_is_open(node), 1) << "node " << node << " left open";
}

simpcie_stats statsOf(int node)
{
    simpcie_stats stats{};
    EXPECT_EQ(simpcie_get_stats(node, &stats), 0);
    return stats;
}

std::string lineOf(int node, int index)
{
    // A first call with no buffer yields the length; the second fills a string of exactly that
    // size. A negative length is returned as text.
    const int length = simpcie_line(node, index, nullptr, 0);
    if (length < 0)
        return "<error " + std::to_string(length) + ">";
    std::string line(static_cast<std::size_t>(length), '\0');
    simpcie_line(node, index, &line[0], line.size());
    return line;
}

}  // namespace simpcie_test
