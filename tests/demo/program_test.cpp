// NelDriverDemo as a user runs it: scripted standard input, output and exit code checked.
// Each test installs the program into a private tree (bin/ and lib/) whose lib/ holds
// exactly the libraries the test wants the program to find.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "process_runner.h"

#ifdef DEMO_HAVE_SIM
#include "sim_process.h"
#endif

namespace fs = std::filesystem;

namespace {

// The exact usage text; tests compare it byte for byte.
constexpr const char* kUsage =
    "Usage: NelDriverDemo resourcestring [cmd arg]\n\nresourcestring:\n"
    "\tTCPIP::ipaddress::[hislip0::]INSTR\n\tTCPIP::ipaddress::5025::SOCKET\n"
    "\tUSB::0x0c5b::0x00E3::serialno::INSTR\n\tPCIE::0x01e5d::0x2b1f::serialnoNEL::INSTR\n"
    "\ttcpip\n\tpcie\n";
// The help block the program prints after its banner.
constexpr const char* kHelp =
    "cmd:\n\tf[?]\tFrequency\n\tl[?]\tLevel\n\tfl\tFrequency and Level\n\tr[?]\tRF State\n"
    "\tm[?]\tIQ Modulator State\n\te\tEnumerate PCIe Bus Devices end quit program\n"
    "\ti?\tIdn Query\n\tscpi[?]\tWrite / Query SCPI\n\tfm[?]\tFast Mode\n\tq\tQuit\n";
constexpr const char* kVisaResource = "TCPIP::127.0.0.2::INSTR";
constexpr const char* kSocketResource = "TCPIP::127.0.0.2::5025::SOCKET";

// Bit flags OR-ed together to choose which libraries an installed tree's lib/ links in.
enum Library : unsigned {
    kTestVisa = 1,
    kTestRelays = 2,  // the recording stand-ins for both relay libraries
    kRealLan = 4,     // the project's LAN library
    kSerial = 8,
};

// Copies the program into a private temporary tree and links the chosen libraries into its lib/.
// The tree is removed when the object is destroyed.
class InstalledDemo {
public:
    explicit InstalledDemo(unsigned libraries)
    {
        // Unique per run: other build trees may run the same test at the same time.
        root_ = fs::temp_directory_path() /
                ("neldemo-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(std::random_device{}()));
        // Clears any leftover tree with the same name before it is created anew.
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "lib");
        fs::copy_file(DEMO_PROGRAM_PATH, root_ / "bin" / "NelDriverDemo");
        if (libraries & kTestVisa)
            Link(TESTVISA_DIR "/libvisa.so", "libvisa.so");
        if (libraries & kTestRelays) {
            Link(TESTRELAY_DIR "/libsocketrelay.so", "libsocketrelay.so");
            Link(TESTRELAY_DIR "/libpcierelay.so", "libpcierelay.so");
        }
        // kTestRelays and kRealLan both link the name libsocketrelay.so, so a single tree takes
        // only one of the two.
        if (libraries & kRealLan)
            Link(PROJECT_LIBRARY_DIR "/libsocketrelay.so", "libsocketrelay.so");
        if (libraries & kSerial)
            Link(PROJECT_LIBRARY_DIR "/libserialrelay.so", "libserialrelay.so");
    }
    ~InstalledDemo()
    {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        fs::remove_all(root_, ignored);
    }

    ProcessResult Run(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& environment = {}) const
    {
        return RunProcess((root_ / "bin" / "NelDriverDemo").string(), args, input, environment);
    }

private:
    void Link(const std::string& target, const char* name) { fs::create_symlink(target, root_ / "lib" / name); }
    fs::path root_;
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Lines printed for one command: from its prompt to the next one.
std::vector<std::string> Replies(const std::string& output)
{
    // Text before the first prompt is dropped, and the last reply runs to the end of output. For
    // example, "x>a>b" with prompt ">" gives "a" and "b".
    std::vector<std::string> replies;
    const std::string prompt = "Enter command >";
    size_t at = output.find(prompt);
    while (at != std::string::npos) {
        size_t next = output.find(prompt, at + prompt.size());
        replies.push_back(
            output.substr(at + prompt.size(), (next == std::string::npos ? output.size() : next) - at - prompt.size()));
        at = next;
    }
    return replies;
}

TEST(ProgramUsage, NoArgumentOrQuestionMarkPrintsUsageAndExitsWithOne)
{
    InstalledDemo demo(kTestVisa);
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"?"}}) {
        // The "\n" answers the "Press Enter ..." pause.
        ProcessResult result = demo.Run(args, "\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, std::string(kUsage) + "Press Enter ...");
    }
}

TEST(ProgramUsage, AResourceLongerThanItsBufferIsRefused)
{
    InstalledDemo demo(kTestVisa);
    // 2000 host characters far exceed the limit of 1023 stated in the message.
    ProcessResult result = demo.Run({"TCPIP::" + std::string(2000, 'h') + "::INSTR"}, "\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "Resource string too long (at most 1023 characters)\nPress Enter ...");
}

TEST(ProgramSession, BannerHelpAndQuitWithThePauseOfASingleArgument)
{
    InstalledDemo demo(kTestVisa | kSerial);
    // "q" ends the session and the second newline answers the pause that a single argument adds.
    ProcessResult result = demo.Run({kVisaResource}, "q\n\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, std::string("NelDriverDemo ") + kVisaResource +
                                 "\n-------------\nInstrument driver version NEL: 0\n\n" + kHelp +
                                 "Enter command >\nPress Enter ...");
}

TEST(ProgramSession, TwoArgumentsNeverPauseAndTheEndOfInputEndsTheLoop)
{
    InstalledDemo demo(kTestVisa);
    // The input ends without q, so the loop must stop at end of input. The run must end within the
    // bound, not time out.
    ProcessResult result = demo.Run({kVisaResource, "extra"}, "i?\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Count(result.output, "Press Enter"), 0u);
    EXPECT_NE(result.output.find("Varnholt,NEL-40,1234/56,3.20.340\n"), std::string::npos);
    EXPECT_FALSE(result.timedOut);
}

TEST(ProgramSession, FrequencyUnitsAndPrinting)
{
    InstalledDemo demo(kTestVisa);
    struct Case {
        const char* line;
        const char* printed;
    } const cases[] = {
        {"f 2.5GHz", "Freq = 2.500000 GHz\n"},  {"f 2.5 ghz", "Freq = 2.500000 GHz\n"},
        {"f 2500MHz", "Freq = 2.500000 GHz\n"}, {"f 2500000000", "Freq = 2.500000 GHz\n"},
        {"f 1GHz", "Freq = 1000.000000 MHz\n"}, {"f 12.5 MHz", "Freq = 12.500000 MHz\n"},
    };
    for (const Case& c : cases) {
        // Three replies: to the setting (printed nothing), to f? and to q. The case with 1GHz
        // prints 1000 MHz, so exactly 1 GHz is still shown in MHz.
        ProcessResult result = demo.Run({kVisaResource, "x"}, std::string(c.line) + "\nf?\nq\n");
        std::vector<std::string> replies = Replies(result.output);
        ASSERT_EQ(replies.size(), 3u) << c.line;
        EXPECT_EQ(replies[0], "") << c.line;
        EXPECT_EQ(replies[1], c.printed) << c.line;
    }
}

// Scripts on a VISA session and the replies they print, one per prompt (nullopt: not checked).
TEST(ProgramSession, ScriptsAndTheirReplies)
{
    InstalledDemo demo(kTestVisa);
    // An empty optional marks a reply that is not compared.
    const std::optional<std::string> any;
    const std::string unknown = "Unknown command\n";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::optional<std::string>> replies;
    } const cases[] = {
        // 2.5G is 2.5 Hz, far below the instrument's range.
        {"an instrument error is shown with its status and queue entry",
         "f 2.5G\nf?\nq\n",
         {"Data out of range\nERROR: Instrument status error (0xbffc09f0)\n", "Freq = 1000.000000 MHz\n", any}},
        {"level, local oscillator, combined setting and clear",
         "l -20.5\nl?\nlf?\nll?\nfl 2GHz -10\nf?\nl?\nm on\nm?\nclr\nq\n",
         {"", "Level = -20.500000 dBm\n", "Local freq = 5.000000 GHz\n", "Local level = 7.000000 dBm\n", "",
          "Freq = 2.000000 GHz\n", "Level = -10.000000 dBm\n", any, "IQ Modulator State = ON\n", "", any}},
        {"RF state arguments",
         "r on\nr?\nr off\nr?\nr ON\nr?\nr 0\nr?\nr 1\nr?\nr\nr?\nq\n",
         {"", "RF State = ON\n", "", "RF State = OFF\n", "", "RF State = ON\n", "", "RF State = OFF\n", "",
          "RF State = ON\n", "", "RF State = OFF\n", any}},
        // The overlong line is read as 999 + 999 + 502 characters.
        {"unknown commands, empty lines and overlong input",
         "Fm\nF\n\n" + std::string(150, 'w') + " 1\n" + std::string(2500, 'a') + "\nq\n",
         {unknown, unknown, unknown, unknown, unknown, unknown, unknown, any}},
        {"SCPI pass-through and a full reply buffer",
         "scpi? *IDN?\nscpi? :TEST:BLOB? 1000\nscpi :OUTP ON\nr?\nq\n",
         {"Varnholt,NEL-40,1234/56,3.20.340\n", std::string(999, 'x') + "\n", "", "RF State = ON\n", any}},
        {"fast mode reads off over VISA", "fm on on\nfm?\nq\n", {any, "Fast Mode = OFF\n", any}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = demo.Run({kVisaResource, "x"}, c.script);
        EXPECT_EQ(result.exitCode, 0);
        std::vector<std::string> replies = Replies(result.output);
        // A count mismatch is reported with the whole output and the case skipped, because
        // indexing replies would otherwise run past the end.
        if (replies.size() != c.replies.size()) {
            ADD_FAILURE() << replies.size() << " replies instead of " << c.replies.size() << ":\n" << result.output;
            continue;
        }
        for (size_t i = 0; i < replies.size(); ++i) {
            if (c.replies[i]) {
                EXPECT_EQ(replies[i], *c.replies[i]) << "reply " << i;
            }
        }
    }
}

TEST(ProgramSession, TheClosingErrorQueueReadShowsWhatIsLeft)
{
    InstalledDemo demo(kTestVisa);
    // Two errors; the read after the command takes one, the closing read the other.
    ProcessResult result = demo.Run({kVisaResource, "x"}, "scpi :TEST:ERRORS 2\nq\n");
    EXPECT_NE(result.output.find("Enter command >\nError queue = -301,\"Test error\"\n\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ProgramSession, FastModeCommandsOnARelaySession)
{
    InstalledDemo demo(kTestVisa | kTestRelays);
    struct Case {
        const char* script;
        const char* last;
    } const cases[] = {
        {"fm on\nfm?\n", "Fast Mode = ON\nAsync Settings = OFF\n"},
        {"fm on on\nfm?\n", "Fast Mode = ON\nAsync Settings = ON\n"},
        {"fm on on\nfm on\nfm?\n", "Fast Mode = ON\nAsync Settings = ON\n"},
        {"fm on on\nfm on off\nfm?\n", "Fast Mode = ON\nAsync Settings = OFF\n"},
        {"fm on on\nfm off\nfm?\n", "Fast Mode = OFF\n"},
        {"fm on on\nfm off\nfm on\nfm?\n", "Fast Mode = ON\nAsync Settings = ON\n"},
        {"fm on on\nfm off\nfm?\nfm on\nfm?\n", "Fast Mode = ON\nAsync Settings = OFF\n"},
    };
    for (const Case& c : cases) {
        ProcessResult result = demo.Run({kSocketResource, "x"}, std::string(c.script) + "q\n");
        std::vector<std::string> replies = Replies(result.output);
        // The reply just before the one to q answers the script's final fm?. The cases show that
        // fm on without a second word keeps the async setting, that after fm off the setting
        // returns with the next fm on, and that an fm? while fast mode is off clears it.
        ASSERT_GE(replies.size(), 2u) << c.script;
        EXPECT_EQ(replies[replies.size() - 2], c.last) << c.script;
    }
}

TEST(ProgramPcie, EnumerateWithoutThePcieLibraryEndsAtOnce)
{
    InstalledDemo demo(kTestVisa);
    ProcessResult result = demo.Run({kVisaResource, "x"}, "e\nq\n");
    EXPECT_EQ(result.exitCode, 0);
    // The output ends right after the prompt with the library message, so e ends the program and q
    // is never read.
    const std::string tail = "Enter command >Required Library libpcierelay.so NOT open\n";
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
}

TEST(ProgramPcie, DiscoveryWithoutThePcieLibraryOpensThePlainWord)
{
    InstalledDemo demo(kTestVisa);
    ProcessResult result = demo.Run({"pcie"}, "\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output,
              "Required Library libpcierelay.so NOT open\n"
              "open FAILED status = 0xbfff0012 (Invalid resource reference specified. Parsing error.)\n"
              "VisaError: Invalid resource reference specified. Parsing error.\n\nPress Enter ...");
}

TEST(ProgramPcie, UpperCasePcieIsAResourceNotADiscovery)
{
    InstalledDemo demo(kTestVisa | kTestRelays);
    // TESTVISA_SERIALS tells the test library which device serials to report. Upper-case PCIE must
    // not list them, because it is treated as a resource.
    ProcessResult result = demo.Run({"PCIE"}, "\n", {"TESTVISA_SERIALS=1,2"});
    EXPECT_EQ(result.output.find("Found"), std::string::npos);
}

TEST(ProgramPcie, KeysSelectAmongElevenDevicesAndEscEnds)
{
    InstalledDemo demo(kTestVisa | kTestRelays);
    const std::string serials = "TESTVISA_SERIALS=101,102,103,104,105,106,107,108,109,110,111";
    std::string listing = "Found 11 NEL device(s) on the PCIe bus:\n";
    for (int serial = 101; serial <= 111; ++serial)
        listing += std::to_string(serial) + "\n";
    listing += "\nSelect serial number (1...11 or hit ESC) ";

    // 'a' and '0' select nothing, ';' selects device 11 and is echoed with a newline, and q then
    // ends the session.
    ProcessResult chosen = demo.Run({"pcie"}, "a0;q\n\n", {serials});
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_EQ(chosen.output.substr(0, listing.size() + 2), listing + ";\n");
    EXPECT_NE(chosen.output.find("NelDriverDemo pcie\n"), std::string::npos);

    ProcessResult ninth = demo.Run({"pcie"}, "9q\n\n", {serials});
    EXPECT_EQ(ninth.output.substr(0, listing.size() + 2), listing + "9\n");

    // 'x' is ignored and ESC ends without an echo, so the output is the listing alone.
    ProcessResult escaped = demo.Run({"pcie"}, "x\x1b", {serials});
    EXPECT_EQ(escaped.exitCode, 0);
    EXPECT_EQ(escaped.output, listing);

    // With no serials, only the header is printed and no selection prompt follows.
    ProcessResult none = demo.Run({"pcie"}, "", {"TESTVISA_SERIALS="});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.output, "Found 0 NEL device(s) on the PCIe bus:\n");
}

TEST(ProgramLan, DiscoveryListsSelectsAndConnects)
{
    InstalledDemo demo(kTestVisa | kTestRelays);
    const std::string entries = "TESTVISA_ENTRIES=NEL,000001,127.0.0.2;NEL,000002,127.0.0.3";
    const std::string listing =
        "Found 2 device(s):\nNEL,000001,127.0.0.2\nNEL,000002,127.0.0.3\n\nSelect number (1...2 or hit ESC) ";
    // Mixed case still starts discovery. Key 2 picks the second entry and connects to the text
    // after its last comma.
    ProcessResult chosen = demo.Run({"TcPiP"}, "2q\n\n", {entries});
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_EQ(chosen.output.substr(0, listing.size()), listing);
    EXPECT_NE(chosen.output.find("2\nConnecting to 127.0.0.3\nNelDriverDemo TcPiP\n"), std::string::npos);

    ProcessResult escaped = demo.Run({"tcpip"}, "\x1b", {entries});
    // Unlike the PCIe listing, ESC here is followed by a newline.
    EXPECT_EQ(escaped.output, listing + "\n");
    EXPECT_EQ(escaped.exitCode, 0);
}

TEST(ProgramLan, DiscoveryWithoutTheLanLibraryFindsNothing)
{
    InstalledDemo demo(kTestVisa);
    ProcessResult result = demo.Run({"tcpip"}, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "Required Library libsocketrelay.so NOT open\nNo devices found\n");
}

TEST(ProgramLan, NoLibraryAtAllIsReportedAndTheProgramStillEnds)
{
    // No library is linked at all; opening the socket resource must still fail with a message and
    // an exit code of 0.
    InstalledDemo demo(0);
    ProcessResult result = demo.Run({kSocketResource}, "\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output,
              "open FAILED status = 0xbfff009e (A code library required by VISA could not be located "
              "or loaded.)\nVisaError: A code library required by VISA could not be located or "
              "loaded.\n\nPress Enter ...");
}

#ifdef DEMO_HAVE_SIM
TEST(ProgramOnSimulator, ASessionOverTheLanLibrary)
{
    // The simulator is started before the tree is installed, because its resource is the program's
    // argument.
    simsupport::SimProcess sim({"--type", "NEL"});
    InstalledDemo demo(kRealLan | kSerial);
    ProcessResult result =
        demo.Run({sim.resource(), "x"}, "f 2.5GHz\nf?\nl -20\nl?\nr on\nr?\nm on\nm?\ni?\nscpi? *IDN?\nq\n");
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> replies = Replies(result.output);
    // Ten commands plus q give 11 replies.
    ASSERT_EQ(replies.size(), 11u) << result.output;
    EXPECT_EQ(replies[1], "Freq = 2.500000 GHz\n");
    EXPECT_EQ(replies[3], "Level = -20.000000 dBm\n");
    EXPECT_EQ(replies[5], "RF State = ON\n");
    EXPECT_EQ(replies[7], "IQ Modulator State = ON\n");
    EXPECT_NE(replies[8].find("NEL"), std::string::npos);
    // i? and scpi? *IDN? must print the same identity.
    EXPECT_EQ(replies[9], replies[8]);
}

TEST(ProgramOnSimulator, UnknownDeviceTypeIsOnlyANote)
{
    simsupport::SimProcess sim({"--type", "PAX"});
    InstalledDemo demo(kRealLan);
    ProcessResult result = demo.Run({sim.resource(), "x"}, "q\n");
    EXPECT_EQ(result.exitCode, 0);
    // rfind at position 0 checks that the output begins with the note and that the session still
    // runs to q.
    EXPECT_EQ(result.output.rfind("Unknown Device Type\n", 0), 0u) << result.output;
}
#endif

}  // namespace
