// Two libraries that compile the same session core keep their own tables,
// also when one program links both.
#include <gtest/gtest.h>

extern "C" {
int probeA_AddSession();
int probeA_SessionCount();
void probeA_SetQueryMask(int, unsigned);
unsigned probeA_QueryMask(int);
void probeA_CloseAll();
int probeB_AddSession();
int probeB_SessionCount();
void probeB_SetQueryMask(int, unsigned);
unsigned probeB_QueryMask(int);
void probeB_CloseAll();
}

namespace {

TEST(SessionTableIsolation, EachLibraryHandsOutItsOwnHandles)
{
    EXPECT_EQ(probeA_AddSession(), 0);
    EXPECT_EQ(probeA_AddSession(), 1);
    EXPECT_EQ(probeB_AddSession(), 0) << "the second library's table is its own";
    EXPECT_EQ(probeA_SessionCount(), 2);
    EXPECT_EQ(probeB_SessionCount(), 1);
    probeA_SetQueryMask(0, 0x3F);
    EXPECT_EQ(probeA_QueryMask(0), 0x3Fu);
    EXPECT_EQ(probeB_QueryMask(0), 0u) << "capability caches are per library too";
    probeA_CloseAll();
    probeB_CloseAll();
    EXPECT_EQ(probeA_SessionCount(), 0);
}

}  // namespace
