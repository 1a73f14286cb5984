// Loading shared libraries at run time; one implementation file per platform.
#ifndef NELDEMO_DYNAMIC_LIBRARY_H
#define NELDEMO_DYNAMIC_LIBRARY_H

using LibraryHandle = void*;

// Plain file name: the platform's normal search order applies. Null when it cannot be loaded.
LibraryHandle LoadLibraryByName(const char* fileName);
// Null when the library lacks the export.
void* FindExport(LibraryHandle library, const char* name);
void UnloadLibrary(LibraryHandle library);

#endif
