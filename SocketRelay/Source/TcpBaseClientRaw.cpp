// Raw-Ethernet side of the LAN transport: one data frame per transmit; per
// receive, the instrument's reply to the last frame sent.
#include <chrono>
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

int CTcpBaseClient::connectRaw(const char* hostname)
{
    if (!m_pRawSocketDevice)
        m_pRawSocketDevice = new CRawSocketDevice();
    const int result = NdisOpenClient(hostname, m_pRawSocketDevice, kAutomaticAdapter);
    if (result != 0) {
        delete m_pRawSocketDevice;
        m_pRawSocketDevice = nullptr;
    }
    return result;
}

void CTcpBaseClient::discardStaleReplies()
{
    if (!m_pRawSocketDevice || !m_bStaleRepliesPossible)
        return;
    m_pRawSocketDevice->DiscardPending();
    m_bStaleRepliesPossible = false;
}

int CTcpBaseClient::transmitRaw(const unsigned char* pData, int nBytes)
{
    if (!m_pRawSocketDevice)
        return 0;
    // A frame carries at most 1004 payload bytes; larger blocks are refused
    // rather than cut.
    if (nBytes < 0 || static_cast<size_t>(nBytes) > rawframe::kMaxPayload || (nBytes > 0 && !pData))
        return 1;
    m_nTransactionCount = rawframe::NextTransactionNumber(m_nTransactionCount);
    rawframe::LMXA_HEADER header{rawframe::kFrameTypeData, rawframe::kDirectionToInstrument, m_nTransactionCount,
                                 static_cast<uint16_t>(nBytes)};
    uint8_t frame[rawframe::kFrameBufferSize];
    const size_t length = rawframe::BuildFrame(frame, sizeof frame, m_pRawSocketDevice->GetDstAddr(),
                                               m_pRawSocketDevice->GetSrcAddr(), header, pData);
    unsigned long written = 0;
    const int error = m_pRawSocketDevice->Write(frame, length, &written);
    if (error != 0) {
        m_bStaleRepliesPossible = true;  // a failed send may leave an error report queued
        std::printf("Error write: %ld\n", static_cast<long>(error));
        return 1;
    }
    return 0;
}

// Waits for the instrument's reply to the last frame sent, until one
// operation timeout after the call (0: without limit). Frames that are not
// that reply are passed over and the wait goes on towards the same deadline.
int CTcpBaseClient::subreceiveRaw(char*& szBufRecv, unsigned& uBytesRecv)
{
    using Clock = std::chrono::steady_clock;
    szBufRecv = nullptr;
    uBytesRecv = 0;
    if (!m_pRawSocketDevice)
        return VI_ERROR_CONN_LOST;
    const bool limited = m_uViOperationTimeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_uViOperationTimeoutMs);
    uint8_t frame[rawframe::kFrameBufferSize];
    // Until the reply is taken cleanly, something may stay queued for later.
    m_bStaleRepliesPossible = true;
    bool passedOver = false;
    unsigned ownFramesPassedOver = 0;
    for (;;) {
        unsigned waitMs = 0;  // without limit
        if (limited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return VI_ERROR_IO;
            waitMs = static_cast<unsigned>(left);
        }
        unsigned long length = 0;
        if (m_pRawSocketDevice->Read(frame, sizeof frame, &length, waitMs) != 0)
            return VI_ERROR_IO;

        rawframe::ParsedFrame parsed{};
        std::unique_ptr<char[]> reply;
        const rawframe::ReplyVerdict verdict =
            rawframe::TakeDataReply(frame, length, m_pRawSocketDevice->GetSrcAddr(), m_pRawSocketDevice->GetDstAddr(),
                                    m_nTransactionCount, parsed, reply);
        // A frame of our own, seen again by a driver that hands back what the host
        // sends: passed over without a word, up to the bound; past it, taken as it
        // is, and it is no reply.
        if (length >= rawframe::kHeaderSize && parsed.header.Direction == rawframe::kDirectionToInstrument) {
            if (ownFramesPassedOver < rawframe::kMaxOwnFramesPassedOver) {
                ++ownFramesPassedOver;
                passedOver = true;
                continue;
            }
            std::printf("Read Error tc local= %d tc remote= %d\n", m_nTransactionCount,
                        parsed.header.TransactionNumber);
            return VI_ERROR_IO;
        }
        switch (verdict) {
        case rawframe::ReplyVerdict::TooShort:
        case rawframe::ReplyVerdict::PayloadBeyondFrame:
            std::printf("Read Error frame length= %lu payload size= %u\n", length,
                        length < rawframe::kHeaderSize ? 0u : static_cast<unsigned>(parsed.header.PayloadSize));
            break;
        case rawframe::ReplyVerdict::WrongDestination: {
            const uint8_t* mac = parsed.dstMac;
            std::printf("Wrong destination MAC: %x:%x:%x:%x:%x:%x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
            break;
        }
        case rawframe::ReplyVerdict::WrongHeader:
            std::printf("Read Error tc local= %d tc remote= %d\n", m_nTransactionCount,
                        parsed.header.TransactionNumber);
            break;
        case rawframe::ReplyVerdict::WrongSource:
        case rawframe::ReplyVerdict::ForeignType:
        case rawframe::ReplyVerdict::Accepted:
            break;
        }
        if (!rawframe::EndsWait(verdict)) {
            passedOver = true;
            continue;
        }
        if (verdict != rawframe::ReplyVerdict::Accepted)
            return VI_ERROR_IO;
        m_bStaleRepliesPossible = passedOver;
        uBytesRecv = parsed.header.PayloadSize;
        szBufRecv = reply.release();
        return VI_SUCCESS;
    }
}
