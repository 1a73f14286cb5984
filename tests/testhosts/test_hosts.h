// The simulated instruments a network test runs among, as scripts/testhosts.sh
// set them up: their addresses, interfaces and MAC addresses, and the frames
// they recorded.
#ifndef TESTS_TESTHOSTS_TEST_HOSTS_H
#define TESTS_TESTHOSTS_TEST_HOSTS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testhosts {

struct Host {
    std::string name;
    std::string address;
    std::string interfaceName;  // on the instrument side
    std::vector<uint8_t> mac;
};

class TestHosts {
public:
    // The set-up this process was started in (RELAY_TESTHOSTS), or null with
    // the reason when it was started otherwise.
    static const TestHosts* Current(std::string* why);

    // The host of that name; fails the test when the table has none.
    const Host& Find(const std::string& name) const;
    std::string Path(const std::string& file) const { return m_state + "/" + file; }
    // MAC address of the test side's interface.
    const std::vector<uint8_t>& OwnMac() const { return m_ownMac; }

    static std::string Resource(const Host& host) { return "TCPIP::" + host.address + "::5025::SOCKET"; }

private:
    std::string m_state;
    std::vector<Host> m_hosts;
    std::vector<uint8_t> m_ownMac;
};

// "aa:bb:cc:dd:ee:ff" as 6 bytes; empty when malformed.
std::vector<uint8_t> ParseMac(const std::string& text);

// A frame as a simulated instrument recorded it.
struct RecordedFrame {
    bool received;  // true: arrived at the instrument; false: sent by it
    std::vector<uint8_t> bytes;
};

// Reads the instrument's frame record (--raw-record): one line per frame,
// "<" or ">" and the frame in hex.
std::vector<RecordedFrame> ReadFrames(const std::string& path);

// Waits until the record holds at least count frames of that direction, or
// the timeout passes; returns the frames of that direction then present.
std::vector<RecordedFrame> WaitForFrames(const std::string& path, bool received, size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Empties the record (the instrument appends, so it goes on at the start).
void ClearRecord(const std::string& path);

uint16_t TransactionNumberOf(const RecordedFrame& frame);

}  // namespace testhosts

// In a test or fixture SetUp: skips unless run through the test hosts.
#define REQUIRE_TEST_HOSTS(hosts)                       \
    do {                                                \
        std::string why_;                               \
        hosts = ::testhosts::TestHosts::Current(&why_); \
        if (!hosts)                                     \
            GTEST_SKIP() << why_;                       \
    } while (0)

#endif
