#include "dynamic_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The program's own lib/ beside its bin/, as its run path names it.
std::string LibraryBesideProgram(const char* fileName)
{
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return {};
    std::string path(program, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash) + "/../lib/" + fileName;
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* fileName)
{
    // Local binding: the three backends export look-alike names and must not resolve each other's.
    LibraryHandle library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr || std::strchr(fileName, '/') != nullptr)
        return library;
    // Where dlopen is wrapped (sanitizer runtimes), the wrapper's run path applies instead of the
    // program's; look in the program's lib/ directly.
    std::string besideProgram = LibraryBesideProgram(fileName);
    if (besideProgram.empty())
        return nullptr;
    return dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindExport(LibraryHandle library, const char* name)
{
    if (library == nullptr)
        return nullptr;
    return dlsym(library, name);
}

void UnloadLibrary(LibraryHandle library)
{
    if (library != nullptr)
        dlclose(library);
}
