// Reaches the control functions of a recording test library that the binder also loads.
#ifndef DEMO_TESTS_LIBRARY_CONTROL_H
#define DEMO_TESTS_LIBRARY_CONTROL_H

#include <string>
#include <vector>

class LibraryControl {
public:
    // Holds its own reference, so the library's record survives the binder's unloads.
    explicit LibraryControl(const char* fileName);
    ~LibraryControl();
    LibraryControl(const LibraryControl&) = delete;
    LibraryControl& operator=(const LibraryControl&) = delete;

    bool loaded() const { return library_ != nullptr; }
    std::vector<std::string> Log() const;
    // Only the SCPI lines the instrument received, in order.
    std::vector<std::string> Lines() const;
    // Log entries that start with the given call name.
    std::vector<std::string> Calls(const std::string& name) const;
    void Reset() const;
    void Configure(const std::string& key, const std::string& value) const;

private:
    void* library_ = nullptr;
    const char* (*log_)() = nullptr;
    void (*reset_)() = nullptr;
    void (*configure_)(const char*, const char*) = nullptr;
};

#endif
