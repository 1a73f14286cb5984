// The "pc" session API of PCIeRelay.dll itself over the tests' own PCIe driver. The DLL keeps its
// driver calls to itself, so the test redirects the DLL's imports of the Win32 calls that reach
// the driver (opening, device control, events, closing) to the fake; everything else goes on to
// the system. This also runs the library's own table of Win32 calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "FakePCIeDriver.h"
#include "bad_input_checks.h"
#include "pcierelay.h"
#include "relay_varargs.h"

namespace {

using fakepcie::FakeDriver;

constexpr ViUInt32 kFrequencyId = 1;
constexpr char kBus[] = "pax3 type=NEL serial=100123 firmware=3.20.348\n";  // invented identity
constexpr char kNel[] = "PCIE::0x1e5d::NEL::100123::INSTR";
constexpr char kNodePrefix[] = "\\\\.\\RADEZODURODULUMAX";

FakeDriver* g_fake = nullptr;
// Calls on the driver made with other arguments than the driver's.
std::atomic<int> g_unexpectedArguments{0};

decltype(&::CreateFileA) g_realCreateFile = nullptr;
decltype(&::CloseHandle) g_realCloseHandle = nullptr;

HANDLE WINAPI HookCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                              DWORD flags, HANDLE templateFile)
{
    if (g_fake == nullptr || name == nullptr || std::strncmp(name, kNodePrefix, std::strlen(kNodePrefix)) != 0) {
        return g_realCreateFile(name, access, share, security, disposition, flags, templateFile);
    }
    if (access != (GENERIC_READ | GENERIC_WRITE) || share != 0 || disposition != CREATE_ALWAYS ||
        flags != FILE_ATTRIBUTE_NORMAL) {
        ++g_unexpectedArguments;
    }
    return g_fake->open(name);
}

BOOL WINAPI HookDeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputBytes, LPVOID output,
                                DWORD outputBytes, LPDWORD returned, LPOVERLAPPED overlapped)
{
    if (g_fake == nullptr) {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (overlapped != nullptr) {
        ++g_unexpectedArguments;
    }
    return g_fake->control(device, code, input, inputBytes, output, outputBytes, returned);
}

HANDLE WINAPI HookCreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    // Events without a name are the library's own (its mutexes make some).
    if (g_fake == nullptr || name == nullptr) {
        return ::CreateEventA(security, manualReset, initialState, name);
    }
    // The driver signals an auto-reset event that starts unsignalled.
    if (manualReset || initialState) {
        ++g_unexpectedArguments;
    }
    return g_fake->createEvent(name);
}

BOOL WINAPI HookCloseHandle(HANDLE handle)
{
    if (g_fake != nullptr && g_fake->ownsNode(handle)) {
        return g_fake->closeNode(handle);
    }
    if (g_fake != nullptr && g_fake->ownsEvent(handle)) {
        return g_fake->closeEvent(handle);
    }
    return g_realCloseHandle(handle);
}

// Points the module's import of `function` from kernel32 at `hook`; false when it has none.
bool RedirectImport(HMODULE module, const char* function, void* hook)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), "KERNEL32.dll") != 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
                continue;
            }
            DWORD old = 0;
            if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
                return false;
            }
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

class PCIeDllSessionTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_realCreateFile = &::CreateFileA;
        g_realCloseHandle = &::CloseHandle;
        const HMODULE dll = ::GetModuleHandleA("PCIeRelay.dll");
        ASSERT_NE(dll, nullptr);
        ASSERT_TRUE(RedirectImport(dll, "CreateFileA", reinterpret_cast<void*>(&HookCreateFileA)));
        ASSERT_TRUE(RedirectImport(dll, "DeviceIoControl", reinterpret_cast<void*>(&HookDeviceIoControl)));
        ASSERT_TRUE(RedirectImport(dll, "CreateEventA", reinterpret_cast<void*>(&HookCreateEventA)));
        ASSERT_TRUE(RedirectImport(dll, "CloseHandle", reinterpret_cast<void*>(&HookCloseHandle)));
    }
    void SetUp() override
    {
        m_driver = std::make_unique<FakeDriver>(kBus);
        g_fake = m_driver.get();
        g_unexpectedArguments = 0;
    }
    void TearDown() override
    {
        pcClose(PCIERELAY_RM_HANDLE);
        EXPECT_EQ(m_driver->openNodes(), 0);
        EXPECT_EQ(m_driver->openEvents(), 0);
        EXPECT_EQ(m_driver->mappedPages(), 0);
        EXPECT_EQ(g_unexpectedArguments.load(), 0);
        g_fake = nullptr;
        m_driver.reset();
    }

    std::unique_ptr<FakeDriver> m_driver;
};

TEST_F(PCIeDllSessionTest, OpenIdentifySetQueryAndClose)
{
    ViSession vi = 0;
    ASSERT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(kNel), 0, 0, &vi), VI_SUCCESS);
    char identity[256] = {};
    EXPECT_EQ(pcQueryf(vi, "*IDN?\n", "%255[^\n]", identity), VI_SUCCESS);
    EXPECT_NE(std::string(identity).find("/100123"), std::string::npos) << identity;
    EXPECT_EQ(pcFastSetReal64(vi, kFrequencyId, 3.25e9), VI_SUCCESS);
    ViReal64 frequency = 0;
    EXPECT_EQ(pcFastQueryReal64(vi, kFrequencyId, &frequency), VI_SUCCESS);
    EXPECT_EQ(frequency, 3.25e9);
    EXPECT_EQ(pcClose(vi), VI_SUCCESS);
    // The register wait's event and the device thread's, by the names the driver knows.
    const std::vector<std::string> names = m_driver->eventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Global\\WAITIRQMASK31"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Global\\WAITIRQMASK34"), names.end());
}

// The DLL's exports on bad handles and null pointers answer as the Linux library does.
TEST_F(PCIeDllSessionTest, BadHandlesAndNullPointersOnEveryExport)
{
    ViSession vi = 0;
    ASSERT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(kNel), 0, 0, &vi), VI_SUCCESS);
    pciechecks::CheckBadInputOnEveryExport(vi, kNel);
    // The session is untouched by all of it.
    char identity[256] = {};
    EXPECT_EQ(pcQueryf(vi, "*IDN?\n", "%255[^\n]", identity), VI_SUCCESS);
    EXPECT_NE(std::string(identity).find("/100123"), std::string::npos) << identity;
    EXPECT_EQ(pcClose(vi), VI_SUCCESS);
}

TEST_F(PCIeDllSessionTest, ThousandOpensAndClosesLeaveNothingOpen)
{
    for (int i = 0; i < 1000; ++i) {
        ViSession vi = 0;
        ASSERT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(kNel), 0, 0, &vi), VI_SUCCESS) << i;
        ASSERT_EQ(pcFastSetReal64(vi, kFrequencyId, 1e9 + i), VI_SUCCESS) << i;
        ASSERT_EQ(pcClose(vi), VI_SUCCESS) << i;
    }
    EXPECT_EQ(m_driver->totalOpens(), 1000);
    EXPECT_EQ(m_driver->totalEvents(), 2000);  // the device thread's and the register wait's
}

}  // namespace
