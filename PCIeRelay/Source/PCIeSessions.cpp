#include "PCIeSessions.h"

#include "HwPCIeClientIfc.h"
#include "PCIeDeviceInfo.h"
#include "PCIeRelaySession.h"
#include "PCIeResource.h"

#include <cstring>
#include <memory>

namespace pciesession {

namespace {

// Process-wide and unsynchronised: opens, closes and enumerations come from one caller at a time.
Brantel::CHwPCIeClientIfc* g_pHwPCIeClientIfc = nullptr;
int g_nOpenCount = 0;

// The first type whose PCI device id or short name the resource names; DEVICETYPE_UNKNOWN without
// one. Every type's block size is handed to the interface on the way.
DEVICETYPE FindType(Brantel::IHwPCIeClientIfc& ifc, const pcieresource::PCIeResource& resource)
{
    for (int type = 0; type < CPcieDeviceInfo::GetNumInstrumentTypes() && type < DEVICETYPE_COUNT; ++type) {
        const auto devicetype = static_cast<DEVICETYPE>(type);
        ifc.SetTransferBlockSize(devicetype, static_cast<unsigned>(CPcieDeviceInfo::GetTransferStructSize(type)));
        const char* name = CPcieDeviceInfo::GetDeviceName(type);
        if (CPcieDeviceInfo::GetDeviceId(type) == resource.deviceId ||
            (name && std::strcmp(name, resource.deviceName) == 0)) {
            return devicetype;
        }
    }
    return DEVICETYPE_UNKNOWN;
}

// A program may end, or unload the library, with sessions still open: the device threads must
// stop before the library's code and the driver's state go away. Its destructor runs at exit, or
// at unload for a library that is unloaded.
struct ReleaseAtExit {
    ReleaseAtExit() = default;
    ReleaseAtExit(const ReleaseAtExit&) = delete;
    ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;
    ~ReleaseAtExit()
    {
        delete g_pHwPCIeClientIfc;
        g_pHwPCIeClientIfc = nullptr;
        g_nOpenCount = 0;
    }
};

}  // namespace

Brantel::IHwPCIeClientIfc* DriverInterface()
{
    return g_pHwPCIeClientIfc;
}

int OpenCount()
{
    return g_nOpenCount;
}

ViStatus OpenSession(const char* name, ViSession* vi)
{
    if (vi) {
        *vi = 0;
    }
    pcieresource::PCIeResource resource{};
    if (!pcieresource::ParsePCIeResource(name, resource)) {
        return VI_ERROR_INV_EXPR;
    }
    // Without a place for the handle the session could never be closed.
    if (!vi) {
        return VI_ERROR_USER_BUF;
    }
    if (!g_pHwPCIeClientIfc) {
        g_pHwPCIeClientIfc = new Brantel::CHwPCIeClientIfc();
    }
    // An open driver answers at once; a failed open shows as no device below.
    g_pHwPCIeClientIfc->OpenDriver();
    // Made once the first opening is done, so that it is undone before anything that opening set
    // up (in the driver or behind it) is.
    static ReleaseAtExit releaseAtExit;

    std::unique_ptr<CPCIeClient> client(new CPCIeClient(g_pHwPCIeClientIfc));
    const DEVICETYPE type = FindType(*g_pHwPCIeClientIfc, resource);
    if (client->connectToServer(type, resource.serial) != 0) {
        return VI_ERROR_RSRC_NFOUND;
    }
    std::unique_ptr<CVirtualInstrument> session(new CVirtualInstrument(client.release()));
    const int handle = CVirtualInstrument::AddSession(session.get());
    // A full table hands out no handle; the session goes and the count stays.
    if (handle < 0) {
        return VI_ERROR_ALLOC;
    }
    session.release();
    *vi = static_cast<ViSession>(handle);
    ++g_nOpenCount;
    return VI_SUCCESS;
}

ViStatus CloseSession(ViObject vi)
{
    CVirtualInstrument* session = CVirtualInstrument::GetSession(vi);
    CVirtualInstrument::RemoveSession(vi);
    if (session) {
        delete session;
        --g_nOpenCount;
    }
    ReleaseInterfaceIfUnused();
    return VI_SUCCESS;
}

void ReleaseInterfaceIfUnused()
{
    if (g_nOpenCount > 0) {
        return;
    }
    g_nOpenCount = 0;
    delete g_pHwPCIeClientIfc;  // closes the driver: device threads end, devices go
    g_pHwPCIeClientIfc = nullptr;
}

}  // namespace pciesession
