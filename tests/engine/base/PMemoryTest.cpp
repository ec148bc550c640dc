/*
 * Checks that aligned blocks start on the requested boundary, can be written in full and are
 * refused when the size overflows.
 */
#include "base/PMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(PMemory, BlocksHonourTheirAlignment)
{
    constexpr size_t kAlignments[] = {1, 8, 16, 64, 4096};
    for (size_t alignment : kAlignments) {
        SCOPED_TRACE(testing::Message() << "alignment " << alignment);
        void* p = Ruviv::PMemory::allocateAligned(100, alignment);
        ASSERT_NE(p, nullptr);
        // Requests below 8 are still expected to give 8-byte alignment.
        size_t effective = alignment < 8 ? 8 : alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % effective, 0u);
        std::memset(p, 0xAB, 100);
        Ruviv::PMemory::freeAligned(p);
    }
    void* p = Ruviv::PMemory::allocate(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    Ruviv::PMemory::freeAligned(p);
    Ruviv::PMemory::freeAligned(nullptr);
}

TEST(PMemory, OverflowingSizeFails)
{
    // Adding 15 bytes of alignment padding to this size would wrap to 10, a tiny block.
    EXPECT_EQ(Ruviv::PMemory::allocateAligned(SIZE_MAX - 4, 16), nullptr);
}

} // namespace
