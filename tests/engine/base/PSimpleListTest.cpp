/*
 * Checks a list whose elements carry their own links: adding puts an element at the head, and
 * removal works at any position and reports whether the element was there.
 */
#include "base/PSimpleList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Monitor : public Ruviv::PSimpleListElement<Monitor>
{
public:
    explicit Monitor(int id) : id(id) {}
    virtual ~Monitor() = default;
    int id;
};

std::vector<int> idsOf(Monitor* list)
{
    std::vector<int> ids;
    for (Monitor* m = list; m != nullptr; m = m->getNext()) {
        ids.push_back(m->id);
    }
    return ids;
}

TEST(PSimpleListElement, PushesAtHeadAndUnlinksAnywhere)
{
    Monitor a(1), b(2), c(3), stranger(4);
    Monitor* list = nullptr;
    a.addToList(list);
    b.addToList(list);
    c.addToList(list);
    EXPECT_EQ(idsOf(list), (std::vector<int>{3, 2, 1}));

    EXPECT_FALSE(stranger.removeFromList(list));
    EXPECT_TRUE(b.removeFromList(list));
    EXPECT_EQ(idsOf(list), (std::vector<int>{3, 1}));
    // c is the head, so removal must also move the caller's list pointer on to a.
    EXPECT_TRUE(c.removeFromList(list));
    EXPECT_EQ(idsOf(list), (std::vector<int>{1}));
    EXPECT_TRUE(a.removeFromList(list));
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(a.removeFromList(list));
}

} // namespace
