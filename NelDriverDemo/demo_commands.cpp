/*
 * Executes the interactive commands against an open instrument session. RunCommandLoop prints a
 * banner, reads a line, splits it with SplitCommandLine and hands the words to DispatchCommand,
 * which runs RunCommand and then prints any instrument error. The commands f, l, fl, r, m and test
 * follow their setting with vhnel_ApplySettings, and f, l and test hold the serial RTS line high
 * while they run through RtsMarker. The shared DemoState carries the fast-mode defaults and the
 * endNow flag, which "e" sets to stop the loop at once without the later error query.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "binder.h"
#include "console.h"
#include "demo_program.h"
#include "nel_identity.h"
#include "vhnel.h"

namespace {

constexpr const char* kHelpText =
    "cmd:\n\tf[?]\tFrequency\n\tl[?]\tLevel\n\tfl\tFrequency and Level\n\tr[?]\tRF State\n"
    "\tm[?]\tIQ Modulator State\n\te\tEnumerate PCIe Bus Devices end quit program\n"
    "\ti?\tIdn Query\n\tscpi[?]\tWrite / Query SCPI\n\tfm[?]\tFast Mode\n\tq\tQuit\n";

constexpr int kMaxPcieDevices = 100;
constexpr int kTestSteps = 1000;
constexpr unsigned kTestStepPauseMs = 10;
constexpr uint64_t kTriggerSettleMs = 100;
constexpr int kScpiBufferSize = 1000;

// Raises RTS on construction and lowers it on destruction, so the line stays high for exactly the
// scope of one setting, early returns included. It does nothing when the serial library or its
// setRts export is absent.
class RtsMarker {
public:
    explicit RtsMarker(const DemoState& state) : state_(state) { Set(1); }
    ~RtsMarker() { Set(0); }
    RtsMarker(const RtsMarker&) = delete;
    RtsMarker& operator=(const RtsMarker&) = delete;

private:
    void Set(int level)
    {
        if (state_.serial != nullptr && state_.serial->setRts != nullptr) {
            state_.serial->setRts(state_.port, level);
        }
    }
    // Held by reference, so a marker must not outlive the DemoState it was built from.
    const DemoState& state_;
};

const char* OnOff(ViBoolean state)
{
    return state ? "ON" : "OFF";
}

// The thresholds are strict: exactly 1e9 prints as 1000 MHz, while 2.5e9 prints as 2.5 GHz.
void PrintFrequency(const char* gigaFormat, const char* megaFormat, const char* hertzFormat, ViReal64 value)
{
    if (value > 1e9) {
        std::printf(gigaFormat, value / 1e9);
    } else if (value > 1e6) {
        std::printf(megaFormat, value / 1e6);
    } else {
        std::printf(hertzFormat, value);
    }
}

// Busy-waits about kTriggerSettleMs of MillisecondClock while yielding, so the trigger output mode
// has time to take effect before the combined setting.
void WaitForTrigger()
{
    uint64_t start = MillisecondClock();
    while (MillisecondClock() - start < kTriggerSettleMs)
        YieldToOtherThreads();
}

// Clamps the reported count to the array size before printing. It sets endNow whatever the status,
// so the loop ends after this command.
ViStatus EnumerateAndEnd(DemoState& state)
{
    ViInt32 serials[kMaxPcieDevices] = {};
    ViInt32 count = kMaxPcieDevices;
    ViStatus status = ioEnumeratePCIeDevices(kNelVendorId, kNelDeviceId, serials, &count);
    if (status == VI_SUCCESS) {
        if (count > kMaxPcieDevices)
            count = kMaxPcieDevices;
        std::printf("Found %d NEL device(s) on the PCIe bus:\n", count);
        for (int i = 0; i < count; ++i)
            std::printf("%d\n", serials[i]);
        if (count > 0)
            std::printf("\n");
    }
    state.endNow = true;
    return status;
}

ViStatus ScpiExchange(ViSession vi, const CommandWords& words, bool query)
{
    char buffer[kScpiBufferSize + 1] = {};
    std::string text;
    // Joins the two argument words, each followed by a space, so "scpi *RST" sends "*RST " and a
    // third word is never included.
    for (int i = 1; i <= 2; ++i) {
        if (words.word[i][0] == '\0')
            continue;
        text += words.word[i];
        text += ' ';
    }
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    ViStatus status = vhnel_WriteScpi(vi, buffer);
    if (!query)
        return status;
    ViUInt32 count = 0;
    status = vhnel_ReadScpi(vi, kScpiBufferSize, buffer, &count);
    // Terminates at the reported count but never past the last byte of the buffer.
    buffer[count < static_cast<ViUInt32>(kScpiBufferSize) ? count : kScpiBufferSize] = '\0';
    std::printf("%s", buffer);
    return status;
}

ViStatus RunCommand(ViSession vi, DemoState& state, const CommandWords& words)
{
    const char* command = words.word[0];
    const char* first = words.word[1];
    const char* second = words.word[2];
    ViStatus status = VI_SUCCESS;
    ViReal64 real = 0;
    ViBoolean flag = 0;

    if (std::strcmp(command, "?") == 0) {
        std::printf("%s", kHelpText);
    } else if (std::strcmp(command, "f") == 0) {
        RtsMarker marker(state);
        // The second word counts as a unit here, so "f 1 ghz" sets 1e9 Hz.
        status = vhnel_SetFrequency(vi, ParseFrequencyArgument(first, second, true));
        vhnel_ApplySettings(vi);
    } else if (std::strcmp(command, "f?") == 0) {
        status = vhnel_GetFrequency(vi, &real);
        if (status >= VI_SUCCESS) {
            PrintFrequency("Freq = %f GHz\n", "Freq = %f MHz\n", "Freq = %f Hz\n", real);
        }
    } else if (std::strcmp(command, "l") == 0) {
        RtsMarker marker(state);
        status = vhnel_SetLevel(vi, std::strtod(first, nullptr));
        vhnel_ApplySettings(vi);
    } else if (std::strcmp(command, "l?") == 0) {
        status = vhnel_GetLevel(vi, &real);
        if (status >= VI_SUCCESS)
            std::printf("Level = %f dBm\n", real);
    } else if (std::strcmp(command, "lf?") == 0) {
        status = vhnel_GetLoFrequency(vi, &real);
        if (status >= VI_SUCCESS) {
            PrintFrequency("Local freq = %f GHz\n", "local freq = %f MHz\n", "local freq = %f Hz\n", real);
        }
    } else if (std::strcmp(command, "ll?") == 0) {
        status = vhnel_GetLoLevel(vi, &real);
        if (status >= VI_SUCCESS)
            std::printf("Local level = %f dBm\n", real);
    } else if (std::strcmp(command, "fl") == 0) {
        // Sets the trigger mode first, then waits for it to settle, then sets frequency and level
        // together. The second word is the level, so "fl 2ghz -10" sets 2e9 Hz at -10 dBm.
        ViStatus trigger = vhnel_SetTriggerOutputMode(vi, VHNEL_TRIGGER_OUT_MLAT);
        WaitForTrigger();
        ViStatus setting =
            vhnel_SetFrequencyLevel(vi, ParseFrequencyArgument(first, second, false), std::strtod(second, nullptr));
        // The two statuses are merged bitwise into one result.
        status = trigger | setting;
        vhnel_ApplySettings(vi);
    } else if (std::strcmp(command, "r") == 0) {
        status = vhnel_SetRfState(vi, IsOnArgument(first) ? 1 : 0);
        vhnel_ApplySettings(vi);
    } else if (std::strcmp(command, "r?") == 0) {
        status = vhnel_GetRfState(vi, &flag);
        if (status >= VI_SUCCESS)
            std::printf("RF State = %s\n", OnOff(flag));
    } else if (std::strcmp(command, "m") == 0) {
        status = vhnel_SetIqState(vi, IsOnArgument(first) ? 1 : 0);
        vhnel_ApplySettings(vi);
    } else if (std::strcmp(command, "m?") == 0) {
        status = vhnel_GetIqState(vi, &flag);
        if (status >= VI_SUCCESS)
            std::printf("IQ Modulator State = %s\n", OnOff(flag));
    } else if (std::strcmp(command, "i?") == 0) {
        char identity[VHNEL_IDENTITY_LENGTH + 1] = {};
        status = vhnel_IdentificationQuery(vi, identity);
        if (status >= VI_SUCCESS)
            std::printf("%s\n", identity);
    } else if (std::strcmp(command, "test") == 0) {
        // Alternates RF off and on (i % 2 gives 0, 1, 0, ...) for kTestSteps steps with a pause
        // after each. Only the last step's status is returned.
        for (int i = 0; i < kTestSteps; ++i) {
            {
                RtsMarker marker(state);
                status = vhnel_SetRfState(vi, static_cast<ViBoolean>(i % 2));
                vhnel_ApplySettings(vi);
            }
            SleepMilliseconds(kTestStepPauseMs);
        }
    } else if (std::strcmp(command, "fm") == 0) {
        // "fm on off" gives fast mode 1 with async 0. "fm off" clears fast mode and keeps the
        // stored async default, which is still sent to the driver.
        if (IsOnArgument(first)) {
            state.fastModeDefault = 1;
            state.asyncDefault = static_cast<ViBoolean>(AsyncArgument(second, state.asyncDefault));
        } else {
            state.fastModeDefault = 0;
        }
        status = vhnel_SetFastMode(vi, state.fastModeDefault, state.asyncDefault);
    } else if (std::strcmp(command, "fm?") == 0) {
        // Reads the driver's values straight into DemoState, so later "fm" commands start from
        // them. The async line is shown only while fast mode is on.
        status = vhnel_GetFastMode(vi, &state.fastModeDefault, &state.asyncDefault);
        std::printf("Fast Mode = %s\n", OnOff(state.fastModeDefault));
        if (state.fastModeDefault)
            std::printf("Async Settings = %s\n", OnOff(state.asyncDefault));
    } else if (std::strcmp(command, "e") == 0) {
        // Returns at once, skipping the common status return.
        return EnumerateAndEnd(state);
    } else if (std::strcmp(command, "scpi") == 0) {
        status = ScpiExchange(vi, words, false);
    } else if (std::strcmp(command, "scpi?") == 0) {
        status = ScpiExchange(vi, words, true);
    } else if (std::strcmp(command, "clr") == 0) {
        status = ioClear(vi);
    } else {
        std::printf("Unknown command\n");
    }
    return status;
}

// Up to kLineLength characters of one line; false only at end of input with nothing read.
bool ReadCommandLine(std::string& line)
{
    line.clear();
    for (;;) {
        int c = ReadInputChar();
        if (c == kEndOfInput)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
        // A line of kLineLength characters is returned without its newline; the rest of the input
        // is read as the next command.
        if (line.size() >= static_cast<size_t>(kLineLength))
            return true;
    }
}

}  // namespace

ViStatus DispatchCommand(ViSession vi, DemoState& state, const CommandWords& words)
{
    ViStatus status = RunCommand(vi, state, words);
    // After "e" no error query is made.
    if (state.endNow)
        return status;
    char message[VHNEL_ERROR_MESSAGE_SIZE] = {};
    ViInt32 code = 0;
    vhnel_error_query(vi, &code, message);
    if (code != 0)
        std::printf("%s\n", message);
    return status;
}

void RunCommandLoop(ViSession vi, DemoState& state)
{
    CommandWords words{};
    // Starting with "?" makes the first pass of the loop print the help text.
    std::strcpy(words.word[0], "?");
    std::printf("NelDriverDemo %s\n", state.banner.c_str());
    std::printf("-------------\n");
    std::printf("Instrument driver version ");
    std::printf("NEL: %d", 0);
    std::printf("\n\n");
    std::string line;
    while (std::strcmp(words.word[0], "q") != 0) {
        ViStatus status = DispatchCommand(vi, state, words);
        if (state.endNow)
            return;
        // Any status other than VI_SUCCESS is reported, warnings included. The driver's text is
        // used when it can describe the code.
        if (status != VI_SUCCESS) {
            char text[kTextSize] = {};
            if (vhnel_error_message(vi, status, text) != VI_SUCCESS) {
                std::snprintf(text, sizeof text, "Unknown Visa Error 0x%x", static_cast<unsigned>(status));
            }
            std::printf("%s (0x%x)\n", text, static_cast<unsigned>(status));
        }
        // Cleared before reading so that words from the previous line cannot remain.
        std::memset(&words, 0, sizeof words);
        std::printf("Enter command >");
        std::fflush(stdout);
        // The end of input ends the loop as "q" would.
        if (!ReadCommandLine(line))
            break;
        SplitCommandLine(line, words);
    }
    // Reached on "q" or at the end of input; the early return after "e" skips this close.
    if (state.serial != nullptr && state.serial->close != nullptr)
        state.serial->close(state.port);
}
