// Runs one host command of an instrument at a time, away from the device thread, so that a scan
// that queries other instruments does not hold up the device's interrupt wait.
#ifndef BRANTEL_EXECUTER_THREAD_H
#define BRANTEL_EXECUTER_THREAD_H

#include "BaseThread.h"
#include "HostCommandProtocol.h"
#include "relay_export.h"

namespace Brantel {

class CHwPCIeClientDevice;

class RELAY_EXPORT_SO CExecuterThread : public CBaseThread {
public:
    CExecuterThread();
    ~CExecuterThread() override;

    // Waits for the previous command to end, then starts this one: the text after "SPHC01:", at
    // most nLength bytes of it. Unknown commands start nothing.
    void Execute(CHwPCIeClientDevice* pDevice, const char* pCommand, int nLength);

    void run() override;

private:
    void AnswerOutOfBand(int result);

    CHwPCIeClientDevice* m_pDevice;
    CMD m_Cmd;
    int m_nSlaveType;
    int m_nSlaveSerial;
    bool m_bArgumentsValid;
};

}  // namespace Brantel

#endif
