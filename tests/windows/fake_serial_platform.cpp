/*
 * Replaces the serial platform functions with one process-wide Recorder. Each call first appends
 * its line to calls; opens hand out handles counting up from nextHandle and keep them in open, and
 * closes take them out. Reset swaps in a fresh recorder.
 */
#include "fake_serial_platform.h"

#include <algorithm>

#include "serial_port_name.h"

namespace fakeserial {

namespace {
Recorder g_Recorder;
}

Recorder& Current()
{
    return g_Recorder;
}

void Reset()
{
    g_Recorder = Recorder{};
}

}  // namespace fakeserial

SerialHandle OpenSerialDevice(const char* portName)
{
    fakeserial::Recorder& recorder = fakeserial::Current();
    recorder.calls.push_back("open " + DeviceNamespacePath(portName));
    if (recorder.failOpen)
        return kInvalidSerialHandle;
    // A failed open returns before this, so it uses up no handle.
    const SerialHandle handle = recorder.nextHandle++;
    recorder.open.push_back(handle);
    return handle;
}

int SetModemLine(SerialHandle handle, ModemLine line, bool raised)
{
    fakeserial::Recorder& recorder = fakeserial::Current();
    recorder.calls.push_back(std::string(line == ModemLine::Rts ? "RTS " : "DTR ") + std::to_string(handle) +
                             (raised ? " 1" : " 0"));
    const bool known = std::find(recorder.open.begin(), recorder.open.end(), handle) != recorder.open.end();
    // Fails both for a handle not open and when failLines is set.
    return known && !recorder.failLines ? 0 : -1;
}

void CloseSerialDevice(SerialHandle handle)
{
    fakeserial::Recorder& recorder = fakeserial::Current();
    recorder.calls.push_back("close " + std::to_string(handle));
    recorder.open.erase(std::remove(recorder.open.begin(), recorder.open.end(), handle), recorder.open.end());
}
