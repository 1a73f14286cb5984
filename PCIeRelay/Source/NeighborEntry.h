// One entry of the neighbour table: an instrument that answered the last scan.
#ifndef BRANTEL_NEIGHBOR_ENTRY_H
#define BRANTEL_NEIGHBOR_ENTRY_H

#include <cstddef>
#include <cstdint>

namespace Brantel {

class CHwPCIeClientDevice;

constexpr std::size_t kNeighborTypeNameSize = 10;
constexpr std::size_t kNeighborSymbolicNameSize = 100;

struct NeighborEntry {
    std::uint32_t nInstrumentType = 0;
    char szTypeName[kNeighborTypeNameSize] = {};
    // The answer to "SNAM?"; empty for the instrument that asked for the scan.
    char szSymbolicName[kNeighborSymbolicNameSize] = {};
    bool bBond = false;
    CHwPCIeClientDevice* pDevice = nullptr;
    // The device last linked to this one as slave, until the next scan.
    CHwPCIeClientDevice* pSlave = nullptr;
};

}  // namespace Brantel

#endif
