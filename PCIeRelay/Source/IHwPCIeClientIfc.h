// The library's door to the PCIe kernel driver as the PCIe client and the session API see it:
// open and close the driver, find the devices it discovered, set their register block size.
#ifndef BRANTEL_I_HW_PCIE_CLIENT_IFC_H
#define BRANTEL_I_HW_PCIE_CLIENT_IFC_H

#include "relay_export.h"
#include "relay_visa.h"  // DEVICETYPE

namespace Brantel {

class IHwPCIeClientDevice;

// The slot order is part of the library's interface.
class RELAY_EXPORT_SO IHwPCIeClientIfc {
public:
    virtual ~IHwPCIeClientIfc() = default;
    // 0 when the driver is open (also when it already was), else nonzero and not open.
    virtual int OpenDriver() = 0;
    // Stops every device thread and host command, then closes and destroys every device. 0.
    virtual int CloseDriver() = 0;
    // Devices of the type; 0 for a type outside DEVICETYPE_PAX..DEVICETYPE_VOR.
    virtual int GetNumDevices(DEVICETYPE devicetype) = 0;
    // 0 with the device (borrowed, valid until CloseDriver) and its serial number; 1 with a null
    // device and serial 0 for a type or index out of range.
    virtual int GetDeviceInfo(DEVICETYPE devicetype, int nIndex, IHwPCIeClientDevice*& pDevice, int& nSerial) = 0;
    // Register block size of every device of the type, now and for devices found later.
    virtual void SetTransferBlockSize(DEVICETYPE devicetype, unsigned nTransferBlockSize) = 0;
    // Replaces whatever was open by the one device behind the endpoint node; 0, or 1 on failure.
    virtual int OpenOtherEndpoint(int devicetype, int nSerial) = 0;
    // True once after every rebuild of the device table.
    virtual bool IsStale() = 0;
};

}  // namespace Brantel

#endif
