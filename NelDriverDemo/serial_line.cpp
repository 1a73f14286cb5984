/*
 * Binds the serial-line library's four exports into one shared SerialLine, loading the library on
 * first use and keeping it loaded.
 */
#include "serial_line.h"

#include "dynamic_library.h"

namespace {
SerialLine g_serialLine;
bool g_serialLoaded = false;
}  // namespace

const SerialLine& LoadSerialLibrary()
{
    if (g_serialLoaded)
        return g_serialLine;
    LibraryHandle library = LoadLibraryByName(kSerialLibraryFile);
    // When loading fails, g_serialLoaded stays false, so every later call tries again and
    // meanwhile returns all-null pointers.
    if (library == nullptr)
        return g_serialLine;
    g_serialLoaded = true;
    // Missing exports stay null, and the callers shown check each pointer before calling it.
    g_serialLine.open = reinterpret_cast<decltype(g_serialLine.open)>(FindExport(library, "SerialOpen"));
    g_serialLine.close = reinterpret_cast<decltype(g_serialLine.close)>(FindExport(library, "SerialClose"));
    g_serialLine.setRts = reinterpret_cast<decltype(g_serialLine.setRts)>(FindExport(library, "SerialSetRTS"));
    g_serialLine.setDtr = reinterpret_cast<decltype(g_serialLine.setDtr)>(FindExport(library, "SerialSetDTR"));
    return g_serialLine;
}
