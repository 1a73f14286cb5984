// Runs a program with a scripted standard input and collects its standard output.
#ifndef DEMO_TESTS_PROCESS_RUNNER_H
#define DEMO_TESTS_PROCESS_RUNNER_H

#include <chrono>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not end by itself within the bound
    bool timedOut = false;
    std::string output;  // standard output and standard error, interleaved
};

// The child gets no LD_LIBRARY_PATH, so it finds libraries only through its own run path.
// extraEnvironment holds "NAME=value" entries added for the child.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& extraEnvironment = {},
                         std::chrono::milliseconds bound = std::chrono::seconds(60));

#endif
