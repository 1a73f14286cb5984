#include "FifoLayout.h"

#include "PCIeSharedMemory.h"

namespace Brantel {

std::uint32_t NextFifoBlockPosition(std::uint32_t position, std::uint32_t blockSize)
{
    // In 64-bit signed arithmetic, so that a block size above the FIFO size or a read position
    // near 2^32 cannot wrap round into a position past the end.
    const std::int64_t next = static_cast<std::int64_t>(position) + blockSize;
    const std::int64_t limit = static_cast<std::int64_t>(g_nFifoSizeInBytes) - blockSize;
    return next < limit ? static_cast<std::uint32_t>(next) : 0;
}

bool FifoRangeFits(std::uint32_t blockPosition, std::uint32_t blockSize, std::uint32_t offset, std::uint32_t nBytes)
{
    const std::uint64_t blockEnd = static_cast<std::uint64_t>(blockPosition) + blockSize;
    const std::uint64_t rangeEnd = static_cast<std::uint64_t>(offset) + nBytes;
    return blockEnd <= g_nFifoSizeInBytes && rangeEnd <= blockSize;
}

}  // namespace Brantel
