#include "dynamic_library.h"

#include <dlfcn.h>

LibraryHandle LoadLibraryByName(const char* fileName) {
  // Local binding: the three backends export look-alike names and must not resolve each other's.
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* FindExport(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return dlsym(library, name);
}

void UnloadLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}
