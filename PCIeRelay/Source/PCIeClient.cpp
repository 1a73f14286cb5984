/*
 * Connects a session to one discovered PCIe device and carries text, register and control traffic
 * through it. The class-wide device lists come from InitDeviceInfo and are refreshed on every
 * connectToServer, which picks the device by type and serial number. After that, transmit and
 * receive move text replies, and the register, capability and control calls pass through to the
 * device. receive builds each reply from fixed-size chunks read into m_szBufRecvRead and hands it
 * back as one new[] block. A read error forgets the device, just as disconnect does, so any later
 * call reports not connected.
 */
#include "PCIeClient.h"

#include "PCIeAttributeValue.h"
#include "PCIeDeviceInfo.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>

using Brantel::IHwPCIeClientDevice;
using Brantel::IHwPCIeClientIfc;

// Class-wide state shared by every client: true once InitDeviceInfo has filled the lists at least
// once.
bool CPCIeClient::bDeviceInfoInitialized = false;
// One list of discovered devices per device type, indexed by the DEVICETYPE value.
std::vector<CPCIeClient::DeviceInfo> CPCIeClient::m_DeviceInfo[DEVICETYPE_COUNT];

namespace {

constexpr unsigned kDefaultTermChar = 10;
constexpr unsigned kRegisterPathAvailable = 1;
// Plain failure code of the non-VISA operations, whose success is 0.
constexpr int kFailed = 1;

// The reply under construction: grows by doubling, handed out as one new[] block with room for
// the terminator.
class ReplyBuffer {
public:
    bool Append(const char* data, std::size_t count)
    {
        // Grows only when the data plus the terminator byte no longer fits. Example: an empty
        // buffer taking 1000 bytes gets max(0, 1001) = 1001 bytes; a second 1000 bytes needs 2001,
        // so it grows to max(2002, 1001) = 2002.
        if (m_nSize + count + 1 > m_nCapacity) {
            std::size_t capacity = std::max<std::size_t>(m_nCapacity * 2, CPCIeClient::uBufLenRecvRead + 1);
            while (capacity < m_nSize + count + 1) {
                capacity *= 2;
            }
            // A failed allocation leaves the existing contents untouched and reports false instead
            // of throwing.
            std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]);
            if (!grown) {
                return false;
            }
            if (m_nSize > 0) {
                std::memcpy(grown.get(), m_Data.get(), m_nSize);
            }
            m_Data = std::move(grown);
            m_nCapacity = capacity;
        }
        std::memcpy(m_Data.get() + m_nSize, data, count);
        m_nSize += count;
        // The terminator is rewritten after every append, so the released block is always
        // NUL-terminated right after size() bytes.
        m_Data[m_nSize] = '\0';
        return true;
    }
    std::size_t size() const { return m_nSize; }
    // Ownership passes to the caller; if nothing was ever appended, this is a null pointer.
    char* Release() { return m_Data.release(); }

private:
    std::unique_ptr<char[]> m_Data;
    std::size_t m_nSize = 0;
    std::size_t m_nCapacity = 0;
};

int ClampedMilliseconds(long long ms)
{
    // A deadline already passed gives 1 ms rather than 0 or a negative value, since 0 means
    // waiting without limit. Example: -3 becomes 1, and 3000000000 becomes INT_MAX.
    return static_cast<int>(std::min<long long>(std::max<long long>(ms, 1), INT_MAX));
}

}  // namespace

CPCIeClient::CPCIeClient(IHwPCIeClientIfc* pClientIfc)
    : m_uViOperationTimeoutMs(kDefaultTimeoutMs),
      m_nTermCharEn(1),
      m_nSendEndEn(1),
      m_nTermChar(kDefaultTermChar),
      m_nSerial(0),
      m_nWrBufOperMode(0),
      m_nRdBufOperMode(0),
      m_pClientIfc(pClientIfc),
      m_pClientDevice(nullptr),
      m_DeviceType(DEVICETYPE_UNKNOWN),
      m_szBufRecvRead(new char[uBufLenRecvRead])
{
    // The lists are filled only by the first client with an interface; later clients rely on the
    // refresh in connectToServer.
    if (pClientIfc && !bDeviceInfoInitialized) {
        InitDeviceInfo(pClientIfc);
    }
}

CPCIeClient::~CPCIeClient() = default;

void CPCIeClient::InitDeviceInfo(IHwPCIeClientIfc* pClientIfc)
{
    // Every list is cleared first, so with a null interface all types end up empty.
    for (int type = 0; type < DEVICETYPE_COUNT; ++type) {
        m_DeviceInfo[type].clear();
        if (!pClientIfc) {
            continue;
        }
        const auto devicetype = static_cast<DEVICETYPE>(type);
        const int count = pClientIfc->GetNumDevices(devicetype);
        for (int index = 0; index < count; ++index) {
            IHwPCIeClientDevice* device = nullptr;
            int serial = 0;
            // Entries whose lookup fails or that yield no device are left out.
            if (pClientIfc->GetDeviceInfo(devicetype, index, device, serial) == 0 && device) {
                m_DeviceInfo[type].push_back(DeviceInfo{serial, device});
            }
        }
    }
    bDeviceInfoInitialized = true;
}

int CPCIeClient::connectToServer(DEVICETYPE devicetype, int serial)
{
    // Dropping any current device first means a failed connect always leaves the client
    // unconnected.
    disconnect();
    if (!m_pClientIfc) {
        return kFailed;
    }
    // Rediscovery before each connect picks up devices that came or went since the last one.
    InitDeviceInfo(m_pClientIfc);
    if (devicetype < DEVICETYPE_PAX || devicetype >= DEVICETYPE_COUNT) {
        return kFailed;
    }
    // The block size is set for the type even if no device with that serial is then found.
    m_pClientIfc->SetTransferBlockSize(devicetype,
                                       static_cast<unsigned>(CPcieDeviceInfo::GetTransferStructSize(devicetype)));
    // With duplicate serials, the first matching entry in discovery order is used.
    for (const DeviceInfo& info : m_DeviceInfo[devicetype]) {
        if (info.nSerial != serial) {
            continue;
        }
        m_pClientDevice = info.pClientDevice;
        // Leftover data from an earlier session is discarded before this one starts.
        m_pClientDevice->ClearBuffers();
        // The device may keep the timeout an earlier session gave it; this session's counts.
        m_pClientDevice->SetTimeoutValue(m_uViOperationTimeoutMs);
        m_DeviceType = devicetype;
        m_nSerial = static_cast<unsigned>(serial);
        return 0;
    }
    return kFailed;
}

void CPCIeClient::disconnect()
{
    // Only the pointer is forgotten; the device belongs to the interface and is not closed. Type
    // and serial keep their last values.
    m_pClientDevice = nullptr;
}

int CPCIeClient::transmit(const unsigned char* pData, int nBytes)
{
    if (!m_pClientDevice || !pData || nBytes <= 0) {
        return kFailed;
    }
    // Any negative count from the device maps to 1; a nonnegative one, even a partial send, counts
    // as success.
    const int sent = m_pClientDevice->SendMsg(reinterpret_cast<const char*>(pData), static_cast<unsigned>(nBytes));
    return sent < 0 ? kFailed : 0;
}

int CPCIeClient::receive(char*& szBufRecv, unsigned& uBytesRecv)
{
    const int status = subreceive(szBufRecv, uBytesRecv);
    // A failed read means the node is gone; a timeout or a full host memory does not.
    if (status == VI_ERROR_IO) {
        disconnect();
    }
    return status;
}

// A reply ends with the first chunk shorter than the chunk buffer; no terminator is looked for.
// The whole reply must arrive within the timeout (0: without limit).
int CPCIeClient::subreceive(char*& szBufRecv, unsigned& uBytesRecv)
{
    // The outputs are reset first, so every return path leaves them consistent with what was
    // gathered.
    szBufRecv = nullptr;
    uBytesRecv = 0;
    if (!m_pClientDevice) {
        return VI_ERROR_CONN_LOST;
    }
    using Clock = std::chrono::steady_clock;
    const bool bounded = m_uViOperationTimeoutMs != 0;
    // One deadline covers the whole reply, not each chunk; with a timeout of 0 it is computed but
    // never used.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_uViOperationTimeoutMs);

    ReplyBuffer reply;
    int status = VI_SUCCESS;
    for (;;) {
        int waitMs = 0;  // without limit
        if (bounded) {
            const long long left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = ClampedMilliseconds(left);
        }
        // On a timeout, the chunks received so far are still handed out with VI_ERROR_TMO.
        if (!m_pClientDevice->IsDataAvailable(waitMs)) {
            status = VI_ERROR_TMO;
            break;
        }
        const int got = m_pClientDevice->ReceiveMsg(m_szBufRecvRead.get(), uBufLenRecvRead);
        if (got < 0) {
            status = VI_ERROR_IO;
            break;
        }
        if (got == 0) {
            // Readable without bytes: the node has gone away.
            status = reply.size() == 0 ? VI_ERROR_IO : VI_SUCCESS;
            break;
        }
        if (!reply.Append(m_szBufRecvRead.get(), static_cast<std::size_t>(got))) {
            status = VI_ERROR_ALLOC;
            break;
        }
        // Only a short chunk ends the reply. Example: a 2000-byte reply fills two whole chunks, so
        // the loop waits again and ends by timeout or a zero-byte read.
        if (got < static_cast<int>(uBufLenRecvRead)) {
            status = VI_SUCCESS;
            break;
        }
        // After 1000 whole chunks (1000000 bytes), whatever is still queued on the device is
        // discarded and the cut reply is returned.
        if (reply.size() >= kMaxReplyBytes) {
            m_pClientDevice->ClearBuffers();
            status = VI_SUCCESS_MAX_CNT;
            break;
        }
    }
    uBytesRecv = static_cast<unsigned>(reply.size());
    // Handed out on every status; the caller must delete[] it even on failure, and it is null when
    // nothing arrived.
    szBufRecv = reply.Release();
    return status;
}

int CPCIeClient::transmitReg(const TransmissionUnit* pTransmissionList, unsigned nUnitCount)
{
    if (!m_pClientDevice || !pTransmissionList || nUnitCount == 0) {
        return kFailed;
    }
    // All units are staged in the device's register block and then sent with a single SendReg; the
    // first failed unit stops everything, and nothing is sent.
    for (unsigned i = 0; i < nUnitCount; ++i) {
        const TransmissionUnit& unit = pTransmissionList[i];
        // A busy FIFO (1) writes nothing either: sending the block then would lose the value.
        if (m_pClientDevice->SetReg(static_cast<const char*>(unit.pData), unit.nOffset, unit.nByteCount) != 0) {
            return kFailed;
        }
    }
    return m_pClientDevice->SendReg() != 0 ? kFailed : 0;
}

int CPCIeClient::queryReg(unsigned Bits, char* pData, unsigned nOffset, unsigned nBytes)
{
    if (!m_pClientDevice || !pData) {
        return kFailed;
    }
    // The query bits are staged at offset 0 of the register block before the query; the device's
    // own return value is passed through unchanged.
    if (m_pClientDevice->SetReg(reinterpret_cast<const char*>(&Bits), 0, sizeof Bits) != 0) {
        return kFailed;
    }
    return m_pClientDevice->QueryReg(pData, nOffset, nBytes);
}

int CPCIeClient::queryCapabilities(unsigned* pData, unsigned nBytes)
{
    if (!m_pClientDevice || !pData) {
        return kFailed;
    }
    // The device's result is passed through as is.
    return m_pClientDevice->QueryCapabilities(pData, nBytes);
}

int CPCIeClient::transmitControlMessage(unsigned nMessage)
{
    if (!m_pClientDevice) {
        return kFailed;
    }
    // The device's own negative codes are no VISA statuses; the caller gets failure alone.
    return m_pClientDevice->SendControlMessage(nMessage) != 0 ? kFailed : 0;
}

void CPCIeClient::ClearBuffers()
{
    // Without a device this does nothing.
    if (m_pClientDevice) {
        m_pClientDevice->ClearBuffers();
    }
}

void CPCIeClient::setTimeoutValue(unsigned uViOperationTimeoutMs)
{
    // The value is stored even while unconnected, and connectToServer applies it to the device it
    // picks.
    m_uViOperationTimeoutMs = uViOperationTimeoutMs;
    if (m_pClientDevice) {
        m_pClientDevice->SetTimeoutValue(uViOperationTimeoutMs);
    }
}

int CPCIeClient::SetAttribute(unsigned attrName, unsigned attrValue)
{
    // Values are stored as given, with no range check; only the timeout reaches the device at
    // once.
    switch (attrName) {
    case VI_ATTR_TMO_VALUE:
        setTimeoutValue(attrValue);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        m_nTermChar = attrValue;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        m_nTermCharEn = attrValue;
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        m_nSendEndEn = attrValue;
        return VI_SUCCESS;
    case VI_ATTR_RD_BUF_OPER_MODE:
        m_nRdBufOperMode = attrValue;
        return VI_SUCCESS;
    case VI_ATTR_WR_BUF_OPER_MODE:
        m_nWrBufOperMode = attrValue;
        return VI_SUCCESS;
    case RELAY_ATTR_REG_CHANNEL:
        return VI_SUCCESS;  // the register path is always there; nothing to switch
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

int CPCIeClient::GetAttribute(unsigned attrName, void* attrValue) const
{
    // Each value is gathered as an unsigned integer and narrowed to the attribute's width by
    // StoreValue, so a null attrValue gets VI_ERROR_USER_BUF for every supported attribute.
    unsigned value = 0;
    switch (attrName) {
    case VI_ATTR_TMO_VALUE:
        value = m_uViOperationTimeoutMs;
        break;
    case VI_ATTR_TERMCHAR:
        value = m_nTermChar;
        break;
    case VI_ATTR_TERMCHAR_EN:
        value = m_nTermCharEn;
        break;
    case VI_ATTR_SEND_END_EN:
        value = m_nSendEndEn;
        break;
    case VI_ATTR_RD_BUF_OPER_MODE:
        value = m_nRdBufOperMode;
        break;
    case VI_ATTR_WR_BUF_OPER_MODE:
        value = m_nWrBufOperMode;
        break;
    case RELAY_ATTR_REG_CHANNEL:
        // Usable only while the device is there: a lost device has no register path either.
        value = isConnected() ? kRegisterPathAvailable : 0;
        break;
    case RELAY_ATTR_PCIE_SERIAL:
        // 0 until the first successful connect; it is kept after a disconnect.
        value = m_nSerial;
        break;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
    return pcieattribute::StoreValue(attrName, value, attrValue);
}
