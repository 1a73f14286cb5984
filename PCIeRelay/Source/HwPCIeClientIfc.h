// The driver interface: opens every node of the PCIe kernel driver, identifies the instrument
// behind each, owns one device per instrument filed by type, and serves the instruments' host
// commands (neighbour scan, link, unlink).
#ifndef BRANTEL_HW_PCIE_CLIENT_IFC_H
#define BRANTEL_HW_PCIE_CLIENT_IFC_H

#include "DeviceNodeHandle.h"
#include "IHostCommandIfc.h"
#include "IHwPCIeClientIfc.h"
#include "NeighborEntry.h"
#include "relay_export.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Brantel {

class CHwPCIeClientDevice;

// Sends szCmd (without its terminator) on the node and waits at most 1 s for the reply: the
// bytes of one read of at most sizeofResponse, or the send result when the send failed or no
// reply came (response then empty).
RELAY_EXPORT int QueryFromInstrumentLinux(int fd, const char* szCmd, char* response, int sizeofResponse);

// Opens, closes and destroys are made by one caller at a time (the session API). Host commands
// reach Scan, LinkDevices and UnlinkDevice from the devices' executer threads at any time while
// the driver is open; they share the neighbour table under its own lock.
class RELAY_EXPORT_SO CHwPCIeClientIfc : public IHwPCIeClientIfc, public IHostCommandIfc {
public:
    static constexpr int MaxDevices = 16;
    static constexpr int MAXNEIGHBORS = 12;
    static constexpr int kTypeCount = 3;

    CHwPCIeClientIfc();
    // Closes the driver.
    ~CHwPCIeClientIfc() override;
    CHwPCIeClientIfc(const CHwPCIeClientIfc&) = delete;
    CHwPCIeClientIfc& operator=(const CHwPCIeClientIfc&) = delete;

    int OpenDriver() override;
    int CloseDriver() override;
    int GetNumDevices(DEVICETYPE devicetype) override;
    int GetDeviceInfo(DEVICETYPE devicetype, int nIndex, IHwPCIeClientDevice*& pDevice, int& nSerial) override;
    void SetTransferBlockSize(DEVICETYPE devicetype, unsigned nTransferBlockSize) override;
    int OpenOtherEndpoint(int devicetype, int nSerial) override;
    bool IsStale() override;

    // 0 linked; 1 master or slave not in the neighbour table; -1 the driver refused the link.
    int LinkDevices(unsigned devicetypeMaster, int nSerialMaster, unsigned devicetypeSlave, int nSerialSlave) override;
    // 0 done; -1 master not in the table or the driver refused.
    int UnlinkDevice(unsigned devicetypeMaster, int nSerialMaster) override;
    // Rebuilds the neighbour table; *pszResponse gets the reply text (new[]; null when no device
    // was recorded), which the caller releases with delete[]. 0.
    int Scan(IHwPCIeClientDevice* i_pOriginator, char** pszResponse) override;

    // Platform part of OpenDriver: 0 when at least one node was opened and mapped, else 1.
    int OpenDriverLinux();
    // Platform part of OpenOtherEndpoint: 0, or 1 on failure.
    int OpenOtherEndpointLinux(int devicetype, int nSerial);

    bool IsOpen() const { return m_bIsOpen; }
    // The device at nIndex of the type, null out of range; borrowed until CloseDriver.
    CHwPCIeClientDevice* GetDevice(DEVICETYPE devicetype, int nIndex) const;
    unsigned GetTransferBlockSize(DEVICETYPE devicetype) const;
    // A copy of the neighbour table as the last scan left it.
    int GetNeighborCount();
    bool GetNeighbor(int nIndex, NeighborEntry& entry);

private:
    static bool IsValidType(int devicetype);
    void EmptyTables();
    // Files a device of the type; false (device not taken) when the type's row is full.
    bool AddDevice(int devicetype, std::unique_ptr<CHwPCIeClientDevice> device);
    // Sends ":EXT:PCIe:NEIG ..." built from a scan reply to the instruments that understand it.
    void SendNeighborText(const char* szScanReply);
    void StartDevices();
    // Files a device for a node whose instrument answered "*IDN?" with `reply` (line feed removed);
    // false, taking nothing over, when the reply names no known type.
    bool AddIdentifiedDevice(DeviceNodeHandle handle, void* sharedPage, void* registerPage, int minor,
                             const char* reply);

    std::unique_ptr<CHwPCIeClientDevice> m_Devices[kTypeCount][MaxDevices];
    int m_nAvailableDevices[kTypeCount];
    unsigned m_nTransferBlockSize[kTypeCount];
    bool m_bIsOpen;
    // Guards the neighbour table: executer threads of different devices use it at once.
    std::mutex m_NeighborMutex;
    NeighborEntry m_Neighbors[MAXNEIGHBORS];
    int m_nNeighborCount;
    std::atomic<bool> m_bStale;
    // Set while the devices are closed: host commands then leave the other devices alone.
    std::atomic<bool> m_bClosing;
};

}  // namespace Brantel

#endif
