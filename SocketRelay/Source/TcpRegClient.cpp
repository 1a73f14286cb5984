/*
 * Drives the register channel around a host-side image of PCIeSharedMemoryStruct. SetReg and
 * transmitReg copy into the image's Fifo, and SendReg sends the whole image as one frame,
 * optionally waiting for an exact "Ack\n". Control messages and queries put their code into
 * HostMessage just for one send and then restore kHostMessageSet, so later plain transfers carry
 * the set code. connectToServer counts as connected only after a synchronous handshake under a
 * short timeout, and m_bConnected records that. Queries send the image without an acknowledgement
 * and copy a range of the reply out.
 */
#include "TcpRegClient.h"

#include <cstring>

namespace {
constexpr char kAck[] = "Ack\n";
constexpr size_t kAckSize = sizeof kAck - 1;
constexpr unsigned kNoLimit = 0;
}  // namespace

// Starts synchronous, matching the handshake message that connectToServer sends.
CTcpRegClient::CTcpRegClient()
    : m_DriverSharedMemory(new PCIeSharedMemoryStruct()),
      m_bSynchronous(true),
      m_bOldBehavior(false),
      m_bConnected(false)
{
}

CTcpRegClient::~CTcpRegClient() = default;

int CTcpRegClient::connectToServer(const char* hostname, int port, IFC_TYPE type)
{
    const int result = CTcpBaseClient::connectToServer(hostname, port, type);
    if (result != 0)
        return result;
    // Set before the handshake because SendControlMessage returns 0 without sending while
    // isConnected is false; the handshake would otherwise count as passed unsent.
    m_bConnected = true;
    const unsigned remembered = getTimeoutValue();
    // The handshake uses 200 ms, and the caller's timeout is restored whether it passed or failed.
    setTimeoutValue(c_HandshakeTimeoutMs);
    const int handshake = SendControlMessage(kControlMessageSynchronous);
    // A failed handshake closes the socket and clears m_bConnected; its status, not the connect's
    // 0, is returned.
    if (handshake != 0)
        disconnect();
    setTimeoutValue(remembered);
    return handshake;
}

void CTcpRegClient::disconnect()
{
    m_bConnected = false;
    CTcpBaseClient::disconnect();
}

bool CTcpRegClient::isConnected() const
{
    return m_bConnected && CTcpBaseClient::isConnected();
}

int CTcpRegClient::SetReg(const char* Data, unsigned nOffset, unsigned nBytes)
{
    // The subtraction form cannot wrap: nOffset 8 with nBytes 0xFFFFFFF8 would sum to 0 and pass
    // an addition check. An empty range ending exactly at the block's end is accepted.
    if (nOffset > kRegisterBlockSize || nBytes > kRegisterBlockSize - nOffset)
        return 1;
    if (nBytes == 0)
        return 0;
    if (!Data)
        return 1;
    std::memcpy(m_DriverSharedMemory->Fifo + nOffset, Data, nBytes);
    return 0;
}

// 0 only when the frame left and, where one is awaited, the instrument
// answered exactly "Ack\n"; otherwise a negative status.
int CTcpRegClient::SendReg(bool bReadAck)
{
    // Earlier replies are dropped first so the acknowledgement read below belongs to this frame.
    if (bReadAck)
        discardStaleReplies();
    const int sent = transmit(reinterpret_cast<const unsigned char*>(m_DriverSharedMemory.get()),
                              static_cast<int>(sizeof(PCIeSharedMemoryStruct)));
    if (sent != 0)
        return VI_ERROR_IO;
    if (!bReadAck)
        return VI_SUCCESS;
    char* raw = nullptr;
    unsigned received = kNoLimit;
    const int status = receive(raw, received);
    std::unique_ptr<char[]> reply(raw);
    // A positive warning such as VI_SUCCESS_MAX_CNT is no acknowledgement and becomes VI_ERROR_IO.
    if (status != VI_SUCCESS)
        return status < 0 ? status : VI_ERROR_IO;
    // Only the exact four bytes pass; "Ack\n" followed by anything else is an error.
    const bool acknowledged = received == kAckSize && reply && std::memcmp(reply.get(), kAck, kAckSize) == 0;
    return acknowledged ? VI_SUCCESS : VI_ERROR_IO;
}

int CTcpRegClient::exchange(uint32_t message, char* Data, size_t replyOffset, unsigned nBytes)
{
    m_DriverSharedMemory->HostMessage = message;
    discardStaleReplies();
    const int sent = SendReg(false);
    // Restored before the send result is checked, so a failed query does not leave its code in the
    // image.
    m_DriverSharedMemory->HostMessage = kHostMessageSet;
    if (sent != 0)
        return sent;
    char* raw = nullptr;
    unsigned received = kNoLimit;
    const int status = receive(raw, received);
    std::unique_ptr<char[]> reply(raw);
    if (status != VI_SUCCESS)
        return status < 0 ? status : VI_ERROR_IO;
    // A reply too short for the range asked for is an I/O error; Data stays.
    if (replyOffset > received || nBytes > received - replyOffset)
        return VI_ERROR_IO;
    if (nBytes > 0)
        std::memcpy(Data, reply.get() + replyOffset, nBytes);
    return 0;
}

int CTcpRegClient::QueryReg(char* Data, unsigned nOffset, unsigned nBytes)
{
    return exchange(ControlMessageQuery, Data, nOffset, nBytes);
}

int CTcpRegClient::QueryCapabilities(unsigned* Data, unsigned nBytes)
{
    return exchange(ControlMessageQueryCapabilities, reinterpret_cast<char*>(Data), kCapabilityReplyOffset, nBytes);
}

int CTcpRegClient::SendControlMessage(unsigned nMessage)
{
    // With no register channel every control message is a no-op reported as 0.
    if (!isConnected())
        return 0;
    m_DriverSharedMemory->HostMessage = nMessage;
    // The mode flag changes before the send and is kept even when the acknowledgement fails.
    if (nMessage == kControlMessageSynchronous)
        m_bSynchronous = true;
    if (nMessage == kControlMessageAsynchronous)
        m_bSynchronous = false;
    const int result = SendReg(true);
    m_DriverSharedMemory->HostMessage = kHostMessageSet;
    return result;
}

int CTcpRegClient::transmitReg(const TransmissionUnit* pTransmissionList, unsigned nUnitCount)
{
    if (!isConnected() || !pTransmissionList || nUnitCount == 0)
        return 0;
    // Check every unit first, so that a bad list leaves the image as it was.
    for (unsigned i = 0; i < nUnitCount; ++i) {
        const TransmissionUnit& unit = pTransmissionList[i];
        if (unit.nOffset > kRegisterBlockSize || unit.nByteCount > kRegisterBlockSize - unit.nOffset)
            return 1;
        if (unit.nByteCount > 0 && !unit.pData)
            return 1;
    }
    for (unsigned i = 0; i < nUnitCount; ++i) {
        const TransmissionUnit& unit = pTransmissionList[i];
        // The result can be ignored because the loop above already rejected every range SetReg
        // would refuse.
        SetReg(static_cast<const char*>(unit.pData), unit.nOffset, unit.nByteCount);
    }
    // A set that waits for nothing still fails when its frame did not leave.
    const bool readAck = !m_bOldBehavior || m_bSynchronous;
    if (!readAck)
        noteUnreadReply();
    return SendReg(readAck);
}

int CTcpRegClient::queryReg(unsigned Bits, char* Data, unsigned nOffset, unsigned nBytes)
{
    if (!isConnected() || !Data)
        return 0;
    // The query bits go into the first bytes of the block and stay in the image for later
    // transfers.
    SetReg(reinterpret_cast<const char*>(&Bits), 0, sizeof Bits);
    return QueryReg(Data, nOffset, nBytes);
}

int CTcpRegClient::queryCapabilities(unsigned* Data, unsigned nBytes)
{
    if (!isConnected() || !Data)
        return 0;
    return QueryCapabilities(Data, nBytes);
}

int CTcpRegClient::GetAttribute(unsigned attr, void* value) const
{
    if (attr != RELAY_ATTR_REG_CHANNEL)
        return VI_ERROR_NSUP_ATTR;
    // Reports 1 or 0 as four bytes; a null value still returns 0 and writes nothing.
    const uint32_t connected = isConnected() ? 1 : 0;
    if (value)
        std::memcpy(value, &connected, sizeof connected);
    return 0;
}
