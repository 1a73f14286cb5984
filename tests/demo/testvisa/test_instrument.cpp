#include "test_instrument.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace testvisa {

namespace {

constexpr int kCommandErrorBit = 0x20;
constexpr int kExecutionErrorBit = 0x10;
constexpr double kMinFrequency = 1e7;
constexpr double kMaxFrequency = 4e10;
constexpr const char* kNoError = "0,\"No error\"";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g\n", value);
    return text;
}

bool ParseState(const std::string& argument, bool& state)
{
    std::string upper = Upper(argument);
    if (upper == "ON" || upper == "1") {
        state = true;
    } else if (upper == "OFF" || upper == "0") {
        state = false;
    } else {
        return false;
    }
    return true;
}

bool ParseNumber(const std::string& argument, double& value)
{
    char* end = nullptr;
    value = std::strtod(argument.c_str(), &end);
    return end != argument.c_str();
}

}  // namespace

TestInstrument::TestInstrument()
{
    Reset();
}

void TestInstrument::Reset()
{
    identity_ = "Varnholt,NEL-40,1234/56,3.20.340";
    options_ = "NEL-B26,NEL-B140V";
    pending_.clear();
    blobs_.clear();
    eventStatus_ = 0;
    errors_.clear();
    frequency = 1e9;
    level = -10;
    rfState = false;
    iqState = false;
}

void TestInstrument::Fail(int code, const char* text, int esrBit)
{
    char entry[160];
    std::snprintf(entry, sizeof entry, "%d,\"%s\"", code, text);
    errors_.push_back(entry);
    eventStatus_ |= esrBit;
}

void TestInstrument::ExecuteText(const std::string& text)
{
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        ExecuteLine(text.substr(start, end - start));
    }
}

void TestInstrument::ExecuteLine(const std::string& line)
{
    size_t blank = line.find(' ');
    std::string header = Upper(line.substr(0, blank));
    std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
    while (!argument.empty() && argument.back() == ' ')
        argument.pop_back();
    double number = 0;
    bool state = false;

    auto blob = blobs_.find(Upper(line));
    if (blob != blobs_.end()) {
        // Exactly the configured number of bytes, the last one a line feed.
        if (blob->second > 0)
            Reply(std::string(blob->second - 1, 'x') + "\n");
    } else if (header == "*ESR?") {
        Reply(std::to_string(eventStatus_) + "\n");
        eventStatus_ = 0;
    } else if (header == "*IDN?") {
        Reply(identity_ + "\n");
    } else if (header == "*OPT?") {
        Reply(options_ + "\n");
    } else if (header == "SYST:ERR:ALL?") {
        std::string all;
        for (const std::string& error : errors_)
            all += (all.empty() ? "" : ",") + error;
        errors_.clear();
        Reply((all.empty() ? std::string(kNoError) : all) + "\n");
    } else if (header == ":SYST:ERR?") {
        if (errors_.empty()) {
            Reply(std::string(kNoError) + "\n");
        } else {
            Reply(errors_.front() + "\n");
            errors_.pop_front();
        }
    } else if (header == "&GTR" || header == "SOUR:SETT:APPL" || header == "*RST;*CLS" ||
               header == ":CONNECTOR:TRIGGER:OMODE") {
    } else if (header == ":FREQ" && ParseNumber(argument, number)) {
        if (number < kMinFrequency || number > kMaxFrequency) {
            Fail(-222, "Data out of range", kExecutionErrorBit);
        } else {
            frequency = number;
        }
    } else if (header == ":FREQ?") {
        Reply(Number(frequency));
    } else if (header == ":POW" && ParseNumber(argument, number)) {
        level = number;
    } else if (header == ":POW?") {
        Reply(Number(level));
    } else if (header == "FREQ") {
        double f = 0;
        double l = 0;
        if (std::sscanf(argument.c_str(), "%lf;POW %lf", &f, &l) == 2 && (f < kMinFrequency || f > kMaxFrequency)) {
            Fail(-222, "Data out of range", kExecutionErrorBit);
        } else if (std::sscanf(argument.c_str(), "%lf;POW %lf", &f, &l) == 2) {
            frequency = f;
            level = l;
        } else {
            Fail(-113, "Undefined header", kCommandErrorBit);
        }
    } else if (header == ":OUTP" && ParseState(argument, state)) {
        rfState = state;
    } else if (header == ":OUTP?") {
        Reply(rfState ? "1\n" : "0\n");
    } else if (header == ":SOUR:IQ:STAT" && ParseState(argument, state)) {
        iqState = state;
    } else if (header == ":SOUR:IQ:STAT?") {
        Reply(iqState ? "ON\n" : "OFF\n");
    } else if (header == ":SOUR:LOSC:FREQ?") {
        Reply(Number(loFrequency));
    } else if (header == ":SOUR:LOSC:POW?") {
        Reply(Number(loLevel));
    } else if (header == ":TEST:BLOB?") {
        size_t size = std::strtoul(argument.c_str(), nullptr, 10);
        if (size > 0)
            Reply(std::string(size - 1, 'x') + "\n");
    } else if (header == ":TEST:ERRORS") {
        for (long i = std::strtol(argument.c_str(), nullptr, 10); i > 0; --i) {
            Fail(-300 - static_cast<int>(i), "Test error", 0);  // queued only, like a past error
        }
    } else if (header == ":TEST:ECHO?") {
        Reply(argument + "\n");
    } else if (header == ":TEST:RAW?") {
        Reply(argument);  // no line feed at all
    } else {
        Fail(-113, "Undefined header", kCommandErrorBit);
    }
}

std::string TestInstrument::TakeReply(size_t count, bool& more)
{
    // One reply ends at its first line feed, like a message from an instrument.
    size_t end = pending_.find('\n');
    size_t length = end == std::string::npos ? pending_.size() : end + 1;
    size_t taken = count < length ? count : length;
    std::string part = pending_.substr(0, taken);
    pending_.erase(0, taken);
    more = taken < length;
    return part;
}

void TestInstrument::Configure(const std::string& key, const std::string& value)
{
    if (key == "identity")
        identity_ = value;
    if (key == "options")
        options_ = value;
    if (key == "esr")
        eventStatus_ = std::strtol(value.c_str(), nullptr, 10);
    if (key == "error")
        errors_.push_back(value);
    if (key == "reply")
        pending_ += value;
    if (key == "blob") {
        size_t equals = value.rfind('=');
        if (equals != std::string::npos) {
            blobs_[Upper(value.substr(0, equals))] = std::strtoul(value.c_str() + equals + 1, nullptr, 10);
        }
    }
}

}  // namespace testvisa
