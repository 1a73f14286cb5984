// Reads the instrument's frequency, sets another one and reads it back, through the
// installed headers in their folder form. Usage: consumer_cmake RESOURCE HZ.
// Exit 0 only when the read-back value is HZ and the serial library refuses a missing port.
#include <rfrelay/relay_varargs.h>
#include <rfrelay/serialrelay.h>
#include <rfrelay/socketrelay.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: consumer_cmake RESOURCE HZ\n");
        return 2;
    }
    const double wanted = std::strtod(argv[2], nullptr);
    ViSession rm = 0;
    ViSession vi = 0;
    std::string resource = argv[1];
    if (scOpenDefaultRM(&rm) < VI_SUCCESS || scOpen(rm, resource.data(), 0, 0, &vi) < VI_SUCCESS) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    double before = 0;
    double after = 0;
    const bool ok = scQueryf(vi, ":FREQ?\n", "%lf", &before) >= VI_SUCCESS &&
                    scPrintf(vi, ":FREQ %.0f\n", wanted) >= VI_SUCCESS &&
                    scQueryf(vi, ":FREQ?\n", "%lf", &after) >= VI_SUCCESS;
    scClose(vi);
    std::printf("frequency before %.0f Hz, set %.0f Hz, read back %.0f Hz\n", before, wanted, after);
    if (!ok || before == wanted || std::fabs(after - wanted) >= 0.5)
        return 1;

    if (SerialOpen("/nonexistent/serial-port") != SERIALRELAY_INVALID_PORT) {
        std::fprintf(stderr, "a missing serial port was opened\n");
        return 1;
    }
    return 0;
}
