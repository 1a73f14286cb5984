// The exports of the serial-line library over the tests' recording platform, and
// SerialRelay.dll itself as the demo loads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_serial_platform.h"
#include "serialrelay.h"

namespace {

using Calls = std::vector<std::string>;

class SerialExports : public ::testing::Test {
protected:
    // Each test starts from a fresh recorder, and the tests that compare recorder().calls against
    // a complete list rely on this reset having run first.
    void SetUp() override { fakeserial::Reset(); }
    fakeserial::Recorder& recorder() { return fakeserial::Current(); }
};

TEST_F(SerialExports, MarkerSequenceReachesThePlatformInOrder)
{
    const intptr_t port = SerialOpen("COM3");
    ASSERT_NE(port, SERIALRELAY_INVALID_PORT);
    // The recorder writes the handle in decimal, so a port value of 5 would appear as "RTS 5 1".
    const std::string h = std::to_string(port);
    EXPECT_EQ(SerialSetRTS(port, 1), 0);
    EXPECT_EQ(SerialSetRTS(port, 0), 0);
    // The state 7 is recorded as "DTR h 1" below, so any nonzero state reaches the platform as 1.
    EXPECT_EQ(SerialSetDTR(port, 7), 0) << "any nonzero state raises";
    EXPECT_EQ(SerialSetDTR(port, 0), 0);
    EXPECT_EQ(SerialClose(port), 0);
    EXPECT_EQ(recorder().calls, (Calls{"open \\\\.\\COM3", "RTS " + h + " 1", "RTS " + h + " 0", "DTR " + h + " 1",
                                       "DTR " + h + " 0", "close " + h}));
    // After the close, no handle is left in the recorder's open set.
    EXPECT_TRUE(recorder().open.empty());
}

TEST_F(SerialExports, PortNamesGoToTheDeviceNamespace)
{
    // COM10 and up are reached only there; a name already there is not prefixed twice.
    const struct {
        const char* name;
        const char* device;
    } cases[] = {
        {"COM1", "\\\\.\\COM1"},        {"COM10", "\\\\.\\COM10"}, {"COM256", "\\\\.\\COM256"},
        {"\\\\.\\COM7", "\\\\.\\COM7"}, {"CNCA0", "\\\\.\\CNCA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting inside the loop makes calls[0] this case's open rather than an earlier case's.
        fakeserial::Reset();
        const intptr_t port = SerialOpen(c.name);
        ASSERT_NE(port, SERIALRELAY_INVALID_PORT);
        EXPECT_EQ(SerialClose(port), 0);
        ASSERT_FALSE(recorder().calls.empty());
        EXPECT_EQ(recorder().calls[0], std::string("open ") + c.device);
    }
}

TEST_F(SerialExports, NoNameAndImpossibleHandlesAreRefusedWithoutAPlatformCall)
{
    EXPECT_EQ(SerialOpen(nullptr), SERIALRELAY_INVALID_PORT);
    EXPECT_EQ(SerialOpen(""), SERIALRELAY_INVALID_PORT);
    // The handles -2 and INTPTR_MIN are negative, and INT_MAX + 1 lies beyond the int range; each
    // must give -1.
    const intptr_t impossible[] = {SERIALRELAY_INVALID_PORT, -2, INTPTR_MIN, static_cast<intptr_t>(INT_MAX) + 1};
    for (const intptr_t port : impossible) {
        SCOPED_TRACE(port);
        EXPECT_EQ(SerialSetRTS(port, 1), -1);
        EXPECT_EQ(SerialSetDTR(port, 0), -1);
        EXPECT_EQ(SerialClose(port), -1);
    }
    // None of the refused calls reached the platform.
    EXPECT_TRUE(recorder().calls.empty());
}

TEST_F(SerialExports, FailingPlatformCallsGiveTheDocumentedStatus)
{
    recorder().failOpen = true;
    const intptr_t refused = SerialOpen("COM4");
    EXPECT_EQ(refused, SERIALRELAY_INVALID_PORT);
    // The refused handle equals SERIALRELAY_INVALID_PORT, so this call returns -1 without being
    // recorded, leaving only the failed open in the list.
    EXPECT_EQ(SerialSetRTS(refused, 1), -1) << "the invalid handle does nothing";
    EXPECT_EQ(recorder().calls, (Calls{"open \\\\.\\COM4"}));

    recorder().failOpen = false;
    recorder().failLines = true;
    const intptr_t port = SerialOpen("COM4");
    ASSERT_NE(port, SERIALRELAY_INVALID_PORT);
    // With failLines set, the port opens but each line change reports -1.
    EXPECT_EQ(SerialSetRTS(port, 1), -1) << "the port refuses the change";
    EXPECT_EQ(SerialSetDTR(port, 1), -1);
    // failLines does not affect closing, so the handle is still released and the open set ends
    // empty.
    EXPECT_EQ(SerialClose(port), 0) << "closing still works";
    EXPECT_TRUE(recorder().open.empty());
}

// The DLL as the demo binds it: by name, its four functions looked up.
TEST(SerialRelayDll, LoadsWithItsFourFunctionsAndRefusesWhatCannotBeOpened)
{
    // The library is found by name through the normal DLL search, as the demo loads it.
    HMODULE library = LoadLibraryA("SerialRelay.dll");
    ASSERT_NE(library, nullptr);
    using OpenFunction = intptr_t (*)(const char*);
    using LineFunction = int (*)(intptr_t, int);
    using CloseFunction = int (*)(intptr_t);
    // Casting through void* turns the FARPROC from GetProcAddress into the typed function pointer.
    const auto open = reinterpret_cast<OpenFunction>(reinterpret_cast<void*>(GetProcAddress(library, "SerialOpen")));
    const auto rts = reinterpret_cast<LineFunction>(reinterpret_cast<void*>(GetProcAddress(library, "SerialSetRTS")));
    const auto dtr = reinterpret_cast<LineFunction>(reinterpret_cast<void*>(GetProcAddress(library, "SerialSetDTR")));
    const auto close = reinterpret_cast<CloseFunction>(reinterpret_cast<void*>(GetProcAddress(library, "SerialClose")));
    // An export that is missing makes its GetProcAddress call return null and stops the test here.
    ASSERT_TRUE(open && rts && dtr && close);
    EXPECT_EQ(open(nullptr), SERIALRELAY_INVALID_PORT);
    EXPECT_EQ(open(""), SERIALRELAY_INVALID_PORT);
    // The real platform has to reject this device name, so the open returns the invalid handle.
    EXPECT_EQ(open("\\\\.\\SIMNOPORT9"), SERIALRELAY_INVALID_PORT);
    EXPECT_EQ(rts(SERIALRELAY_INVALID_PORT, 1), -1);
    EXPECT_EQ(close(SERIALRELAY_INVALID_PORT), -1);
    FreeLibrary(library);
}

}  // namespace
