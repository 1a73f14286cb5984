// One LAN transport: a TCP stream to the SCPI port or a raw-Ethernet endpoint.
#ifndef SOCKETRELAY_TCP_BASE_CLIENT_H
#define SOCKETRELAY_TCP_BASE_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "SocketTypes.h"
#include "socketrelay.h"

class CRawSocketDevice;

// Library-wide default operation timeout, copied by each new client.
extern unsigned g_uViOperationTimeoutMs;

class CTcpBaseClient {
public:
    enum IFC_TYPE : int32_t { IFC_TYPE_TCP = 0, IFC_TYPE_UDP = 1, IFC_TYPE_RAW = 2 };

    static constexpr unsigned c_ConnectTimeoutMs = 200;
    static constexpr unsigned c_ChunkSize = 1000;
    // Bounds of one receive on the message channel (documented in socketrelay.h).
    static constexpr size_t c_MaxReplyBytes = SOCKETRELAY_MAX_REPLY_BYTES;
    static constexpr size_t c_MaxIdentificationBytes = SOCKETRELAY_MAX_IDENTIFICATION_BYTES;
    static constexpr unsigned c_ReceiveTimeMultiple = SOCKETRELAY_RECEIVE_TIME_MULTIPLE;

    CTcpBaseClient();
    virtual ~CTcpBaseClient();
    CTcpBaseClient(const CTcpBaseClient&) = delete;
    CTcpBaseClient& operator=(const CTcpBaseClient&) = delete;

    int connectToServer(const char* hostname, int port, IFC_TYPE type);
    void disconnect();
    bool isConnected() const;
    int transmit(const unsigned char* pData, int nBytes);
    int receive(char*& szBufRecv, unsigned& uBytesRecv);
    // Raw path: drops the frames already queued, before a request whose reply
    // will be awaited. Whatever is queued then answers an earlier request (one
    // that timed out) and must not be read as the answer to this one. Costs a
    // call only after an exchange that may have left something behind.
    void discardStaleReplies();
    // Raw path: a request went out whose reply, if any, is not read.
    void noteUnreadReply() { m_bStaleRepliesPossible = true; }
    void setTimeoutValue(unsigned ms) { m_uViOperationTimeoutMs = ms; }
    unsigned getTimeoutValue() const { return m_uViOperationTimeoutMs; }
    void setMaxReplyBytes(size_t bytes) { m_nMaxReplyBytes = bytes; }
    int SetAttribute(unsigned attr, unsigned value);
    // LAN discovery over every adapter: 0, or VI_ERROR_ALLOC when the list
    // was given and holds fewer entries than instruments answered.
    int enumerateDevices(char** DeviceInfoList, int* pInfoCount);

    uint16_t transactionCount() const { return m_nTransactionCount; }

protected:
    int connectTcp(const char* hostname, int port);
    int connectRaw(const char* hostname);
    int transmitTcp(const unsigned char* pData, int nBytes);
    int transmitRaw(const unsigned char* pData, int nBytes);
    int subreceive(char*& szBufRecv, unsigned& uBytesRecv);
    int subreceiveRaw(char*& szBufRecv, unsigned& uBytesRecv);

    SOCKET m_CurrentSocketDescr;
    unsigned m_uViOperationTimeoutMs;
    char* m_szBufRecvRead;
    IFC_TYPE m_Ifc_type;
    uint16_t m_nTransactionCount;
    CRawSocketDevice* m_pRawSocketDevice;
    size_t m_nMaxReplyBytes;
    bool m_bStaleRepliesPossible;
};

// Waits until the socket is readable; 0 waits without limit.
bool IsDataAvailable(SOCKET socket, unsigned nTimeoutMilliSeconds);

// First IPv4 address of the name in network byte order, 0 when there is none.
unsigned long GetIpAddressForHost(const char* szHostname);

// The same address as dotted decimal text ("0.0.0.0" when unresolved).
std::string GetIpAddressNameForHost(const char* szHostname);

#endif
