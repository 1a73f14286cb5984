/* A program outside the source tree, built against the installed PCIe library through
 * pkg-config. Touches no driver: it checks the calls that answer without one. Exit 0
 * only when each answers as the header says. */
#include <stdio.h>
#include <string.h>

#include "pcierelay.h"
#include "relay_varargs.h"

/* A handle the table can hold but no open ever handed out here. */
enum { kUnopenedHandle = 99 };

static int expect(int ok, const char* what)
{
    if (!ok)
        fprintf(stderr, "pcie consumer: %s\n", what);
    return ok ? 0 : 1;
}

int main(void)
{
    int failures = 0;
    ViSession rm = 0;
    failures += expect(pcOpenDefaultRM(&rm) == VI_SUCCESS && rm == PCIERELAY_RM_HANDLE, "pcOpenDefaultRM");

    ViInt32 info = 0;
    failures += expect(pcModuleInfo(&info) == VI_SUCCESS && info == 1, "pcModuleInfo");

    char text[RELAY_STATUS_DESC_SIZE];
    memset(text, 'x', sizeof text);
    failures += expect(pcStatusDesc(rm, VI_ERROR_INV_EXPR, text) == VI_SUCCESS &&
                           memchr(text, '\0', sizeof text) != NULL && text[0] != '\0',
                       "pcStatusDesc into RELAY_STATUS_DESC_SIZE bytes");

    /* A malformed resource is refused before the driver is opened. */
    ViSession vi = 7;
    failures += expect(pcOpen(rm, "TCPIP::192.0.2.2::5025::SOCKET", 0, 0, &vi) == VI_ERROR_INV_EXPR && vi == 0,
                       "pcOpen of a LAN resource");

    /* The variadic front ends come from the header alone. */
    failures += expect(pcPrintf(kUnopenedHandle, "%d\n", 1) == VI_SUCCESS, "pcPrintf on a handle not open");

    failures += expect(pcClose(rm) == VI_SUCCESS, "pcClose of the resource manager");
    if (failures == 0)
        printf("pcie consumer: passed\n");
    return failures == 0 ? 0 : 1;
}
