/*
 * Runs a program through fork and execve, with its standard input fed from one pipe and both
 * standard output and standard error sent into another, which the parent collects in m_output.
 * Every wait turns its bound into a steady-clock deadline and polls with the time left. readSome
 * is the one reader that waitForOutput, send and waitForExit all use, and it closes the output
 * descriptor at end of file. The destructor kills and reaps a child that waitForExit has not
 * reaped.
 */
#include "child_process.h"

#include "wait_until.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The environment of this process, copied into the child's envp.
extern char** environ;

namespace testsupport {

namespace {

constexpr char kLibraryPath[] = "LD_LIBRARY_PATH=";

// Time left until the deadline; zero or negative once it has passed, which callers treat as the
// end of the bound.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, ChildOptions options)
{
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these pipe ends out of the started program. The child's dup2 copies onto 0,
    // 1 and 2 do not carry the flag, so only those survive execve.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    // argv[0] is the program path. argStorage owns the strings that argv points into, so argv
    // stays valid until execve in the child.
    std::vector<std::string> argStorage{program};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStorage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStorage;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // With dropLibraryPath set, entries starting with "LD_LIBRARY_PATH=" are skipped; the
        // minus 1 leaves the array's NUL out, so only the prefix is compared.
        if (!options.dropLibraryPath || std::strncmp(*variable, kLibraryPath, sizeof kLibraryPath - 1) != 0) {
            envStorage.emplace_back(*variable);
        }
    }
    // Extra entries follow the inherited ones, so a name present in both appears twice.
    envStorage.insert(envStorage.end(), options.extraEnvironment.begin(), options.extraEnvironment.end());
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
        // A failed execve ends the child with status 127, so a missing program shows up as exit
        // code 127 from waitForExit and not as a failed constructor.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes the ends the child uses, so that the output pipe reaches end of file once
    // the child side has closed its copies.
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return;
    }
    // Set for the whole process, so writing to a child that closed its input fails with EPIPE
    // instead of killing the test; send then closes the input.
    signal(SIGPIPE, SIG_IGN);
    m_pid = pid;
    m_toChild = toChild[1];
    m_fromChild = fromChild[0];
}

ChildProcess::~ChildProcess()
{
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

// Returns true on data, on timeout and on EINTR; returns false at end of file or on a read error,
// both of which close the descriptor. A poll failure other than EINTR also returns false but
// leaves the descriptor open.
bool ChildProcess::readSome(std::chrono::milliseconds bound)
{
    if (m_fromChild < 0) {
        return false;
    }
    pollfd fd{m_fromChild, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(bound.count()));
    if (ready <= 0) {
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
    // After this, m_fromChild is -1, so every later readSome returns false at once and
    // waitForExit's drain loop stops.
    close(m_fromChild);
    m_fromChild = -1;
    return false;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (m_output.find(text) == std::string::npos) {
        const std::chrono::milliseconds left = Left(deadline);
        if (left.count() <= 0 || !readSome(left)) {
            return m_output.find(text) != std::string::npos;
        }
    }
    return true;
}

bool ChildProcess::send(const std::string& text, std::chrono::milliseconds bound)
{
    if (m_toChild < 0) {
        // With the input already closed, only an empty text counts as sent.
        return text.empty();
    }
    // F_SETFL with O_NONBLOCK alone replaces the status flags, so no write blocks and only the
    // poll bound decides how long send waits.
    fcntl(m_toChild, F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t written = 0;
    while (written < text.size()) {
        const std::chrono::milliseconds left = Left(deadline);
        if (left.count() <= 0) {
            return false;
        }
        // Output is watched too, so the loop drains a child that is busy writing while its input
        // pipe is full.
        pollfd fds[2] = {{m_toChild, POLLOUT, 0}, {m_fromChild, POLLIN, 0}};
        // Once the output has closed, only the input is polled, and fds[1].revents keeps its
        // initial 0.
        if (poll(fds, m_fromChild >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return false;
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            readSome(std::chrono::milliseconds(0));
        }
        if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(m_toChild, text.data() + written, text.size() - written);
            // EAGAIN and EINTR add nothing and the loop retries; any other error, EPIPE included,
            // closes the input.
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                closeInput();
                return false;
            }
            written += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    return true;
}

void ChildProcess::closeInput()
{
    if (m_toChild >= 0) {
        close(m_toChild);
        m_toChild = -1;
    }
}

int ChildProcess::waitForExit(std::chrono::milliseconds bound)
{
    if (m_pid <= 0) {
        return -1;
    }
    // A reaped child returns its stored code; a child that died by a signal stored -1 there.
    if (m_reaped) {
        return m_exitCode;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Drains output until end of file or the deadline, so a child blocked on a full output pipe
    // can still finish.
    while (m_fromChild >= 0) {
        const std::chrono::milliseconds left = Left(deadline);
        if (left.count() <= 0 || !readSome(left)) {
            break;
        }
    }
    // The output closed: the process is ending, without a notification of its own to wait on.
    int status = 0;
    // The bound is clamped to zero when draining used up the whole deadline.
    const bool ended = waitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                 std::max(Left(deadline), std::chrono::milliseconds(0)));
    if (!ended) {
        return -1;
    }
    m_reaped = true;
    // A signal ending the child is stored in m_signal, and -1 is returned with m_exitCode left at
    // -1.
    if (WIFSIGNALED(status)) {
        m_signal = WTERMSIG(status);
        return -1;
    }
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
}

}  // namespace testsupport
