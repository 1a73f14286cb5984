/*
 * Starts the simulator binary as a child on a loopback address and learns that it is ready from a
 * line the simulator writes to descriptor 3. The constructor picks addresses; start builds the
 * command line, forks with a parent-death signal and parses "listening <address>:<port>". Any
 * other outcome is returned as a failure string, and only "address in use" makes the constructor
 * try another address. stop and the destructor end the simulator with SIGTERM and then SIGKILL,
 * every reap bounded by a deadline, and recorded lines are read back from a temporary file that is
 * passed with --record.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include "wait_until.h"

#ifndef SIM_LAN_INSTRUMENT_PATH
#error "SIM_LAN_INSTRUMENT_PATH must name the sim_lan_instrument binary"
#endif

namespace simsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptor number passed as --ready-fd; the child places the write end of the readiness pipe
// there.
constexpr int kReadyFd = 3;
constexpr int kExitAddressInUse = 3;  // the simulator's status for a taken address
constexpr int kFirstHost = 2;
constexpr int kHostCount = 253;  // 127.0.0.2 .. 127.0.0.254

// Milliseconds left until the deadline, clamped at zero for use as a poll timeout; zero makes poll
// return at once.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the child to end, at most until the deadline; its status, or nothing on timeout.
bool waitForExit(int pid, Clock::time_point deadline, int& status)
{
    // A pidfd becomes readable when the process ends, so poll waits until the exit or the
    // deadline, and the waitpid that follows reaps without blocking.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd pfd{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&pfd, 1, remainingMs(deadline));
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready <= 0)
            return false;
        return ::waitpid(pid, &status, 0) == pid;
    }
    // Kernels without pidfd: ask again until the deadline.
    pid_t done = 0;
    // waitpid returns 0 while the child runs. A -1 error also ends the wait, but then fails the
    // comparison with pid.
    testsupport::waitUntil([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; },
                           std::chrono::milliseconds(remainingMs(deadline)));
    return done == pid;
}

int exitStatus(int status)
{
    // An end by signal maps to -1, the same value stop returns after a kill.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Spreads concurrent test processes over the address range.
int firstHostIndex()
{
    static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u};
    return static_cast<int>(next.fetch_add(37) % kHostCount);
}

}  // namespace

namespace {
SimConfig withArgs(std::vector<std::string> args)
{
    SimConfig config;
    config.args = std::move(args);
    return config;
}
}  // namespace

SimProcess::SimProcess(std::vector<std::string> args) : SimProcess(withArgs(std::move(args))) {}

SimProcess::SimProcess(SimConfig config)
{
    // The record file is created empty before any attempt, so every attempt passes the same path
    // and recordedLines can read it before the simulator writes.
    if (config.record) {
        char path[] = "/tmp/sim_record_XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0)
            throw std::runtime_error(std::string("SimProcess: cannot create record file: ") + std::strerror(errno));
        ::close(fd);
        m_recordPath = path;
    }
    std::string failure;
    if (!config.address.empty()) {
        // A configured address gets a single attempt.
        if (start(config, config.address, failure))
            return;
    } else {
        const int first = firstHostIndex();
        for (int attempt = 0; attempt < kHostCount; ++attempt) {
            const std::string address = "127.0.0." + std::to_string(kFirstHost + (first + attempt) % kHostCount);
            if (start(config, address, failure))
                return;
            // Any other failure, such as a timeout or a bad exit, ends the search.
            if (failure != "address in use")
                break;
        }
    }
    // No simulator was started, and a throwing constructor never reaches the destructor, so the
    // record file is removed here.
    if (!m_recordPath.empty())
        ::unlink(m_recordPath.c_str());
    throw std::runtime_error("SimProcess: cannot start " + binaryPath() + ": " + failure);
}

bool SimProcess::start(const SimConfig& config, const std::string& address, std::string& failure)
{
    std::vector<std::string> args{binaryPath()};
    args.insert(args.end(), config.args.begin(), config.args.end());
    // The address, port and readiness options come after the caller's arguments.
    args.insert(args.end(),
                {"--address", address, "--port", std::to_string(config.port), "--ready-fd", std::to_string(kReadyFd)});
    if (!m_recordPath.empty())
        args.insert(args.end(), {"--record", m_recordPath});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the simulator except for the copy on kReadyFd, made below
    // without the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        failure = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The simulator's standard output goes to /dev/null, while standard error stays inherited; if
    // the open fails, standard output is inherited too.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec. A test that crashes must not leave its
        // simulator behind (holding the address and the test runner's output pipe), so the
        // simulator gets SIGTERM when the thread that started it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended between fork and prctl, no death signal would ever come, so the
        // child exits instead of running on.
        if (::getppid() != parent)
            ::_exit(127);
        // dup2 leaves the new descriptor open across exec; a descriptor that already is kReadyFd
        // needs its close-on-exec flag cleared.
        if (pipeFds[1] == kReadyFd)
            ::fcntl(kReadyFd, F_SETFD, 0);
        else
            ::dup2(pipeFds[1], kReadyFd);
        if (devNull >= 0)
            ::dup2(devNull, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (devNull >= 0)
        ::close(devNull);
    // Fork failed: the read end is closed too, since no child will write to it.
    if (pid < 0) {
        ::close(pipeFds[0]);
        failure = std::string("fork: ") + std::strerror(errno);
        return false;
    }

    // The readiness line, or end of file when the simulator exits first.
    const Clock::time_point deadline = Clock::now() + config.startTimeout;
    std::string line;
    bool eof = false;
    // Reads until a line feed arrives, the simulator closes the pipe, or the deadline passes; poll
    // gets only the time left.
    while (line.find('\n') == std::string::npos && !eof) {
        pollfd pfd{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&pfd, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            eof = true;
        else
            line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);

    const std::string prefix = "listening " + address + ":";
    // Only a first line starting with exactly this prefix counts. The port is parsed from what
    // follows it, which gives the chosen port when config.port is 0.
    if (line.rfind(prefix, 0) == 0 && line.find('\n') != std::string::npos) {
        m_pid = pid;
        m_address = address;
        m_port = std::atoi(line.c_str() + prefix.size());
        return true;
    }

    int status = 0;
    // The deadline passed without end of file, so the simulator is still running; it is killed and
    // reaped.
    if (!eof) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, Clock::now() + std::chrono::seconds(5), status);
        failure = "no readiness line within " + std::to_string(config.startTimeout.count()) + " ms";
        return false;
    }
    // End of file came without a line. A process still there after 5 s is killed and reported
    // without its exit status.
    if (!waitForExit(pid, Clock::now() + std::chrono::seconds(5), status)) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, Clock::now() + std::chrono::seconds(5), status);
        failure = "closed its readiness pipe without a readiness line";
        return false;
    }
    // The exit status decides whether the constructor tries the next address.
    failure = exitStatus(status) == kExitAddressInUse ? "address in use"
                                                      : "exited with status " + std::to_string(exitStatus(status));
    return false;
}

SimProcess::~SimProcess()
{
    // stop returns -1 at once when the simulator was already stopped, so an earlier explicit stop
    // leaves this call nothing to do.
    stop();
    if (!m_recordPath.empty())
        ::unlink(m_recordPath.c_str());
}

int SimProcess::stop(std::chrono::milliseconds timeout)
{
    if (m_pid < 0)
        return -1;
    const int pid = m_pid;
    // Cleared before signalling, so a second stop, including the destructor's, never signals a pid
    // that may have been reused.
    m_pid = -1;
    int status = 0;
    ::kill(pid, SIGTERM);
    if (waitForExit(pid, Clock::now() + timeout, status))
        return exitStatus(status);
    ::kill(pid, SIGKILL);
    waitForExit(pid, Clock::now() + std::chrono::seconds(5), status);
    return -1;
}

std::string SimProcess::resource() const
{
    return "TCPIP::" + m_address + "::" + std::to_string(m_port) + "::SOCKET";
}

std::vector<std::string> SimProcess::recordedLines() const
{
    std::vector<std::string> lines;
    if (m_recordPath.empty())
        return lines;
    std::ifstream file(m_recordPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only whole lines: the simulator may be writing the next one.
    std::size_t start = 0;
    // A trailing fragment without a line feed is left out.
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

std::vector<std::string> SimProcess::waitForRecordedLines(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::vector<std::string> lines;
    // Rereads the file every 2 ms; lines keeps the last result even when the count is never
    // reached.
    testsupport::waitUntil(
        [&] {
            lines = recordedLines();
            return lines.size() >= count;
        },
        timeout, std::chrono::milliseconds(2));
    return lines;
}

std::string SimProcess::binaryPath()
{
    // Fixed at build time; the #error above makes the macro required.
    return SIM_LAN_INSTRUMENT_PATH;
}

}  // namespace simsupport
