#include "TcpBaseClient.h"

#include <algorithm>

#include "RawSocketDevice.h"
#include "ReplyAccumulator.h"
#include "SocketPlatform.h"
#include "relay_visa.h"

// The session default, copied by each new client.
unsigned g_uViOperationTimeoutMs = 5000;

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
  size_t queued = 0;  // bytes known to be queued; a whole chunk needs no wait
  for (;;) {
    const unsigned chunk = chunkFor(reply.size());
    const bool dataWaiting = queued >= chunk;
    if (!dataWaiting && !IsDataAvailable(m_CurrentSocketDescr, m_uViOperationTimeoutMs)) {
      status = VI_ERROR_TMO;
      break;
    }
    // When several whole chunks are queued, one read takes them all: each of
    // them would have been a full chunk read, so the reply ends where it would.
    size_t want = chunk;
    char* target = m_szBufRecvRead;
    if (dataWaiting && chunk == c_ChunkSize) {
      const size_t room = wanted > 0 ? std::min<size_t>(queued, wanted - reply.size()) : queued;
      if (room >= 2 * static_cast<size_t>(c_ChunkSize)) {
        want = room - room % c_ChunkSize;
        target = reply.Extend(want);
      }
    }
    queued = 0;
    const long got = socketplatform::Receive(m_CurrentSocketDescr, target, want);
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
    const size_t received = static_cast<size_t>(got);
    bool fullChunk;
    if (target == m_szBufRecvRead) {
      reply.Append(m_szBufRecvRead, received);
      fullChunk = received == chunk;
    } else {
      reply.Commit(received);
      fullChunk = received % c_ChunkSize == 0;  // a remainder is the short read that ends the reply
    }
    if (wanted > 0 && reply.size() == wanted && reply.last() != kLineFeed) status = VI_SUCCESS_MAX_CNT;
    if (status != 0 || !fullChunk || (wanted > 0 && reply.size() >= wanted)) break;
    // Give further bytes time to arrive, unless a whole next chunk is already
    // queued: then the pause cannot change where the reply ends.
    queued = socketplatform::PendingBytes(m_CurrentSocketDescr);
    if (queued < chunkFor(reply.size())) socketplatform::PauseMicroseconds(kPauseAfterFullChunkUs);
  }
  uBytesRecv = static_cast<unsigned>(reply.size());
  szBufRecv = reply.Release();
  return status;
}
