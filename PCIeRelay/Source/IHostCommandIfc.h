// What an instrument's host commands ask of the driver interface.
#ifndef BRANTEL_I_HOST_COMMAND_IFC_H
#define BRANTEL_I_HOST_COMMAND_IFC_H

#include "relay_export.h"

namespace Brantel {

class IHwPCIeClientDevice;

class RELAY_EXPORT_SO IHostCommandIfc {
public:
    // Fills the neighbour table and returns in *pszResponse a reply text allocated with new[]
    // (null when there is none); the caller releases it with delete[].
    virtual int Scan(IHwPCIeClientDevice* i_pOriginator, char** pszResponse) = 0;
    virtual int LinkDevices(unsigned devicetypeMaster, int nSerialMaster, unsigned devicetypeSlave,
                            int nSerialSlave) = 0;
    virtual int UnlinkDevice(unsigned devicetypeMaster, int nSerialMaster) = 0;

protected:
    // Not deleted through this interface: the interface has no destructor slot.
    ~IHostCommandIfc() = default;
};

}  // namespace Brantel

#endif
