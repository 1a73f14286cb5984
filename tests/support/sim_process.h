// Starts sim_lan_instrument for a test and stops it again.
//
//   simsupport::SimProcess sim({"--type", "NEL", "--firmware", "3.20.340"});
//   open sim.resource()   // "TCPIP::127.0.0.N::5025::SOCKET"
//
// Each instance listens on a loopback address of its own (127.0.0.2 .. 127.0.0.254) at port 5025,
// so tests may run in parallel. The constructor returns once the simulator listens and throws
// std::runtime_error when it cannot be started. The simulator is also stopped when the thread that
// created the SimProcess ends (so a crashed test leaves none behind): keep the object on that thread.
#ifndef SIMSUPPORT_SIM_PROCESS_H
#define SIMSUPPORT_SIM_PROCESS_H

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace simsupport {

struct SimConfig {
    std::vector<std::string> args;  // further sim_lan_instrument options (--type, --blob, ...)
    std::string address;            // empty: pick a free loopback address
    int port = 5025;                // 0: let the simulator pick a free port
    bool record = false;            // record received lines in a temporary file (recordedLines)
    std::chrono::milliseconds startTimeout{10000};
};

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args = {});
    explicit SimProcess(SimConfig config);
    // Stops the simulator (SIGTERM, then SIGKILL after a bounded wait), reaps it and removes the
    // record file.
    ~SimProcess();

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    // "TCPIP::<address>::<port>::SOCKET"
    std::string resource() const;
    int pid() const { return m_pid; }

    // Every line the simulator received so far, without line feeds (needs SimConfig::record). The
    // simulator records a line before executing it, so a line whose reply arrived is here.
    std::vector<std::string> recordedLines() const;
    // Waits until at least `count` lines are recorded or the timeout passes; returns what is there.
    std::vector<std::string> waitForRecordedLines(std::size_t count,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    const std::string& recordPath() const { return m_recordPath; }

    // Sends SIGTERM and waits; returns the exit status (0 for a clean stop) or -1 when it had to
    // be killed or was stopped already.
    int stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The simulator binary of this build tree.
    static std::string binaryPath();

private:
    bool start(const SimConfig& config, const std::string& address, std::string& failure);

    std::string m_address;
    int m_port = 0;
    int m_pid = -1;
    std::string m_recordPath;
};

}  // namespace simsupport

#endif
