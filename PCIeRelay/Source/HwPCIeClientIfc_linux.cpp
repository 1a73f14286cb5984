// The driver interface's calls on the kernel driver's nodes: opening and identifying every
// "/dev/pax<minor>", and opening "/dev/pcie_ep" when this host is the endpoint.
#include "HwPCIeClientIfc.h"

#include "DeviceNode.h"
#include "HwPCIeClientDevice.h"
#include "PCIeDriverContract.h"
#include "PCIeSharedMemory.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Brantel {

namespace {

constexpr int kIdentificationAttempts = 20;
constexpr int kIdentificationReplySize = 256;
constexpr long long kQueryReplyWaitUs = 1000000;
constexpr std::size_t kNodeNameSize = 32;
constexpr const char* kIdentificationQuery = "*IDN?\n";

}  // namespace

// Returns -1 for bad arguments, and the write's own result when nothing was written; on a select
// error or a timeout it returns the written byte count with response cleared, so callers must
// check response[0] to tell a timeout from a reply.
int QueryFromInstrumentLinux(int fd, const char* szCmd, char* response, int sizeofResponse)
{
    if (szCmd == nullptr || response == nullptr || sizeofResponse <= 0) {
        return -1;
    }
    response[0] = '\0';
    const long written = DeviceNodeWrite(fd, szCmd, static_cast<unsigned>(std::strlen(szCmd)));
    if (written <= 0) {
        return static_cast<int>(written);
    }
    const int ready = DeviceNodeWaitReadable(fd, kQueryReplyWaitUs);
    if (ready < 0) {
        ReportSystemError("select()", -ready);
        return static_cast<int>(written);
    }
    if (ready == 0) {
        return static_cast<int>(written);
    }
    return static_cast<int>(DeviceNodeRead(fd, response, static_cast<unsigned>(sizeofResponse)));
}

// A node that opens and maps sets the result to 0 even if its instrument never identifies, so
// success means that a node was reachable, not that a device was filed; every node not handed to
// AddIdentifiedDevice is unmapped and closed here.
int CHwPCIeClientIfc::OpenDriverLinux()
{
    int result = 1;
    for (int minor = 0; minor < kMinorCount; ++minor) {
        char name[kNodeNameSize];
        std::snprintf(name, sizeof name, "%s%d", kPaxNodePrefix, minor);
        const DeviceNodeHandle handle = DeviceNodeOpen(name);
        if (!IsOpenDeviceNode(handle)) {
            // Only a failure on the first node is printed, so absent higher minors stay quiet.
            if (minor == 0) {
                std::printf("pcie open to %s failed errno = %d", name, static_cast<int>(-handle));
                std::fflush(stdout);
            }
            continue;
        }
        void* sharedPage = nullptr;
        void* registerPage = nullptr;
        if (DeviceNodeMapPage(handle, kPaxSharedPageOffset, sharedPage) != 0 ||
            DeviceNodeMapPage(handle, kPaxRegisterPageOffset, registerPage) != 0) {
            // registerPage is still null here when the shared page failed to map.
            DeviceNodeDiscard(handle, sharedPage, registerPage);
            continue;
        }
        result = 0;
        ClearFifo(handle);

        char reply[kIdentificationReplySize];
        int received = -1;
        // Up to 20 tries; a try counts only when text arrived, since a timeout also yields a
        // non-negative count with reply left empty.
        for (int attempt = 0; attempt < kIdentificationAttempts; ++attempt) {
            received = QueryFromInstrumentLinux(static_cast<int>(handle), kIdentificationQuery, reply, sizeof reply);
            if (received >= 0 && reply[0] != '\0') {
                break;
            }
        }
        // A reply is at least one byte here: an empty read leaves the first byte 0.
        if (received <= 0 || reply[0] == '\0') {
            std::printf("No reply to *idn? from %s\n", name);
            DeviceNodeDiscard(handle, sharedPage, registerPage);
            continue;
        }
        // Drops the line feed; a reply that filled the buffer loses its last byte.
        reply[received - 1] = '\0';
        // On success the device owns the handle and both pages; on refusal they are released here.
        if (!AddIdentifiedDevice(handle, sharedPage, registerPage, minor, reply)) {
            DeviceNodeDiscard(handle, sharedPage, registerPage);
        }
    }
    return result;
}

// Each failure releases what was acquired so far: the node after the first mapping fails, the node
// and the shared page after the second.
int CHwPCIeClientIfc::OpenOtherEndpointLinux(int devicetype, int nSerial)
{
    if (!IsValidType(devicetype)) {
        return 1;
    }
    const DeviceNodeHandle handle = DeviceNodeOpen(kEndpointNodeName);
    if (!IsOpenDeviceNode(handle)) {
        std::fprintf(stderr, "OpenOtherEndpointLinux type = %d serial = %d FAILED !!!\n", devicetype, nSerial);
        return 1;
    }
    void* sharedPage = nullptr;
    int mapped = DeviceNodeMapPage(handle, kEndpointSharedPageOffset, sharedPage);
    if (mapped != 0) {
        ReportSystemError("mmap reg ptr", -mapped);
        DeviceNodeClose(handle);
        return 1;
    }
    void* registerPage = nullptr;
    mapped = DeviceNodeMapPage(handle, kEndpointRegisterPageOffset, registerPage);
    if (mapped != 0) {
        ReportSystemError("mmap fpga", -mapped);
        DeviceNodeDiscard(handle, sharedPage, nullptr);
        return 1;
    }
    ClearFifo(handle);
    auto device =
        std::make_unique<CHwPCIeClientDevice>(handle, static_cast<PCIeSharedMemoryStruct*>(sharedPage),
                                              static_cast<char*>(registerPage), devicetype, nSerial, 0, this, false);
    // Fails with 1 when the type's row is already full.
    return AddDevice(devicetype, std::move(device)) ? 0 : 1;
}

}  // namespace Brantel
