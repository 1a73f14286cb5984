// The register channel: the instrument's register block exchanged as raw
// Ethernet frames, with a host-side image that persists between transfers.
#ifndef SOCKETRELAY_TCP_REG_CLIENT_H
#define SOCKETRELAY_TCP_REG_CLIENT_H

#include <memory>

#include "RegisterImage.h"
#include "TcpBaseClient.h"
#include "relay_visa.h"

class CTcpRegClient : public CTcpBaseClient {
public:
    static constexpr unsigned c_HandshakeTimeoutMs = 200;

    CTcpRegClient();
    ~CTcpRegClient() override;

    int connectToServer(const char* hostname, int port, IFC_TYPE type);
    void disconnect();
    bool isConnected() const;
    void SetOldBehavior(bool bOld) { m_bOldBehavior = bOld; }
    bool IsOldBehavior() const { return m_bOldBehavior; }
    bool IsSynchronous() const { return m_bSynchronous; }

    // Copies into the block of the image; nonzero (and nothing copied) for a
    // range outside the block.
    int SetReg(const char* Data, unsigned nOffset, unsigned nBytes);
    int SendReg(bool bReadAck);
    int QueryReg(char* Data, unsigned nOffset, unsigned nBytes);
    int QueryCapabilities(unsigned* Data, unsigned nBytes);
    int SendControlMessage(unsigned nMessage);

    int transmitReg(const TransmissionUnit* pTransmissionList, unsigned nUnitCount);
    int queryReg(unsigned Bits, char* Data, unsigned nOffset, unsigned nBytes);
    int queryCapabilities(unsigned* Data, unsigned nBytes);
    int GetAttribute(unsigned attr, void* value) const;

    const PCIeSharedMemoryStruct& image() const { return *m_DriverSharedMemory; }

private:
    // One exchange with the message code in front: send the image without
    // waiting for an acknowledgement, then copy nBytes of the reply payload
    // from replyOffset.
    int exchange(uint32_t message, char* Data, size_t replyOffset, unsigned nBytes);

    std::unique_ptr<PCIeSharedMemoryStruct> m_DriverSharedMemory;
    bool m_bSynchronous;
    bool m_bOldBehavior;
    bool m_bConnected;
};

#endif
