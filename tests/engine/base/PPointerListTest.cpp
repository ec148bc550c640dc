/*
 * Checks the order and the links of a list of untyped pointers. Lists are changed at either end or
 * in the middle, then read back through the iterator into a vector and compared whole. Adding
 * again after removals shows that both end links still point at the right nodes.
 */
#include "base/PPointerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ruviv::PPointerList;

// Walks from the front with the iterator, so a broken link shows as missing or misplaced items.
std::vector<void*> itemsOf(const PPointerList& list)
{
    std::vector<void*> items;
    for (PPointerList::Iterator it(list); it.isValid(); it.next()) {
        items.push_back(it.get());
    }
    return items;
}

// Only the addresses matter, as distinct pointers to store; the values are never read.
int items[5];

TEST(PPointerList, AppendsPrependsAndWalksInOrder)
{
    PPointerList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(PPointerList::Iterator(list).isValid());
    ASSERT_NE(list.append(&items[1]), nullptr);
    ASSERT_NE(list.append(&items[2]), nullptr);
    ASSERT_NE(list.prepend(&items[0]), nullptr);
    ASSERT_NE(list.append(&items[3]), nullptr);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[0], &items[1], &items[2], &items[3]}));
    PPointerList::Node* node = list.find(&items[2]);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getItem(), &items[2]);
    EXPECT_EQ(list.find(&items[4]), nullptr);
}

TEST(PPointerList, RemovesFirstMiddleAndLastNodes)
{
    PPointerList list;
    for (int& item : items) {
        ASSERT_NE(list.append(&item), nullptr);
    }
    // Taken in this order, the removals hit the last node, then the first, then the middle one of
    // the remaining 1, 2, 3. The repeated removal must report that nothing was found.
    EXPECT_TRUE(list.remove(&items[4]));
    EXPECT_TRUE(list.remove(&items[0]));
    EXPECT_TRUE(list.remove(&items[2]));
    EXPECT_FALSE(list.remove(&items[2]));
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[1], &items[3]}));
    // The last link must follow the removals: appending lands after the remaining last node.
    ASSERT_NE(list.append(&items[4]), nullptr);
    ASSERT_NE(list.prepend(&items[0]), nullptr);
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[0], &items[1], &items[3], &items[4]}));
    EXPECT_EQ(list.popFront(), &items[0]);
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[1], &items[3], &items[4]}));
}

TEST(PPointerList, RemovingTheOnlyNodeLeavesAnEmptyList)
{
    // One way of filling and emptying a list with a single node, which is first and last at once,
    // so taking it out must reset both ends.
    struct Case
    {
        const char* name;
        bool prepend;
        bool pop;
    };
    constexpr Case kCases[] = {
        {"append, remove", false, false}, {"prepend, remove", true, false}, {"append, pop", false, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PPointerList list;
        ASSERT_NE(c.prepend ? list.prepend(&items[0]) : list.append(&items[0]), nullptr);
        if (c.pop) {
            EXPECT_EQ(list.popFront(), &items[0]);
        } else {
            EXPECT_TRUE(list.remove(&items[0]));
        }
        EXPECT_TRUE(list.isEmpty());
        EXPECT_FALSE(PPointerList::Iterator(list).isValid());
        // Popping an empty list gives null, not a failure.
        EXPECT_EQ(list.popFront(), nullptr);
        // Both ends work again after the list became empty.
        ASSERT_NE(list.append(&items[1]), nullptr);
        ASSERT_NE(list.prepend(&items[0]), nullptr);
        ASSERT_NE(list.append(&items[2]), nullptr);
        EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[0], &items[1], &items[2]}));
    }
}

} // namespace
