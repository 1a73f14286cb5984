// How many handles the process holds, for the tests that open and close many
// times and must end where they started.
#ifndef TESTS_WINDOWS_PROCESS_HANDLES_H
#define TESTS_WINDOWS_PROCESS_HANDLES_H

#include <windows.h>

namespace processhandles {

// GetProcessHandleCount where it reports a count. Wine answers it with 0, so
// there the handle values are probed one by one instead.
DWORD Count();

}  // namespace processhandles

#endif
