/*
 * Linux form of RunProcess. It forks the program with standard input fed from one pipe, standard
 * output and standard error merged into another, and the parent's environment minus
 * LD_LIBRARY_PATH plus the extra entries. A single poll loop writes the input in nonblocking
 * chunks while draining output, so a child that fills its output pipe before reading all its input
 * does not stall the run. The loop ends at end of output or at the deadline. On the deadline the
 * child is killed, and in either case it is then reaped.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// The returned pointers point into the strings held in storage, so storage must outlive them and
// must not grow after this call. Extra entries come after the copied ones.
std::vector<char*> ChildEnvironment(std::vector<std::string>& storage, const std::vector<std::string>& extra)
{
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // 16 is the length of "LD_LIBRARY_PATH=", so only that exact name is dropped. A name such
        // as LD_LIBRARY_PATH_X is kept.
        if (std::strncmp(*variable, "LD_LIBRARY_PATH=", 16) != 0)
            storage.emplace_back(*variable);
    }
    storage.insert(storage.end(), extra.begin(), extra.end());
    std::vector<char*> pointers;
    for (std::string& entry : storage)
        pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& extraEnvironment, std::chrono::milliseconds bound)
{
    ProcessResult result;
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these pipe ends out of the executed program. The dup2 copies made in the
    // child do not carry the flag, so only its standard input, output and error survive execve.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return result;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return result;
    }
    // argv[0] is the program path itself.
    std::vector<std::string> argStorage{program};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStorage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStorage;
    std::vector<char*> envp = ChildEnvironment(envStorage, extraEnvironment);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(fromChild[1], STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. The parent then reads exit code 127.
        _exit(127);
    }
    // The parent must close the child's ends, or end of output would never arrive while it still
    // holds the write end.
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return result;
    }
    // Ignoring SIGPIPE turns a write to a child that stopped reading into an error return instead
    // of ending the test process. The setting is process-wide.
    signal(SIGPIPE, SIG_IGN);
    // Nonblocking, so write returns a partial count instead of blocking when the pipe is full.
    fcntl(toChild[1], F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + bound;
    size_t written = 0;
    int writeFd = toChild[1];
    // Empty input closes the pipe at once, so the child sees end of input immediately.
    if (input.empty()) {
        close(writeFd);
        writeFd = -1;
    }
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fds[2] = {{fromChild[0], POLLIN, 0}, {writeFd, POLLOUT, 0}};
        // Once the write end is closed, only the output descriptor is polled. Each wait is capped
        // by the time left.
        int ready = poll(fds, writeFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        // POLLERR or POLLHUP also triggers a write, so the write fails and the pipe is closed
        // instead of being polled again.
        if (writeFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t n = write(writeFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // On a write error the rest of the input is dropped. The child then sees end of input,
            // and its output still decides the result.
            if (n < 0 || written == input.size()) {
                close(writeFd);
                writeFd = -1;
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[4096];
            ssize_t n = read(fromChild[0], buffer, sizeof buffer);
            if (n > 0) {
                result.output.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                open = false;
            }
        }
    }
    if (writeFd >= 0)
        close(writeFd);
    close(fromChild[0]);
    // The kill happens only on timeout, so waitpid below cannot block on a child that has overrun
    // its bound.
    if (result.timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code is set only for a normal exit within the bound. A signal death or a timeout
    // leaves -1.
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}
