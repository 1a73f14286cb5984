/*
 * Loads a recording test library by file name and looks up its three control exports, TestLog,
 * TestReset and TestConfigure. If any of them is missing, the library is unloaded again, so
 * loaded() being true means all three can be called. Log() splits the text returned by the library
 * into one entry per line, and Lines() and Calls() filter those entries by prefix.
 */
#include "library_control.h"

#include <sstream>

#include "dynamic_library.h"

LibraryControl::LibraryControl(const char* fileName) : library_(LoadLibraryByName(fileName))
{
    if (library_ == nullptr)
        return;
    log_ = reinterpret_cast<decltype(log_)>(FindExport(library_, "TestLog"));
    reset_ = reinterpret_cast<decltype(reset_)>(FindExport(library_, "TestReset"));
    configure_ = reinterpret_cast<decltype(configure_)>(FindExport(library_, "TestConfigure"));
    if (log_ == nullptr || reset_ == nullptr || configure_ == nullptr) {
        UnloadLibrary(library_);
        library_ = nullptr;
    }
}

LibraryControl::~LibraryControl()
{
    UnloadLibrary(library_);
}

std::vector<std::string> LibraryControl::Log() const
{
    std::vector<std::string> entries;
    if (!loaded())
        return entries;
    std::stringstream text(log_());
    for (std::string entry; std::getline(text, entry);)
        entries.push_back(entry);
    return entries;
}

std::vector<std::string> LibraryControl::Lines() const
{
    std::vector<std::string> lines;
    for (const std::string& entry : Log()) {
        // The five-character "line " prefix is dropped, so "line *IDN?" becomes "*IDN?".
        if (entry.rfind("line ", 0) == 0)
            lines.push_back(entry.substr(5));
    }
    return lines;
}

std::vector<std::string> LibraryControl::Calls(const std::string& name) const
{
    std::vector<std::string> calls;
    for (const std::string& entry : Log()) {
        // rfind with position 0 is a prefix test: only entries that begin with name match.
        if (entry.rfind(name, 0) == 0)
            calls.push_back(entry);
    }
    return calls;
}

void LibraryControl::Reset() const
{
    if (loaded())
        reset_();
}

void LibraryControl::Configure(const std::string& key, const std::string& value) const
{
    if (loaded())
        configure_(key.c_str(), value.c_str());
}
