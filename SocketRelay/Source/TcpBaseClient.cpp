#include "TcpBaseClient.h"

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
