// The driver interface's calls on the Windows driver's nodes: opening, mapping and identifying
// every "\\.\RADEZODURODULUMAX<minor>". This host is never the endpoint here.
#include "HwPCIeClientIfc.h"

#include "DeviceNode.h"
#include "PCIeDriverCalls.h"
#include "PCIeDriverContract.h"

#include <cstdio>
#include <cstring>

namespace Brantel {

namespace {

constexpr const char* kNodeNameFormat = "\\\\.\\RADEZODURODULUMAX%d";
constexpr std::size_t kNodeNameSize = 48;
constexpr int kIdentificationReplySize = 256;
constexpr long long kQueryReplyWaitUs = 1000000;
constexpr const char* kIdentificationQuery = "*IDN?\n";
constexpr long kNoRegion = -1;

// The region of the shared page for the node's device identifier, kNoRegion when it has none.
long SharedPageRegion(const unsigned char (&space)[pciedriver::kConfigSpaceSize])
{
    const unsigned deviceId = static_cast<unsigned>(space[2]) | (static_cast<unsigned>(space[3]) << 8);
    switch (deviceId) {
    case pciedriver::kDeviceIdSharedInRegion0A:
    case pciedriver::kDeviceIdSharedInRegion0B:
        return 0;
    case pciedriver::kDeviceIdSharedInRegion1:
        return 1;
    default:
        return kNoRegion;
    }
}

// One write of the query, a wait of at most 1 s and one read: bytes of the reply, 0 without one,
// negative when the write or the read failed.
int QueryNode(DeviceNodeHandle handle, const char* szCmd, char* response, int sizeofResponse)
{
    response[0] = '\0';
    const long written = DeviceNodeWrite(handle, szCmd, static_cast<unsigned>(std::strlen(szCmd)));
    if (written <= 0) {
        return written < 0 ? static_cast<int>(written) : 0;
    }
    if (DeviceNodeWaitReadable(handle, kQueryReplyWaitUs) <= 0) {
        return 0;
    }
    return static_cast<int>(DeviceNodeRead(handle, response, static_cast<unsigned>(sizeofResponse)));
}

}  // namespace

int CHwPCIeClientIfc::OpenDriverLinux()
{
    int result = 1;
    for (int minor = 0; minor < kMinorCount; ++minor) {
        char name[kNodeNameSize];
        std::snprintf(name, sizeof name, kNodeNameFormat, minor);
        const DeviceNodeHandle handle = DeviceNodeOpen(name);
        if (!IsOpenDeviceNode(handle)) {
            if (-handle != static_cast<DeviceNodeHandle>(ERROR_FILE_NOT_FOUND)) {
                std::printf("CreateFile failed!  ERROR_FILE_NOT_FOUND = %d\n", static_cast<int>(-handle));
                std::fflush(stdout);
            }
            continue;
        }
        unsigned char space[pciedriver::kConfigSpaceSize];
        if (DeviceNodeReadConfigSpace(handle, space) != 0) {
            DeviceNodeClose(handle);
            continue;
        }
        const long sharedRegion = SharedPageRegion(space);
        void* sharedPage = nullptr;
        void* registerPage = nullptr;
        if (sharedRegion == kNoRegion || DeviceNodeMapPage(handle, sharedRegion, sharedPage) != 0 ||
            DeviceNodeMapPage(handle, pciedriver::kRegisterPageRegion, registerPage) != 0) {
            DeviceNodeDiscard(handle, sharedPage, registerPage);
            continue;
        }
        result = 0;
        // Reported inside; a node without interrupts still carries messages.
        DeviceNodeStartInterrupts(handle);
        ClearFifo(handle);

        char reply[kIdentificationReplySize];
        const int received = QueryNode(handle, kIdentificationQuery, reply, sizeof reply);
        std::uint64_t noEvent = 0;
        std::uint64_t noRegisterEvent = 0;
        if (received <= 0 || reply[0] == '\0') {
            std::printf("No reply to *idn?\n");
            std::fflush(stdout);
            DeviceNodeRelease(handle, sharedPage, registerPage, noEvent, noRegisterEvent);
            continue;
        }
        // Drops the line feed; a reply that filled the buffer loses its last byte.
        reply[received - 1] = '\0';
        if (!AddIdentifiedDevice(handle, sharedPage, registerPage, minor, reply)) {
            DeviceNodeRelease(handle, sharedPage, registerPage, noEvent, noRegisterEvent);
        }
    }
    return result;
}

int CHwPCIeClientIfc::OpenOtherEndpointLinux(int, int)
{
    // The Windows driver offers no endpoint node: the tables stay empty and the object open.
    return 0;
}

}  // namespace Brantel
