/* A program outside the source tree, built against an installed package through
 * pkg-config: reads the instrument's frequency, sets another one and reads it back.
 * Usage: consumer RESOURCE HZ. Exit 0 only when the read-back value is HZ. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "relay_varargs.h"
#include "socketrelay.h"

static int fail(ViSession rm, ViStatus status, const char* what)
{
    char text[RELAY_STATUS_DESC_SIZE];
    scStatusDesc(rm, status, text);
    fprintf(stderr, "%s failed: 0x%08x %s\n", what, (unsigned)status, text);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: consumer RESOURCE HZ\n");
        return 2;
    }
    const double wanted = strtod(argv[2], NULL);
    ViSession rm = 0;
    ViSession vi = 0;
    ViStatus status = scOpenDefaultRM(&rm);
    if (status < VI_SUCCESS)
        return fail(rm, status, "scOpenDefaultRM");
    status = scOpen(rm, argv[1], 0, 0, &vi);
    if (status < VI_SUCCESS)
        return fail(rm, status, "scOpen");

    double before = 0;
    double after = 0;
    status = scQueryf(vi, ":FREQ?\n", "%lf", &before);
    if (status < VI_SUCCESS)
        return fail(rm, status, "first frequency query");
    status = scPrintf(vi, ":FREQ %.0f\n", wanted);
    if (status < VI_SUCCESS)
        return fail(rm, status, "frequency set");
    status = scQueryf(vi, ":FREQ?\n", "%lf", &after);
    if (status < VI_SUCCESS)
        return fail(rm, status, "second frequency query");
    scClose(vi);

    printf("frequency before %.0f Hz, set %.0f Hz, read back %.0f Hz\n", before, wanted, after);
    if (before == wanted) {
        fprintf(stderr, "the instrument already had %.0f Hz: the set proves nothing\n", wanted);
        return 1;
    }
    return fabs(after - wanted) < 0.5 ? 0 : 1;
}
