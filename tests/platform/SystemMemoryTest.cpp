// Blocks of memory taken straight from the system.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/SystemMemory.h"

using platform::SystemMemoryBlock;

TEST(SystemMemoryTest, GrowsOnlyWhenAskedForMoreAndStartsWithZeros) {
    SystemMemoryBlock block;
    EXPECT_EQ(block.Bytes(), nullptr);
    ASSERT_TRUE(block.Reserve(10000));
    std::uint8_t* first = block.Bytes();
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, 10000);
    // Less or as much keeps the block and its bytes.
    ASSERT_TRUE(block.Reserve(100));
    ASSERT_TRUE(block.Reserve(10000));
    EXPECT_EQ(block.Bytes(), first);
    EXPECT_EQ(first[9999], 0x5A);
    // More takes a new block, all zeros.
    ASSERT_TRUE(block.Reserve(1u << 20));
    for (std::size_t i = 0; i < (1u << 20); i += 4093) ASSERT_EQ(block.Bytes()[i], 0) << i;
    block.Bytes()[(1u << 20) - 1] = 1;  // all of it can be written
}

TEST(SystemMemoryTest, ABlockTheSystemCannotGiveLeavesItEmpty) {
    SystemMemoryBlock block;
    ASSERT_TRUE(block.Reserve(4096));
    EXPECT_FALSE(block.Reserve(SIZE_MAX / 2));
    EXPECT_EQ(block.Bytes(), nullptr);
    // An empty block can be reserved again.
    EXPECT_TRUE(block.Reserve(4096));
    EXPECT_NE(block.Bytes(), nullptr);
}
