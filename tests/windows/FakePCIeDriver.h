// A PCIe driver of the tests' own behind the library's driver call table (wine has no PCIe
// driver): the simulated instruments of sim/pcie on the nodes "\\.\RADEZODURODULUMAX<minor>",
// served through the driver's control codes (FakePCIeDriverAbi.h, kept apart from the library's).
// Pages are the fake's own memory; the doorbell is looked at when the library waits for the block
// interrupt.
#ifndef RELAY_TESTS_FAKE_PCIE_DRIVER_H
#define RELAY_TESTS_FAKE_PCIE_DRIVER_H

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakePCIeDriverAbi.h"
#include "PCIeDriverCalls.h"
#include "pcie/message_assembler.h"
#include "pcie/pcie_instrument.h"

namespace fakepcie {

// Invented identifiers: the vendor is no registered one.
constexpr std::uint16_t kFakeVendorId = 0xFFFE;
constexpr std::uint16_t kDefaultDeviceId = kDeviceRegion0First;

// How the interrupt of a consumed block reaches the library.
enum class BlockInterrupt { ByEvent, AtOnce };

class FakeDriver {
public:
    // `config` in the simulator's node format ("pax0 type=NEL serial=100123 ..."; pax0..pax15).
    // One driver at a time.
    explicit FakeDriver(const std::string& config);
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    // The table to install in the library (pciedriver::Install), routed to this driver.
    static const pciedriver::Calls& calls();

    simpcie::PcieInstrument& instrument(int minor);
    void setDeviceId(int minor, std::uint16_t deviceId);
    // The error the node's opening fails with (0: it opens).
    void setOpenError(int minor, DWORD error);
    void setBlockInterrupt(BlockInterrupt mode);
    // The error every message write and read fails with (0: they work).
    void setFifoError(DWORD error);

    // Queues a host command and raises its interrupt.
    void raiseHostCommand(int minor, const std::string& text);

    // What the library holds now.
    int openNodes() const;
    int openEvents() const;
    int mappedPages() const;
    int enabledInterrupts() const;
    // Every node ever opened and every event ever created.
    int totalOpens() const;
    int totalEvents() const;
    std::vector<std::string> eventNames() const;
    // Sizes of the message writes a node received, in order.
    std::vector<std::size_t> writeSizes(int minor) const;
    // The minor a node was linked to, -1 when not.
    int linkedMinor(int minor) const;
    std::vector<DWORD> controlCodes(int minor) const;

    // Whether a handle is one of this driver's nodes or of the events it made.
    bool ownsNode(HANDLE handle);
    bool ownsEvent(HANDLE handle);

    // The driver's side of the calls (public for the call table's functions).
    HANDLE open(const char* path);
    BOOL control(HANDLE device, DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes,
                 DWORD* returned);
    BOOL closeNode(HANDLE device);
    HANDLE createEvent(const char* name);
    BOOL closeEvent(HANDLE event);

private:
    struct alignas(4096) Page {
        unsigned char bytes[4096];
    };
    struct Node {
        std::unique_ptr<simpcie::PcieInstrument> instrument;
        std::uint16_t deviceId = kDefaultDeviceId;
        DWORD openError = 0;
        bool open = false;
        std::unique_ptr<Page> sharedPage;
        std::unique_ptr<Page> registerPage;
        bool sharedMapped = false;
        bool registerMapped = false;
        bool interruptInitialised = false;
        bool interruptEnabled = false;
        simpcie::MessageAssembler assembler;
        std::string replies;  // bytes waiting to be read
        std::deque<std::string> hostCommands;
        std::uint32_t pending = 0;                   // interrupts raised and not yet delivered
        std::map<std::uint32_t, HANDLE> waitEvents;  // the event given with each mask
        std::vector<std::size_t> writeSizes;
        std::vector<DWORD> codes;
        int linkedMinor = -1;
    };

    Node* nodeFor(HANDLE device);
    BOOL serve(int minor, Node& node, DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes,
               DWORD* returned, std::unique_lock<std::mutex>& lock);
    // Takes a doorbell the library has rung since the last look; true when a block was consumed.
    bool serviceDoorbell(Node& node);

    mutable std::mutex m_mutex;
    std::condition_variable m_replyArrived;
    std::map<int, Node> m_nodes;
    BlockInterrupt m_blockInterrupt = BlockInterrupt::ByEvent;
    DWORD m_fifoError = 0;
    std::map<HANDLE, std::string> m_events;
    std::vector<std::string> m_eventNames;
    int m_totalOpens = 0;
    int m_totalEvents = 0;
};

}  // namespace fakepcie

#endif
