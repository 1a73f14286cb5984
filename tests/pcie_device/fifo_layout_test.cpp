/*
 * Table tests for the FIFO block arithmetic. NextFifoBlockPosition must step by the block size and
 * wrap to 0 when the next block would not fit, even for sizes and positions out of range. The ring
 * walk checks that repeated steps from 0 visit distinct in-bounds blocks until they return to 0.
 * FifoRangeFits must refuse any copy that reaches past its block or past the FIFO, including sums
 * that wrap in 32 bits.
 */
#include "FifoLayout.h"
#include "PCIeSharedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>

namespace Brantel {
namespace {

// One row: the read position and block size given, the position expected back, and whether that
// position differs from the read position.
struct NextPositionCase {
    std::uint32_t readPosition;
    std::uint32_t blockSize;
    std::uint32_t next;
    bool free;  // the next block differs from the one the instrument reads
};

// Lets gtest name a failing row by its inputs, for example "R=3800 B=40".
std::ostream& operator<<(std::ostream& os, const NextPositionCase& c)
{
    return os << "R=" << c.readPosition << " B=" << c.blockSize;
}

class NextPositionTest : public testing::TestWithParam<NextPositionCase> {};

TEST_P(NextPositionTest, FollowsTheWrapRule)
{
    const NextPositionCase& c = GetParam();
    const std::uint32_t next = NextFifoBlockPosition(c.readPosition, c.blockSize);
    EXPECT_EQ(next, c.next);
    // Free is derived, not returned: the next block is free only when it starts somewhere other
    // than where the instrument reads.
    EXPECT_EQ(next != c.readPosition, c.free);
}

// For example, with block 100 the step from 3800 gives 3900, since 3900 + 100 = 4000 still fits.
// From 3900 the next block would be 4000 + 100 = 4100, which passes the end (4080 in these rows),
// so the step gives 0.
INSTANTIATE_TEST_SUITE_P(Table, NextPositionTest,
                         testing::Values(
                             // Block size 0: the next block is always the current one, so the FIFO is never free.
                             NextPositionCase{0, 0, 0, false}, NextPositionCase{3800, 0, 3800, false},
                             NextPositionCase{4000, 0, 4000, false},
                             // Block size 40: blocks at 0 .. 4000; 4000 + 40 would end exactly at the FIFO's end.
                             NextPositionCase{0, 40, 40, true}, NextPositionCase{3800, 40, 3840, true},
                             NextPositionCase{3900, 40, 3940, true}, NextPositionCase{3960, 40, 4000, true},
                             NextPositionCase{4000, 40, 0, true},
                             // Block size 100: blocks at 0 .. 3900.
                             NextPositionCase{0, 100, 100, true}, NextPositionCase{3800, 100, 3900, true},
                             NextPositionCase{3900, 100, 0, true}, NextPositionCase{4000, 100, 0, true},
                             // Half the FIFO or more: from 0 the next block is 0 again, never free.
                             NextPositionCase{0, 2039, 2039, true}, NextPositionCase{0, 2040, 0, false},
                             NextPositionCase{0, 3000, 0, false}, NextPositionCase{0, 4080, 0, false},
                             NextPositionCase{3800, 2040, 0, true},
                             // What no instrument should report, or no caller set: still a position inside the FIFO.
                             NextPositionCase{0, 5000, 0, false}, NextPositionCase{0xFFFFFFF0u, 40, 0, true},
                             NextPositionCase{4080, 40, 0, true}));

struct RingCase {
    std::uint32_t blockSize;
    unsigned blocks;
    std::uint32_t lastBlock;
};

class RingWalkTest : public testing::TestWithParam<RingCase> {};

TEST_P(RingWalkTest, VisitsEveryBlockOnceInsideTheFifo)
{
    const RingCase& c = GetParam();
    std::set<std::uint32_t> starts;
    std::uint32_t position = 0;
    std::uint32_t last = 0;
    // do-while, so block 0 itself is checked before the exit test, which ends the walk once it
    // wraps back to 0.
    do {
        ASSERT_LE(position + c.blockSize, g_nFifoSizeInBytes) << "block at " << position;
        // insert reports a repeat, so a cycle that never returns to 0 fails here instead of
        // looping forever.
        ASSERT_TRUE(starts.insert(position).second) << "block at " << position << " visited twice";
        last = position;
        position = NextFifoBlockPosition(position, c.blockSize);
    } while (position != 0);
    EXPECT_EQ(starts.size(), c.blocks);
    EXPECT_EQ(last, c.lastBlock);
}

INSTANTIATE_TEST_SUITE_P(Table, RingWalkTest,
                         testing::Values(RingCase{40, 101, 4000}, RingCase{100, 40, 3900}, RingCase{264, 15, 3696},
                                         RingCase{2039, 2, 2039}, RingCase{4080, 1, 0}));

struct RangeCase {
    std::uint32_t blockPosition;
    std::uint32_t blockSize;
    std::uint32_t offset;
    std::uint32_t bytes;
    bool fits;
};

class RangeFitsTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeFitsTest, KeepsEveryCopyInsideItsBlock)
{
    const RangeCase& c = GetParam();
    // The copy of bytes at offset must end inside its block, and the block must end inside the
    // FIFO.
    EXPECT_EQ(FifoRangeFits(c.blockPosition, c.blockSize, c.offset, c.bytes), c.fits)
        << "block " << c.blockPosition << "+" << c.blockSize << " range " << c.offset << "+" << c.bytes;
}

// 96 + 4 = 100 exactly fills block 0+100, but 97 + 4 = 101 does not. 0xFFFFFFFF + 2 wraps to 1 in
// 32 bits yet is still refused. Block 3981 + 100 = 4081 passes the FIFO's end, so even a 4-byte
// copy at its start is refused.
INSTANTIATE_TEST_SUITE_P(Table, RangeFitsTest,
                         testing::Values(RangeCase{0, 100, 0, 100, true}, RangeCase{0, 100, 96, 4, true},
                                         RangeCase{0, 100, 97, 4, false}, RangeCase{0, 100, 100, 0, true},
                                         RangeCase{0, 100, 101, 0, false}, RangeCase{3900, 100, 0, 100, true},
                                         RangeCase{3981, 100, 0, 4, false}, RangeCase{0, 0, 0, 0, true},
                                         RangeCase{0, 0, 0, 1, false}, RangeCase{0, 100, 0xFFFFFFFFu, 2, false},
                                         RangeCase{0, 100, 4, 0xFFFFFFFEu, false},
                                         RangeCase{0xFFFFFF00u, 100, 0, 4, false}));

}  // namespace
}  // namespace Brantel
