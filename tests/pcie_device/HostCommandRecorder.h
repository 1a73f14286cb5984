// A driver interface for the device's host commands that records what it is asked, answers with
// set results, and can hold each command until the test lets it go.
#ifndef PCIE_DEVICE_HOST_COMMAND_RECORDER_H
#define PCIE_DEVICE_HOST_COMMAND_RECORDER_H

#include "IHostCommandIfc.h"
#include "IHwPCIeClientDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace devicetest {

// One recorded command. Fields a command does not carry stay at their defaults: a scan fills only
// what and originator, and an unlink has no slave fields.
struct HostCall {
    std::string what;  // "scan", "link", "unlink"
    unsigned type = 0;
    int serial = 0;
    unsigned slaveType = 0;
    int slaveSerial = 0;
    Brantel::IHwPCIeClientDevice* originator = nullptr;
};

// Every command follows the same steps. enter() logs the call and may block while held. The answer
// is then read under the mutex. leave() logs the end and counts the call finished. Tests follow
// the first and last steps through waitForCalls and waitForFinished.
class HostCommandRecorder : public Brantel::IHostCommandIfc {
public:
    static constexpr std::chrono::seconds kBound{10};

    int Scan(Brantel::IHwPCIeClientDevice* i_pOriginator, char** pszResponse) override
    {
        HostCall call;
        call.what = "scan";
        call.originator = i_pOriginator;
        enter(call);
        *pszResponse = nullptr;
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            reply = m_scanReply;
        }
        // An empty reply gives no buffer at all. Otherwise the text is copied with its terminator
        // into a new[] buffer, which this class never frees.
        if (!reply.empty()) {
            *pszResponse = new char[reply.size() + 1];
            std::memcpy(*pszResponse, reply.c_str(), reply.size() + 1);
        }
        leave("scan");
        return 0;
    }

    int LinkDevices(unsigned devicetypeMaster, int nSerialMaster, unsigned devicetypeSlave, int nSerialSlave) override
    {
        HostCall call;
        call.what = "link";
        call.type = devicetypeMaster;
        call.serial = nSerialMaster;
        call.slaveType = devicetypeSlave;
        call.slaveSerial = nSerialSlave;
        enter(call);
        // Read after enter(), so a result set while the command was held is the one returned.
        const int result = linkResult();
        leave("link");
        return result;
    }

    int UnlinkDevice(unsigned devicetypeMaster, int nSerialMaster) override
    {
        HostCall call;
        call.what = "unlink";
        call.type = devicetypeMaster;
        call.serial = nSerialMaster;
        enter(call);
        const int result = unlinkResult();
        leave("unlink");
        return result;
    }

    void setScanReply(const std::string& reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scanReply = reply;
    }
    void setLinkResult(int result)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_linkResult = result;
    }
    void setUnlinkResult(int result)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unlinkResult = result;
    }

    // Commands entered from now on wait inside the interface until release().
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        // Wakes every command waiting in enter(). Each one goes on once it sees m_held false.
        m_changed.notify_all();
    }

    // True once `count` calls have entered, false when the bound passed first.
    bool waitForCalls(std::size_t count, std::chrono::milliseconds bound = kBound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is checked before any waiting, so calls that entered earlier already
        // count. Every notify re-checks it.
        return m_changed.wait_for(lock, bound, [&] { return m_calls.size() >= count; });
    }
    // True once `count` calls have returned.
    bool waitForFinished(std::size_t count, std::chrono::milliseconds bound = kBound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_finished >= count; });
    }

    // Returns a copy, so the caller can inspect it while commands keep arriving.
    std::vector<HostCall> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // "<what>-begin" and "<what>-end" in the order they happened.
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    int linkResult()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_linkResult;
    }
    int unlinkResult()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unlinkResult;
    }
    void enter(const HostCall& call)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        m_events.push_back(call.what + "-begin");
        // Notifies before blocking, so waitForCalls sees this call even while it is held. If the
        // bound passes while still held, the command goes on anyway.
        m_changed.notify_all();
        // Bounded, so that a faulty device cannot hang the test run.
        m_changed.wait_for(lock, kBound, [&] { return !m_held; });
    }
    void leave(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(what + "-end");
        // Counted only after the answer has been produced, so waitForFinished(n) means n commands
        // are past that point.
        ++m_finished;
        m_changed.notify_all();
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    // One variable for every change (a call entering, a call finishing, a release), so each waiter
    // re-checks its own predicate.
    std::condition_variable m_changed;
    std::vector<HostCall> m_calls;
    std::vector<std::string> m_events;
    std::size_t m_finished = 0;
    std::string m_scanReply;
    int m_linkResult = 0;
    int m_unlinkResult = 0;
    bool m_held = false;
};

}  // namespace devicetest

#endif
