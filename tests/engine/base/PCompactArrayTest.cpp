#include "base/PCompactArray.h"

#include "base/PArray.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Ruviv::PCompactArray;

bool isInsideArray(const void* data, const void* array, size_t size)
{
    auto d = reinterpret_cast<uintptr_t>(data);
    auto a = reinterpret_cast<uintptr_t>(array);
    return d >= a && d < a + size;
}

TEST(PCompactArray, HoldsOneElementInItsWord)
{
    int marker = 0;
    PCompactArray<void*> array;
    EXPECT_EQ(array.getCount(), 0u);
    EXPECT_EQ(array.get(0), nullptr);
    ASSERT_EQ(array.grow(1), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(isInsideArray(array.getData(), &array, sizeof(array)));
    EXPECT_EQ(*array.get(0), nullptr);
    *array.get(0) = &marker;

    ASSERT_EQ(array.grow(3), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(array.getCount(), 3u);
    EXPECT_FALSE(isInsideArray(array.getData(), &array, sizeof(array)));
    EXPECT_EQ(*array.get(0), &marker);
    EXPECT_EQ(*array.get(1), nullptr);
    EXPECT_EQ(*array.get(2), nullptr);
    EXPECT_EQ(array.get(3), nullptr);
    *array.get(2) = &array;

    // 3 -> 1: the first element moves back into the word and the block is freed (ASan reports a leak
    // otherwise).
    array.shrink(1);
    EXPECT_EQ(array.getCount(), 1u);
    EXPECT_TRUE(isInsideArray(array.getData(), &array, sizeof(array)));
    EXPECT_EQ(*array.get(0), &marker);
    EXPECT_EQ(array.get(1), nullptr);

    // And back to 3: element 0 moves into a new block, the others are zero again.
    ASSERT_EQ(array.grow(3), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(*array.get(0), &marker);
    EXPECT_EQ(*array.get(2), nullptr);
}

TEST(PCompactArray, ShrinksWithinTheBlockAndToNothing)
{
    PCompactArray<uint64_t> array;
    ASSERT_EQ(array.grow(5), Ruviv::PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 5; ++i) {
        *array.get(i) = 100 + i;
    }
    array.shrink(3);
    EXPECT_EQ(array.getCount(), 3u);
    EXPECT_EQ(*array.get(2), 102u);
    array.shrink(4);
    EXPECT_EQ(array.getCount(), 3u);
    ASSERT_EQ(array.grow(6), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(*array.get(0), 100u);
    EXPECT_EQ(*array.get(2), 102u);
    EXPECT_EQ(*array.get(3), 0u);
    array.shrink(0);
    EXPECT_EQ(array.getCount(), 0u);
    EXPECT_EQ(array.get(0), nullptr);
}

TEST(PCompactArray, ElementsLargerThanAPointerLiveInTheStorage)
{
    struct Binding
    {
        uint64_t target;
        uint64_t channel;
    };
    PCompactArray<Binding> array;
    EXPECT_GE(sizeof(array), sizeof(uint32_t) + sizeof(Binding));
    ASSERT_EQ(array.grow(1), Ruviv::PE_RESULT_NO_ERROR);
    *array.get(0) = {7, 9};
    ASSERT_EQ(array.grow(2), Ruviv::PE_RESULT_NO_ERROR);
    array.get(1)->target = 11;
    array.shrink(1);
    EXPECT_EQ(array.get(0)->target, 7u);
    EXPECT_EQ(array.get(0)->channel, 9u);
}

struct BlockRecord
{
    void* start;
    uint32_t count;
};

TEST(PArrayResize, KeepsRecordsAndZeroesNewOnes)
{
    Ruviv::PArray<BlockRecord> array;
    EXPECT_EQ(array.getData(), nullptr);
    ASSERT_EQ(array.setCount(2), Ruviv::PE_RESULT_NO_ERROR);
    *array.get(0) = {&array, 5};
    *array.get(1) = {nullptr, 6};
    {
        Ruviv::PArrayResize<BlockRecord> resize(array);
        ASSERT_EQ(resize.prepare(4), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(resize.getKeptCount(), 2u);
        // Nothing is installed before the commit.
        EXPECT_EQ(array.getCount(), 2u);
        resize.getNewData()[3] = {nullptr, 8};
    }
    ASSERT_EQ(array.getCount(), 4u);
    EXPECT_EQ(array.get(0)->start, &array);
    EXPECT_EQ(array.get(1)->count, 6u);
    EXPECT_EQ(array.get(2)->start, nullptr);
    EXPECT_EQ(array.get(2)->count, 0u);
    EXPECT_EQ(array.get(3)->count, 8u);
    EXPECT_EQ(array.get(4), nullptr);

    ASSERT_EQ(array.setCount(1), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(array.get(0)->count, 5u);
    ASSERT_EQ(array.setCount(0), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(array.getCount(), 0u);
    EXPECT_EQ(array.getData(), nullptr);
}

TEST(PArrayResize, FailedAllocationLeavesTheArrayAsItWas)
{
    struct Huge
    {
        unsigned char bytes[1u << 30];
    };
    Ruviv::PArray<Huge> array;
    ASSERT_EQ(array.setCount(0xFFFFFFFFu), Ruviv::PE_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(array.getCount(), 0u);
    EXPECT_EQ(array.getData(), nullptr);

    Ruviv::PArray<BlockRecord> records;
    ASSERT_EQ(records.setCount(1), Ruviv::PE_RESULT_NO_ERROR);
    records.get(0)->count = 3;
    BlockRecord* before = records.getData();
    {
        Ruviv::PArrayResize<BlockRecord> resize(records);
        (void)resize.prepare(2);
        // A second prepare replaces the first.
        ASSERT_EQ(resize.prepare(3), Ruviv::PE_RESULT_NO_ERROR);
    }
    EXPECT_EQ(records.getCount(), 3u);
    EXPECT_NE(records.getData(), before);
    EXPECT_EQ(records.get(0)->count, 3u);
}

} // namespace
