// A packet driver of the tests' own, installed through the driver call table
// (wine has no packet driver): it records what the endpoint asks of it, queues
// frames to be read and may answer each frame written, for example with a
// simulated instrument's register channel.
#ifndef TESTS_WINDOWS_FAKE_PACKET_DRIVER_H
#define TESTS_WINDOWS_FAKE_PACKET_DRIVER_H

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PacketDriver.h"

namespace fakedriver {

// One driver: every handle it opened, the requests it saw, frames waiting to be
// read and at most one read waiting for a frame.
struct FakeDriver {
    std::mutex lock;
    int opens = 0;
    int closes = 0;
    std::vector<DWORD> controlCodes;
    std::wstring boundAdapter;
    std::vector<std::string> written;
    std::deque<std::string> queued;
    struct PendingRead {
        OVERLAPPED* overlapped = nullptr;
        void* buffer = nullptr;
        DWORD size = 0;
    } pending;
    // Copies of each written frame handed back before any answer, as a driver
    // that shows the host its own frames does.
    unsigned echoes = 0;
    // The answer to one written frame, if any; called without the lock held.
    std::function<std::optional<std::string>(const std::string& frame)> answer;

    // Hands the frame to the waiting read, or queues it for the next one.
    void Queue(const std::string& frame);
    bool ReadIsWaiting();
    int OpenHandles();
};

// Installs the driver for the object's lifetime; only one at a time.
class Installed {
public:
    explicit Installed(FakeDriver& driver);
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

}  // namespace fakedriver

#endif
