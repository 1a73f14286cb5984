// PCIeRelay.dll as a program sees it: its export table, the base-runtime classes used across
// the DLL boundary, and no runtime DLL beside it.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BaseMutex.h"
#include "BaseMutexLocker.h"
#include "BaseMutexRecursiveLocker.h"
#include "BaseRecursiveMutex.h"
#include "BaseThread.h"
#include "OrxWaitCondition.h"
#include "ProcessorClock.h"
#include "ThreadEnableCancel.h"

namespace {

using Brantel::CBaseThread;
using Clock = std::chrono::steady_clock;

// Found with GetModuleHandleA, which does not load anything, so the test program must already have
// the DLL loaded; otherwise every lookup returns null.
constexpr char kLibrary[] = "PCIeRelay.dll";
constexpr std::chrono::seconds kBound{10};

// Each name must resolve through GetProcAddress. The export test also accepts no plain export
// outside this list apart from the parameter-model pattern.
const char* const kSessionExports[] = {
    "pcClear",
    "pcClose",
    "pcEnumeratePCIeDevices",
    "pcFastQueryInt32",
    "pcFastQueryReal64",
    "pcFastQuerySupported",
    "pcFastSendControlMessage",
    "pcFastSetInt32",
    "pcFastSetMultiple",
    "pcFastSetReal64",
    "pcFastSettingSupported",
    "pcGetAttribute",
    "pcModuleInfo",
    "pcOpen",
    "pcOpenDefaultRM",
    "pcRead",
    "pcReadSTB",
    "pcSetAttribute",
    "pcSetBuf",
    "pcStatusDesc",
    "pcVPrintf",
    "pcVQueryf",
    "pcVScanf",
    "pcWrite",
};

// The base-runtime classes: the only classes of the library's namespace the DLL exports.
const char* const kRuntimeClasses[] = {
    "CBaseMutex",       "CBaseRecursiveMutex", "CBaseMutexLocker", "CBaseMutexRecursiveLocker",
    "OrxWaitCondition", "CBaseThreadOS",       "CBaseThread",      "ThreadEnableCancel",
    "ProcessorClock",
};

// A name that does not demangle, such as a C export like pcOpen, is returned unchanged so it can
// match the session set directly.
std::string demangled(const char* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) {
        return name;
    }
    std::string result(text);
    std::free(text);
    return result;
}

// Names in the export directory of a loaded module.
std::vector<std::string> exportedNames(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // A module without an export directory yields an empty list.
    if (directory.VirtualAddress == 0) {
        return names;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // Only exports with names are listed; an export by ordinal alone has no entry in
    // AddressOfNames.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    }
    return names;
}

TEST(WinPcieDllTest, ExportsTheSessionApiAndExactlyTheRuntimeClasses)
{
    HMODULE module = GetModuleHandleA(kLibrary);
    ASSERT_NE(module, nullptr);
    for (const char* name : kSessionExports) {
        EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(module, name)), nullptr) << name;
    }

    std::string classes;
    for (const char* name : kRuntimeClasses) {
        // Joins the names with "|" into a regex alternation, "CBaseMutex|CBaseRecursiveMutex|…".
        classes += classes.empty() ? "" : "|";
        classes += name;
    }
    // Accepts a class's typeinfo, typeinfo name, vtable or any member in the library's namespace,
    // with group 2 capturing the class. For example, "vtable for …::CBaseThread" captures
    // CBaseThread, and a class not in the list fails the match.
    const std::regex runtimeClass("^(typeinfo for |typeinfo name for |vtable for )?Brantel::(" + classes + ")(::.*)?$");
    // The parameter model and the formatted-I/O helper, as SocketRelay.dll exports them.
    const std::regex parameterModel("^(CPcieDeviceInfo::.*|eatparams\\(.*)$");
    const std::set<std::string> session(std::begin(kSessionExports), std::end(kSessionExports));

    std::set<std::string> classesSeen;
    for (const std::string& name : exportedNames(module)) {
        const std::string text = demangled(name.c_str());
        std::smatch match;
        if (std::regex_match(text, match, runtimeClass)) {
            classesSeen.insert(match[2].str());
            continue;
        }
        // Any export that is neither a listed runtime class, a session function nor part of the
        // parameter model fails here by name.
        EXPECT_TRUE(session.count(text) == 1 || std::regex_match(text, parameterModel)) << "unexpected export " << text;
    }
    // The sizes match only if every listed class showed up at least once among the exports.
    EXPECT_EQ(classesSeen.size(), std::size(kRuntimeClasses));
}

TEST(WinPcieDllTest, NeedsNoRuntimeDllBesideIt)
{
    ASSERT_NE(GetModuleHandleA(kLibrary), nullptr);
    // The GCC, C++ and threading runtime DLLs must not be loaded in the process, so neither the
    // DLL nor the test program depends on them.
    for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}) {
        EXPECT_EQ(GetModuleHandleA(runtime), nullptr) << runtime;
    }
}

// A thread class of the program's own on the DLL's thread base.
class ProgramThread : public CBaseThread {
public:
    ProgramThread() : CBaseThread("ProgramThread", 0) {}
    // Waits in the destructor so the thread has ended before the object it runs on is destroyed.
    ~ProgramThread() override { wait(0); }

    void run() override
    {
        // Read from inside the started thread, so the check below shows the name given in the
        // constructor is visible there.
        m_name = CBaseThread::getName();
        while (!terminating()) {
            yield();
        }
    }

    std::string m_name;
};

TEST(WinPcieDllTest, ProgramThreadRunsOnTheLibrarysThreadBase)
{
    // The instance count lives in the DLL, and constructing a program-side subclass raises it by
    // one.
    const int before = CBaseThread::getNumInstance();
    ProgramThread thread;
    EXPECT_EQ(CBaseThread::getNumInstance(), before + 1);
    ASSERT_TRUE(thread.start(0));
    thread.setPriorityAboveNormal();
    EXPECT_EQ(thread.getPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
    thread.stop();
    EXPECT_TRUE(thread.terminating());
    ASSERT_TRUE(thread.wait(0));
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(thread.m_name, "ProgramThread");
    EXPECT_GE(thread.getUserSeconds(), 0.0);
}

TEST(WinPcieDllTest, MutexesLockersAndWaitObjectAcrossTheBoundary)
{
    Brantel::CBaseMutex mutex;
    {
        Brantel::CBaseMutexLocker locker(&mutex);
        // While the locker holds the mutex, tryLock(0) fails. After locker.unlock(), the same
        // mutex can be taken again.
        EXPECT_FALSE(mutex.tryLock(0));
        locker.unlock();
        EXPECT_TRUE(mutex.tryLock());
        mutex.unlock();
    }
    Brantel::CBaseRecursiveMutex recursive;
    {
        Brantel::CBaseMutexRecursiveLocker outer(&recursive);
        Brantel::CBaseMutexRecursiveLocker inner(&recursive);
        // Two recursive lockers already hold the mutex, yet the same thread can still take it once
        // more, and it releases that extra hold with one unlock.
        EXPECT_TRUE(recursive.tryLock());
        recursive.unlock();
    }
    Brantel::OrxWaitCondition condition;
    condition.wakeOne();
    // A wake sent before any waiter is kept, so the first wait(0) succeeds. The second has no wake
    // left and returns false.
    EXPECT_TRUE(condition.wait(0));
    EXPECT_FALSE(condition.wait(0));
    {
        // Built and destroyed in an empty scope only, to run its exported constructor and
        // destructor across the boundary.
        Brantel::ThreadEnableCancel scope;
    }
    // The clock rate is measured first, then the stored rate is compared with the library's lower
    // bound.
    EXPECT_TRUE(Brantel::ProcessorClock::determineProcessorClockrate());
    EXPECT_GT(Brantel::ProcessorClock::getProcessorClockrate(), Brantel::kMinimumPlausibleClockRate);
}

}  // namespace
