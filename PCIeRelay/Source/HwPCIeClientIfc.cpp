/*
 * Keeps, per device type, a table of up to MaxDevices opened instruments with that type's transfer
 * block size, and a neighbour table guarded by m_NeighborMutex. OpenDriver empties both, opens the
 * driver, scans, sends the neighbour text to PAX instruments whose firmware takes it, and only
 * then starts the device threads. CloseDriver raises m_bClosing, closes every device and empties
 * the tables again. Devices enter through AddIdentifiedDevice and AddDevice, and m_bStale, set on
 * each open, is read and cleared by IsStale.
 */
#include "HwPCIeClientIfc.h"

#include "HwPCIeClientDevice.h"
#include "IdentificationReply.h"
#include "PCIeSharedMemory.h"
#include "ScanText.h"

#include <cstring>
#include <utility>

namespace Brantel {

CHwPCIeClientIfc::CHwPCIeClientIfc()
    : m_nAvailableDevices(),
      m_nTransferBlockSize(),
      m_bIsOpen(false),
      m_nNeighborCount(0),
      m_bStale(false),
      m_bClosing(false)
{
}

CHwPCIeClientIfc::~CHwPCIeClientIfc()
{
    CloseDriver();
}

bool CHwPCIeClientIfc::IsValidType(int devicetype)
{
    // Valid types run from DEVICETYPE_PAX to kTypeCount - 1, the range the type-indexed arrays are
    // read with.
    return devicetype >= DEVICETYPE_PAX && devicetype < kTypeCount;
}

void CHwPCIeClientIfc::EmptyTables()
{
    {
        std::lock_guard<std::mutex> lock(m_NeighborMutex);
        for (NeighborEntry& entry : m_Neighbors) {
            entry = NeighborEntry();
        }
        m_nNeighborCount = 0;
    }
    for (int type = 0; type < kTypeCount; ++type) {
        for (std::unique_ptr<CHwPCIeClientDevice>& device : m_Devices[type]) {
            // Resetting a device runs its destructor, which closes it. Block sizes are cleared
            // here too, unlike in CloseDriver.
            device.reset();
        }
        m_nAvailableDevices[type] = 0;
        m_nTransferBlockSize[type] = 0;
    }
}

int CHwPCIeClientIfc::OpenDriver()
{
    // An open interface returns at once and is not scanned again.
    if (m_bIsOpen) {
        return 0;
    }
    // Set before the open, so a failed open is reported as stale as well.
    m_bStale = true;
    EmptyTables();
    m_bClosing = false;
    const int opened = OpenDriverLinux();
    if (opened != 0) {
        return opened;
    }
    char* szReply = nullptr;
    Scan(nullptr, &szReply);
    // The reply is owned from here and released on every path out.
    const std::unique_ptr<char[]> reply(szReply);
    if (reply && reply[0] != '\0') {
        SendNeighborText(reply.get());
    }
    // Only now: a host command must find the whole table and a finished scan.
    StartDevices();
    m_bIsOpen = true;
    return 0;
}

void CHwPCIeClientIfc::SendNeighborText(const char* szScanReply)
{
    const std::string text = BuildNeighborText(szScanReply);
    // An empty text sends nothing, and the send results are not checked.
    if (text.empty()) {
        return;
    }
    for (int i = 0; i < m_nAvailableDevices[DEVICETYPE_PAX]; ++i) {
        CHwPCIeClientDevice* device = m_Devices[DEVICETYPE_PAX][i].get();
        if (device != nullptr && FirmwareTakesNeighborText(device->GetFirmwareVersion())) {
            device->SendMsg(text.data(), static_cast<unsigned>(text.size()));
        }
    }
}

void CHwPCIeClientIfc::StartDevices()
{
    for (int type = 0; type < kTypeCount; ++type) {
        for (int i = 0; i < m_nAvailableDevices[type]; ++i) {
            m_Devices[type][i]->Start();
        }
    }
}

int CHwPCIeClientIfc::CloseDriver()
{
    m_bIsOpen = false;
    // A host command of one device may be scanning or linking the others. Once the flag is seen
    // under the table's lock, none touches another device any more; each device's Close then waits
    // for its own command.
    m_bClosing = true;
    {
        std::lock_guard<std::mutex> lock(m_NeighborMutex);
    }
    for (int type = 0; type < kTypeCount; ++type) {
        // Close on each device ends its thread and waits for its host command; the table is
        // emptied only after all are closed.
        for (int i = 0; i < m_nAvailableDevices[type]; ++i) {
            m_Devices[type][i]->Close();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_NeighborMutex);
        for (NeighborEntry& entry : m_Neighbors) {
            entry = NeighborEntry();
        }
        m_nNeighborCount = 0;
    }
    // The per-type block sizes are kept here; the EmptyTables in the next open clears them.
    for (int type = 0; type < kTypeCount; ++type) {
        for (std::unique_ptr<CHwPCIeClientDevice>& device : m_Devices[type]) {
            device.reset();
        }
        m_nAvailableDevices[type] = 0;
    }
    return 0;
}

int CHwPCIeClientIfc::GetNumDevices(DEVICETYPE devicetype)
{
    return IsValidType(devicetype) ? m_nAvailableDevices[devicetype] : 0;
}

int CHwPCIeClientIfc::GetDeviceInfo(DEVICETYPE devicetype, int nIndex, IHwPCIeClientDevice*& pDevice, int& nSerial)
{
    pDevice = nullptr;
    nSerial = 0;
    CHwPCIeClientDevice* device = GetDevice(devicetype, nIndex);
    if (device == nullptr) {
        // A type or index out of range gives 1 with pDevice null and nSerial 0.
        return 1;
    }
    pDevice = device;
    nSerial = device->GetSerialNumber();
    return 0;
}

CHwPCIeClientDevice* CHwPCIeClientIfc::GetDevice(DEVICETYPE devicetype, int nIndex) const
{
    // nIndex is checked against MaxDevices as well as the type's count.
    if (!IsValidType(devicetype) || nIndex < 0 || nIndex >= MaxDevices || nIndex >= m_nAvailableDevices[devicetype]) {
        return nullptr;
    }
    return m_Devices[devicetype][nIndex].get();
}

void CHwPCIeClientIfc::SetTransferBlockSize(DEVICETYPE devicetype, unsigned nTransferBlockSize)
{
    // A block larger than the FIFO could never be placed; the devices refuse it too.
    if (!IsValidType(devicetype) || nTransferBlockSize > g_nFifoSizeInBytes) {
        return;
    }
    // Devices added later get the stored size in AddDevice.
    m_nTransferBlockSize[devicetype] = nTransferBlockSize;
    for (int i = 0; i < m_nAvailableDevices[devicetype]; ++i) {
        m_Devices[devicetype][i]->SetTransferBlockSize(nTransferBlockSize);
    }
}

unsigned CHwPCIeClientIfc::GetTransferBlockSize(DEVICETYPE devicetype) const
{
    return IsValidType(devicetype) ? m_nTransferBlockSize[devicetype] : 0;
}

bool CHwPCIeClientIfc::AddDevice(int devicetype, std::unique_ptr<CHwPCIeClientDevice> device)
{
    // When refused, the device is destroyed as the argument goes out of scope, which closes it.
    if (!IsValidType(devicetype) || m_nAvailableDevices[devicetype] >= MaxDevices) {
        return false;
    }
    device->SetTransferBlockSize(m_nTransferBlockSize[devicetype]);
    m_Devices[devicetype][m_nAvailableDevices[devicetype]] = std::move(device);
    ++m_nAvailableDevices[devicetype];
    return true;
}

bool CHwPCIeClientIfc::AddIdentifiedDevice(DeviceNodeHandle handle, void* sharedPage, void* registerPage, int minor,
                                           const char* reply)
{
    const int type = IdentifyDeviceType(reply);
    // An unknown type creates no device and leaves handle and pages with the caller.
    if (type == DEVICETYPE_UNKNOWN) {
        return false;
    }
    char firmware[CHwPCIeClientDevice::kFirmwareVersionSize];
    ReadFirmwareVersion(reply, firmware, sizeof firmware);
    auto device = std::make_unique<CHwPCIeClientDevice>(handle, static_cast<PCIeSharedMemoryStruct*>(sharedPage),
                                                        static_cast<char*>(registerPage), type, ReadSerialNumber(reply),
                                                        minor, this, true);
    device->SetFirmwareVersion(firmware);
    // A type with all its places taken: the device is closed again as it goes.
    AddDevice(type, std::move(device));
    return true;
}

int CHwPCIeClientIfc::OpenOtherEndpoint(int devicetype, int nSerial)
{
    if (!IsValidType(devicetype)) {
        return 1;
    }
    CloseDriver();
    m_bStale = true;
    // Marked open before the tables are emptied, and no scan or StartDevices call follows here,
    // unlike in OpenDriver.
    m_bIsOpen = true;
    EmptyTables();
    m_bClosing = false;
    if (OpenOtherEndpointLinux(devicetype, nSerial) != 0) {
        // Open without a device, a later OpenDriver would find nothing to do.
        m_bIsOpen = false;
        return 1;
    }
    return 0;
}

bool CHwPCIeClientIfc::IsStale()
{
    // exchange returns the flag and clears it, so each open reports stale to one call only.
    return m_bStale.exchange(false);
}

}  // namespace Brantel
