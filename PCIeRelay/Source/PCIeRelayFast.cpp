// Exports of the PCIe library's fast settings, device enumeration and module information.
#include "pcierelay.h"

#include "ExportGuard.h"
#include "FastSettings.h"
#include "FormattedIO.h"  // RELAY_EXPORT
#include "HwPCIeClientIfc.h"
#include "IHwPCIeClientIfc.h"
#include "PCIeDeviceInfo.h"
#include "PCIeRelaySession.h"
#include "PCIeSessions.h"

#include <cstdio>

using relaycore::GuardedExport;

namespace {

using PcieFastSettings = relaycore::FastSettings<CVirtualInstrument, relaycore::RegisterPath::AlwaysPresent>;

// A serial number no instrument is expected to carry: the enumeration's open only brings the
// driver up.
constexpr int kProbeSerial = 999999;
// Room for the probe resource text; three decimal ints and the fixed parts fit well inside it.
constexpr size_t kProbeResourceSize = 100;
constexpr ViInt32 kModuleInfo = 1;
// The build fails if the driver's device limit and the header constant that callers size their
// serial number list by ever differ.
static_assert(Brantel::CHwPCIeClientIfc::MaxDevices == PCIERELAY_MAX_DEVICES,
              "callers size the serial number list by the header");

// The first type with this vendor and PCI device id, DEVICETYPE_UNKNOWN without one.
DEVICETYPE TypeOf(ViInt32 vendorId, ViInt32 deviceId)
{
    // The loop stops at the smaller of the two bounds, so a device-info table longer than the enum
    // never yields a value outside DEVICETYPE.
    for (int type = 0; type < CPcieDeviceInfo::GetNumInstrumentTypes() && type < DEVICETYPE_COUNT; ++type) {
        if (CPcieDeviceInfo::GetDeviceManufacturerId(type) == vendorId &&
            CPcieDeviceInfo::GetDeviceId(type) == deviceId) {
            return static_cast<DEVICETYPE>(type);
        }
    }
    return DEVICETYPE_UNKNOWN;
}

// *serialNumberCount is in and out: on entry the room in serialNumbers, on return how many serials
// were written there.
ViStatus Enumerate(ViInt32 vendorId, ViInt32 deviceId, ViPInt32 serialNumbers, ViPInt32 serialNumberCount)
{
    if (!serialNumberCount) {
        return VI_ERROR_USER_BUF;
    }
    const ViInt32 room = *serialNumberCount;
    if (room < 0) {
        return VI_ERROR_INV_PARAMETER;
    }
    // A null list is accepted only with a room of 0, which writes nothing and returns a count of
    // 0.
    if (room > 0 && !serialNumbers) {
        return VI_ERROR_USER_BUF;
    }
    char resource[kProbeResourceSize];
    // E.g. vendor 4660 and device 1 give "PCIE::4660::1::999999::INSTR", which the resource
    // grammar accepts with serial 999999.
    std::snprintf(resource, sizeof resource, "PCIE::%d::%d::%d::INSTR", vendorId, deviceId, kProbeSerial);
    ViSession probe = 0;
    // The open is expected to fail for lack of such an instrument; it still creates the driver
    // interface and opens the driver before looking for the device, which the lookups below need.
    const bool probeOpened = pciesession::OpenSession(resource, &probe) == VI_SUCCESS;

    ViStatus status = VI_SUCCESS;
    ViInt32 found = 0;
    // Without a driver interface the status stays VI_SUCCESS and the count comes back 0.
    Brantel::IHwPCIeClientIfc* ifc = pciesession::DriverInterface();
    if (ifc) {
        const DEVICETYPE type = TypeOf(vendorId, deviceId);
        if (type == DEVICETYPE_UNKNOWN) {
            status = VI_ERROR_RSRC_NFOUND;
        } else {
            const int count = ifc->GetNumDevices(type);
            // The loop stops when the caller's room is full, so further devices are dropped
            // without an error and found never exceeds room.
            for (int index = 0; index < count && found < room; ++index) {
                Brantel::IHwPCIeClientDevice* device = nullptr;
                int serial = 0;
                // A device whose info query fails is skipped and not counted.
                if (ifc->GetDeviceInfo(type, index, device, serial) == 0) {
                    serialNumbers[found++] = serial;
                }
            }
        }
    }
    *serialNumberCount = found;

    // A failed probe leaves the driver interface behind; releasing it here takes it down unless
    // other sessions are still open.
    if (probeOpened) {
        pciesession::CloseSession(probe);
    } else {
        pciesession::ReleaseInterfaceIfUnused();
    }
    return status;
}

}  // namespace

extern "C" {

// Each fast-setting export below forwards its arguments unchanged to the PCIe instantiation of
// FastSettings, wrapped in GuardedExport.
RELAY_EXPORT ViStatus pcFastSettingSupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported)
{
    return GuardedExport([&] { return PcieFastSettings::SettingSupported(vi, paraId, supported); });
}

RELAY_EXPORT ViStatus pcFastQuerySupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported)
{
    return GuardedExport([&] { return PcieFastSettings::QuerySupported(vi, paraId, supported); });
}

RELAY_EXPORT ViStatus pcFastSetReal64(ViSession vi, ViUInt32 paraId, ViReal64 value)
{
    return GuardedExport([&] { return PcieFastSettings::SetReal64(vi, paraId, value); });
}

RELAY_EXPORT ViStatus pcFastSetInt32(ViSession vi, ViUInt32 paraId, ViInt32 value)
{
    return GuardedExport([&] { return PcieFastSettings::SetInt32(vi, paraId, value); });
}

RELAY_EXPORT ViStatus pcFastSetMultiple(ViSession vi, const ParaItem* paraList, ViInt32 paraListItemCount)
{
    return GuardedExport([&] { return PcieFastSettings::SetMultiple(vi, paraList, paraListItemCount); });
}

RELAY_EXPORT ViStatus pcFastQueryReal64(ViSession vi, ViUInt32 paraId, ViReal64* pValue)
{
    return GuardedExport([&] { return PcieFastSettings::QueryReal64(vi, paraId, pValue); });
}

RELAY_EXPORT ViStatus pcFastQueryInt32(ViSession vi, ViUInt32 paraId, ViInt32* pValue)
{
    return GuardedExport([&] { return PcieFastSettings::QueryInt32(vi, paraId, pValue); });
}

RELAY_EXPORT ViStatus pcFastSendControlMessage(ViSession vi, ViInt32 message)
{
    return GuardedExport([&] { return PcieFastSettings::SendControlMessage(vi, message); });
}

RELAY_EXPORT ViStatus pcEnumeratePCIeDevices(ViInt32 vendorId, ViInt32 deviceId, ViPInt32 serialNumbers,
                                             ViPInt32 serialNumberCount)
{
    return GuardedExport([&] { return Enumerate(vendorId, deviceId, serialNumbers, serialNumberCount); });
}

RELAY_EXPORT ViStatus pcModuleInfo(ViPInt32 pInfo)
{
    // A null pointer is refused before anything is written.
    if (!pInfo) {
        return VI_ERROR_USER_BUF;
    }
    *pInfo = kModuleInfo;
    return VI_SUCCESS;
}

}  // extern "C"
