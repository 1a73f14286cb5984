/*
 * Runs the demo from its arguments to its exit code. RunDemo checks the arguments and opens the
 * optional serial line. For the single arguments "pcie" or "tcpip" it lets DiscoverPcie or
 * DiscoverLan replace the resource string with one built from a device the user picks. It then
 * lower-cases the resource and opens the session in OpenAndServe, which checks the identity,
 * applies fast mode and runs the command loop; afterwards it reads the instrument error queue and
 * closes the session. Discovery::End and DemoState::endNow both end the program early with exit
 * code 0.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binder.h"
#include "console.h"
#include "demo_program.h"
#include "nel_identity.h"
#include "vhnel.h"

namespace {

constexpr const char* kUsageText =
    "Usage: NelDriverDemo resourcestring [cmd arg]\n\nresourcestring:\n"
    "\tTCPIP::ipaddress::[hislip0::]INSTR\n\tTCPIP::ipaddress::5025::SOCKET\n"
    "\tUSB::0x0c5b::0x00E3::serialno::INSTR\n\tPCIE::0x01e5d::0x2b1f::serialnoNEL::INSTR\n"
    "\ttcpip\n\tpcie\n";

constexpr int kMaxPcieDevices = 100;
// More entries than this would not fit the selection keys anyway.
constexpr ViInt32 kMaxLanDevices = 100;
// Room for the longest entry the LAN library writes: type, serial number and host.
constexpr size_t kLanEntrySize = 256;
constexpr int kExitUsage = 1;
constexpr int kExitNormal = 0;

// Continue means go on and open whatever the resource holds now; End means exit without opening
// anything.
enum class Discovery { Continue, End };

void PressEnter()
{
    std::printf("Press Enter ...");
    std::fflush(stdout);
    ReadInputChar();
}

Discovery DiscoverPcie(char* resource)
{
    ViInt32 serials[kMaxPcieDevices] = {};
    ViInt32 count = kMaxPcieDevices;
    // When enumeration fails, the resource keeps "pcie" and the program still tries to open it.
    if (ioEnumeratePCIeDevices(kNelVendorId, kNelDeviceId, serials, &count) < VI_SUCCESS) {
        return Discovery::Continue;
    }
    if (count > kMaxPcieDevices)
        count = kMaxPcieDevices;
    std::printf("Found %d NEL device(s) on the PCIe bus:\n", count);
    if (count <= 0)
        return Discovery::End;
    for (int i = 0; i < count; ++i)
        std::printf("%d\n", serials[i]);
    std::printf("\n");
    // With a single device no key is read and that device is used.
    int selection = 1;
    if (count > 1) {
        std::printf("Select serial number (1...%d or hit ESC) ", count);
        int key = 0;
        // Keeps reading keys until a valid digit, ESC or the end of input arrives; ignored keys
        // print nothing.
        while ((selection = SelectionFromKey(key = ReadKey(), count)) == 0) {
        }
        if (selection == kSelectionCancelled)
            return Discovery::End;
        std::printf("%c\n", key);
    }
    std::snprintf(resource, kResourceSize, "PCIe::0x%x::0x%x::%d::INSTR", static_cast<unsigned>(kNelVendorId),
                  static_cast<unsigned>(kNelDeviceId), serials[selection - 1]);
    return Discovery::Continue;
}

Discovery DiscoverLan(char* resource, DemoState& state)
{
    // Without the packet service, fast mode is turned off for this session.
    if (!ControlPacketService(true))
        state.fastModeDefault = 0;
    ViInt32 count = 0;
    // The first call passes no buffers and only learns how many entries there are.
    ioEnumerateSocketDevices(nullptr, &count);
    if (count <= 0) {
        std::printf("No devices found\n");
        return Discovery::End;
    }
    if (count > kMaxLanDevices)
        count = kMaxLanDevices;
    // Each entry gets its own zeroed buffer of kLanEntrySize bytes, and entries holds the pointers
    // the library writes into.
    std::vector<std::vector<char>> storage(static_cast<size_t>(count), std::vector<char>(kLanEntrySize, 0));
    std::vector<ViString> entries;
    for (auto& entry : storage)
        entries.push_back(entry.data());
    if (ioEnumerateSocketDevices(entries.data(), &count) < VI_SUCCESS)
        return Discovery::Continue;
    if (count > static_cast<ViInt32>(entries.size()))
        count = static_cast<ViInt32>(entries.size());
    std::printf("Found %d device(s):\n", count);
    if (count <= 0)
        return Discovery::End;
    for (int i = 0; i < count; ++i) {
        // Forces each entry to end within its buffer before it is printed.
        storage[static_cast<size_t>(i)].back() = '\0';
        std::printf("%s\n", entries[static_cast<size_t>(i)]);
    }
    std::printf("\n");
    int selection = 1;
    if (count > 1) {
        std::printf("Select number (1...%d or hit ESC) ", count);
        int key = 0;
        while ((selection = SelectionFromKey(key = ReadKey(), count)) == 0) {
        }
        if (selection == kSelectionCancelled) {
            std::printf("\n");
            return Discovery::End;
        }
        std::printf("%c\n", key);
    }
    std::string host;
    // When the entry has no comma, the resource stays "tcpip" and the open is tried with it.
    if (HostFromEntry(entries[static_cast<size_t>(selection - 1)], host)) {
        std::printf("Connecting to %s\n", host.c_str());
        std::snprintf(resource, kResourceSize, "TCPIP::%s::5025::SOCKET", host.c_str());
    }
    return Discovery::Continue;
}

void PrintVisaError(ViSession vi, ViStatus status)
{
    char text[kTextSize] = {};
    vhnel_error_message(vi, status, text);
    std::printf("VisaError: %s\n", text);
}

// Start-up steps from the open to the command loop; the status that ends them early.
ViStatus OpenAndServe(const char* resource, DemoState& state, ViSession& vi)
{
    // One byte larger than kTextSize because vhnel_ErrorQueueQuery is given kTextSize and writes
    // length + 1 bytes.
    char text[kTextSize + 1] = {};
    ViStatus status = vhnel_init(resource, VI_FALSE, VI_FALSE, &vi);
    if (status < VI_SUCCESS) {
        // vi is passed even after a failed init, so the message lookup gets whatever vhnel_init
        // left there.
        vhnel_error_message(vi, status, text);
        std::printf("open FAILED status = 0x%lx (%s)\n", static_cast<unsigned long>(static_cast<ViUInt32>(status)),
                    text);
        return status;
    }
    char identity[VHNEL_IDENTITY_LENGTH + 1] = {};
    status = vhnel_IdentificationQuery(vi, identity);
    if (status < VI_SUCCESS) {
        vhnel_error_message(vi, status, text);
        std::printf("vhnel_IdentificationQuery failed %s\n", text);
        return status;
    }
    // A missing "NEL" in the identity is only reported; the session goes on.
    if (std::strstr(identity, "NEL") == nullptr)
        std::printf("Unknown Device Type\n");
    // Reads away whatever the instrument queued before this session.
    vhnel_ErrorQueueQuery(vi, kTextSize, text);
    status = vhnel_SetFastMode(vi, state.fastModeDefault, state.asyncDefault);
    if (status < VI_SUCCESS)
        return status;
    ViInt32 code = 0;
    char message[VHNEL_ERROR_MESSAGE_SIZE] = {};
    status = vhnel_error_query(vi, &code, message);
    if (code != 0)
        std::printf("\n%s", message);
    if (status < VI_SUCCESS)
        return status;
    RunCommandLoop(vi, state);
    // Once the loop has run, VI_SUCCESS is returned whatever the last command's status was.
    return VI_SUCCESS;
}

}  // namespace

int RunDemo(int argc, char** argv)
{
    // With no resource, or with "?" as the only argument, the usage is shown.
    if (argc < 2 || (argc == 2 && std::strcmp(argv[1], "?") == 0)) {
        std::printf("%s", kUsageText);
        PressEnter();
        return kExitUsage;
    }
    // Rejects strings the resource buffer would truncate; at most kResourceSize - 1 characters
    // fit.
    if (std::strlen(argv[1]) >= static_cast<size_t>(kResourceSize)) {
        std::printf("Resource string too long (at most %d characters)\n", kResourceSize - 1);
        PressEnter();
        return kExitUsage;
    }

    DemoState state;
    // The library loads once. When it or its open export is missing, port stays kNoSerialPort and
    // RTS marking does nothing.
    state.serial = &LoadSerialLibrary();
    if (state.serial->open != nullptr)
        state.port = state.serial->open("COM1");

    char resource[kResourceSize] = {};
    std::snprintf(resource, sizeof resource, "%s", argv[1]);
    state.banner = argv[1];

    const bool singleArgument = argc == 2;
    if (singleArgument) {
        Discovery discovery = Discovery::Continue;
        // "pcie" is matched in lower case only, "tcpip" in any letter case.
        if (std::strcmp(resource, "pcie") == 0) {
            discovery = DiscoverPcie(resource);
        } else if (EqualsIgnoreCase(resource, "tcpip")) {
            discovery = DiscoverLan(resource, state);
        }
        if (discovery == Discovery::End)
            return kExitNormal;
    }
    // Lower-casing after discovery means the "::socket" test and the open both see one letter
    // case.
    for (char* c = resource; *c != '\0'; ++c) {
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    if (std::strstr(resource, "::socket") != nullptr && !ControlPacketService(true)) {
        state.fastModeDefault = 0;
    }

    ViSession vi = 0;
    ViStatus status = OpenAndServe(resource, state, vi);
    // After "e" the program ends without reading the error queue or closing the session.
    if (state.endNow) {
        std::fflush(stdout);
        return kExitNormal;
    }
    bool failed = status < VI_SUCCESS;
    if (failed)
        PrintVisaError(vi, status);

    char text[kTextSize + 1] = {};
    status = vhnel_ErrorQueueQuery(vi, kTextSize, text);
    // A reply that begins with '0' is not printed.
    if (status >= VI_SUCCESS && text[0] != '0')
        std::printf("\nError queue = %s\n", text);
    vhnel_close(vi);
    std::printf("\n");
    // Pausing when started with one argument or after a failure keeps the output visible.
    if (singleArgument || failed)
        PressEnter();
    return kExitNormal;
}
