/*
 * Finds the test-host set-up through a directory named in an environment variable. It checks that
 * the set-up is up and that this process runs inside its network namespace. It then loads the host
 * table and the own MAC address once per process. The remaining functions read the text records
 * written by the simulated instruments, one frame per line, and wait on them. ParseHex serves both
 * MAC and frame parsing. WaitForFrames re-reads the whole record on every poll, so ClearRecord
 * before a step keeps earlier frames out of its count.
 */
#include "test_hosts.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "wait_until.h"

namespace testhosts {

namespace {

constexpr char kStateVariable[] = "RELAY_TESTHOSTS";
constexpr char kOwnInterface[] = "th0";
constexpr size_t kMacBytes = 6;
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// A missing or unreadable file gives an empty string, which Current then treats as a set-up that
// is not up.
std::string ReadFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// -1 marks a non-hex character; both letter cases are accepted.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two digits per byte, high digit first: "0aFF" gives 0x0A, 0xFF. On an odd length or a bad digit
// it returns false, and out may then hold a partial result.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

}  // namespace

// Each colon-separated part must be exactly two hex digits, and exactly six parts must appear.
// Input such as "a:bb:cc:dd:ee:ff" or seven parts gives an empty vector.
std::vector<uint8_t> ParseMac(const std::string& text)
{
    std::vector<uint8_t> mac;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ':')) {
        std::vector<uint8_t> byte;
        if (part.size() != 2 || !ParseHex(part, byte))
            return {};
        mac.push_back(byte[0]);
    }
    if (mac.size() != kMacBytes)
        return {};
    return mac;
}

// C++ static initialisation runs the lambda once, even with concurrent callers, so the checks and
// the table are fixed for the process. Later calls only copy the stored reason into why.
const TestHosts* TestHosts::Current(std::string* why)
{
    static std::string failure;
    static const TestHosts* const current = []() -> const TestHosts* {
        const char* state = std::getenv(kStateVariable);
        if (!state || !*state) {
            failure = "not started among the test hosts: run it through ctest (scripts/testhosts.sh run)";
            return nullptr;
        }
        if (ReadFirstLine(std::string(state) + "/status") != "up") {
            failure = std::string("the test hosts in ") + state + " are not up";
            return nullptr;
        }
        // Nothing of these tests may reach a real network: only inside the test namespace.
        const std::string ownNamespace = "/run/netns/" + ReadFirstLine(std::string(state) + "/netns");
        std::error_code error;
        // equivalent compares the files behind both namespace paths. Any error, such as a missing
        // /run/netns entry, sets error and yields false, which counts as being outside.
        if (!std::filesystem::equivalent("/proc/self/ns/net", ownNamespace, error)) {
            failure = "not inside the test namespace " + ownNamespace;
            return nullptr;
        }
        auto* hosts = new TestHosts();  // lives as long as the process
        hosts->m_state = state;
        std::ifstream table(hosts->Path("hosts"));
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            Host host;
            std::string mac;
            // Lines with fewer than four whitespace-separated fields are skipped. A host with a
            // malformed MAC is still kept, with an empty mac.
            if (fields >> host.name >> host.address >> host.interfaceName >> mac) {
                host.mac = ParseMac(mac);
                hosts->m_hosts.push_back(host);
            }
        }
        // Inside the test namespace, sysfs shows its own interfaces.
        hosts->m_ownMac = ParseMac(ReadFirstLine(std::string("/sys/class/net/") + kOwnInterface + "/address"));
        return hosts;
    }();
    if (!current && why)
        *why = failure;
    return current;
}

// ADD_FAILURE records a non-fatal failure and the test continues, so a missing name returns a
// shared empty Host.
const Host& TestHosts::Find(const std::string& name) const
{
    for (const Host& host : m_hosts)
        if (host.name == name)
            return host;
    ADD_FAILURE() << "no test host named " << name << " in " << Path("hosts");
    static const Host missing{};
    return missing;
}

std::vector<RecordedFrame> ReadFrames(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::vector<RecordedFrame> frames;
    // Only complete lines: the instrument may be writing the last one.
    size_t start = 0;
    // Text after the last line feed is never parsed.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        // A line needs a direction mark, a space and at least one more character. Lines failing
        // this, or whose hex fails, are dropped. For example, "< 0a0b" becomes a received frame
        // 0x0A, 0x0B.
        if (line.size() < 3 || (line[0] != '<' && line[0] != '>') || line[1] != ' ')
            continue;
        RecordedFrame frame{line[0] == '<', {}};
        if (ParseHex(line.substr(2), frame.bytes))
            frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<RecordedFrame> WaitForFrames(const std::string& path, bool received, size_t count,
                                         std::chrono::milliseconds timeout)
{
    std::vector<RecordedFrame> matching;
    // waitUntil's result is ignored: on timeout, matching holds whatever the last read found,
    // possibly fewer than count frames.
    testsupport::waitUntil(
        [&] {
            matching.clear();
            for (RecordedFrame& frame : ReadFrames(path))
                if (frame.received == received)
                    matching.push_back(std::move(frame));
            return matching.size() >= count;
        },
        timeout, kPollInterval);
    return matching;
}

void ClearRecord(const std::string& path)
{
    // The temporary stream opens with trunc and closes at once, leaving an empty file, which is
    // created if absent.
    std::ofstream(path, std::ios::trunc);
}

// Reads a big-endian 16-bit value from bytes 16 and 17, so 0x12, 0x34 there gives 0x1234. Frames
// shorter than 18 bytes yield 0xFFFF.
uint16_t TransactionNumberOf(const RecordedFrame& frame)
{
    constexpr size_t kTransactionOffset = 16;
    if (frame.bytes.size() < kTransactionOffset + 2)
        return 0xFFFF;
    return static_cast<uint16_t>((frame.bytes[kTransactionOffset] << 8) | frame.bytes[kTransactionOffset + 1]);
}

}  // namespace testhosts
