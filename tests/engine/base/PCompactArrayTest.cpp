/*
 * Exercises two resizable arrays together with the resize transaction and the element policies
 * that they share. The compact array keeps a single element inside the object and needs a heap
 * block from two elements on, while the plain array has a null data pointer exactly when it is
 * empty. A resize asks a policy to allocate, then to move, initialise and finalise elements. The
 * later tests pass in a policy that logs those calls or refuses the allocation, so that both the
 * order of the steps and the failure path can be checked.
 */
#include "base/PCompactArray.h"

#include "base/PArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using Ruviv::PCompactArray;

// Tells whether data points into the object itself and not into a heap block. The addresses are
// compared as integers because ordering pointers into unrelated objects has no specified result;
// the end is exclusive.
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

    // The argument is the new total and not an increment: from one element, grow(3) gives three,
    // not four. The element held in the word has to be copied out to the block before the word can
    // be used for anything else.
    ASSERT_EQ(array.grow(3), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(array.getCount(), 3u);
    EXPECT_FALSE(isInsideArray(array.getData(), &array, sizeof(array)));
    EXPECT_EQ(*array.get(0), &marker);
    EXPECT_EQ(*array.get(1), nullptr);
    EXPECT_EQ(*array.get(2), nullptr);
    // An index equal to the count is already out of range and gives null, which callers can test
    // instead of checking the count.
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
    // Shrinking to more than the present count changes nothing: 4 is above 3, so the count stays
    // 3.
    array.shrink(4);
    EXPECT_EQ(array.getCount(), 3u);
    // Slots 3 and 4 held 103 and 104 before the shrink. Growing again must give zeroed elements
    // there, not the old values.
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
    // The object has room for a 4-byte count and one whole 16-byte element, so at least 20 bytes,
    // even though the element is wider than a pointer.
    EXPECT_GE(sizeof(array), sizeof(uint32_t) + sizeof(Binding));
    ASSERT_EQ(array.grow(1), Ruviv::PE_RESULT_NO_ERROR);
    *array.get(0) = {7, 9};
    // Going 1 -> 2 -> 1 carries the element out to a block and back into the object. Both fields
    // are checked at the end, because a move of only a pointer's width would lose the channel.
    ASSERT_EQ(array.grow(2), Ruviv::PE_RESULT_NO_ERROR);
    array.get(1)->target = 11;
    array.shrink(1);
    EXPECT_EQ(array.get(0)->target, 7u);
    EXPECT_EQ(array.get(0)->channel, 9u);
}

// A pointer next to a count, so the tests can see whether each field is carried over or zeroed.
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
        // The new block is installed when this object goes out of scope, so the checks on the
        // resized array have to come after the closing brace.
        Ruviv::PArrayResize<BlockRecord> resize(array);
        ASSERT_EQ(resize.prepare(4), Ruviv::PE_RESULT_NO_ERROR);
        // Of the four new slots, two are filled from the old array; the other two start as zero.
        EXPECT_EQ(resize.getKeptCount(), 2u);
        // Nothing is installed before the commit.
        EXPECT_EQ(array.getCount(), 2u);
        // Values written here before the commit end up in the array: record 3 shows count 8
        // afterwards, while the untouched record 2 stays zero.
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
    // With 2^30 bytes per element, the count 0xFFFFFFFF asks for just under 2^62 bytes. That still
    // fits a 64-bit size_t, so it is the allocation that fails and not the multiplication.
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
    // The old block still holds the records while the new one is allocated, so the two addresses
    // cannot be the same.
    EXPECT_NE(records.getData(), before);
    EXPECT_EQ(records.get(0)->count, 3u);
}

} // namespace

namespace {

// A policy that records what the transaction does to each element and can refuse the allocation,
// standing in for an exhausted heap.
struct RecordingPolicy : Ruviv::PArrayPlainValues<int>
{
    // Returning null is how a policy reports that no memory was to be had; otherwise the plain
    // policy's allocation is used.
    void* allocate(size_t bytes, size_t alignment)
    {
        return failAllocation ? nullptr : Ruviv::PArrayPlainValues<int>::allocate(bytes, alignment);
    }
    void move(int& from, int& to)
    {
        to = from;
        log += "m" + std::to_string(from);
    }
    void initialise(int& element)
    {
        // -1 differs both from the 10, 11, ... that the tests store and from the zero of a default
        // resize, so a slot that went through this hook can be recognised.
        element = -1;
        log += "i";
    }
    // Logging the value shows which element was dropped, and that it was still readable at that
    // moment.
    void finalise(int& element) { log += "f" + std::to_string(element); }

    bool failAllocation = false;
    std::string log;
};

// One resize and the policy log expected from it. Each entry is a letter, followed for m and f by
// the element's value: "m10f11f12" means element 10 was moved, then 11 and 12 were finalised.
struct ResizeCase
{
    const char* name;
    uint32_t from;
    uint32_t to;
    const char* log;
};

// Elements 0 .. from-1 hold 10, 11, ...; the policy's calls come in the order move, initialise,
// finalise. A compact array keeps an element in its storage field without moving it.
constexpr ResizeCase kCompactCases[] = {
    {"0 -> 1", 0, 1, "i"},         {"1 -> 0", 1, 0, "f10"},       {"1 -> 3", 1, 3, "m10ii"},
    {"3 -> 1", 3, 1, "m10f11f12"}, {"3 -> 0", 3, 0, "f10f11f12"}, {"3 -> 5", 3, 5, "m10m11m12ii"},
    {"1 -> 1", 1, 1, ""},
};

// Resizes with the default policy, so nothing from the setup gets into a test's log. ASSERT_EQ
// returns from this helper only; the calling test carries on.
template <typename Array> void fill(Array& array, uint32_t count)
{
    ASSERT_EQ(array.setCount(count), Ruviv::PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < count; ++i) {
        *array.get(i) = static_cast<int>(10 + i);
    }
}

TEST(PCompactArray, ResizeTransactionMovesInitialisesAndFinalisesThroughThePolicy)
{
    for (const ResizeCase& c : kCompactCases) {
        SCOPED_TRACE(c.name);
        PCompactArray<int> array;
        fill(array, c.from);
        // A new policy for each case, so the log holds the calls of this one resize.
        RecordingPolicy policy;
        ASSERT_EQ(array.setCount(c.to, policy), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(policy.log, c.log);
        ASSERT_EQ(array.getCount(), c.to);
        // The data pointer lies inside the object for zero elements as well as for one, and
        // outside it from two on.
        EXPECT_EQ(isInsideArray(array.getData(), &array, sizeof(array)), c.to <= 1);
        for (uint32_t i = 0; i < c.to; ++i) {
            // Going 1 -> 3, element 0 still reads 10 while elements 1 and 2 read -1 from the
            // policy.
            EXPECT_EQ(*array.get(i), i < c.from ? static_cast<int>(10 + i) : -1) << i;
        }
    }
}

// Unlike the compact array, this one has no storage field of its own, so even a resize down to one
// element moves that element into a new block.
TEST(PArray, ResizeTransactionMovesInitialisesAndFinalisesThroughThePolicy)
{
    constexpr ResizeCase kCases[] = {
        {"0 -> 2", 0, 2, "ii"},
        {"2 -> 0", 2, 0, "f10f11"},
        {"3 -> 1", 3, 1, "m10f11f12"},
        {"1 -> 3", 1, 3, "m10ii"},
    };
    for (const ResizeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Ruviv::PArray<int> array;
        fill(array, c.from);
        RecordingPolicy policy;
        ASSERT_EQ(array.setCount(c.to, policy), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(policy.log, c.log);
        EXPECT_EQ(array.getCount(), c.to);
        EXPECT_EQ(array.getData() == nullptr, c.to == 0);
    }
}

// A refused allocation leaves count, storage and elements as they were and calls no element hook;
// only resizes that need a heap block can fail.
TEST(PCompactArray, RefusedAllocationLeavesTheArrayAsItWas)
{
    // 3 -> 2 belongs here because two elements still need a block, and shrinking allocates a new
    // one just as growing does.
    for (const ResizeCase& c :
         {ResizeCase{"1 -> 3", 1, 3, ""}, ResizeCase{"3 -> 4", 3, 4, ""}, ResizeCase{"3 -> 2", 3, 2, ""}}) {
        SCOPED_TRACE(c.name);
        PCompactArray<int> compact;
        fill(compact, c.from);
        const int* before = compact.getData();
        RecordingPolicy policy;
        policy.failAllocation = true;
        EXPECT_EQ(compact.setCount(c.to, policy), Ruviv::PE_RESULT_OUT_OF_MEMORY);
        // An empty log shows that the allocation is tried before any element is touched, which is
        // what lets a refusal leave everything in place.
        EXPECT_EQ(policy.log, "");
        EXPECT_EQ(compact.getCount(), c.from);
        EXPECT_EQ(compact.getData(), before);
        for (uint32_t i = 0; i < c.from; ++i) {
            EXPECT_EQ(*compact.get(i), static_cast<int>(10 + i));
        }

        // The plain array takes the same three cases with the same refusing policy; each has a
        // non-zero target, so each needs a block.
        Ruviv::PArray<int> plain;
        fill(plain, c.from);
        const int* plainBefore = plain.getData();
        EXPECT_EQ(plain.setCount(c.to, policy), Ruviv::PE_RESULT_OUT_OF_MEMORY);
        EXPECT_EQ(plain.getCount(), c.from);
        EXPECT_EQ(plain.getData(), plainBefore);
        EXPECT_EQ(*plain.get(0), 10);
    }
    // Going to one element or none needs no block: it cannot fail.
    PCompactArray<int> compact;
    fill(compact, 3);
    RecordingPolicy policy;
    policy.failAllocation = true;
    EXPECT_EQ(compact.setCount(1, policy), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(*compact.get(0), 10);
}

// Owned strings: 3 -> 1 frees the two dropped texts (ASan reports a leak or a double free
// otherwise), 1 -> 3 keeps the first text and adds null ones; scratch elements are all zero.
TEST(PCompactArray, OwnedStringAndScratchPolicies)
{
    // The texts are allocated through PMemory because the owning policy frees the ones it drops; a
    // literal or a stack buffer could not be handed over. The extra byte is for the terminator.
    auto copy = [](const char* text) {
        auto* block = static_cast<char*>(Ruviv::PMemory::allocate(std::strlen(text) + 1));
        std::strcpy(block, text);
        return block;
    };
    PCompactArray<char*> names;
    Ruviv::PArrayOwnedStrings strings;
    ASSERT_EQ(names.setCount(3, strings), Ruviv::PE_RESULT_NO_ERROR);
    *names.get(0) = copy("first");
    *names.get(1) = copy("second");
    *names.get(2) = copy("third");
    ASSERT_EQ(names.setCount(1, strings), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(*names.get(0), "first");
    ASSERT_EQ(names.setCount(3, strings), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(*names.get(0), "first");
    EXPECT_EQ(*names.get(1), nullptr);
    // The array's type does not carry the policy, so this resize to zero is what frees the last
    // text.
    ASSERT_EQ(names.setCount(0, strings), Ruviv::PE_RESULT_NO_ERROR);

    PCompactArray<uint64_t> scratch;
    ASSERT_EQ(scratch.setCount(2), Ruviv::PE_RESULT_NO_ERROR);
    *scratch.get(0) = 5;
    Ruviv::PArrayScratch<uint64_t> discard;
    // The 5 stored above must not survive: this policy lets the old contents go instead of moving
    // them.
    ASSERT_EQ(scratch.setCount(4, discard), Ruviv::PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(*scratch.get(i), 0u);
    }
}

} // namespace
