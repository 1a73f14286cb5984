/* Sends one frame of each kind the register channel and discovery know, through the
 * library: the handshake (synchronous mode), a capability query, a register set, a
 * register query, the switch to asynchronous mode and a discovery round.
 * Usage: frame_traffic RESOURCE PARAMETER HZ. Exit 0 when every call succeeded and the
 * value read back fast is HZ. */
#include <stdio.h>
#include <stdlib.h>

#include "socketrelay.h"

enum { kAsynchronousMode = 2, kDiscoveryEntries = 4 };

static int check(ViStatus status, const char* what)
{
    if (status < VI_SUCCESS) {
        fprintf(stderr, "%s failed: 0x%08x\n", what, (unsigned)status);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: frame_traffic RESOURCE PARAMETER HZ\n");
        return 2;
    }
    const ViUInt32 parameter = (ViUInt32)strtoul(argv[2], NULL, 0);
    const double hz = strtod(argv[3], NULL);
    ViSession rm = 0;
    ViSession vi = 0;
    ViUInt32 supported = 0;
    ViReal64 readBack = 0;
    if (!check(scOpenDefaultRM(&rm), "scOpenDefaultRM") || !check(scOpen(rm, argv[1], 0, 0, &vi), "scOpen") ||
        !check(scFastSettingSupported(vi, parameter, &supported), "scFastSettingSupported"))
        return 1;
    if (!supported) {
        fprintf(stderr, "parameter %u cannot be set fast\n", (unsigned)parameter);
        return 1;
    }
    if (!check(scFastSetReal64(vi, parameter, hz), "scFastSetReal64") ||
        !check(scFastQueryReal64(vi, parameter, &readBack), "scFastQueryReal64") ||
        !check(scFastSendControlMessage(vi, kAsynchronousMode), "scFastSendControlMessage"))
        return 1;
    scClose(vi);

    char entries[kDiscoveryEntries][SOCKETRELAY_DISCOVERY_ENTRY_SIZE];
    ViString list[kDiscoveryEntries];
    for (int i = 0; i < kDiscoveryEntries; ++i)
        list[i] = entries[i];
    ViInt32 count = kDiscoveryEntries;
    if (!check(scEnumerateSocketDevices(list, &count), "scEnumerateSocketDevices"))
        return 1;
    printf("read back %.0f Hz fast; discovery found %d\n", readBack, (int)count);
    return readBack == hz && count == 1 ? 0 : 1;
}
