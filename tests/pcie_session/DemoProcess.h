// NelDriverDemo as a user drives it: started with arguments and environment, its output watched,
// its standard input written piece by piece, so a test can act while the program waits.
#ifndef PCIE_SESSION_DEMO_PROCESS_H
#define PCIE_SESSION_DEMO_PROCESS_H

#include <chrono>
#include <string>
#include <vector>

class DemoProcess {
public:
    // extraEnvironment: "NAME=value" entries added to this process's environment.
    DemoProcess(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnvironment);
    // Kills the program when it still runs.
    ~DemoProcess();
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }
    // Reads output until it contains text or the bound passes; true when it does.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds bound);
    void send(const std::string& text);
    // Waits for the program to end, reading its output; its exit code, or -1 when it was killed
    // by a signal or did not end within the bound.
    int waitForExit(std::chrono::milliseconds bound);
    // -1 while running or when it ended by exit; the signal that ended it otherwise.
    int terminatingSignal() const { return m_signal; }
    const std::string& output() const { return m_output; }

private:
    // Reads what is there within the bound; false at the end of output.
    bool readSome(std::chrono::milliseconds bound);

    int m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    bool m_reaped = false;
    int m_signal = -1;
    int m_exitCode = -1;
    std::string m_output;
};

#endif
