/*
 * Loads libraries at run time on Windows through LoadLibraryA, GetProcAddress and FreeLibrary,
 * carrying the HMODULE as the opaque LibraryHandle.
 */
#include "dynamic_library.h"

#include <windows.h>

LibraryHandle LoadLibraryByName(const char* fileName)
{
    return reinterpret_cast<LibraryHandle>(LoadLibraryA(fileName));
}

void* FindExport(LibraryHandle library, const char* name)
{
    if (library == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadLibrary(LibraryHandle library)
{
    if (library != nullptr)
        FreeLibrary(static_cast<HMODULE>(library));
}
