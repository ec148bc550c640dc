#include "Client/RuntimeIdIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Distinct object addresses for the index to hold; the index never looks behind them.
ClientObject* objectAt(size_t i)
{
    static std::vector<char> storage(4096);
    return reinterpret_cast<ClientObject*>(&storage[i % storage.size()]);
}

// Ids the way levels hand them out and the ways that crowd a flat table: consecutive, in large
// strides (the same low bits), and at both ends of the range.
std::vector<uint32_t> idsOfKind(int kind)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 600; ++i) {
        switch (kind) {
        case 0:
            ids.push_back(i + 1);
            break;
        case 1:
            ids.push_back(i << 20);
            break;
        default:
            ids.push_back(i % 2 == 0 ? i / 2 : UINT32_MAX - i / 2);
            break;
        }
    }
    return ids;
}

// Random inserts and erases, each answer and every lookup afterwards compared with a hash map: an
// erase in the middle of a run of collisions must leave the run's later ids findable.
TEST(RuntimeIdIndex, AgreesWithAHashMapThroughInsertsAndErases)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(testing::Message() << "id kind " << kind);
        const std::vector<uint32_t> ids = idsOfKind(kind);
        RuntimeIdIndex index;
        std::unordered_map<uint32_t, ClientObject*> model;
        std::mt19937 random(uint32_t(7 + kind));
        for (int step = 0; step < 6000; ++step) {
            const uint32_t id = ids[random() % ids.size()];
            if (random() % 3 != 0) {
                ClientObject* object = objectAt(size_t(step));
                ASSERT_EQ(index.insert(id, object), model.emplace(id, object).second) << "insert " << id;
            } else {
                ASSERT_EQ(index.erase(id), model.erase(id) == 1) << "erase " << id;
            }
            ASSERT_EQ(index.size(), model.size());
            if (step % 500 == 0) {
                for (uint32_t probe : ids) {
                    const auto found = model.find(probe);
                    ASSERT_EQ(index.find(probe), found != model.end() ? found->second : nullptr)
                        << "find " << probe << " at step " << step;
                }
            }
        }
        for (uint32_t id : ids) {
            const auto found = model.find(id);
            ASSERT_EQ(index.find(id), found != model.end() ? found->second : nullptr) << "find " << id;
        }
    }
}

TEST(RuntimeIdIndex, KeepsTheFirstObjectOfAnIdAndForgetsEverythingOnClear)
{
    RuntimeIdIndex index;
    EXPECT_EQ(index.find(5), nullptr);
    EXPECT_FALSE(index.erase(5));
    EXPECT_TRUE(index.insert(5, objectAt(1)));
    EXPECT_FALSE(index.insert(5, objectAt(2)));
    EXPECT_EQ(index.find(5), objectAt(1));
    EXPECT_EQ(index.size(), 1u);
    for (uint32_t id = 0; id < 300; ++id) {
        index.insert(id, objectAt(id));
    }
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.find(5), nullptr);
    EXPECT_EQ(index.find(0), nullptr);
    EXPECT_TRUE(index.insert(0, objectAt(3)));
    EXPECT_EQ(index.find(0), objectAt(3));
}

} // namespace
