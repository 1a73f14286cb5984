// Runs the node probe in a program that knows nothing of the simulated driver; it is given by
// LD_PRELOAD and configured through the environment.
//
//   simpcie_preload_probe /dev/pax2
#include <cstdio>

extern "C" int simpcieProbeNode(const char* path, char* report, int size);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: simpcie_preload_probe <node>\n");
        return 2;
    }
    char report[512] = {};
    const int result = simpcieProbeNode(argv[1], report, sizeof report);
    std::printf("%s\n", report);
    return result == 0 ? 0 : 1;
}
