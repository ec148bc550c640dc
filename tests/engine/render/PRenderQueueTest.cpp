/*
 * Checks the tree that orders queued render instances, the statistics gathered over a queue, and
 * the split of a flattened list by layer. Keys go in through insert or insertSized; flatten then
 * empties the tree and returns a linked list in ascending key order, equal keys newest first, and
 * splitRenderListByLayers relinks that list into two. The ordering tests queue made-up pointers
 * and so must flatten without statistics, because counting reads sizes from the instances. The
 * later tests use real instances from the fixture.
 */
#include "RenderNodeTestSupport.h"

#include "render/PRenderLayer.h"
#include "render/PRenderQueue.h"
#include "render/PVisibleTraversal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Ruviv::PRenderInstance;
using Ruviv::PRenderQueueEntry;
using Ruviv::PRenderQueueStatistics;
using Ruviv::PRenderSortTree;

// The tree never looks at the instance itself while queueing: the queued position stands in for it.
PRenderInstance* tag(size_t position)
{
    // Position 0 becomes address 16 and position 1 address 32: adding one keeps the first tag from
    // being null, and positionOf reverses the sum. The pointers lead to no object and must not be
    // dereferenced.
    return reinterpret_cast<PRenderInstance*>(static_cast<uintptr_t>(position + 1) * 16);
}

size_t positionOf(const PRenderInstance* instance)
{
    return reinterpret_cast<uintptr_t>(instance) / 16 - 1;
}

// Queues the keys in order and answers the queued positions in the order the flattened list holds.
// sortArrayLimit: see PRenderSortTree::setSortArrayLimit (0: every queue is merge-sorted in place).
std::vector<size_t> queueAndFlatten(const std::vector<uint64_t>& keys, uint32_t sortArrayLimit = UINT32_MAX)
{
    PRenderSortTree tree;
    tree.setSortArrayLimit(sortArrayLimit);
    for (size_t i = 0; i < keys.size(); ++i) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a vector.
        EXPECT_EQ(tree.insert(tag(i), keys[i]), Ruviv::PE_RESULT_NO_ERROR);
    }
    std::vector<size_t> order;
    // No statistics are passed: counting would read the dynamic sizes through the tags.
    for (PRenderQueueEntry* e = tree.flatten(nullptr); e != nullptr; e = e->getNext()) {
        order.push_back(positionOf(e->instance));
    }
    EXPECT_TRUE(tree.isEmpty());
    return order;
}

// The order a stable sort gives when equal keys put the later one first.
std::vector<size_t> oracleOrder(const std::vector<uint64_t>& keys)
{
    // Starts with the positions reversed, so the stable sort leaves the later of two equal keys in
    // front. Keys {2, 1, 2} start as 2, 1, 0 and end as 1, 2, 0.
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = keys.size() - 1 - i;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

TEST(PRenderSortTree, FlattensInKeyOrderWithEqualKeysNewestFirst)
{
    struct Case
    {
        const char* name;
        std::vector<uint64_t> keys;
        std::vector<size_t> expected;
    };
    // In {2, 1, 2, 3, 2} the key 1 at position 1 comes first, then the three 2s from the newest
    // back (4, 2, 0), then the 3. The last case fails under a signed comparison, which would put
    // the keys with the top bit set before 0.
    const Case cases[] = {
        {"empty", {}, {}},
        {"one", {7}, {0}},
        {"ascending", {1, 2, 3, 4}, {0, 1, 2, 3}},
        {"descending", {4, 3, 2, 1}, {3, 2, 1, 0}},
        {"all equal: newest first", {5, 5, 5, 5}, {3, 2, 1, 0}},
        {"equal keys among others", {2, 1, 2, 3, 2}, {1, 4, 2, 0, 3}},
        {"high word decides before low word", {0x0000000100000000ull, 0x00000000FFFFFFFFull}, {1, 0}},
        {"unsigned comparison", {0x8000000000000000ull, 1, 0xFFFFFFFFFFFFFFFFull, 0}, {3, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queueAndFlatten(c.keys), c.expected);
    }
}

TEST(PRenderSortTree, MatchesAStableSortOnRandomKeys)
{
    // A fixed seed gives the same keys in each run, so a failure can be repeated.
    uint32_t state = 12345;
    // The 32-bit product wraps by definition for unsigned types. The upper half is returned,
    // giving values from 0 to 65535.
    auto next = [&] { return (state = state * 214013u + 2531011u) >> 16; };
    // Both sorts: the radix sort over the array, and the in-place merge sort used without it.
    for (uint32_t limit : {UINT32_MAX, 0u}) {
        SCOPED_TRACE(limit);
        // The spread sets how many ties there are. With 4 there are at most 4 * 3 = 12 different
        // keys among 3000, so the order of equal keys matters nearly everywhere; with 65536 ties
        // are rare.
        for (uint32_t spread : {4u, 100u, 65536u}) {
            SCOPED_TRACE(spread);
            std::vector<uint64_t> keys(3000);
            for (uint64_t& k : keys) {
                k = (uint64_t{next() % spread} << 32) | (next() % 3);
            }
            EXPECT_EQ(queueAndFlatten(keys, limit), oracleOrder(keys));
            // Keys differing in every byte, the top one included.
            for (uint64_t& k : keys) {
                k = (uint64_t{next()} << 48) ^ (uint64_t{next()} << 24) ^ next();
            }
            EXPECT_EQ(queueAndFlatten(keys, limit), oracleOrder(keys));
        }
    }
}

TEST(PRenderSortTree, OrderedAndEqualKeysFlattenInOrderFrameAfterFrame)
{
    constexpr size_t kCount = 20000;
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; kCount is a
        // constant they can use without capturing it.
        uint64_t (*key)(size_t);
    };
    const Case cases[] = {
        {"ascending", [](size_t i) { return uint64_t{i}; }},
        {"descending", [](size_t i) { return uint64_t{kCount - i}; }},
        {"all equal", [](size_t) { return uint64_t{9}; }},
    };
    // One queue over several frames, as a traversal's queues are: each flatten leaves it empty
    // and the next frame's entries sort on their own, in a queue that grows and shrinks.
    PRenderSortTree tree;
    for (const Case& c : cases) {
        // The small queue between two large ones would show entries left over from the frame
        // before. At the largest count the descending key reaches 20000 - 20000 = 0 for the last
        // entry and does not wrap.
        for (size_t count : {kCount, size_t{7}, kCount + 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << count);
            std::vector<uint64_t> keys(count);
            for (size_t i = 0; i < count; ++i) {
                keys[i] = c.key(i);
                ASSERT_EQ(tree.insert(tag(i), keys[i]), Ruviv::PE_RESULT_NO_ERROR);
            }
            EXPECT_EQ(tree.getQueuedCount(), count);
            std::vector<size_t> order;
            for (PRenderQueueEntry* e = tree.flatten(nullptr); e != nullptr; e = e->getNext()) {
                order.push_back(positionOf(e->instance));
            }
            EXPECT_EQ(order, oracleOrder(keys));
            EXPECT_TRUE(tree.isEmpty());
            // Flattening an empty tree is allowed and gives an empty list.
            EXPECT_EQ(tree.flatten(nullptr), nullptr);
        }
    }
}

// Trees that live at once, as a traversal's sorted and opaque queues do, made and dropped frame after
// frame in sizes that grow and shrink: each sorts its own entries, whichever of the buffers the
// thread kept from the trees before it serves.
TEST(PRenderSortTree, TreesAliveAtOnceFlattenTheirOwnEntriesFrameAfterFrame)
{
    uint32_t state = 99;
    auto next = [&] { return (state = state * 214013u + 2531011u) >> 16; };
    // The largest tree changes place from frame to frame, so storage sized for one tree's last use
    // does not fit the next.
    const size_t sizes[][3] = {{300, 20, 5}, {20, 300, 5}, {1, 1, 1}, {5000, 4000, 6000}, {600, 7000, 2}};
    for (const auto& frame : sizes) {
        SCOPED_TRACE(testing::Message() << frame[0] << " " << frame[1] << " " << frame[2]);
        // Declared inside the loop, so the trees are destroyed at the end of each frame and new
        // ones start the next.
        PRenderSortTree trees[3];
        std::vector<uint64_t> keys[3];
        for (size_t t = 0; t < 3; ++t) {
            for (size_t i = 0; i < frame[t]; ++i) {
                keys[t].push_back((uint64_t{next()} << 20) ^ next());
                ASSERT_EQ(trees[t].insert(tag(i), keys[t].back()), Ruviv::PE_RESULT_NO_ERROR);
            }
        }
        // Flattened in the reverse order of their making, twice over, each queued again after it
        // is flattened (the trees go with their last queue unflattened).
        for (size_t pass = 0; pass < 2; ++pass) {
            // Tests before it decrements, so t runs 2, 1, 0 and the unsigned counter ends the loop
            // without being used past zero.
            for (size_t t = 3; t-- > 0;) {
                std::vector<size_t> order;
                for (PRenderQueueEntry* e = trees[t].flatten(nullptr); e != nullptr; e = e->getNext()) {
                    order.push_back(positionOf(e->instance));
                }
                EXPECT_EQ(order, oracleOrder(keys[t])) << "tree " << t << " pass " << pass;
                for (size_t i = 0; i < keys[t].size(); ++i) {
                    // The same tags and keys in the same order, so the expected order also holds
                    // for the second pass.
                    ASSERT_EQ(trees[t].insert(tag(i), keys[t][i]), Ruviv::PE_RESULT_NO_ERROR);
                }
            }
        }
    }
}

// The sign of the index count selects the width: positive counts go to the 32-bit totals, negative
// ones by magnitude to the 16-bit totals, and 0 to neither. For each quantity the largest single
// value and the sum are kept.
TEST(PRenderQueueStatistics, AddsVertexBytesAndIndexCountsByWidth)
{
    struct Step
    {
        uint32_t vertexBytes;
        int32_t indexCount;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Written as largest and sum of the vertex bytes, then of the 32-bit counts, then of the
        // 16-bit counts. In the mixed case the bytes 10, 20 and 5 give 20 and 35.
        PRenderQueueStatistics expected;
    };
    // Adding 1 to this sum must leave it at the maximum; wrapping would report 0 bytes for a huge
    // queue.
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    // Its magnitude, 0x80000000, fits uint32_t but not int32_t, so negating it as a signed number
    // would overflow.
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {"nothing dynamic", {{0, 0}, {0, 0}}, {0, 0, 0, 0, 0, 0}},
        {"32-bit indices are positive", {{100, 6}, {300, 12}}, {300, 400, 12, 18, 0, 0}},
        {"16-bit indices are negative", {{128, -6}, {64, -30}}, {128, 192, 0, 0, 30, 36}},
        {"mixed widths", {{10, 4}, {20, -8}, {5, 2}}, {20, 35, 4, 6, 8, 8}},
        {"the most negative count", {{0, kMin}}, {0, 0, 0, 0, 0x80000000u, 0x80000000u}},
        {"sums stop at the largest value", {{kMax, 0}, {1, 0}}, {kMax, kMax, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PRenderQueueStatistics s;
        for (const Step& step : c.steps) {
            s.add(step.vertexBytes, step.indexCount);
        }
        EXPECT_EQ(s.largestDynamicVertexBytes, c.expected.largestDynamicVertexBytes);
        EXPECT_EQ(s.dynamicVertexBytes, c.expected.dynamicVertexBytes);
        EXPECT_EQ(s.largestIndexCount32, c.expected.largestIndexCount32);
        EXPECT_EQ(s.indexCount32, c.expected.indexCount32);
        EXPECT_EQ(s.largestIndexCount16, c.expected.largestIndexCount16);
        EXPECT_EQ(s.indexCount16, c.expected.indexCount16);
    }
}

} // namespace

namespace {

using namespace RenderNodeTest;
using Ruviv::PLayer;

// Queues five instances under the keys 0 to 4, so the flattened list runs i0 to i4. They cover one
// layer, two layers, none, and a layer that comes from the material's shader group.
class SplitRenderListByLayers : public RenderNodeFixture
{
protected:
    void SetUp() override
    {
        RenderNodeFixture::SetUp();
        layerA = PLayer::getLayer("A", true)->getMask();
        layerB = PLayer::getLayer("B", true)->getMask();
        layerC = PLayer::getLayer("C", true)->getMask();
        Ruviv::PShaderInstance* plain = material("plain", false);
        Ruviv::PShaderInstance* inA = material("inA", false);
        // Puts the group, not an instance, on layer A: i4 names no layer itself and belongs to A
        // through this material.
        ASSERT_EQ(inA->getShaderGroup()->addLayerByName("A"), Ruviv::PE_RESULT_NO_ERROR);
        struct Made
        {
            const char* name;
            std::vector<const char*> layers;
            Ruviv::PShaderInstance* shader;
            uint32_t vertexBytes;
            int32_t indexCount;
        };
        const Made made[] = {
            {"i0", {"A"}, plain, 100, 6}, {"i1", {"B"}, plain, 50, -4}, {"i2", {"A", "B"}, plain, 10, 2},
            {"i3", {}, plain, 0, 0},      {"i4", {}, inA, 7, -9},
        };
        uint64_t key = 0;
        for (const Made& m : made) {
            TestRenderInstance* i = instance(m.name, nullptr);
            for (const char* layer : m.layers) {
                ASSERT_EQ(i->addLayerByName(layer), Ruviv::PE_RESULT_NO_ERROR);
            }
            ASSERT_EQ(i->setShaderInstance(m.shader, false), Ruviv::PE_RESULT_NO_ERROR);
            // Comes after the layers and the shader instance are set, since the mask has to take
            // in both the instance's own layers and those of the group.
            i->updateLayerMask();
            i->setDynamicVertexBytes(m.vertexBytes);
            i->setDynamicIndexCount(m.indexCount);
            // The rising key makes the queueing order the list order, and later lets the test
            // restore that order by sorting.
            ASSERT_EQ(tree.insert(i, key++), Ruviv::PE_RESULT_NO_ERROR);
        }
    }

    uint64_t layerA = 0;
    uint64_t layerB = 0;
    uint64_t layerC = 0;
    PRenderSortTree tree;
};

void expectStatistics(const PRenderQueueStatistics& s, const PRenderQueueStatistics& expected)
{
    EXPECT_EQ(s.largestDynamicVertexBytes, expected.largestDynamicVertexBytes);
    EXPECT_EQ(s.dynamicVertexBytes, expected.dynamicVertexBytes);
    EXPECT_EQ(s.largestIndexCount32, expected.largestIndexCount32);
    EXPECT_EQ(s.indexCount32, expected.indexCount32);
    EXPECT_EQ(s.largestIndexCount16, expected.largestIndexCount16);
    EXPECT_EQ(s.indexCount16, expected.indexCount16);
}

TEST_F(SplitRenderListByLayers, RelinksEveryEntryInOrderBySide)
{
    // Flattening counts every instance of the list.
    PRenderQueueStatistics all;
    PRenderQueueEntry* list = Ruviv::PVisibleTraversal::flattenSortTree(tree, &all);
    ASSERT_EQ(names(list), (std::vector<std::string>{"i0", "i1", "i2", "i3", "i4"}));
    // Bytes: 100 + 50 + 10 + 0 + 7 = 167. Counts: 6 + 2 = 8 of 32 bits and 4 + 9 = 13 of 16 bits.
    expectStatistics(all, {100, 167, 6, 8, 9, 13});

    struct Case
    {
        const char* name;
        uint64_t bits;
        std::vector<std::string> in;
        std::vector<std::string> out;
        PRenderQueueStatistics inStatistics;
        PRenderQueueStatistics outStatistics;
    };
    // An entry is in when its mask holds all the asked bits, so A and B together keep just i2, and
    // no bits keep everything. For layer A the in side holds i0, i2 and i4: 100 + 10 + 7 = 117
    // bytes, 6 + 2 indices of 32 bits and 9 of 16 bits.
    const Case cases[] = {
        {"no bits: everything is in", 0, {"i0", "i1", "i2", "i3", "i4"}, {}, {100, 167, 6, 8, 9, 13}, {}},
        {"layer A, own or the group's",
         layerA,
         {"i0", "i2", "i4"},
         {"i1", "i3"},
         {100, 117, 6, 8, 9, 9},
         {50, 50, 0, 0, 4, 4}},
        {"layer B", layerB, {"i1", "i2"}, {"i0", "i3", "i4"}, {50, 60, 2, 2, 4, 4}, {100, 107, 6, 6, 9, 9}},
        {"both layers",
         layerA | layerB,
         {"i2"},
         {"i0", "i1", "i3", "i4"},
         {10, 10, 2, 2, 0, 0},
         {100, 157, 6, 6, 9, 13}},
        {"a layer nothing is in", layerC, {}, {"i0", "i1", "i2", "i3", "i4"}, {}, {100, 167, 6, 8, 9, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start as a pointer that is neither null nor an entry. An empty side must be
        // written as null by the call, and one left untouched would show.
        PRenderQueueEntry* in = reinterpret_cast<PRenderQueueEntry*>(this);
        PRenderQueueEntry* out = in;
        PRenderQueueStatistics inStatistics;
        PRenderQueueStatistics outStatistics;
        // Returns the last entry of the list that was passed in, whichever side it went to; here
        // that is i4 in every case.
        PRenderQueueEntry* last =
            Ruviv::splitRenderListByLayers(list, c.bits, in, out, &inStatistics, &outStatistics);
        EXPECT_EQ(names(in), c.in);
        EXPECT_EQ(names(out), c.out);
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last->instance->getName(), "i4");
        expectStatistics(inStatistics, c.inStatistics);
        expectStatistics(outStatistics, c.outStatistics);
        // Join the two sides again, in the original order, for the next case.
        std::vector<PRenderQueueEntry*> entries;
        for (PRenderQueueEntry* side : {in, out}) {
            for (PRenderQueueEntry* e = side; e != nullptr; e = e->getNext()) {
                entries.push_back(e);
            }
        }
        // The split has overwritten the links, so the order is rebuilt from the keys. They are all
        // different, so an unstable sort is enough.
        std::sort(entries.begin(), entries.end(),
                  [](const PRenderQueueEntry* a, const PRenderQueueEntry* b) { return a->key < b->key; });
        for (size_t i = 0; i < entries.size(); ++i) {
            // right is the link to the next entry; the last one needs null to end the list.
            entries[i]->right = i + 1 < entries.size() ? entries[i + 1] : nullptr;
        }
        list = entries.front();
    }
}

TEST_F(SplitRenderListByLayers, StatisticsAreOptionalAndAnEmptyListGivesEmptySides)
{
    PRenderQueueEntry* list = Ruviv::PVisibleTraversal::flattenSortTree(tree, nullptr);
    PRenderQueueEntry* in = nullptr;
    PRenderQueueEntry* out = nullptr;
    PRenderQueueStatistics outStatistics;
    (void)Ruviv::splitRenderListByLayers(list, layerA, in, out, nullptr, &outStatistics);
    EXPECT_EQ(names(in), (std::vector<std::string>{"i0", "i2", "i4"}));
    expectStatistics(outStatistics, {50, 50, 0, 0, 4, 4});

    in = out = list;
    // Both sides hold the old list beforehand, so finding null afterwards proves that the call
    // wrote them.
    EXPECT_EQ(Ruviv::splitRenderListByLayers(nullptr, layerA, in, out, nullptr, nullptr), nullptr);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
}

// Instances without layers: layer bits are a process-wide budget the whole-program run shares.
class PRenderSortTreeSizes : public RenderNodeFixture
{
};

TEST_F(PRenderSortTreeSizes, SizedEntriesCountTheSizesAsQueued)
{
    // The traversal queues with insertSized: flattening counts the sizes the instances had then,
    // mixed with plain entries, which are read off their instances when flattened.
    struct Made
    {
        const char* name;
        uint32_t vertexBytes;
        int32_t indexCount;
    };
    const Made made[] = {{"i0", 100, 6}, {"i1", 50, -4}, {"i2", 10, 2}, {"i3", 0, 0}, {"i4", 7, -9}};
    PRenderSortTree sized;
    std::vector<TestRenderInstance*> instances;
    // Keys fall from 10 to 6, so the list comes out in reverse, i4 first. Even keys, those of i0,
    // i2 and i4, go through insertSized, and the odd ones through insert.
    uint64_t key = 10;
    for (const Made& m : made) {
        TestRenderInstance* i = instance(m.name, nullptr);
        i->setDynamicVertexBytes(m.vertexBytes);
        i->setDynamicIndexCount(m.indexCount);
        instances.push_back(i);
        ASSERT_EQ(key % 2 == 0 ? sized.insertSized(i, key) : sized.insert(i, key), Ruviv::PE_RESULT_NO_ERROR);
        --key;
    }
    // Changing the sizes after queueing tells the two kinds of entry apart: sizes recorded at
    // insertion keep the old numbers, and those read at flattening see the 1s.
    for (TestRenderInstance* i : instances) {
        i->setDynamicVertexBytes(1);
        i->setDynamicIndexCount(1);
    }
    PRenderQueueStatistics all;
    // The expected sums are 100 + 10 + 7 + 1 + 1 = 119 bytes, 6 + 2 + 1 + 1 = 10 indices of 32
    // bits and 9 of 16 bits.
    PRenderQueueEntry* list = sized.flatten(&all);
    EXPECT_EQ(names(list), (std::vector<std::string>{"i4", "i3", "i2", "i1", "i0"}));
    // i0 (100, 6), i2 (10, 2) and i4 (7, -9) as queued; i1 and i3 now (1, 1) each.
    expectStatistics(all, {100, 119, 6, 10, 9, 9});
}

} // namespace
