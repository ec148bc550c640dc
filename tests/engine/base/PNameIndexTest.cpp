#include "base/PNameIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Ruviv::PNameIndex;
using Ruviv::PNameTreeNode;

// A record of the index under test: a name key over its own text.
struct Named : PNameTreeNode
{
    Named(uint32_t hash, std::string name) : text(std::move(name)) { setNameKey(hash, text.c_str()); }
    std::string text;
};

using Key = std::pair<uint32_t, std::string>;

// Checks every key of `live` and a few absent ones against the index.
void expectMatches(const PNameIndex& index, const std::map<Key, Named*>& live)
{
    ASSERT_EQ(index.getCount(), live.size());
    for (const auto& [key, node] : live) {
        EXPECT_EQ(index.find(key.first, key.second.c_str()), node) << key.second;
        // Texts are unique, so the same text under another hash, and the same hash with another
        // text, are keys no record has.
        EXPECT_EQ(index.find(key.first + 1, key.second.c_str()), nullptr);
        EXPECT_EQ(index.find(key.first, (key.second + "x").c_str()), nullptr);
    }
}

// Inserts and erases at random against a map as the oracle. Hashes come from a handful of values
// for most records, so long runs of one home slot form, wrap past the table's end and are cut by
// erases in their middle; the rest are spread.
TEST(PNameIndex, FindsWhatWasInsertedAndNothingErasedThroughGrowthAndCollisions)
{
    PNameIndex index;
    std::vector<std::unique_ptr<Named>> records;
    std::map<Key, Named*> live;
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    const uint32_t crowded[] = {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 7u};
    for (int step = 0; step < 6000; ++step) {
        const bool erase = !live.empty() && next() % 3 == 0;
        if (erase) {
            auto it = live.begin();
            std::advance(it, static_cast<long>(next() % live.size()));
            index.erase(it->second);
            live.erase(it);
        } else {
            const uint32_t r = next();
            const uint32_t hash = r % 4 != 0 ? crowded[(r >> 8) % 5] : next();
            std::string text = "name" + std::to_string(step);
            records.push_back(std::make_unique<Named>(hash, text));
            index.insert(records.back().get());
            live[{hash, text}] = records.back().get();
        }
        if (step % 500 == 0) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            expectMatches(index, live);
        }
    }
    expectMatches(index, live);
    EXPECT_TRUE(index.isUsable());
}

// Inserts wait in a queue until a search or an erase places them; each of those must see every
// queued node, and an erase of a queued node must take it out for good.
TEST(PNameIndex, QueuedInsertsAreFoundAndErasedLikePlacedOnes)
{
    PNameIndex index;
    std::vector<std::unique_ptr<Named>> records;
    for (uint32_t i = 0; i < 3000; ++i) {
        // Every fourth record shares a hash with the one before it.
        records.push_back(std::make_unique<Named>(i % 4 == 3 ? i - 1 : i, "r" + std::to_string(i)));
        index.insert(records.back().get());
    }
    EXPECT_EQ(index.getCount(), 3000u);
    for (uint32_t i = 0; i < 3000; i += 7) {
        index.erase(records[i].get());
    }
    for (uint32_t i = 3000; i < 4000; ++i) {
        records.push_back(std::make_unique<Named>(i, "r" + std::to_string(i)));
        index.insert(records.back().get());
    }
    std::map<Key, Named*> live;
    for (uint32_t i = 0; i < 4000; ++i) {
        if (i >= 3000 || i % 7 != 0) {
            live[{records[i]->getNameKey().hash, records[i]->text}] = records[i].get();
        }
    }
    expectMatches(index, live);
    EXPECT_TRUE(index.isUsable());
    index.insert(records[0].get());
    index.clear();
    EXPECT_EQ(index.getCount(), 0u);
    EXPECT_EQ(index.find(0, "r0"), nullptr);
}

TEST(PNameIndex, ErasingAnUnindexedNodeChangesNothingAndClearEmpties)
{
    PNameIndex index;
    Named a(5, "a");
    Named b(5, "b");
    EXPECT_EQ(index.find(5, "a"), nullptr);
    index.erase(&a);
    index.insert(&a);
    index.erase(&b);
    EXPECT_EQ(index.getCount(), 1u);
    EXPECT_EQ(index.find(5, "a"), &a);
    EXPECT_TRUE(index.reserve(100000));
    EXPECT_EQ(index.find(5, "a"), &a);
    index.clear();
    EXPECT_EQ(index.getCount(), 0u);
    EXPECT_EQ(index.find(5, "a"), nullptr);
    // A count no table of 32-bit size can index is refused, not wrapped.
    EXPECT_FALSE(index.reserve(UINT32_MAX));
}

// Searches on several threads at once meet a queue of inserts: one of them places it, and every
// search finds every node.
TEST(PNameIndex, SearchesOnSeveralThreadsFindTheQueuedInserts)
{
    for (int round = 0; round < 20; ++round) {
        PNameIndex index;
        std::vector<std::unique_ptr<Named>> records;
        for (uint32_t i = 0; i < 2000; ++i) {
            records.push_back(std::make_unique<Named>(i * 2654435761u, "n" + std::to_string(i)));
            index.insert(records.back().get());
        }
        std::atomic<int> misses{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (uint32_t i = static_cast<uint32_t>(t); i < records.size(); i += 3) {
                    const Named& record = *records[i];
                    if (index.find(record.getNameKey().hash, record.text.c_str()) != &record) {
                        ++misses;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(misses.load(), 0) << "round " << round;
        EXPECT_EQ(index.getCount(), 2000u);
    }
}

} // namespace
