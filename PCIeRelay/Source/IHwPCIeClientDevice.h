// One opened PCIe instrument as the PCIe client sees it: message channel, register channel and
// out-of-band texts.
#ifndef BRANTEL_I_HW_PCIE_CLIENT_DEVICE_H
#define BRANTEL_I_HW_PCIE_CLIENT_DEVICE_H

#include "relay_export.h"

namespace Brantel {

// The slot order is part of the library's interface.
class RELAY_EXPORT_SO IHwPCIeClientDevice {
public:
    virtual ~IHwPCIeClientDevice() = default;
    virtual int SetReg(const char* Data, unsigned nOffset, unsigned nBytes) = 0;
    virtual int SendReg() = 0;
    virtual int QueryReg(char* Data, unsigned nOffset, unsigned nBytes) = 0;
    virtual int QueryCapabilities(unsigned* Data, unsigned nBytes) = 0;
    virtual int SendMsg(const char* Data, unsigned nBytes) = 0;
    virtual int ReceiveMsg(char* Buffer, unsigned nBuffersize) = 0;
    virtual bool IsDataAvailable(int nTimeoutMilliSeconds) = 0;
    virtual int SendControlMessage(unsigned nMessage) = 0;
    virtual void SetTimeoutValue(unsigned nTimeoutMs) = 0;
    virtual void ClearBuffers() = 0;
    virtual int SendOutOfBandMessage(const char* szCommand) = 0;
};

}  // namespace Brantel

#endif
