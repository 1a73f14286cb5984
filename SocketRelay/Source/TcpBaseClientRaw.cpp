// Raw-Ethernet side of the LAN transport: one data frame per transmit, one
// checked reply frame per receive.
#include <cstdio>
#include <cstring>
#include <memory>

#include "RawFrame.h"
#include "RawSocketDevice.h"
#include "TcpBaseClient.h"
#include "relay_visa.h"

namespace {
constexpr int kAutomaticAdapter = -1;
}

int CTcpBaseClient::connectRaw(const char* hostname) {
  if (!m_pRawSocketDevice) m_pRawSocketDevice = new CRawSocketDevice();
  const int result = NdisOpenClient(hostname, m_pRawSocketDevice, kAutomaticAdapter);
  if (result != 0) {
    delete m_pRawSocketDevice;
    m_pRawSocketDevice = nullptr;
  }
  return result;
}

int CTcpBaseClient::transmitRaw(const unsigned char* pData, int nBytes) {
  if (!m_pRawSocketDevice) return 0;
  // A frame carries at most 1004 payload bytes; larger blocks are refused
  // rather than cut.
  if (nBytes < 0 || static_cast<size_t>(nBytes) > rawframe::kMaxPayload || (nBytes > 0 && !pData)) return 1;
  m_nTransactionCount = rawframe::NextTransactionNumber(m_nTransactionCount);
  rawframe::LMXA_HEADER header{rawframe::kFrameTypeData, rawframe::kDirectionToInstrument, m_nTransactionCount,
                               static_cast<uint16_t>(nBytes)};
  uint8_t frame[rawframe::kFrameBufferSize];
  const size_t length = rawframe::BuildFrame(frame, sizeof frame, m_pRawSocketDevice->GetDstAddr(),
                                             m_pRawSocketDevice->GetSrcAddr(), header, pData);
  unsigned long written = 0;
  const int error = m_pRawSocketDevice->Write(frame, length, &written);
  if (error != 0) {
    std::printf("Error write: %ld\n", static_cast<long>(error));
    return 1;
  }
  return 0;
}

int CTcpBaseClient::subreceiveRaw(char*& szBufRecv, unsigned& uBytesRecv) {
  szBufRecv = nullptr;
  uBytesRecv = 0;
  if (!m_pRawSocketDevice) return VI_ERROR_CONN_LOST;
  uint8_t frame[rawframe::kFrameBufferSize];
  unsigned long length = 0;
  if (m_pRawSocketDevice->Read(frame, sizeof frame, &length, m_uViOperationTimeoutMs) != 0) return VI_ERROR_IO;

  rawframe::ParsedFrame parsed{};
  std::unique_ptr<char[]> reply;
  switch (rawframe::TakeDataReply(frame, length, m_pRawSocketDevice->GetSrcAddr(), m_nTransactionCount, parsed,
                                  reply)) {
    case rawframe::ReplyVerdict::TooShort:
    case rawframe::ReplyVerdict::PayloadBeyondFrame:
      std::printf("Read Error frame length= %lu payload size= %u\n", length,
                  length < rawframe::kHeaderSize ? 0u : static_cast<unsigned>(parsed.header.PayloadSize));
      return VI_ERROR_IO;
    case rawframe::ReplyVerdict::WrongDestination: {
      const uint8_t* mac = parsed.dstMac;
      std::printf("Wrong destination MAC: %x:%x:%x:%x:%x:%x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
      return 1;
    }
    case rawframe::ReplyVerdict::WrongHeader:
      std::printf("Read Error tc local= %d tc remote= %d\n", m_nTransactionCount, parsed.header.TransactionNumber);
      return VI_ERROR_IO;
    case rawframe::ReplyVerdict::Accepted:
      break;
  }
  uBytesRecv = parsed.header.PayloadSize;
  szBufRecv = reply.release();
  return VI_SUCCESS;
}
