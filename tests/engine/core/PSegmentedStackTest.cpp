/*
 * Checks that a stack of 32-bit words keeps order and content across chunk boundaries, and can be
 * filled again after a clear.
 */
#include "core/detail/PSegmentedStack.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Ruviv::detail::PSegmentedStack;

TEST(PSegmentedStack, KeepsWordsAcrossChunksInOrder)
{
    PSegmentedStack stack;
    constexpr uint32_t kCount = PSegmentedStack::kChunkWords * 9 + 3;
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_TRUE(stack.push(i * 7));
    }
    EXPECT_EQ(stack.getSize(), kCount);
    EXPECT_EQ(stack.get(PSegmentedStack::kChunkWords), PSegmentedStack::kChunkWords * 7);
    stack.set(300, 5);
    EXPECT_EQ(stack.get(300), 5u);

    uint32_t word = 0;
    // The test and decrement share one expression, so the unsigned index visits kCount - 1 down to
    // 0 and stops without wrapping.
    for (uint32_t i = kCount; i-- > 0;) {
        ASSERT_TRUE(stack.pop(word));
        EXPECT_EQ(word, i == 300 ? 5u : i * 7);
    }
    EXPECT_FALSE(stack.pop(word));
}

TEST(PSegmentedStack, ClearKeepsChunksForReuse)
{
    PSegmentedStack stack;
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_TRUE(stack.push(i));
    }
    stack.clear();
    EXPECT_EQ(stack.getSize(), 0u);
    ASSERT_TRUE(stack.push(42));
    EXPECT_EQ(stack.get(0), 42u);
}

} // namespace
