/*
 * Checks the dynamic symbol table of the library built under test. One test runs nm on
 * PCIERELAY_LIBRARY_FILE, requires every name in kRequired to be exported, and requires every
 * exported name to match an allowed prefix or the flat session-export pattern. A second test
 * requires readelf -d to report SYMBOLIC binding. Both skip when their tool macro is empty or the
 * tool prints nothing.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// What the library may export: the base-runtime classes, and the session exports and the
// parameter-model class that belong to the same library.
const char* const kAllowedPrefixes[] = {
    "Brantel::",
    "typeinfo for Brantel::",
    "typeinfo name for Brantel::",
    "vtable for Brantel::",
    "CPcieDeviceInfo::",
    "typeinfo for CPcieDeviceInfo",
    "typeinfo name for CPcieDeviceInfo",
    "vtable for CPcieDeviceInfo",
    // The argument-skipping rule of the formatted queries, visible as in the LAN library.
    "eatparams(",
};

// Exact demangled spellings as nm -C prints them, so forms such as "char const*" must match that
// output character for character.
const char* const kRequired[] = {
    "Brantel::CBaseMutex::tryLock(int)",
    "Brantel::CBaseRecursiveMutex::tryLock(int)",
    "Brantel::CBaseMutexLocker::relock()",
    "Brantel::CBaseMutexRecursiveLocker::unlock()",
    "Brantel::OrxWaitCondition::wait(unsigned long)",
    "Brantel::OrxWaitCondition::wakeOne()",
    "Brantel::CBaseThreadOS::start(int)",
    "Brantel::CBaseThreadOS::stop()",
    "Brantel::CBaseThreadOS::getBaseThread()",
    "Brantel::CBaseThread::CBaseThread(char const*, int)",
    "Brantel::CBaseThread::getName()",
    "Brantel::ThreadEnableCancel::ThreadEnableCancel()",
    "Brantel::ProcessorClock::determineProcessorClockrate()",
    "Brantel::ProcessorClock::readProcessorClock()",
    "typeinfo for Brantel::CBaseThreadOS",
    "typeinfo for Brantel::CBaseThread",
    "vtable for Brantel::CBaseThreadOS",
    "vtable for Brantel::CBaseThread",
};

// "pcOpen" passes, while "pc", "pcopen" and any name holding '(', ':' or a blank (a C++ signature)
// fail.
bool isSessionExport(const std::string& name)
{
    // Flat C exports: "pc" and an operation name, e.g. pcOpen.
    return name.size() > 2 && name.compare(0, 2, "pc") == 0 && std::isupper(static_cast<unsigned char>(name[2])) &&
           name.find_first_of("(: ") == std::string::npos;
}

bool isAllowed(const std::string& name)
{
    for (const char* prefix : kAllowedPrefixes) {
        // rfind at position 0 is a starts-with test on the demangled name.
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return isSessionExport(name);
}

std::string runTool(const std::string& command)
{
    // The unique_ptr runs pclose on every return; a failed popen yields empty output, which the
    // callers treat as a reason to skip.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (!pipe) {
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        output.append(buffer, n);
    }
    return output;
}

TEST(LibraryExportsTest, ExportsTheBaseRuntimeAndNothingElse)
{
    const std::string nm = RELAY_NM_PROGRAM;
    if (nm.empty()) {
        GTEST_SKIP() << "nm not found";
    }
    // -D reads the dynamic table, --defined-only drops imported symbols, and -C demangles; stderr
    // is discarded and the path is single-quoted for the shell.
    const std::string listing = runTool(nm + " -D --defined-only -C '" + PCIERELAY_LIBRARY_FILE + "' 2>/dev/null");
    if (listing.empty()) {
        GTEST_SKIP() << "nm gave no output";
    }

    std::set<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <type> <demangled name>"
        const auto firstSpace = line.find(' ');
        // The name is everything after the second blank, because demangled names themselves
        // contain blanks; lines with fewer than two blanks, such as headers, are skipped.
        const auto secondSpace = line.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
            continue;
        }
        names.insert(line.substr(secondSpace + 1));
    }

    for (const char* required : kRequired) {
        EXPECT_EQ(names.count(required), 1U) << required;
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(isAllowed(name)) << "stray export: " << name;
    }
}

TEST(LibraryExportsTest, BindsItsOwnSymbols)
{
    const std::string readelf = RELAY_READELF_PROGRAM;
    if (readelf.empty()) {
        GTEST_SKIP() << "readelf not found";
    }
    const std::string dynamic = runTool(readelf + " -d '" + PCIERELAY_LIBRARY_FILE + "' 2>/dev/null");
    if (dynamic.empty()) {
        GTEST_SKIP() << "readelf gave no output";
    }
    // SYMBOLIC in the dynamic section means the library resolves references to its own definitions
    // before looking in other objects.
    EXPECT_NE(dynamic.find("SYMBOLIC"), std::string::npos);
}

}  // namespace
