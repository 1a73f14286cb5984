// A LAN session's instrument client: the SCPI message channel and, where the
// instrument's firmware has one, the register channel.
#ifndef SOCKETRELAY_TCP_CLIENT_H
#define SOCKETRELAY_TCP_CLIENT_H

#include "Identification.h"
#include "TcpMsgClient.h"
#include "TcpRegClient.h"
#include "relay_visa.h"

// Receives the reply to "*idn?" on channel, under the identification's size bound.
int ReceiveIdentification(CTcpBaseClient& channel, char*& reply, unsigned& received);

class CTcpClient {
public:
    static constexpr int c_ScpiPort = 5025;

    CTcpClient();
    virtual ~CTcpClient();
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    // 0, the message channel's positive connect code, or a negative status when
    // the identification broke the new connection.
    int connectToServer(const char* hostname, int portMsg, int portReg);
    void disconnect();
    bool isConnected() const { return m_TcpMsgClient.isConnected(); }
    bool supportsRegTransfer() const { return m_TcpRegClient.isConnected(); }

    int transmit(const unsigned char* pData, int nBytes) { return m_TcpMsgClient.transmit(pData, nBytes); }
    int receive(char*& szBufRecv, unsigned& uBytesRecv) { return m_TcpMsgClient.receive(szBufRecv, uBytesRecv); }
    int receiveIdentification(char*& szBufRecv, unsigned& uBytesRecv)
    {
        return ReceiveIdentification(m_TcpMsgClient, szBufRecv, uBytesRecv);
    }

    int transmitReg(const TransmissionUnit* pTransmissionList, unsigned nUnitCount)
    {
        return m_TcpRegClient.transmitReg(pTransmissionList, nUnitCount);
    }
    int queryReg(unsigned Bits, char* Data, unsigned nOffset, unsigned nBytes)
    {
        return m_TcpRegClient.queryReg(Bits, Data, nOffset, nBytes);
    }
    int queryCapabilities(unsigned* Data, unsigned nBytes) { return m_TcpRegClient.queryCapabilities(Data, nBytes); }
    int transmitControlMessage(unsigned nMessage) { return m_TcpRegClient.SendControlMessage(nMessage); }
    void ClearBuffers() {}

    void setTimeoutValue(unsigned ms);
    unsigned getTimeoutValue() const { return m_TcpMsgClient.getTimeoutValue(); }
    int SetAttribute(unsigned attr, unsigned value);
    int GetAttribute(unsigned attr, void* value) const;

    int enumerateDevices(char** DeviceInfoList, int* pInfoCount)
    {
        return m_TcpRegClient.enumerateDevices(DeviceInfoList, pInfoCount);
    }

    DEVICETYPE getDeviceType() const { return m_DeviceType; }
    void setDeviceType(DEVICETYPE type) { m_DeviceType = type; }

    // What the last identification decided, for diagnostics.
    const identification::Identity& identity() const { return m_Identity; }
    bool registerChannelAttempted() const { return m_bRegisterChannelAttempted; }
    const CTcpRegClient& registerClient() const { return m_TcpRegClient; }

private:
    CTcpMsgClient m_TcpMsgClient;
    CTcpRegClient m_TcpRegClient;
    DEVICETYPE m_DeviceType;
    identification::Identity m_Identity;
    bool m_bRegisterChannelAttempted = false;
};

#endif
