// A program started for a test: arguments and extra environment given, its standard output and
// standard error read as one stream, its standard input written piece by piece, so a test can act
// while the program waits. Every wait has a bound.
#ifndef TESTSUPPORT_CHILD_PROCESS_H
#define TESTSUPPORT_CHILD_PROCESS_H

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
    std::vector<std::string> extraEnvironment;  // "NAME=value" entries added to this process's environment
    bool dropLibraryPath = false;               // no LD_LIBRARY_PATH: the child finds libraries by its run path
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, ChildOptions options = {});
    // Kills the program when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }
    // Reads output until it contains text or the bound passes; true when it does.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds bound);
    // Writes all of text, reading output meanwhile so that a talkative program cannot block it;
    // false when the input is closed or the bound passed first.
    bool send(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(10));
    void closeInput();
    // Waits for the program to end, reading its output; its exit code, or -1 when it was killed by
    // a signal or did not end within the bound.
    int waitForExit(std::chrono::milliseconds bound);
    // Whether the program has ended and was reaped.
    bool ended() const { return m_reaped; }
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

}  // namespace testsupport

#endif
