#include "TcpBaseClient.h"

#include <cstdio>
#include <cstring>

#include "SocketPlatform.h"

#include "RawSocketDevice.h"
#include "TcpReceive.h"
#include "relay_visa.h"

// The session default, copied by each new client.
unsigned g_uViOperationTimeoutMs = 5000;

CTcpBaseClient::CTcpBaseClient()
    : m_CurrentSocketDescr(kInvalidSocket),
      m_uViOperationTimeoutMs(g_uViOperationTimeoutMs),
      m_szBufRecvRead(new char[c_ChunkSize]),
      m_Ifc_type(IFC_TYPE_TCP),
      m_nTransactionCount(0),
      m_pRawSocketDevice(nullptr),
      m_nMaxReplyBytes(c_MaxReplyBytes),
      m_bStaleRepliesPossible(true)
{
}

CTcpBaseClient::~CTcpBaseClient()
{
    delete[] m_szBufRecvRead;
    delete m_pRawSocketDevice;
}

int CTcpBaseClient::connectToServer(const char* hostname, int port, IFC_TYPE type)
{
    m_Ifc_type = type;
    if (!hostname)
        return 1;
    switch (type) {
    case IFC_TYPE_TCP:
        return connectTcp(hostname, port);
    case IFC_TYPE_RAW:
        return connectRaw(hostname);
    default:
        return 1;  // UDP is declared but has no transport
    }
}

bool CTcpBaseClient::isConnected() const
{
    return m_CurrentSocketDescr != kInvalidSocket || m_pRawSocketDevice != nullptr;
}

int CTcpBaseClient::transmit(const unsigned char* pData, int nBytes)
{
    if (m_Ifc_type == IFC_TYPE_RAW)
        return transmitRaw(pData, nBytes);
    return transmitTcp(pData, nBytes);
}

int CTcpBaseClient::receive(char*& szBufRecv, unsigned& uBytesRecv)
{
    const int status =
        (m_Ifc_type == IFC_TYPE_RAW) ? subreceiveRaw(szBufRecv, uBytesRecv) : subreceive(szBufRecv, uBytesRecv);
    if (status < 0 && status != VI_ERROR_TMO)
        disconnect();
    return status;
}

int CTcpBaseClient::SetAttribute(unsigned attr, unsigned value)
{
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        m_uViOperationTimeoutMs = value;
        return 0;
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_RD_BUF_OPER_MODE:
    case VI_ATTR_WR_BUF_OPER_MODE:
    case VI_ATTR_TERMCHAR_EN:
        return 0;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// A reply ends at the first read shorter than the chunk size; no terminator
// is looked for. A count caps the reply; what is beyond it stays queued.
int CTcpBaseClient::subreceive(char*& szBufRecv, unsigned& uBytesRecv)
{
    szBufRecv = nullptr;
    const unsigned wanted = uBytesRecv;
    uBytesRecv = 0;
    if (m_CurrentSocketDescr == kInvalidSocket)
        return VI_ERROR_CONN_LOST;
    const tcpreceive::Bounds bounds{m_uViOperationTimeoutMs, m_nMaxReplyBytes, c_ReceiveTimeMultiple};
    const tcpreceive::Outcome outcome =
        tcpreceive::ReceiveReply(m_CurrentSocketDescr, m_szBufRecvRead, wanted, bounds, szBufRecv, uBytesRecv);
    // The rest of that reply would be taken for the next one.
    if (outcome.streamBroken)
        disconnect();
    return outcome.status;
}

bool IsDataAvailable(SOCKET socket, unsigned nTimeoutMilliSeconds)
{
    return socketplatform::WaitReadable(socket, nTimeoutMilliSeconds);
}

unsigned long GetIpAddressForHost(const char* szHostname)
{
    uint32_t address = 0;
    if (!szHostname || !socketplatform::ResolveIPv4Address(szHostname, address)) {
        std::printf("Cannot determine IP address for host <%s>\n", szHostname ? szHostname : "");
        return 0;
    }
    return address;
}

std::string GetIpAddressNameForHost(const char* szHostname)
{
    // Network byte order: the octets lie in memory in the order they are written.
    const uint32_t address = static_cast<uint32_t>(GetIpAddressForHost(szHostname));
    unsigned char octets[sizeof address];
    std::memcpy(octets, &address, sizeof address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    return text;
}
