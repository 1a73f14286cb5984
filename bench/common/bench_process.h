// A child process for benchmarks: a simulated instrument pinned to one CPU.
#ifndef BENCH_COMMON_BENCH_PROCESS_H
#define BENCH_COMMON_BENCH_PROCESS_H

#include <string>
#include <vector>

namespace bench {

class ChildProcess {
public:
    // Starts program with args on the given CPU (-1: anywhere) and waits, at
    // most timeoutMs, for a line on its standard output starting with readyPrefix.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, int cpu,
                 const std::string& readyPrefix, int timeoutMs);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool ready() const { return m_ready; }

private:
    int m_pid = -1;
    bool m_ready = false;
};

// Pins the calling thread to one CPU; false when that is not possible.
bool PinToCpu(int cpu);
int CpuCount();

// Runs a command line and returns its standard output (empty on failure).
std::string RunAndCapture(const std::vector<std::string>& argv, int cpu);

}  // namespace bench

#endif
