// One opened instrument on the PCIe bus: the message channel through the node, the register
// channel through the FIFO of the shared page, out-of-band texts, and the device thread that
// serves the instrument's host commands.
#ifndef BRANTEL_HW_PCIE_CLIENT_DEVICE_H
#define BRANTEL_HW_PCIE_CLIENT_DEVICE_H

#include "BaseThread.h"
#include "DeviceNodeHandle.h"
#include "ExecuterThread.h"
#include "IHwPCIeClientDevice.h"
#include "relay_export.h"
#include "PCIeSharedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Brantel {

class IHostCommandIfc;

// Register transfers on one device must come from one caller at a time; the class takes no lock.
class RELAY_EXPORT_SO CHwPCIeClientDevice : public IHwPCIeClientDevice, public CBaseThread {
public:
    // Results of the register operations and of SendOutOfBandMessage. 0 and 1 for a FIFO that
    // never became free are what callers test for; every failure is negative.
    static constexpr int kRegOk = 0;
    static constexpr int kRegFifoBusy = 1;
    static constexpr int kRegTransferFailed = -1;  // the interrupt wait failed
    static constexpr int kRegBadArgument = -2;     // range outside the block, null data, text too long
    static constexpr int kRegClosed = -3;
    static constexpr int kRegNotAcknowledged = -4;  // the instrument did not take the block in time
    // Results of the message operations besides byte counts.
    static constexpr int kMsgFailed = -1;
    static constexpr int kMsgBadArgument = -2;

    static constexpr std::size_t kFirmwareVersionSize = 100;
    static constexpr unsigned kDefaultOperationTimeoutMs = 5000;

    // Takes over the open handle and both mapped pages.
    CHwPCIeClientDevice(DeviceNodeHandle DriverHandle, PCIeSharedMemoryStruct* DriverSharedMemory, char* pDriverFpga,
                        int nType, int nSerialNumber, int nMinor, IHostCommandIfc* pHostCommandIfc,
                        bool bIsRootComplex);
    ~CHwPCIeClientDevice() override;

    int SetReg(const char* Data, unsigned nOffset, unsigned nBytes) override;
    int SendReg() override;
    int QueryReg(char* Data, unsigned nOffset, unsigned nBytes) override;
    int QueryCapabilities(unsigned* Data, unsigned nBytes) override;
    int SendMsg(const char* Data, unsigned nBytes) override;
    int ReceiveMsg(char* Buffer, unsigned nBuffersize) override;
    // 0 waits without limit; a negative time only looks.
    bool IsDataAvailable(int nTimeoutMilliSeconds) override;
    int SendControlMessage(unsigned nMessage) override;
    void SetTimeoutValue(unsigned nTimeoutMs) override;
    void ClearBuffers() override;
    int SendOutOfBandMessage(const char* szCommand) override;

    // Sends szCmd and returns the reply bytes (not terminated), 0 when none came within 1000 ms
    // (response then empty), the send result when sending failed.
    int Query(const char* szCmd, char* response, int sizeofResponse);

    // Starts the device thread; does nothing on a closed device or while it runs.
    void Start();
    // Ends the device thread and a running host command, releases pages and handle.
    void Close();
    int GetMinor();

    // 1 when Buffer (nBuffersize bytes, or up to its terminator) is a host command, which then
    // goes to the executer thread.
    int TryToExecuteHostCommand(char* Buffer, int nBuffersize);

    unsigned ComputeNextFifoWritePosition();
    bool IsFifoFree();
    // 0 once the FIFO is free, 1 after 10 waits (100 ms each on Linux, 10 ms on Windows).
    int WaitForFreeFifoSpace();

    int GetType() const { return m_nType; }
    int GetSerialNumber() const { return m_nSerialNumber; }
    DeviceNodeHandle GetDriverHandle() const { return m_DriverHandle.load(); }
    bool IsRootComplex() const { return m_bIsRootComplex; }
    IHostCommandIfc* GetHostCommandIfc() const { return m_pHostCommandIfc; }
    const char* GetFirmwareVersion() const { return m_szFirmwareVersion; }
    // Keeps at most kFirmwareVersionSize - 1 characters.
    void SetFirmwareVersion(const char* szFirmwareVersion);
    unsigned GetTransferBlockSize() const { return m_nTransferBlockSize; }
    // False, keeping the old size, for a block larger than the FIFO.
    bool SetTransferBlockSize(unsigned nTransferBlockSize);
    unsigned GetNextWritePosition() const { return m_nNextWritePosition; }

    void run() override;

private:
    bool HasPages() const;
    int QueryBlock(std::uint32_t nHostMessage, char* Data, unsigned nOffset, unsigned nBytes);

    // Written by Close while other devices' executer threads may still send through it.
    std::atomic<DeviceNodeHandle> m_DriverHandle;
    PCIeSharedMemoryStruct* m_DriverSharedMemory;
    char* m_pDriverFpga;
    int m_nType;
    int m_nSerialNumber;
    int m_nMinor;
    char m_szFirmwareVersion[kFirmwareVersionSize];
    std::uint32_t m_nTransferBlockSize;
    std::uint32_t m_nNextWritePosition;
    std::uint32_t m_nOperationTimeoutMs;
    // Written by one thread and polled by the other.
    std::atomic<bool> m_bAbort;
    std::atomic<bool> m_bAborted;
    IHostCommandIfc* m_pHostCommandIfc;
    CExecuterThread m_ExecuterThread;
    bool m_bIsRootComplex;
    // Windows: the events of the host-command wait and of the register wait; 0 on Linux.
    std::uint64_t m_EventEx;
    std::uint64_t m_EventEx_Reg;
};

}  // namespace Brantel

#endif
