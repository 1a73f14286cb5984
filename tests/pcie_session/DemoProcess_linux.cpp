/*
 * Runs a program under fork/execve with its standard input fed from one pipe and its standard
 * output and standard error sharing a second pipe, so a test can watch output, write input and
 * reap the child, each within a time bound. On any failure the constructor leaves m_pid at -1, and
 * the later methods check for that. readSome is the single reader: it appends to m_output and
 * closes the read end at end of output. waitForOutput and waitForExit both loop over readSome
 * against one steady_clock deadline each. waitForExit reaps at most once and caches the outcome,
 * and the destructor kills and reaps a child that was never reaped.
 */
#include "DemoProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

DemoProcess::DemoProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment)
{
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC means the child keeps only the copies that dup2 places on descriptors 0 to 2. The
    // original pipe ends close at execve, so the child does not hold the write end of its own
    // input.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    // argv[0] is the program path. The strings live in argStorage, which is not changed after
    // data() is taken, so the pointers stay valid up to execve.
    std::vector<std::string> argStorage{program};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStorage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The child gets the parent's whole environment, followed by the extra "NAME=value" entries.
    std::vector<std::string> envStorage;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        envStorage.emplace_back(*variable);
    }
    envStorage.insert(envStorage.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStorage) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(fromChild[1], STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the parent's atexit handlers and stream
        // flushing, and the parent sees exit code 127.
        _exit(127);
    }
    // The parent closes the child's pipe ends; otherwise the read end would never report end of
    // output, because the parent would still hold a writer.
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return;
    }
    // Process-wide: writing to a child that has exited then fails with an error instead of killing
    // the test process.
    signal(SIGPIPE, SIG_IGN);
    m_pid = pid;
    m_toChild = toChild[1];
    m_fromChild = fromChild[0];
}

DemoProcess::~DemoProcess()
{
    // SIGKILL followed by a blocking waitpid, so no zombie is left behind.
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_toChild >= 0) {
        close(m_toChild);
    }
    if (m_fromChild >= 0) {
        close(m_fromChild);
    }
}

bool DemoProcess::readSome(std::chrono::milliseconds bound)
{
    if (m_fromChild < 0) {
        return false;
    }
    pollfd fd{m_fromChild, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(bound.count()));
    if (ready <= 0) {
        // A poll timeout (0) or an interrupted poll counts as "more may come". Any other poll
        // error ends reading.
        return ready == 0 || errno == EINTR;
    }
    char buffer[4096];
    const ssize_t n = read(m_fromChild, buffer, sizeof buffer);
    if (n > 0) {
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) {
        return true;
    }
    // Zero bytes means every writer has closed; a non-EINTR error also lands here. With the
    // descriptor closed, later readSome calls return false at once.
    close(m_fromChild);
    m_fromChild = -1;
    return false;
}

bool DemoProcess::waitForOutput(const std::string& text, std::chrono::milliseconds bound)
{
    // The deadline is fixed once, so many short reads cannot stretch the total wait past the
    // bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (m_output.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(left)) {
            return m_output.find(text) != std::string::npos;
        }
    }
    return true;
}

void DemoProcess::send(const std::string& text)
{
    if (m_toChild >= 0) {
        // A single write call whose result is discarded. With SIGPIPE ignored, a child that has
        // closed its input makes the write fail rather than signal the test.
        const ssize_t n = write(m_toChild, text.data(), text.size());
        (void)n;
    }
}

int DemoProcess::waitForExit(std::chrono::milliseconds bound)
{
    if (m_pid <= 0) {
        return -1;
    }
    // After a signal, m_exitCode is still -1, which matches what the first call returned.
    if (m_reaped) {
        return m_exitCode;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Drains output first, so a child blocked on a full pipe can reach its exit; the loop stops at
    // end of output or at the deadline.
    while (m_fromChild >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(left)) {
            break;
        }
    }
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Returns without reaping; m_reaped stays false, so a later call or the destructor
            // still handles the child.
            return -1;
        }
        // The output closed; the process is ending. Look again shortly.
        pollfd none{-1, 0, 0};
        poll(&none, 1, 5);
    }
    m_reaped = true;
    if (WIFSIGNALED(status)) {
        m_signal = WTERMSIG(status);
        return -1;
    }
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
}
