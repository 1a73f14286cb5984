/*
 * Simulates the Windows PCIe driver for tests. A table of function pointers routes open, control,
 * close and event calls through a global pointer to the one live FakeDriver. The constructor sets
 * that pointer and the destructor clears it. Each configured slot gets a simpcie::PcieInstrument
 * and two zeroed pages standing in for mapped memory. control maps a handle back to its node, and
 * serve handles each code under the driver mutex. Writes pass through a message assembler to the
 * instrument, replies queue for reads, and interrupt waits combine pending bits, a doorbell word
 * and real Windows events.
 */
#include "FakePCIeDriver.h"

#include "FakePCIeDriverAbi.h"
#include "pcie/driver_abi.h"
#include "pcie/node_config.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fakepcie {

namespace {

// Node handles are synthetic values, kHandleBase + minor * kHandleStep, which nodeFor reverses;
// minor 3 gives 0x7000C. They are not kernel handles, unlike event handles.
constexpr std::uintptr_t kHandleBase = 0x70000;
constexpr std::uintptr_t kHandleStep = 4;

// Set by the constructor and read by the free functions below, so the calls table works only while
// a FakeDriver exists.
FakeDriver* g_driver = nullptr;

HANDLE FakeOpen(const char* path)
{
    return g_driver->open(path);
}

BOOL FakeControl(HANDLE device, DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes,
                 DWORD* returned)
{
    return g_driver->control(device, code, input, inputBytes, output, outputBytes, returned);
}

BOOL FakeCloseNode(HANDLE device)
{
    return g_driver->closeNode(device);
}

HANDLE FakeCreateEvent(const char* name)
{
    return g_driver->createEvent(name);
}

// Goes straight to the Windows wait, since createEvent makes real event objects.
DWORD FakeWait(HANDLE event, DWORD milliseconds)
{
    return ::WaitForSingleObject(event, milliseconds);
}

BOOL FakeCloseEvent(HANDLE event)
{
    return g_driver->closeEvent(event);
}

// Aggregate initialisation is positional, so this order follows the field order of
// pciedriver::Calls.
const pciedriver::Calls kFakeCalls = {FakeOpen, FakeControl, FakeCloseNode, FakeCreateEvent, FakeWait, FakeCloseEvent};

// Lets failing paths set the thread's last error and return FALSE in one statement.
BOOL Fail(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

// "\\.\RADEZODURODULUMAX<minor>" with a minor 0..15 written without leading zeros.
int MinorOfPath(const char* path)
{
    // Returns -1 for null, a wrong prefix, no digits, more than two digits, a leading zero, or a
    // value not below kMinorCount. For example, a suffix of "07" or "123" fails, while "7" gives
    // 7. The digit check runs before stoi, so stoi never sees non-digits.
    const std::size_t prefix = std::strlen(kNodePrefix);
    if (path == nullptr || std::strncmp(path, kNodePrefix, prefix) != 0) {
        return -1;
    }
    const std::string digits(path + prefix);
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    const int minor = std::stoi(digits);
    return minor < kMinorCount ? minor : -1;
}

// Only an exact size match is accepted, so both a larger and a smaller buffer fail. memcpy copies
// without relying on the input's alignment.
template <typename T>
bool ReadInput(const void* input, DWORD inputBytes, T& value)
{
    if (input == nullptr || inputBytes != sizeof(T)) {
        return false;
    }
    std::memcpy(&value, input, sizeof(T));
    return true;
}

}  // namespace

// A slot outside 0..kMinorCount-1 throws. A repeated slot replaces the earlier instrument and
// pages of that node. g_driver is set only after every entry passed, so a throwing constructor
// leaves it unchanged.
FakeDriver::FakeDriver(const std::string& config)
{
    std::string error;
    std::optional<std::vector<simpcie::NodeConfig>> nodes = simpcie::parseNodeConfig(config, error);
    if (!nodes) {
        throw std::invalid_argument("node configuration: " + error);
    }
    for (simpcie::NodeConfig& entry : *nodes) {
        if (entry.slot < 0 || entry.slot >= kMinorCount) {
            throw std::invalid_argument("the Windows driver has no endpoint node");
        }
        Node& node = m_nodes[entry.slot];
        node.instrument = std::make_unique<simpcie::PcieInstrument>(std::move(entry));
        // The pages are allocated separately, so the addresses handed out by
        // kMapUserPhysicalMemory stay fixed for the node's life.
        node.sharedPage = std::make_unique<Page>();
        node.registerPage = std::make_unique<Page>();
        std::memset(node.sharedPage->bytes, 0, sizeof node.sharedPage->bytes);
        std::memset(node.registerPage->bytes, 0, sizeof node.registerPage->bytes);
    }
    g_driver = this;
}

const pciedriver::Calls& FakeDriver::calls()
{
    return kFakeCalls;
}

// g_driver is cleared first, then every event still registered is closed.
FakeDriver::~FakeDriver()
{
    g_driver = nullptr;
    for (auto& event : m_events) {
        ::CloseHandle(event.first);
    }
}

simpcie::PcieInstrument& FakeDriver::instrument(int minor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // at throws std::out_of_range for a minor that was not configured.
    return *m_nodes.at(minor).instrument;
}

void FakeDriver::setDeviceId(int minor, std::uint16_t deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nodes.at(minor).deviceId = deviceId;
}

void FakeDriver::setOpenError(int minor, DWORD error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nodes.at(minor).openError = error;
}

void FakeDriver::setFifoError(DWORD error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fifoError = error;
}

void FakeDriver::setBlockInterrupt(BlockInterrupt mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blockInterrupt = mode;
}

// When a wait has registered exactly the host-command mask, its event is signalled. Otherwise the
// bit stays pending until a kWaitIrqMask call whose mask includes it. The lookup uses the exact
// mask as the key, so an event registered with a combined mask is not found here.
void FakeDriver::raiseHostCommand(int minor, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Node& node = m_nodes.at(minor);
    node.hostCommands.push_back(text);
    const auto event = node.waitEvents.find(simpcie::kIrqHostCommand);
    if (event != node.waitEvents.end()) {
        ::SetEvent(event->second);
    } else {
        node.pending |= simpcie::kIrqHostCommand;
    }
}

int FakeDriver::openNodes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_nodes.begin(), m_nodes.end(), [](const auto& n) { return n.second.open; }));
}

int FakeDriver::openEvents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_events.size());
}

// Each node adds up to two, one per mapped page.
int FakeDriver::mappedPages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int pages = 0;
    for (const auto& entry : m_nodes) {
        pages += (entry.second.sharedMapped ? 1 : 0) + (entry.second.registerMapped ? 1 : 0);
    }
    return pages;
}

int FakeDriver::enabledInterrupts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_nodes.begin(), m_nodes.end(), [](const auto& n) { return n.second.interruptEnabled; }));
}

int FakeDriver::totalOpens() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalOpens;
}

int FakeDriver::totalEvents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalEvents;
}

std::vector<std::string> FakeDriver::eventNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eventNames;
}

std::vector<std::size_t> FakeDriver::writeSizes(int minor) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nodes.at(minor).writeSizes;
}

int FakeDriver::linkedMinor(int minor) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nodes.at(minor).linkedMinor;
}

std::vector<DWORD> FakeDriver::controlCodes(int minor) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nodes.at(minor).codes;
}

// Checks run in order: an unknown path gives ERROR_FILE_NOT_FOUND, then a configured open error,
// then an already open node gives ERROR_SHARING_VIOLATION. A successful open drops the previous
// session's replies, partial input, pending bits and registered waits. Host commands, write sizes,
// control codes and the link are kept.
HANDLE FakeDriver::open(const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int minor = MinorOfPath(path);
    const auto found = m_nodes.find(minor);
    if (found == m_nodes.end()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Node& node = found->second;
    if (node.openError != 0) {
        ::SetLastError(node.openError);
        return INVALID_HANDLE_VALUE;
    }
    // Opened without sharing.
    if (node.open) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    node.open = true;
    node.replies.clear();
    node.assembler = simpcie::MessageAssembler();
    node.pending = 0;
    node.waitEvents.clear();
    ++m_totalOpens;
    return reinterpret_cast<HANDLE>(kHandleBase + static_cast<std::uintptr_t>(minor) * kHandleStep);
}

// Callers hold m_mutex. Values below the base or off the step grid give null. So does a closed
// node, so calls after closeNode fail with ERROR_INVALID_HANDLE.
FakeDriver::Node* FakeDriver::nodeFor(HANDLE device)
{
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(device);
    if (value < kHandleBase || (value - kHandleBase) % kHandleStep != 0) {
        return nullptr;
    }
    const auto found = m_nodes.find(static_cast<int>((value - kHandleBase) / kHandleStep));
    return found != m_nodes.end() && found->second.open ? &found->second : nullptr;
}

bool FakeDriver::ownsNode(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return nodeFor(handle) != nullptr;
}

bool FakeDriver::ownsEvent(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.count(handle) != 0;
}

// The mapped-page flags are not reset here, so mappedPages still counts pages left mapped across a
// close.
BOOL FakeDriver::closeNode(HANDLE device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Node* node = nodeFor(device);
    if (node == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    node->open = false;
    node->interruptInitialised = false;
    node->interruptEnabled = false;
    node->waitEvents.clear();
    return TRUE;
}

// Creates an auto-reset event that starts unsignalled, before the lock is taken. A null name is
// recorded as an empty string in both the map and the name list.
HANDLE FakeDriver::createEvent(const char* name)
{
    const HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, name);
    if (event == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events[event] = name != nullptr ? name : "";
    m_eventNames.push_back(name != nullptr ? name : "");
    ++m_totalEvents;
    return event;
}

// An unknown handle fails without CloseHandle. The event's registrations on every node are removed
// under the lock, and the real handle is closed after the lock is released.
BOOL FakeDriver::closeEvent(HANDLE event)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_events.erase(event) == 0) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        for (auto& entry : m_nodes) {
            for (auto it = entry.second.waitEvents.begin(); it != entry.second.waitEvents.end();) {
                it = it->second == event ? entry.second.waitEvents.erase(it) : std::next(it);
            }
        }
    }
    return ::CloseHandle(event);
}

// returned is zeroed before the handle check, so every failure reports 0 bytes. The minor is
// recomputed from the handle that nodeFor has already validated. Every code on a valid handle is
// recorded in codes, including codes that serve rejects.
BOOL FakeDriver::control(HANDLE device, DWORD code, const void* input, DWORD inputBytes, void* output,
                         DWORD outputBytes, DWORD* returned)
{
    if (returned == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *returned = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    Node* node = nodeFor(device);
    if (node == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    const int minor = static_cast<int>((reinterpret_cast<std::uintptr_t>(device) - kHandleBase) / kHandleStep);
    node->codes.push_back(code);
    return serve(minor, *node, code, input, inputBytes, output, outputBytes, returned, lock);
}

// With the stall fault the doorbell word is left untouched. Otherwise the first 32-bit word of the
// register page is read and cleared atomically, so each write by the client is seen once. Zero
// means no ring. Any value other than kDoorbellRootComplexBlock is only counted, as out-of-band or
// not. The root-complex value makes the instrument consume the block from the shared page. The
// function returns true only when that block should raise an interrupt.
bool FakeDriver::serviceDoorbell(Node& node)
{
    if (node.instrument->hasFault(SIMPCIE_FAULT_STALL_BLOCKS)) {
        return false;
    }
    auto* doorbell = reinterpret_cast<std::uint32_t*>(node.registerPage->bytes);
    const std::uint32_t value = __atomic_exchange_n(doorbell, 0u, __ATOMIC_ACQ_REL);
    if (value == 0) {
        return false;
    }
    if (value != simpcie::kDoorbellRootComplexBlock) {
        node.instrument->countDoorbell(value == simpcie::kDoorbellOutOfBand);
        return false;
    }
    node.instrument->consumeBlock(node.sharedPage->bytes);
    if (node.instrument->hasFault(SIMPCIE_FAULT_NO_BLOCK_IRQ)) {
        return false;
    }
    node.instrument->countBlockInterrupt();
    return true;
}

// Runs with m_mutex held through lock; only kPollSelectRead releases it, while waiting.
BOOL FakeDriver::serve(int minor, Node& node, DWORD code, const void* input, DWORD inputBytes, void* output,
                       DWORD outputBytes, DWORD* returned, std::unique_lock<std::mutex>& lock)
{
    switch (code) {
    case kReadConfigSpace: {
        std::uint32_t key = 0;
        if (!ReadInput(input, inputBytes, key) || key != kConfigSpaceKey || output == nullptr ||
            outputBytes < kConfigSpaceSize) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        unsigned char space[kConfigSpaceSize] = {};
        std::memcpy(space + kVendorIdOffset, &kFakeVendorId, sizeof kFakeVendorId);
        std::memcpy(space + kDeviceIdOffset, &node.deviceId, sizeof node.deviceId);
        std::memcpy(output, space, sizeof space);
        *returned = sizeof space;
        return TRUE;
    }
    case kMapUserPhysicalMemory: {
        MapInput request{};
        if (!ReadInput(input, inputBytes, request) || output == nullptr || outputBytes != sizeof(PageAddress)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        // Vendor id in the low half, device id in the high half: vendor 0xABCD with device 0x1234
        // gives 0x1234ABCD.
        const std::uint32_t ids = kFakeVendorId | (static_cast<std::uint32_t>(node.deviceId) << 16);
        // Shared memory is region 1 for kDeviceRegion1 devices and region 0 for all others.
        const std::uint32_t sharedRegion = node.deviceId == kDeviceRegion1 ? 1 : 0;
        Page* page = nullptr;
        if (request.vendorAndDevice == ids && request.region == sharedRegion) {
            page = node.sharedPage.get();
            node.sharedMapped = true;
        } else if (request.vendorAndDevice == ids && request.region == kRegisterRegion) {
            page = node.registerPage.get();
            node.registerMapped = true;
        } else {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (page == node.sharedPage.get()) {
            // The instrument's read position persists; the page shows it.
            auto* shared = reinterpret_cast<simpcie::PCIeSharedMemoryStruct*>(page->bytes);
            shared->DeviceReadPosition = node.instrument->readPosition();
        }
        const PageAddress address = reinterpret_cast<std::uintptr_t>(page->bytes);
        std::memcpy(output, &address, sizeof address);
        *returned = sizeof address;
        return TRUE;
    }
    case kUnmapUserPhysicalMemory: {
        PageAddress address = 0;
        if (!ReadInput(input, inputBytes, address)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        // Only the address of a page currently mapped on this node is accepted, so a second unmap
        // fails with ERROR_INVALID_ADDRESS.
        if (node.sharedMapped && address == reinterpret_cast<std::uintptr_t>(node.sharedPage->bytes)) {
            node.sharedMapped = false;
        } else if (node.registerMapped && address == reinterpret_cast<std::uintptr_t>(node.registerPage->bytes)) {
            node.registerMapped = false;
        } else {
            return Fail(ERROR_INVALID_ADDRESS);
        }
        return TRUE;
    }
    // Init takes no input. Enable requires init first, and close resets both flags.
    case kInitInterrupt:
        node.interruptInitialised = true;
        return TRUE;
    case kEnableInterrupt: {
        std::uint32_t value = 0;
        if (!node.interruptInitialised || !ReadInput(input, inputBytes, value) || value != kEnableValue) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        node.interruptEnabled = true;
        return TRUE;
    }
    case kCloseInterrupt:
        node.interruptInitialised = false;
        node.interruptEnabled = false;
        return TRUE;
    case kWriteFifo: {
        // An injected FIFO error fails writes and reads before any argument is checked.
        if (m_fifoError != 0) {
            return Fail(m_fifoError);
        }
        // A null input with zero length is an empty write, and it is still recorded in writeSizes.
        if (input == nullptr && inputBytes != 0) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (inputBytes > kMaxWritePiece) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        node.writeSizes.push_back(inputBytes);
        const std::string_view bytes(static_cast<const char*>(input), inputBytes);
        // feed returns only completed lines and keeps partial input for the next write. Replies
        // are appended to the node's queue, then every poller is woken.
        for (simpcie::MessageAssembler::Line& line : node.assembler.feed(bytes)) {
            if (line.overrun) {
                node.instrument->handleOverrun();
            } else if (std::optional<std::string> reply = node.instrument->handleLine(line.bytes)) {
                node.replies += *reply;
            }
        }
        m_replyArrived.notify_all();
        *returned = inputBytes;
        return TRUE;
    }
    case kReadFifo: {
        if (m_fifoError != 0) {
            return Fail(m_fifoError);
        }
        if (output == nullptr && outputBytes != 0) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        // Copies what fits and keeps the rest for the next read: 10 queued bytes and a 4-byte
        // buffer return 4 and leave 6. An empty queue succeeds with 0 bytes.
        const std::size_t taken = std::min<std::size_t>(outputBytes, node.replies.size());
        std::memcpy(output, node.replies.data(), taken);
        node.replies.erase(0, taken);
        *returned = static_cast<DWORD>(taken);
        return TRUE;
    }
    case kPollSelectRead: {
        PollInput request{};
        if (!ReadInput(input, inputBytes, request) || output == nullptr || outputBytes != sizeof(std::uint32_t)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const auto timeout = std::chrono::seconds(request.seconds) + std::chrono::microseconds(request.microseconds);
        // wait_for releases the mutex while waiting. It ends when replies exist, the node is
        // closed, or the time passes. The result reports only readability, not the reason it woke.
        m_replyArrived.wait_for(lock, timeout, [&node] { return !node.replies.empty() || !node.open; });
        const std::uint32_t events = node.replies.empty() ? 0 : kReadableBits;
        std::memcpy(output, &events, sizeof events);
        *returned = sizeof events;
        return TRUE;
    }
    case kWaitIrqMask: {
        WaitInput request{};
        // The event field carries a handle from createEvent as an integer, and that handle must
        // still be registered.
        if (!ReadInput(input, inputBytes, request) || output == nullptr || outputBytes != sizeof(std::uint32_t) ||
            request.mask == 0 || request.event == 0) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (node.instrument->hasFault(SIMPCIE_FAULT_WAIT_FAILS)) {
            return Fail(ERROR_IO_DEVICE);
        }
        const HANDLE event = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.event));
        if (m_events.count(event) == 0) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        // Keyed by the exact mask, replacing any earlier event for that mask; raiseHostCommand and
        // closeEvent look here.
        node.waitEvents[request.mask] = event;
        // The doorbell is serviced only when the wait covers the block bit. A consumed block
        // becomes a pending bit, so the code below treats it like any earlier interrupt.
        if ((request.mask & (simpcie::kIrqBlockConsumedRootComplex)) != 0 && serviceDoorbell(node)) {
            node.pending |= simpcie::kIrqBlockConsumedRootComplex;
        }
        // Interrupts that came before the wait: host commands are reported at once, block
        // interrupts as the test chose.
        std::uint32_t arrived = node.pending & request.mask;
        // Returned bits leave pending. Under ByEvent, bits without the host-command bit are
        // delivered through the event, and 0 is returned instead. For example, a pending block bit
        // alone sets the event and returns 0. If a host command also arrived, both bits are
        // returned directly.
        node.pending &= ~arrived;
        if ((arrived & simpcie::kIrqHostCommand) == 0 && m_blockInterrupt == BlockInterrupt::ByEvent && arrived != 0) {
            ::SetEvent(event);
            arrived = 0;
        }
        std::memcpy(output, &arrived, sizeof arrived);
        *returned = sizeof arrived;
        return TRUE;
    }
    case kOutOfBandMessage: {
        // The input must be exactly kOutOfBandInputSize bytes and contain a terminating zero. The
        // text up to that zero is recorded.
        if (input == nullptr || inputBytes != kOutOfBandInputSize) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const char* text = static_cast<const char*>(input);
        const std::size_t length = strnlen(text, inputBytes);
        if (length == inputBytes) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        node.instrument->recordOutOfBand(std::string_view(text, length));
        return TRUE;
    }
    case kGetHostCommand: {
        if (output == nullptr || outputBytes != kHostCommandOutputSize) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        std::string command;
        if (!node.hostCommands.empty()) {
            command = node.hostCommands.front();
            node.hostCommands.pop_front();
        }
        // With no queued command, an empty string is returned. Longer commands are cut to
        // outputBytes - 1. The count includes the terminator, so "ab" returns 3.
        const std::size_t kept = std::min<std::size_t>(command.size(), outputBytes - 1);
        std::memcpy(output, command.data(), kept);
        static_cast<char*>(output)[kept] = '\0';
        *returned = static_cast<DWORD>(kept + 1);
        return TRUE;
    }
    case kLink: {
        LinkInput slave = 0;
        if (!ReadInput(input, inputBytes, slave)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (node.instrument->hasFault(SIMPCIE_FAULT_LINK_FAILS)) {
            return Fail(ERROR_IO_DEVICE);
        }
        // A node cannot link to itself or to an unconfigured minor; the target does not need to be
        // open.
        if (static_cast<int>(slave) == minor || m_nodes.count(static_cast<int>(slave)) == 0) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        node.linkedMinor = static_cast<int>(slave);
        return TRUE;
    }
    case kUnlink: {
        LinkInput none = 0;
        // Unlink takes a zero LinkInput as its only valid input.
        if (!ReadInput(input, inputBytes, none) || none != 0) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (node.instrument->hasFault(SIMPCIE_FAULT_LINK_FAILS)) {
            return Fail(ERROR_IO_DEVICE);
        }
        node.linkedMinor = -1;
        return TRUE;
    }
    default:
        // Unknown codes fail with ERROR_INVALID_FUNCTION, after control has already recorded them
        // in codes.
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

}  // namespace fakepcie
