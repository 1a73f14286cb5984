/*
 * Implements the console and clock services for POSIX terminals. ReadKey switches standard input
 * to no-echo, non-canonical mode just for one read, through a scoped RawTerminal whose destructor
 * restores the saved settings. A signal that arrives meanwhile restores the same saved settings
 * through a handler. Sleep, clock and yield map directly onto the standard library and the
 * scheduler.
 */
#include "console.h"

#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Shared by RawTerminal and the signal handler, because the handler cannot reach the object.
termios g_savedTerminal;
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// A signal during a raw read must not leave the terminal without echo.
extern "C" void RestoreTerminalAndRaise(int signalNumber)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    // The default action is restored first, so the raised signal ends or stops the process as it
    // would have without the handler.
    std::raise(signalNumber);
}

class RawTerminal {
public:
    RawTerminal()
    {
        if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        termios raw = g_savedTerminal;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // VMIN 1 with VTIME 0 makes each read return as soon as one byte arrives.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        for (int i = 0; i < kSignalCount; ++i) {
            previous_[i] = std::signal(kRestoreSignals[i], RestoreTerminalAndRaise);
        }
        // Set before raw mode is tried, so the destructor restores the previous handlers even if
        // tcsetattr failed.
        installed_ = true;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal()
    {
        if (active_)
            tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
        if (!installed_)
            return;
        for (int i = 0; i < kSignalCount; ++i) {
            if (previous_[i] != SIG_ERR)
                std::signal(kRestoreSignals[i], previous_[i]);
        }
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    static constexpr int kSignalCount = sizeof kRestoreSignals / sizeof kRestoreSignals[0];
    bool installed_ = false;
    bool active_ = false;
    void (*previous_[kSignalCount])(int) = {};
};

}  // namespace

int ReadKey()
{
    // Flushed so that a prompt without a newline appears before the read blocks.
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO))
        return ReadInputChar();
    RawTerminal raw;
    return ReadInputChar();
}

int ReadInputChar()
{
    int c = std::getchar();
    return c == EOF ? kEndOfInput : c;
}

void SleepMilliseconds(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t MillisecondClock()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void YieldToOtherThreads()
{
    sched_yield();
}

// Linux reaches raw Ethernet without a packet driver service: nothing to start or stop.
bool ControlPacketService(bool)
{
    return true;
}
