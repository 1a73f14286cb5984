// Looks up the memory mapping of an address in /proc/self/maps.
#ifndef PCIE_BASE_PROC_MAPS_H
#define PCIE_BASE_PROC_MAPS_H

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace pcie_base_test {

struct Mapping {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    std::string permissions;  // "rw-p", "---p", ...; empty when nothing is mapped there

    bool contains(const void* address) const
    {
        const auto where = reinterpret_cast<std::uintptr_t>(address);
        return where >= low && where < high;
    }
};

inline Mapping mappingOf(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        Mapping mapping;
        char dash = 0;
        fields >> std::hex >> mapping.low >> dash >> mapping.high >> mapping.permissions;
        if (mapping.contains(address)) {
            return mapping;
        }
    }
    return Mapping{};
}

}  // namespace pcie_base_test

#endif
