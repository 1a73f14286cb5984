/*
 * Drives one opened instrument over two paths. Register transfers compose a block in the shared
 * page's FIFO at m_nNextWritePosition (SetReg), ring a doorbell and wait for the instrument's
 * interrupt (SendReg), and QueryBlock reads the answer back from the same block; each send moves
 * m_nNextWritePosition to the block after the instrument's read position. Messages go through the
 * node's reads and writes. The device thread started by Start waits for host-command interrupts
 * and passes each command to the executer thread. Close ends both before releasing handle and
 * pages; register calls then return kRegClosed and message calls 0.
 */
#include "HwPCIeClientDevice.h"

#include "CancellationPoint.h"
#include "DeviceNode.h"
#include "FifoLayout.h"
#include "HostCommandProtocol.h"
#include "PCIeDriverContract.h"
#include "SharedPageAccess.h"
#include "ThreadEnableCancel.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace Brantel {

namespace {

constexpr const char* kDeviceThreadName = "CHwPCIeClientDevice";
constexpr int kDeviceThreadStackSize = 1048576;
constexpr int kDeviceThreadPriority = 0;
// Used both as the time value of the host-command wait record and as the pause after a failed
// wait.
constexpr std::uint32_t kHostCommandWaitMs = 200;
constexpr unsigned kMicrosecondsPerMillisecond = 1000;
constexpr int kFifoWaitAttempts = 10;
constexpr unsigned kCloseCheckUs = 10000;
constexpr int kQueryReplyWaitMs = 1000;

// Reports a cancellation that unwinds the device thread out of its interrupt wait.
class CancellationReport {
public:
    CancellationReport(std::atomic<bool>& bAbort, std::atomic<bool>& bAborted) : m_bAbort(bAbort), m_bAborted(bAborted)
    {
    }
    // Speaks only while still armed, that is when run() is left by unwinding, such as a
    // cancellation in its wait, instead of through the loop's end; setting both flags then lets
    // Close's polling loop stop.
    ~CancellationReport()
    {
        if (m_bArmed) {
            std::fprintf(stderr, "PCIeClientIfcThread canceled!\n");
            m_bAbort = true;
            m_bAborted = true;
        }
    }
    CancellationReport(const CancellationReport&) = delete;
    CancellationReport& operator=(const CancellationReport&) = delete;
    void Disarm() { m_bArmed = false; }

private:
    std::atomic<bool>& m_bAbort;
    std::atomic<bool>& m_bAborted;
    bool m_bArmed = true;
};

}  // namespace

CHwPCIeClientDevice::CHwPCIeClientDevice(DeviceNodeHandle DriverHandle, PCIeSharedMemoryStruct* DriverSharedMemory,
                                         char* pDriverFpga, int nType, int nSerialNumber, int nMinor,
                                         IHostCommandIfc* pHostCommandIfc, bool bIsRootComplex)
    : CBaseThread(kDeviceThreadName, kDeviceThreadStackSize),
      m_DriverHandle(DriverHandle),
      m_DriverSharedMemory(DriverSharedMemory),
      m_pDriverFpga(pDriverFpga),
      m_nType(nType),
      m_nSerialNumber(nSerialNumber),
      m_nMinor(nMinor),
      m_szFirmwareVersion(),
      m_nTransferBlockSize(0),
      m_nNextWritePosition(0),
      m_nOperationTimeoutMs(kDefaultOperationTimeoutMs),
      m_bAbort(true),
      m_bAborted(false),
      m_pHostCommandIfc(pHostCommandIfc),
      m_bIsRootComplex(bIsRootComplex),
      m_EventEx(0),
      m_EventEx_Reg(0)
{
    // The host's first block goes where the instrument currently reads; without a shared page the
    // position stays 0.
    if (m_DriverSharedMemory != nullptr) {
        m_nNextWritePosition = LoadDeviceReadPosition(m_DriverSharedMemory);
    }
}

CHwPCIeClientDevice::~CHwPCIeClientDevice()
{
    // Close runs first, so the device thread is told to leave its wait and a running host command
    // is waited for before both threads are stopped and joined.
    Close();
    m_ExecuterThread.stop();
    m_ExecuterThread.wait(0);
    stop();
    wait(0);
}

bool CHwPCIeClientDevice::HasPages() const
{
    // The register paths need all three: the handle for the interrupt wait, the shared page for
    // the FIFO and read position, and the second page for the doorbell.
    return IsOpenDeviceNode(m_DriverHandle.load()) && m_DriverSharedMemory != nullptr && m_pDriverFpga != nullptr;
}

unsigned CHwPCIeClientDevice::ComputeNextFifoWritePosition()
{
    if (m_DriverSharedMemory == nullptr) {
        return 0;
    }
    return NextFifoBlockPosition(LoadDeviceReadPosition(m_DriverSharedMemory), m_nTransferBlockSize);
}

bool CHwPCIeClientDevice::IsFifoFree()
{
    if (m_DriverSharedMemory == nullptr) {
        return false;
    }
    // Busy only when the block after the read position is the read position itself. That holds
    // always with block size 0, and at read position 0 whenever a block fills half the FIFO or
    // more, since NextFifoBlockPosition then falls back to 0.
    return ComputeNextFifoWritePosition() != LoadDeviceReadPosition(m_DriverSharedMemory);
}

int CHwPCIeClientDevice::WaitForFreeFifoSpace()
{
    // Ten checks with a pause and a progress text after each failure, then one last check, so a
    // FIFO that frees during the tenth pause still counts.
    for (int attempt = 0; attempt < kFifoWaitAttempts; ++attempt) {
        if (IsFifoFree()) {
            return 0;
        }
        std::printf("%s", kDeviceNodeTraits.fifoWaitText);
        std::fflush(stdout);
        usleep(kDeviceNodeTraits.fifoWaitUs);
    }
    if (IsFifoFree()) {
        return 0;
    }
    std::printf("%s", kDeviceNodeTraits.fifoTimeoutText);
    std::fflush(stdout);
    return 1;
}

int CHwPCIeClientDevice::SetReg(const char* Data, unsigned nOffset, unsigned nBytes)
{
    if (!HasPages()) {
        return kRegClosed;
    }
    // The wait comes before the argument check, so a bad range is reported only once the FIFO is
    // free.
    if (WaitForFreeFifoSpace() != 0) {
        return kRegFifoBusy;
    }
    if ((Data == nullptr && nBytes != 0) ||
        !FifoRangeFits(m_nNextWritePosition, m_nTransferBlockSize, nOffset, nBytes)) {
        return kRegBadArgument;
    }
    // Several SetReg calls can fill different parts of the same block; m_nNextWritePosition
    // changes only in SendReg.
    if (nBytes != 0) {
        std::memcpy(m_DriverSharedMemory->Fifo + m_nNextWritePosition + nOffset, Data, nBytes);
    }
    return kRegOk;
}

int CHwPCIeClientDevice::SendReg()
{
    if (!HasPages()) {
        return kRegClosed;
    }
    const std::uint32_t sentPosition = LoadDeviceReadPosition(m_DriverSharedMemory);
    // Taken while the read position still names the block being sent: the block after it.
    m_nNextWritePosition = NextFifoBlockPosition(sentPosition, m_nTransferBlockSize);
    const std::uint32_t role = m_bIsRootComplex ? kIrqBlockConsumedRootComplex : kIrqBlockConsumedEndpoint;
    const std::uint64_t doorbell = m_bIsRootComplex ? kDoorbellRootComplexBlock : kDoorbellEndpointBlock;

    ReadBackSharedPage(m_DriverSharedMemory);
    DeviceNodeRingDoorbell(m_pDriverFpga, doorbell);
    ReadBackSharedPage(m_DriverSharedMemory);

    // The role bit picks the interrupt for the side this host plays, root complex or endpoint; the
    // time-out is the one set by SetTimeoutValue.
    wait_mask_t record{m_nOperationTimeoutMs, role};
    const int result = DeviceNodeWaitInterrupt(m_DriverHandle.load(), m_nMinor, record, m_EventEx_Reg);
    if (result < 0) {
        ReportSystemError(kDeviceNodeTraits.waitFailureText, -result);
        return kRegTransferFailed;
    }
    // The wait ends alike on the interrupt and on its time-out; only a read position that has
    // moved on shows that the instrument took the block. Where the next block is the same one
    // (a block size that fills half the FIFO or more) nothing can be told.
    if (m_nNextWritePosition != sentPosition && LoadDeviceReadPosition(m_DriverSharedMemory) == sentPosition) {
        return kRegNotAcknowledged;
    }
    return kRegOk;
}

int CHwPCIeClientDevice::QueryBlock(std::uint32_t nHostMessage, char* Data, unsigned nOffset, unsigned nBytes)
{
    if (!HasPages()) {
        return kRegClosed;
    }
    if (Data == nullptr && nBytes != 0) {
        return kRegBadArgument;
    }
    if (WaitForFreeFifoSpace() != 0) {
        return kRegFifoBusy;
    }
    // The instrument answers in place, in the block just composed.
    const std::uint32_t position = m_nNextWritePosition;
    // The position is kept before the send because SendReg moves m_nNextWritePosition on. Only the
    // host message is stored here; the block holds whatever SetReg left in it.
    if (!FifoRangeFits(position, m_nTransferBlockSize, nOffset, nBytes)) {
        return kRegBadArgument;
    }
    StoreHostMessage(m_DriverSharedMemory, nHostMessage);
    const int sent = SendReg();
    if (sent != kRegOk) {
        return sent;
    }
    if (nBytes != 0) {
        std::memcpy(Data, m_DriverSharedMemory->Fifo + position + nOffset, nBytes);
    }
    return kRegOk;
}

int CHwPCIeClientDevice::QueryReg(char* Data, unsigned nOffset, unsigned nBytes)
{
    return QueryBlock(ControlMessageQuery, Data, nOffset, nBytes);
}

int CHwPCIeClientDevice::QueryCapabilities(unsigned* Data, unsigned nBytes)
{
    // nBytes counts bytes, not unsigned values: four values with a 4-byte unsigned need nBytes 16.
    return QueryBlock(ControlMessageQueryCapabilities, reinterpret_cast<char*>(Data), kCapabilityAnswerOffset, nBytes);
}

int CHwPCIeClientDevice::SendControlMessage(unsigned nMessage)
{
    if (!HasPages()) {
        return kRegClosed;
    }
    // No FIFO wait and no range check: only the message word is stored before the send, and
    // nothing is composed in the FIFO.
    StoreHostMessage(m_DriverSharedMemory, nMessage);
    return SendReg();
}

void CHwPCIeClientDevice::SetTimeoutValue(unsigned nTimeoutMs)
{
    // Takes effect at the next SendReg, which builds its wait record from it.
    m_nOperationTimeoutMs = nTimeoutMs;
}

int CHwPCIeClientDevice::SendMsg(const char* Data, unsigned nBytes)
{
    const DeviceNodeHandle handle = m_DriverHandle.load();
    // A closed node and an empty message both give 0, the same as nothing sent.
    if (!IsOpenDeviceNode(handle) || nBytes == 0) {
        return 0;
    }
    // The total is an int.
    if (Data == nullptr || nBytes > static_cast<unsigned>(INT_MAX)) {
        return kMsgBadArgument;
    }
    unsigned sent = 0;
    while (sent < nBytes) {
        // Each write asks for at most kMaxMessagePiece bytes. A driver count above the piece is
        // counted as the piece, so sent never passes nBytes.
        const unsigned piece = std::min(nBytes - sent, kMaxMessagePiece);
        const long accepted = DeviceNodeWrite(handle, Data + sent, piece);
        // A refused write or one the driver took nothing of would lose the rest unseen.
        if (accepted <= 0) {
            return kMsgFailed;
        }
        // The driver may take less than a piece; the rest goes with the next write.
        sent += static_cast<unsigned>(std::min<long>(accepted, piece));
    }
    return static_cast<int>(sent);
}

int CHwPCIeClientDevice::ReceiveMsg(char* Buffer, unsigned nBuffersize)
{
    const DeviceNodeHandle handle = m_DriverHandle.load();
    if (!IsOpenDeviceNode(handle) || nBuffersize == 0) {
        return 0;
    }
    if (Buffer == nullptr) {
        return kMsgBadArgument;
    }
    // One read only, capped at INT_MAX so that any count fits the int result; fewer bytes than
    // asked are returned as they are.
    const unsigned asked = std::min(nBuffersize, static_cast<unsigned>(INT_MAX));
    const long received = DeviceNodeRead(handle, Buffer, asked);
    return received < 0 ? kMsgFailed : static_cast<int>(received);
}

bool CHwPCIeClientDevice::IsDataAvailable(int nTimeoutMilliSeconds)
{
    const DeviceNodeHandle handle = m_DriverHandle.load();
    if (!IsOpenDeviceNode(handle)) {
        return false;
    }
    // 0 becomes -1 and a negative time stays 0, the forms the header's no-limit and only-look
    // cases take; 250 ms becomes 250000 us.
    long long timeoutUs = 0;
    if (nTimeoutMilliSeconds == 0) {
        timeoutUs = -1;
    } else if (nTimeoutMilliSeconds > 0) {
        timeoutUs = static_cast<long long>(nTimeoutMilliSeconds) * kMicrosecondsPerMillisecond;
    }
    return DeviceNodeWaitReadable(handle, timeoutUs) > 0;
}

void CHwPCIeClientDevice::ClearBuffers()
{
    const DeviceNodeHandle handle = m_DriverHandle.load();
    if (IsOpenDeviceNode(handle)) {
        ClearFifo(handle);
    }
}

int CHwPCIeClientDevice::SendOutOfBandMessage(const char* szCommand)
{
    if (szCommand == nullptr) {
        return kRegBadArgument;
    }
    // Texts of kDriverTextSize bytes or more are refused, which keeps at least one zero byte in
    // the padded copy.
    const std::size_t length = strnlen(szCommand, kDriverTextSize);
    if (length >= kDriverTextSize) {
        return kRegBadArgument;
    }
    if (!HasPages()) {
        return kRegClosed;
    }
    // The driver reads a whole buffer, not just the text.
    char text[kDriverTextSize] = {};
    std::memcpy(text, szCommand, length);
    // The request's own result is not used: the doorbell tells the instrument either way.
    DeviceNodeSendOutOfBand(m_DriverHandle.load(), text);
    DeviceNodeRingDoorbell(m_pDriverFpga, kDoorbellOutOfBand);
    ReadBackSharedPage(m_DriverSharedMemory);
    return kRegOk;
}

int CHwPCIeClientDevice::Query(const char* szCmd, char* response, int sizeofResponse)
{
    if (szCmd == nullptr || response == nullptr || sizeofResponse <= 0) {
        return kMsgBadArgument;
    }
    // Emptied first, so a caller still sees an empty text when no reply comes. The command goes
    // out without its terminator.
    response[0] = '\0';
    const int sent = SendMsg(szCmd, static_cast<unsigned>(std::strlen(szCmd)));
    if (sent <= 0) {
        return sent;
    }
    if (!IsDataAvailable(kQueryReplyWaitMs)) {
        std::printf("%d: Query no data\n", m_nSerialNumber);
        return 0;
    }
    return ReceiveMsg(response, static_cast<unsigned>(sizeofResponse));
}

void CHwPCIeClientDevice::Start()
{
    if (!IsOpenDeviceNode(m_DriverHandle.load()) || running()) {
        return;
    }
    // Joins a run that has ended, so the thread object can start again.
    wait(0);
    // Made before the thread runs, so that Close can wake its wait; a failure shows in the wait.
    DeviceNodePrepareWait(m_nMinor, kIrqHostCommand, m_EventEx);
    // Cleared here rather than in run(): a Close right after Start must not be undone.
    m_bAbort = false;
    m_bAborted = false;
    start(kDeviceThreadPriority);
}

void CHwPCIeClientDevice::run()
{
    // The command buffer has the driver's fixed text size. The handle is read once; Close waits
    // for this thread before releasing it.
    char command[kDriverTextSize] = {};
    wait_mask_t record{kHostCommandWaitMs, kIrqHostCommand};
    const DeviceNodeHandle handle = m_DriverHandle.load();
    CancellationReport report(m_bAbort, m_bAborted);
    while (!m_bAbort) {
        command[0] = '\0';
        int result = 0;
        {
            ThreadEnableCancel enableCancel;
            prepareForCancellationPoint();
            result = DeviceNodeWaitInterrupt(handle, m_nMinor, record, m_EventEx);
            if (result < 0) {
                // A wait that fails at once would otherwise spin; keep the usual pace.
                usleep(kHostCommandWaitMs * kMicrosecondsPerMillisecond);
            }
        }
        // Only a wait that returns the host-command bit leads to a fetch; time-outs and other
        // results loop back to check m_bAbort.
        if (result == static_cast<int>(kIrqHostCommand) && DeviceNodeGetHostCommand(handle, command) >= 0) {
            // The last byte is forced to a terminator, so strlen stays inside the buffer whatever
            // the driver filled in.
            command[kDriverTextSize - 1] = '\0';
            if (command[0] != '\0') {
                TryToExecuteHostCommand(command, static_cast<int>(std::strlen(command)));
            }
        }
    }
    // Reached only through the loop's end, so the report stays silent; m_bAborted then lets Close
    // stop polling.
    report.Disarm();
    m_bAborted = true;
}

int CHwPCIeClientDevice::TryToExecuteHostCommand(char* Buffer, int nBuffersize)
{
    if (Buffer == nullptr || nBuffersize <= 0) {
        return 0;
    }
    const char* body = nullptr;
    std::size_t bodyLength = 0;
    // strnlen keeps the measure inside nBuffersize, so a text with an earlier terminator ends
    // there; "SPHC01:SCAN?" hands on "SCAN?" with length 5.
    if (!SplitHostCommand(Buffer, strnlen(Buffer, static_cast<std::size_t>(nBuffersize)), body, bodyLength)) {
        return 0;
    }
    // Waits at most for a previous command still running, never for this one.
    m_ExecuterThread.Execute(this, body, static_cast<int>(bodyLength));
    return 1;
}

void CHwPCIeClientDevice::Close()
{
    const DeviceNodeHandle handle = m_DriverHandle.load();
    // An already closed device only has its handle reset, so a second Close does nothing more, as
    // when a device's destructor runs after CloseDriver closed it.
    if (!IsOpenDeviceNode(handle)) {
        m_DriverHandle = kInvalidDeviceNode;
        return;
    }
    // In order: tell the thread to stop, set the abort flag its loop checks, wake its wait, then
    // poll until it has ended or reported itself aborted, with one more pause after.
    stop();
    m_bAbort = true;
    DeviceNodeWakeWaiter(m_EventEx);
    while (running() && !m_bAborted) {
        usleep(kCloseCheckUs);
    }
    usleep(kCloseCheckUs);
    // A host command still running sends through the pages and the handle released below.
    m_ExecuterThread.wait(0);

    DeviceNodeRelease(handle, m_DriverSharedMemory, m_pDriverFpga, m_EventEx, m_EventEx_Reg);
    // Every register path checks HasPages first, so the cleared pointers are not used after the
    // release.
    m_DriverSharedMemory = nullptr;
    m_pDriverFpga = nullptr;
    m_DriverHandle = kInvalidDeviceNode;
}

int CHwPCIeClientDevice::GetMinor()
{
    return m_nMinor;
}

void CHwPCIeClientDevice::SetFirmwareVersion(const char* szFirmwareVersion)
{
    if (szFirmwareVersion == nullptr) {
        m_szFirmwareVersion[0] = '\0';
        return;
    }
    // A 150-character text keeps its first 99 characters and the terminator.
    const std::size_t length = strnlen(szFirmwareVersion, kFirmwareVersionSize - 1);
    std::memcpy(m_szFirmwareVersion, szFirmwareVersion, length);
    m_szFirmwareVersion[length] = '\0';
}

bool CHwPCIeClientDevice::SetTransferBlockSize(unsigned nTransferBlockSize)
{
    // A block equal to the FIFO size is accepted; NextFifoBlockPosition then always gives 0, so
    // every block starts at the beginning.
    if (nTransferBlockSize > g_nFifoSizeInBytes) {
        return false;
    }
    m_nTransferBlockSize = nTransferBlockSize;
    return true;
}

}  // namespace Brantel
