#include "TcpBaseClient.h"

#include "RawSocketDevice.h"
#include "ReplyAccumulator.h"
#include "SocketPlatform.h"
#include "relay_visa.h"

namespace {
constexpr unsigned kPauseAfterFullChunkUs = 1000;
constexpr char kLineFeed = '\n';
}  // namespace

CTcpBaseClient::CTcpBaseClient()
    : m_CurrentSocketDescr(-1),
      m_uViOperationTimeoutMs(g_uViOperationTimeoutMs),
      m_szBufRecvRead(new char[c_ChunkSize]),
      m_Ifc_type(IFC_TYPE_TCP),
      m_nTransactionCount(0),
      m_pRawSocketDevice(nullptr) {}

CTcpBaseClient::~CTcpBaseClient() {
  delete[] m_szBufRecvRead;
  delete m_pRawSocketDevice;
}

int CTcpBaseClient::connectToServer(const char* hostname, int port, IFC_TYPE type) {
  m_Ifc_type = type;
  if (!hostname) return 1;
  switch (type) {
    case IFC_TYPE_TCP: return connectTcp(hostname, port);
    case IFC_TYPE_RAW: return connectRaw(hostname);
    default: return 1;  // UDP is declared but has no transport
  }
}

bool CTcpBaseClient::isConnected() const { return m_CurrentSocketDescr != -1 || m_pRawSocketDevice != nullptr; }

int CTcpBaseClient::transmit(const unsigned char* pData, int nBytes) {
  if (m_Ifc_type == IFC_TYPE_RAW) return transmitRaw(pData, nBytes);
  return transmitTcp(pData, nBytes);
}

int CTcpBaseClient::receive(char*& szBufRecv, unsigned& uBytesRecv) {
  const int status = (m_Ifc_type == IFC_TYPE_RAW) ? subreceiveRaw(szBufRecv, uBytesRecv)
                                                  : subreceive(szBufRecv, uBytesRecv);
  if (status < 0 && status != VI_ERROR_TMO) disconnect();
  return status;
}

int CTcpBaseClient::SetAttribute(unsigned attr, unsigned value) {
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
int CTcpBaseClient::subreceive(char*& szBufRecv, unsigned& uBytesRecv) {
  szBufRecv = nullptr;
  const unsigned wanted = uBytesRecv;
  uBytesRecv = 0;
  if (m_CurrentSocketDescr == -1) return VI_ERROR_CONN_LOST;

  auto chunkFor = [wanted](size_t received) -> unsigned {
    if (wanted > 0 && wanted - received < c_ChunkSize) return static_cast<unsigned>(wanted - received);
    return c_ChunkSize;
  };

  ReplyAccumulator reply;
  int status = 0;
  for (;;) {
    const unsigned chunk = chunkFor(reply.size());
    if (!IsDataAvailable(m_CurrentSocketDescr, m_uViOperationTimeoutMs)) {
      status = VI_ERROR_TMO;
      break;
    }
    const long got = socketplatform::Receive(m_CurrentSocketDescr, m_szBufRecvRead, chunk);
    if (got == socketplatform::kWouldBlock) continue;  // spurious readiness
    if (got < 0) {
      status = -1;
      break;
    }
    if (got == 0) {
      // The peer closed: a reply already under way ends here, otherwise the
      // connection is gone and saying success would hide it.
      if (reply.size() == 0) status = VI_ERROR_CONN_LOST;
      break;
    }
    const bool fullChunk = static_cast<unsigned long>(got) == chunk;
    reply.Append(m_szBufRecvRead, static_cast<size_t>(got));
    if (wanted > 0 && reply.size() == wanted && reply.last() != kLineFeed) status = VI_SUCCESS_MAX_CNT;
    if (status != 0 || !fullChunk || (wanted > 0 && reply.size() >= wanted)) break;
    // Give further bytes time to arrive, unless a whole next chunk is already
    // queued: then the pause cannot change where the reply ends.
    if (socketplatform::PendingBytes(m_CurrentSocketDescr) < chunkFor(reply.size()))
      socketplatform::PauseMicroseconds(kPauseAfterFullChunkUs);
  }
  uBytesRecv = static_cast<unsigned>(reply.size());
  szBufRecv = reply.Release();
  return status;
}
