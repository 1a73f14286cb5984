// A small scripted upconverter behind the test VISA library: it executes the SCPI lines the
// driver sends, keeps an event status register and an error queue, and records every call.
#ifndef TESTVISA_TEST_INSTRUMENT_H
#define TESTVISA_TEST_INSTRUMENT_H

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace testvisa {

class TestInstrument {
public:
    TestInstrument();

    void Reset();
    // Executes one line (without its line feed); a query leaves its reply pending.
    void ExecuteLine(const std::string& line);
    // Executes every complete line of a written text.
    void ExecuteText(const std::string& text);

    // Takes up to `count` bytes of the pending reply; more stays for the next read.
    std::string TakeReply(size_t count, bool& more);
    bool HasReply() const { return !pending_.empty(); }

    void Configure(const std::string& key, const std::string& value);

    double frequency = 1e9;
    double level = -10;
    bool rfState = false;
    bool iqState = false;
    double loFrequency = 5e9;
    double loLevel = 7;

private:
    void Reply(const std::string& text) { pending_ += text; }
    void Fail(int code, const char* text, int esrBit);

    std::string identity_;
    std::string options_;
    std::string pending_;
    long eventStatus_ = 0;
    std::deque<std::string> errors_;
    std::map<std::string, size_t> blobs_;  // query, in upper case, answered with so many bytes
};

}  // namespace testvisa

#endif
