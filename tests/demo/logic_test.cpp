// Pure logic of the demo: routing, number formatting, the message table, argument parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "demo_arguments.h"
#include "resource_route.h"
#include "serial_port_name.h"
#include "vhnel.h"

namespace {

// One routing expectation: the resource string, whether the socket library counts as loaded, and
// the backend kind and interface type the route must report.
struct RouteCase {
    const char* resource;
    bool socketLoaded;
    BackendKind kind;
    ViUInt16 interfaceType;
};

TEST(ResourceRouting, ChoosesLibraryAndInterfaceType)
{
    // The cases require case-insensitive matching. A SOCKET resource goes to the socket backend
    // only when that library is loaded; otherwise it falls back to VISA with the same interface
    // type. An empty resource routes to VISA.
    const RouteCase cases[] = {
        {"PCIe::0x1e5d::0x2b1f::5::INSTR", true, BACKEND_PCIE, 5},
        {"pcie::0x1e5d::0x2b1f::5::instr", false, BACKEND_PCIE, 5},
        {"PCIE::0X1E5D::0X2B1F::5::INSTR", true, BACKEND_PCIE, 5},
        {"TCPIP::127.0.0.2::5025::SOCKET", true, BACKEND_SOCKET, 6},
        {"tcpip::127.0.0.2::5025::socket", true, BACKEND_SOCKET, 6},
        {"TCPIP::127.0.0.2::5025::SOCKET", false, BACKEND_VISA, 6},
        {"USB::0x0c5b::0x00E3::serialno::INSTR", true, BACKEND_VISA, 7},
        {"TCPIP::127.0.0.2::hislip0::INSTR", true, BACKEND_VISA, 6},
        {"TCPIP::127.0.0.2::INSTR", true, BACKEND_VISA, 6},
        {"", true, BACKEND_VISA, 6},
    };
    for (const RouteCase& c : cases) {
        BackendRoute route = ChooseBackend(c.resource, c.socketLoaded);
        EXPECT_EQ(route.kind, c.kind) << c.resource << " socket loaded " << c.socketLoaded;
        EXPECT_EQ(route.interfaceType, c.interfaceType) << c.resource;
    }
}

TEST(ResourceRouting, LooksOnlyAtTheFirst255Characters)
{
    // 250 filler characters and "::" put "pcie" at indices 252 to 255. It starts inside the first
    // 255 characters but ends one past them, and the expected route is VISA.
    std::string late = std::string(250, 'x') + "::pcie::INSTR";
    EXPECT_EQ(ChooseBackend(late.c_str(), true).kind, BACKEND_VISA);
    // Here "pcie::" sits at indices 240 to 245, wholly inside the window, so it is found.
    std::string early = std::string(240, 'x') + "pcie::";
    EXPECT_EQ(ChooseBackend(early.c_str(), true).kind, BACKEND_PCIE);
}

TEST(FormatReal, FifteenSignificantDigitsWithoutSuperfluousZeros)
{
    struct Case {
        double value;
        const char* text;
    } const cases[] = {
        {1e9, "1000000000"},
        {2.5e9, "2500000000"},
        {-130.5, "-130.5"},
        {0, "0"},
        {0.00001, "0.00001"},
        {2.5e16, "25000000000000000"},
        {-200, "-200"},
        {1.5e15, "1500000000000000"},  // rounds to fifteen digits, not to whole 1e15 steps
        {123456789.123456789, "123456789.123457"},
        {1e40, "1e+40"},
    };
    for (const Case& c : cases) {
        char text[64];
        // A maximum of 63 leaves the last byte of the 64-byte buffer for the terminator.
        vhnel_FormatReal(c.value, text, 63);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST(FormatReal, CopiesAtMostTheMaximumLength)
{
    char text[8];
    std::memset(text, '#', sizeof text);
    // 2.5e9 formats as "2500000000". A maximum of 4 keeps "2500" with the terminator at index 4,
    // and index 5 must still hold the fill byte, so nothing is written past it.
    vhnel_FormatReal(2.5e9, text, 4);
    EXPECT_STREQ(text, "2500");
    EXPECT_EQ(text[5], '#');
}

TEST(MessageTable, HoldsTheVisaRowsAndTheDriverRows)
{
    // The row count is checked exactly, so adding or removing a row means updating this number.
    EXPECT_EQ(vhnel_MessageTableSize(), 121);
    struct Case {
        ViUInt32 code;
        const char* text;
    } const cases[] = {
        {0xBFFF0015u, "Timeout expired before operation completed."},
        {0x00000000u, "Operation completed successfully."},
        {0xBFFF002Du,
         "The event queue for the specified type has overflowed (usually due to previous events "
         "not having been closed)."},
        {0xBFFC0002u, "Parameter 2 out of range, or error trying to set it."},
        {0xBFFC0011u, "Instrument failed the ID Query."},
        {0xBFFC09F0u, "ERROR: Instrument status error"},
        {0x3FFC09F1u, "WARNING: Buffer too small"},
        {0xBFFF00A8u, "Access to the resource or remote machine is denied."},
    };
    for (const Case& c : cases) {
        const char* text = vhnel_LookupMessage(static_cast<ViStatus>(c.code));
        // ASSERT ends the test at the first missing row, before STREQ would compare against null.
        ASSERT_NE(text, nullptr) << std::hex << c.code;
        EXPECT_STREQ(text, c.text);
    }
    // The overflow text moved to the error code; the warning is not in the driver's table.
    EXPECT_EQ(vhnel_LookupMessage(static_cast<ViStatus>(0x3FFF000Cu)), nullptr);
    EXPECT_EQ(vhnel_LookupMessage(static_cast<ViStatus>(0xBFFF00A7u)), nullptr);
}

TEST(FrequencyArgument, UnitsFromTheArgumentOrTheNextWord)
{
    struct Case {
        const char* first;
        const char* second;
        bool secondCounts;
        // A unit in the number's own word, or in the next word when secondCounts is true, scales
        // the value, ignoring case. "G" alone is no unit, so 2.5G stays 2.5 Hz. A second word that
        // does not count is ignored, and a unit with no number gives 0.
        double hertz;
    } const cases[] = {
        {"2.5GHz", "", true, 2.5e9},  {"2.5", "ghz", true, 2.5e9},
        {"2500MHz", "", true, 2.5e9}, {"2500000000", "", true, 2.5e9},
        {"2.5G", "", true, 2.5},      {"2500mhz", "", true, 2.5e9},
        {"2.5", "GHZ", true, 2.5e9},  {"2.5", "ghz", false, 2.5},
        {"MHz", "", true, 0},         {"", "", true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseFrequencyArgument(c.first, c.second, c.secondCounts), c.hertz)
            << c.first << " " << c.second;
    }
}

TEST(StateArguments, OnOffAndAsync)
{
    // Only "on" in any case and "1" count as on. "2" and "onn" do not.
    for (const char* on : {"on", "ON", "On", "1"})
        EXPECT_TRUE(IsOnArgument(on)) << on;
    for (const char* off : {"off", "0", "", "2", "onn"})
        EXPECT_FALSE(IsOnArgument(off)) << off;
    EXPECT_EQ(AsyncArgument("on", 0), 1);
    EXPECT_EQ(AsyncArgument("OFF", 1), 0);
    EXPECT_EQ(AsyncArgument("0", 1), 0);
    // An empty argument keeps the value passed in: ("", 1) gives 1, while "OFF" and "0" give 0
    // whatever was passed.
    EXPECT_EQ(AsyncArgument("", 1), 1);
    EXPECT_EQ(AsyncArgument("maybe", 0), 0);
}

TEST(SelectionKeys, DigitsAndFollowingCharactersSelectEscCancels)
{
    // Keys count up from '1' through the characters after '9'. ';' is '0' + 11, so it picks entry
    // 11 when there are 11 entries. '<' would be 12 and gives 0, as do '0', letters and any number
    // above the count.
    EXPECT_EQ(SelectionFromKey('9', 11), 9);
    EXPECT_EQ(SelectionFromKey(';', 11), 11);
    EXPECT_EQ(SelectionFromKey('<', 11), 0);
    EXPECT_EQ(SelectionFromKey('0', 11), 0);
    EXPECT_EQ(SelectionFromKey('a', 11), 0);
    EXPECT_EQ(SelectionFromKey('3', 2), 0);
    // ESC (27) and -1 (no key) both cancel.
    EXPECT_EQ(SelectionFromKey(27, 2), kSelectionCancelled);
    EXPECT_EQ(SelectionFromKey(-1, 2), kSelectionCancelled);
}

TEST(CommandLine, SplitsThreeWordsAndBoundsEachOne)
{
    CommandWords words;
    // Leading and repeated spaces are skipped, and only the first three words are kept. The fourth
    // slot stays empty although more words follow.
    SplitCommandLine("  f   2.5  GHz extra words", words);
    EXPECT_STREQ(words.word[0], "f");
    EXPECT_STREQ(words.word[1], "2.5");
    EXPECT_STREQ(words.word[2], "GHz");
    EXPECT_STREQ(words.word[3], "");

    std::string longWord(150, 'w');
    // A 150-character word is cut to kWordSize - 1 characters, and the rest of it does not spill
    // into the next slot, so "next" is still the second word.
    SplitCommandLine(longWord + " next", words);
    EXPECT_EQ(std::strlen(words.word[0]), static_cast<size_t>(kWordSize - 1));
    EXPECT_STREQ(words.word[1], "next");

    // The same words object is reused, so this checks that an empty line clears the first word
    // left by the earlier calls.
    SplitCommandLine("", words);
    EXPECT_STREQ(words.word[0], "");
}

TEST(DiscoveryEntry, HostIsTheTextAfterTheLastComma)
{
    std::string host;
    ASSERT_TRUE(HostFromEntry("NEL,001234,127.0.0.2", host));
    EXPECT_EQ(host, "127.0.0.2");
    // A string with no comma yields false.
    EXPECT_FALSE(HostFromEntry("no comma", host));
}

TEST(SerialPortName, ComPortsMapToTtySAndOtherNamesArePaths)
{
    // COM<n> maps to ttyS<n-1>, so COM12 becomes /dev/ttyS11. COM0, a bare COM, trailing
    // characters, a number too large to read and lowercase "com" all pass through unchanged.
    EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath("COM12"), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(SerialDevicePath("COM0"), "COM0");
    EXPECT_EQ(SerialDevicePath("COM"), "COM");
    EXPECT_EQ(SerialDevicePath("COM1x"), "COM1x");
    EXPECT_EQ(SerialDevicePath("COM99999999999999999999"), "COM99999999999999999999");
    EXPECT_EQ(SerialDevicePath("com1"), "com1");
}

TEST(SerialPortName, WindowsNamesGoToTheDeviceNamespaceOnce)
{
    EXPECT_EQ(DeviceNamespacePath("COM1"), "\\\\.\\COM1");
    EXPECT_EQ(DeviceNamespacePath("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(DeviceNamespacePath("\\\\.\\COM3"), "\\\\.\\COM3");
}

}  // namespace
