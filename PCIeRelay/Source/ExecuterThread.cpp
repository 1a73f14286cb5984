#include "ExecuterThread.h"

#include "HwPCIeClientDevice.h"
#include "IHostCommandIfc.h"
#include "PCIeDriverContract.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Brantel {

namespace {
constexpr const char* kExecuterThreadName = "CExecuterThread";
constexpr int kExecuterStackSize = 1048576;
constexpr int kExecuterPriority = 0;
constexpr int kStillRunningChecks = 10000;
constexpr unsigned kStillRunningCheckUs = 1000;
// The answer to a link whose slave no scan can have recorded.
constexpr int kLinkNotListed = 1;
}  // namespace

CExecuterThread::CExecuterThread()
    : CBaseThread(kExecuterThreadName, kExecuterStackSize),
      m_pDevice(nullptr),
      m_Cmd(CMD_UNK),
      m_nSlaveType(0),
      m_nSlaveSerial(0),
      m_bArgumentsValid(true)
{
}

CExecuterThread::~CExecuterThread()
{
    // run() never enables cancellation: this waits for a running command to finish.
    stop();
    wait(0);
}

void CExecuterThread::Execute(CHwPCIeClientDevice* pDevice, const char* pCommand, int nLength)
{
    // Join first: the previous command still reads the fields set below.
    wait(0);
    for (int check = 0; check < kStillRunningChecks && running(); ++check) {
        usleep(kStillRunningCheckUs);
    }
    if (running()) {
        std::fprintf(stderr, "Executer thread still running !!!!!!!!\n");
        // Starting a thread that runs stops the process; this command is dropped instead.
        return;
    }

    if (pCommand == nullptr) {
        return;
    }
    const std::size_t bound = nLength > 0 ? static_cast<std::size_t>(nLength) : kDriverTextSize;
    const HostCommand command = ParseHostCommand(pCommand, strnlen(pCommand, bound));
    m_pDevice = pDevice;
    m_Cmd = command.cmd;
    m_nSlaveType = command.nSlaveType;
    m_nSlaveSerial = command.nSlaveSerial;
    m_bArgumentsValid = command.bArgumentsValid;
    if (m_Cmd == CMD_UNK) {
        return;
    }
    if (!start(kExecuterPriority)) {
        m_Cmd = CMD_UNK;
    }
}

void CExecuterThread::run()
{
    IHostCommandIfc* const pIfc = m_pDevice != nullptr ? m_pDevice->GetHostCommandIfc() : nullptr;
    if (pIfc == nullptr) {
        // A device opened without a driver interface serves no host commands.
        m_Cmd = CMD_UNK;
        return;
    }
    const unsigned type = static_cast<unsigned>(m_pDevice->GetType());
    const int serial = m_pDevice->GetSerialNumber();
    switch (m_Cmd) {
    case CMD_LINK:
        AnswerOutOfBand(m_bArgumentsValid
                            ? pIfc->LinkDevices(type, serial, static_cast<unsigned>(m_nSlaveType), m_nSlaveSerial)
                            : kLinkNotListed);
        break;
    case CMD_UNLINK:
        AnswerOutOfBand(pIfc->UnlinkDevice(type, serial));
        break;
    case CMD_SCAN: {
        char* szReply = nullptr;
        pIfc->Scan(m_pDevice, &szReply);
        const std::unique_ptr<char[]> reply(szReply);
        if (reply) {
            m_pDevice->SendMsg(reply.get(), static_cast<unsigned>(std::strlen(reply.get())));
        }
        break;
    }
    default:
        std::printf("Unknown command received\n");
        break;
    }
    m_Cmd = CMD_UNK;
}

void CExecuterThread::AnswerOutOfBand(int result)
{
    char answer[kHostCommandAnswerSize];
    if (FormatHostCommandAnswer(result, answer, sizeof answer) > 0) {
        m_pDevice->SendOutOfBandMessage(answer);
    }
}

}  // namespace Brantel
