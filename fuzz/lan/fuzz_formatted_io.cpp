// The session API's formatted I/O: a write format expanded into the session's
// write buffer, the arguments it consumes skipped, the reply scanned into the
// targets that follow. Format text, buffer size, argument values, the reply
// and its status come from the input. The write format keeps the input's
// text, flags, widths and precisions; its conversions are made to take one
// argument type per run (int, long long, double or string), as a correct
// caller's arguments would, and there are always exactly kArguments of them,
// so that the scan targets sit where the skip must find them.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SessionOps.h"
#include "relay_visa.h"

namespace {

constexpr size_t kArguments = 8;
constexpr size_t kMaxDigits = 3;  // widths and precisions below 1000
constexpr size_t kWordSize = 32;
constexpr size_t kBufferStep = 4;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

enum class Kind { Int, LongLong, Double, String, Count };

// What a conversion of each kind looks like after its flags and digits.
const char* const kLength[] = {"", "ll", "", ""};
const char* const kConversions[] = {"diouxXc", "diouxX", "feEgGaA", "s"};

// Each takes the targets in their order: word, number, real, consumed.
const char* const kReadFormats[] = {
    "%31s", "%31s %d", "%31[^,],%d,%lf", "%*s %31s %d %lf%n", "%31c", "", "%31s%d%lf%n", "%*d %31s",
};

bool IsFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The input's format with each conversion rewritten to kind, and conversions
// added or dropped until there are exactly kArguments.
std::string Sanitise(const std::string& text, Kind kind)
{
    const size_t k = static_cast<size_t>(kind);
    std::string out;
    size_t conversions = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += "%%";
            ++i;
            continue;
        }
        if (conversions == kArguments)
            break;
        std::string conversion = "%";
        ++i;
        while (i < text.size() && IsFlag(text[i]))
            conversion += text[i++];
        for (size_t digits = 0; i < text.size() && IsDigit(text[i]); ++i)
            if (digits++ < kMaxDigits)
                conversion += text[i];
        if (i < text.size() && text[i] == '.') {
            conversion += text[i++];
            for (size_t digits = 0; i < text.size() && IsDigit(text[i]); ++i)
                if (digits++ < kMaxDigits)
                    conversion += text[i];
        }
        const char wanted = i < text.size() ? text[i] : 'd';
        const char* allowed = kConversions[k];
        const char* found = std::strchr(allowed, wanted);
        conversion += kLength[k];
        conversion += (wanted != '\0' && found) ? wanted : allowed[0];
        out += conversion;
        ++conversions;
    }
    for (; conversions < kArguments; ++conversions)
        out += std::string(" %") + kLength[k] + kConversions[k][0];
    return out;
}

struct FakeClient {
    std::string reply;
    int status = VI_SUCCESS;
    std::string sent;
    int transmit(const unsigned char* data, int count)
    {
        Require(count >= 0 && data);
        sent.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
        return 0;
    }
    int receive(char*& buffer, unsigned& count)
    {
        buffer = nullptr;
        count = static_cast<unsigned>(reply.size());
        if (!reply.empty()) {
            buffer = new char[reply.size() + 1];
            std::memcpy(buffer, reply.c_str(), reply.size() + 1);
        }
        return status;
    }
};

struct Targets {
    char word[kWordSize] = {};
    int number = 0;
    double real = 0;
    int consumed = 0;
};

ViStatus Query(FakeClient& client, char* buf, size_t size, const char* write, const char* read, ...)
{
    va_list ap;
    va_start(ap, read);
    const ViStatus status = relaycore::QueryWithBuffer(client, buf, size, write, read, ap);
    va_end(ap);
    return status;
}

template <class T>
ViStatus Run(FakeClient& client, char* buf, size_t size, const std::string& write, const char* read, const T* a,
             Targets& t)
{
    return Query(client, buf, size, write.c_str(), read, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], t.word,
                 &t.number, &t.real, &t.consumed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 4;
    if (size < kHeader)
        return 0;
    const auto kind = static_cast<Kind>(data[0] % static_cast<uint8_t>(Kind::Count));
    const char* read = kReadFormats[data[1] % (sizeof kReadFormats / sizeof kReadFormats[0])];
    const size_t bufferSize = 1 + static_cast<size_t>(data[2]) * kBufferStep;
    const int receiveStatuses[] = {VI_SUCCESS, VI_SUCCESS_MAX_CNT, VI_ERROR_TMO, VI_ERROR_IO, VI_ERROR_CONN_LOST};
    FakeClient client;
    client.status = receiveStatuses[data[3] % (sizeof receiveStatuses / sizeof receiveStatuses[0])];

    // The rest: the write format, a NUL, the reply.
    const std::string rest(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    const size_t split = rest.find('\0');
    const std::string formatText = rest.substr(0, split);
    client.reply = split == std::string::npos ? std::string() : rest.substr(split + 1);
    client.reply = client.reply.substr(0, client.reply.find('\0'));
    const std::string write = Sanitise(formatText, kind);

    // Exactly the buffer's size on the heap, so that a write past it is caught.
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    Targets targets;
    const int ints[kArguments] = {0, -1, 42, 2147483647, -2147483647 - 1, 7, 65, 1000};
    const long long longs[kArguments] = {0, -1, 42, INT64_MAX, INT64_MIN, 7, 65, 1000000000000LL};
    const double doubles[kArguments] = {0.0, -1.5, 3e9, 1e308, -1e-308, 0.1, 123456.789, -0.0};
    const std::string words[kArguments] = {"", "a", "ab,c", formatText.substr(0, 40), "x y", "%s%n", "1e9", "\n"};
    const char* strings[kArguments];
    for (size_t i = 0; i < kArguments; ++i)
        strings[i] = words[i].c_str();

    ViStatus status = VI_SUCCESS;
    switch (kind) {
    case Kind::Int:
        status = Run(client, buffer.get(), bufferSize, write, read, ints, targets);
        break;
    case Kind::LongLong:
        status = Run(client, buffer.get(), bufferSize, write, read, longs, targets);
        break;
    case Kind::Double:
        status = Run(client, buffer.get(), bufferSize, write, read, doubles, targets);
        break;
    case Kind::String:
        status = Run(client, buffer.get(), bufferSize, write, read, strings, targets);
        break;
    case Kind::Count:
        return 0;
    }

    if (status == VI_ERROR_INV_LENGTH) {
        // Refused as too long: nothing was sent, no partial command stays.
        Require(client.sent.empty());
        Require(buffer[0] == '\0');
    } else {
        // Every sanitised conversion is one the skip knows.
        Require(status != VI_ERROR_NSUP_FMT && status != VI_ERROR_INV_FMT);
        Require(status == client.status);
        // What went out is the expansion in the buffer (a %c may put a NUL into it).
        Require(client.sent.size() < bufferSize);
        Require(std::memcmp(buffer.get(), client.sent.data(), client.sent.size()) == 0);
        Require(buffer[client.sent.size()] == '\0');
    }
    Require(targets.word[kWordSize - 1] == '\0');
    return 0;
}
