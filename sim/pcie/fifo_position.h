// Where the next register block of the FIFO starts. The instrument advances its read position with
// the same rule the host uses for its write position, so both stay in step.
#ifndef SIMPCIE_FIFO_POSITION_H
#define SIMPCIE_FIFO_POSITION_H

#include <cstdint>

#include "pcie/driver_abi.h"

namespace simpcie {

// A block starts at n only when n + size < the FIFO size; otherwise the ring goes back to 0.
constexpr std::uint32_t nextBlockPosition(std::uint32_t position, std::uint32_t blockSize)
{
    return position + blockSize < g_nFifoSizeInBytes - blockSize ? position + blockSize : 0;
}

// True when a block of this size may start at `position`.
constexpr bool isBlockStart(std::uint32_t position, std::uint32_t blockSize)
{
    return blockSize > 0 && blockSize < g_nFifoSizeInBytes && position < g_nFifoSizeInBytes - blockSize;
}

}  // namespace simpcie

#endif
