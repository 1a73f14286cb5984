/*
 * Implements the console and clock services for Windows and starts or stops the packet driver's
 * service through the service control manager. ReadKey reads one unechoed key from a console and
 * falls back to the C library when input is redirected. ControlPacketService opens the manager and
 * then the service, each held by a ServiceHandle that closes it on return, and prints the system's
 * error text on any failure.
 */
#include "console.h"

#include <conio.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <thread>

namespace {

constexpr wchar_t kPacketService[] = L"ZERADEDUZUVO";
constexpr DWORD kAllAccess = 0xF003F;
constexpr DWORD kMessageChars = 255;

// Closes a service manager or service handle at scope end.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle()
    {
        if (handle_)
            CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE get() const { return handle_; }

private:
    SC_HANDLE handle_;
};

void PrintServiceFailure(bool start)
{
    // Read first, before any later call can overwrite the thread's last error.
    const DWORD error = GetLastError();
    wchar_t text[kMessageChars + 1] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, kMessageChars, nullptr);
    // The system's text ends in its own line break; the message adds one.
    for (wchar_t* end = text + std::wcslen(text); end > text && (end[-1] == L'\n' || end[-1] == L'\r');)
        *--end = L'\0';
    std::wprintf(L"%ls failed to %ls: %ls\n", kPacketService, start ? L"start" : L"stop", text);
    std::fflush(stdout);
}

// Asking for the state that already holds succeeds with no request sent. A stop returns as soon as
// the request is accepted, without waiting for the service to stop.
bool RequestService(SC_HANDLE service, bool start)
{
    SERVICE_STATUS_PROCESS status;
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed))
        return false;
    const bool running = status.dwCurrentState == SERVICE_RUNNING;
    if (start)
        return running || StartServiceW(service, 0, nullptr);
    if (!running)
        return true;
    SERVICE_STATUS stopped;
    return ControlService(service, SERVICE_CONTROL_STOP, &stopped) != 0;
}

}  // namespace

int ReadKey()
{
    std::fflush(stdout);
    // A console reads one key without echo; redirected input goes through the C library.
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        return ReadInputChar();
    return _getch();
}

int ReadInputChar()
{
    int c = std::getchar();
    return c == EOF ? kEndOfInput : c;
}

void SleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

uint64_t MillisecondClock()
{
    // Milliseconds since system start, so only differences between readings carry meaning.
    return GetTickCount64();
}

void YieldToOtherThreads()
{
    SwitchToThread();
}

bool ControlPacketService(bool start)
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, kAllAccess));
    if (!manager.get()) {
        PrintServiceFailure(start);
        return false;
    }
    // The service, declared after the manager, is closed before it when the function returns.
    ServiceHandle service(OpenServiceW(manager.get(), kPacketService, kAllAccess));
    if (!service.get() || !RequestService(service.get(), start)) {
        PrintServiceFailure(start);
        return false;
    }
    return true;
}
