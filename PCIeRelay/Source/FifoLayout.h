// Block positions in the register FIFO of the shared page. Host and instrument advance by the same
// rule, which keeps them in step.
#ifndef BRANTEL_FIFO_LAYOUT_H
#define BRANTEL_FIFO_LAYOUT_H

#include <cstdint>

namespace Brantel {

// Start of the block after the one at `position`: position + blockSize while that is below
// g_nFifoSizeInBytes - blockSize, else 0. A block that would end exactly at the end of the FIFO
// goes to 0 instead. Positions the instrument reports out of range also lead back to 0.
std::uint32_t NextFifoBlockPosition(std::uint32_t position, std::uint32_t blockSize);

// True when bytes [offset, offset + nBytes) lie inside a block of blockSize bytes and that block,
// starting at blockPosition, lies inside the FIFO.
bool FifoRangeFits(std::uint32_t blockPosition, std::uint32_t blockSize, std::uint32_t offset, std::uint32_t nBytes);

}  // namespace Brantel

#endif
