// A serial platform of the tests' own, linked in place of the Win32 one (wine maps
// COM ports to Linux ttys, where raising RTS fails): it records every call and fails
// the calls a test asks it to.
#ifndef TESTS_WINDOWS_FAKE_SERIAL_PLATFORM_H
#define TESTS_WINDOWS_FAKE_SERIAL_PLATFORM_H

#include <string>
#include <vector>

#include "serial_platform.h"

namespace fakeserial {

struct Recorder {
    // One line per call: "open <device path>", "RTS <handle> 1", "DTR <handle> 0", "close <handle>".
    std::vector<std::string> calls;
    bool failOpen = false;
    bool failLines = false;
    SerialHandle nextHandle = 0x40;
    std::vector<SerialHandle> open;  // handles opened and not yet closed
};

// The recorder the platform calls write to; a fresh one per test.
Recorder& Current();
void Reset();

}  // namespace fakeserial

#endif
