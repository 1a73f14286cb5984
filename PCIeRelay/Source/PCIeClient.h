// A PCIe session's instrument client: finds the instrument of a type and serial number among the
// devices the driver interface discovered, then carries SCPI text, register transfers and
// capability queries through that device. Same operation names as the LAN client, so the shared
// session core drives either.
#ifndef PCIE_CLIENT_H
#define PCIE_CLIENT_H

#include "IHwPCIeClientDevice.h"
#include "IHwPCIeClientIfc.h"
#include "relay_visa.h"

#include <cstddef>
#include <memory>
#include <vector>

// Calls on one client must not overlap; connections must not overlap with any other client call
// (the device lists are class-wide).
class CPCIeClient {
public:
    using TransmissionUnit = ::TransmissionUnit;

    enum { uBufLenRecvRead = 1000 };
    // A reply that goes on in whole chunks beyond this is cut here and the rest discarded, so a
    // runaway instrument cannot exhaust the host's memory.
    static constexpr std::size_t kMaxReplyBytes = 1000u * uBufLenRecvRead;
    static constexpr unsigned kDefaultTimeoutMs = 5000;

    struct DeviceInfo {
        int nSerial;
        Brantel::IHwPCIeClientDevice* pClientDevice;  // not owned
    };

    explicit CPCIeClient(Brantel::IHwPCIeClientIfc* pClientIfc);
    virtual ~CPCIeClient();
    CPCIeClient(const CPCIeClient&) = delete;
    CPCIeClient& operator=(const CPCIeClient&) = delete;

    static void InitDeviceInfo(Brantel::IHwPCIeClientIfc* pClientIfc);

    // 0 when connected, 1 otherwise.
    int connectToServer(DEVICETYPE devicetype, int serial);
    void disconnect();
    bool isConnected() const { return m_pClientDevice != nullptr; }

    // 0 on success, 1 on failure (also not connected, null data or 0 bytes).
    int transmit(const unsigned char* pData, int nBytes);
    // One whole reply (new[], released by the caller with delete[]); uBytesRecv is output only.
    // VI_SUCCESS, VI_ERROR_TMO with what arrived, VI_SUCCESS_MAX_CNT for a reply cut at
    // kMaxReplyBytes, VI_ERROR_CONN_LOST when not connected; any other failure forgets the device.
    int receive(char*& szBufRecv, unsigned& uBytesRecv);

    // Register path: 0 on success, nonzero on failure, also when not connected.
    int transmitReg(const TransmissionUnit* pTransmissionList, unsigned nUnitCount);
    int queryReg(unsigned Bits, char* pData, unsigned nOffset, unsigned nBytes);
    int queryCapabilities(unsigned* pData, unsigned nBytes);
    int transmitControlMessage(unsigned nMessage);
    void ClearBuffers();

    void setTimeoutValue(unsigned uViOperationTimeoutMs);
    unsigned getTimeoutValue() const { return m_uViOperationTimeoutMs; }
    DEVICETYPE getDeviceType() const { return m_DeviceType; }
    int getSerial() const { return static_cast<int>(m_nSerial); }

    // VISA statuses; values are written at the attribute's VISA width.
    int SetAttribute(unsigned attrName, unsigned attrValue);
    int GetAttribute(unsigned attrName, void* attrValue) const;

    static bool bDeviceInfoInitialized;
    static std::vector<DeviceInfo> m_DeviceInfo[DEVICETYPE_COUNT];

private:
    int subreceive(char*& szBufRecv, unsigned& uBytesRecv);

    unsigned m_uViOperationTimeoutMs;
    unsigned m_nTermCharEn;
    unsigned m_nSendEndEn;
    unsigned m_nTermChar;
    unsigned m_nSerial;
    unsigned m_nWrBufOperMode;
    unsigned m_nRdBufOperMode;
    Brantel::IHwPCIeClientIfc* m_pClientIfc;
    Brantel::IHwPCIeClientDevice* m_pClientDevice;
    DEVICETYPE m_DeviceType;
    std::unique_ptr<char[]> m_szBufRecvRead;
};

#endif
