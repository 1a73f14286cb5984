#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Death tests re-run the binary instead of forking a process that already has threads.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
