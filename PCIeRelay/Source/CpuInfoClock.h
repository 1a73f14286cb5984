// Reads the processor clock rate out of a cpuinfo text ("cpu MHz : 2400.000").
#ifndef BRANTEL_CPU_INFO_CLOCK_H
#define BRANTEL_CPU_INFO_CLOCK_H

#include <fstream>
#include <istream>
#include <string>

namespace Brantel {

constexpr double kHertzPerMegahertz = 1000000.0;

// The first "cpu MHz" value in Hz, read word by word; `fallback` when there is none or it is
// not a number.
inline double cpuClockHz(std::istream& in, double fallback)
{
    std::string word;
    bool haveWord = static_cast<bool>(in >> word);
    while (haveWord) {
        if (word != "cpu") {
            haveWord = static_cast<bool>(in >> word);
            continue;
        }
        // "cpu" followed by anything else is passed over; that word may itself start a match.
        if (!(in >> word)) {
            break;
        }
        if (word != "MHz") {
            continue;
        }
        std::string colon;
        double megahertz = 0.0;
        if (in >> colon >> megahertz) {
            return megahertz * kHertzPerMegahertz;
        }
        break;
    }
    return fallback;
}

// As cpuClockHz, reading the file at `path`; an unreadable file gives `fallback`.
inline double cpuClockHzFromFile(const char* path, double fallback)
{
    std::ifstream file(path);
    if (!file) {
        return fallback;
    }
    return cpuClockHz(file, fallback);
}

}  // namespace Brantel

#endif
