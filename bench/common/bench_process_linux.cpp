/*
 * Linux helpers for benchmarks that fork a child, pin it to one CPU with sched_setaffinity and
 * connect its standard output to a pipe. ChildProcess reads that output until a line starting with
 * the ready prefix appears or the timeout passes. Its destructor sends SIGTERM and reaps the
 * child. RunAndCapture runs a program to completion and keeps its output only on a zero exit.
 */
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench_process.h"

namespace bench {

namespace {

void PinProcess(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // The result is ignored, so a child whose pinning fails runs unpinned.
    sched_setaffinity(0, sizeof set, &set);
}

std::vector<char*> ArgvOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool PinToCpu(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

int CpuCount()
{
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, int cpu,
                           const std::string& readyPrefix, int timeoutMs)
{
    int out[2];
    // O_CLOEXEC keeps the pipe ends out of the new program, while the duplicate made by dup2 has
    // no such flag and stays open as stdout.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // Built before fork, so the child only calls prctl, affinity, dup2 and execv.
    const std::vector<char*> argv = ArgvOf(all);
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the benchmark
        PinProcess(cpu);
        dup2(out[1], STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        // _exit skips atexit handlers and does not flush stdio buffers copied from the parent.
        _exit(127);
    }
    // Without closing its own write end, the parent's read would never see end of file when the
    // child exits.
    close(out[1]);
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0 && !m_ready) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry{out[0], POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, static_cast<size_t>(got));
        // The whole text seen so far is searched on each read, so a prefix split across reads is
        // still found: "boot\nRE" then "ADY 1" matches "READY" after "\n".
        m_ready = seen.rfind(readyPrefix, 0) == 0 || seen.find("\n" + readyPrefix) != std::string::npos;
    }
    close(out[0]);
}

ChildProcess::~ChildProcess()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child so no zombie remains.
    waitpid(m_pid, &status, 0);
}

std::string RunAndCapture(const std::vector<std::string>& args, int cpu)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    const std::vector<char*> argv = ArgvOf(args);
    const pid_t pid = fork();
    if (pid == 0) {
        PinProcess(cpu);
        dup2(out[1], STDOUT_FILENO);
        // execv does no PATH search, so argv[0] must be a path to the program.
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    // Reads until end of file, when every copy of the write end is closed.
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A nonzero exit or death by signal discards whatever output was read.
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? text : std::string();
}

}  // namespace bench
