/*
 * Checks how the slot table picks its next capacity and that growing it preserves what the slots
 * hold. The rule is tested alone through a static function, then an allocator is grown from empty
 * through 16 and 32 to 64 slots.
 */
#include "base/PNetworkOptimizeBufferAllocator.h"

#include <gtest/gtest.h>

namespace {

using Ruviv::PNetworkOptimizeBufferAllocator;

TEST(PNetworkOptimizeBufferAllocator, GrowthRule)
{
    struct Case
    {
        uint32_t capacity;
        bool grows;
        uint32_t grown;
    };
    // Small capacities gain 16 (8 gives 24) and larger ones double (40 gives 80), the two meeting
    // at 16. From 0x10000000 upwards growth is refused.
    constexpr Case kCases[] = {
        {0, true, 16},           {8, true, 24},           {16, true, 32},
        {40, true, 80},          {0x10000000u, false, 0}, {0x0FFFFFFFu, true, 0x1FFFFFFEu},
        {0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        uint32_t grown = 0;
        EXPECT_EQ(PNetworkOptimizeBufferAllocator::getGrownCapacity(c.capacity, grown), c.grows);
        if (c.grows) {
            EXPECT_EQ(grown, c.grown);
        }
    }
}

TEST(PNetworkOptimizeBufferAllocator, GrowingKeepsSlotsInPlace)
{
    PNetworkOptimizeBufferAllocator allocator;
    EXPECT_EQ(allocator.getCapacity(), 0u);
    EXPECT_EQ(allocator.getSlot(0), nullptr);
    ASSERT_TRUE(allocator.growSlotTable());
    ASSERT_EQ(allocator.getCapacity(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(allocator.getSlot(i)->inUse, 0);
        EXPECT_EQ(allocator.getSlot(i)->size, 0u);
        // Each slot gets its own size, so a slot that moved or was lost in a later growth shows up
        // below.
        allocator.getSlot(i)->inUse = i % 2;
        allocator.getSlot(i)->size = 1000 + i;
    }
    ASSERT_TRUE(allocator.growSlotTable());
    ASSERT_EQ(allocator.getCapacity(), 32u);
    ASSERT_TRUE(allocator.growSlotTable());
    ASSERT_EQ(allocator.getCapacity(), 64u);
    for (uint32_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(testing::Message() << "slot " << i);
        // Slots added by growth must read as unused with size 0, like the first 16 did.
        EXPECT_EQ(allocator.getSlot(i)->inUse, i < 16 ? i % 2 : 0u);
        EXPECT_EQ(allocator.getSlot(i)->size, i < 16 ? 1000 + i : 0u);
    }
    EXPECT_EQ(allocator.getSlot(64), nullptr);
}

} // namespace
