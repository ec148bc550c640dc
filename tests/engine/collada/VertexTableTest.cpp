#include "ColladaTestSupport.h"

#include "collada/loader/PVertexAttributeTable.h"

#include <cstdint>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

TEST_F(ColladaFixture, DistinctTuplesAreNumberedByFirstAppearance)
{
    const uint32_t tuples[][2] = {{1, 2}, {3, 4}, {1, 2}, {5, 6}, {3, 4}};
    PVertexIntAttributeTable table(2);
    std::vector<uint32_t> numbers;
    for (const auto& tuple : tuples) {
        numbers.push_back(table.addVertex(tuple));
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 0, 2, 1}));
    ASSERT_EQ(table.getDistinctCount(), 3u);

    std::vector<uint32_t> written(6, 99);
    std::vector<uint32_t> column(3, 99);
    EXPECT_EQ(table.writeVertices(written.data(), 1, column.data()), 3u);
    EXPECT_EQ(written, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(column, (std::vector<uint32_t>{2, 4, 6}));

    std::vector<uint32_t> first(3, 99);
    EXPECT_EQ(table.getColumn(0, first.data()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first, (std::vector<uint32_t>{1, 3, 5}));
    std::vector<uint32_t> untouched(3, 99);
    EXPECT_EQ(table.getColumn(2, untouched.data()), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(untouched, std::vector<uint32_t>(3, 99));
    EXPECT_EQ(table.getColumn(0, nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(ColladaFixture, TuplesOfEqualHashStayApart)
{
    // 131 x 0 + 131 = 131 x 1 + 0: the same hash, different tuples.
    const uint32_t a[2] = {0, 131};
    const uint32_t b[2] = {1, 0};
    const uint32_t zero[2] = {0, 0};
    PVertexIntAttributeTable table(2);
    EXPECT_EQ(table.hash(a), table.hash(b));
    EXPECT_EQ(table.addVertex(a), 0u);
    EXPECT_EQ(table.addVertex(b), 1u);
    EXPECT_EQ(table.addVertex(a), 0u);
    EXPECT_EQ(table.addVertex(b), 1u);
    const uint32_t bucket = table.hash(a) & (PVertexAttributeTable::kBucketCount - 1);
    const PVertexAttributeTable::Node* root = table.getBucketRoot(bucket);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->next, nullptr);
    EXPECT_EQ(root->next->index, 1u);
    EXPECT_EQ(table.hash(zero), 0u);
    EXPECT_EQ(table.addVertex(zero), 2u);
    EXPECT_NE(table.getBucketRoot(0), nullptr);
}

// Ascending hashes in one bucket make a list until the 51st insertion balances the tree.
TEST_F(ColladaFixture, EveryFiftyFirstInsertionRebalancesItsBucket)
{
    // One-element tuples k x 1024 all land in bucket 0 with ascending hashes.
    std::vector<uint32_t> tuples(120);
    for (uint32_t k = 0; k < tuples.size(); ++k) {
        tuples[k] = k * PVertexAttributeTable::kBucketCount;
    }
    PVertexIntAttributeTable table(1);
    auto depth = [](const PVertexAttributeTable::Node* node, auto& self) -> int {
        return node == nullptr ? 0 : 1 + std::max(self(node->left, self), self(node->right, self));
    };
    for (uint32_t k = 0; k < 50; ++k) {
        EXPECT_EQ(table.addVertex(&tuples[k]), k);
    }
    EXPECT_EQ(table.getInsertionCount(0), 50u);
    EXPECT_EQ(depth(table.getBucketRoot(0), depth), 50);
    table.addVertex(&tuples[50]);
    EXPECT_EQ(table.getInsertionCount(0), 0u);
    EXPECT_EQ(depth(table.getBucketRoot(0), depth), 6);
    for (uint32_t k = 51; k < 102; ++k) {
        table.addVertex(&tuples[k]);
    }
    EXPECT_EQ(table.getInsertionCount(0), 0u);
    EXPECT_LE(depth(table.getBucketRoot(0), depth), 7);
    // Every tuple still finds its number after the rebuilds.
    for (uint32_t k = 0; k < 102; ++k) {
        EXPECT_EQ(table.addVertex(&tuples[k]), k);
    }
    EXPECT_EQ(table.getDistinctCount(), 102u);
}

// Thousands of records, every second one sharing its hash with the one before ((a, b) and
// (a + 1, b - 131) hash alike), keep their numbers however often they are met again, through every
// growth of the index the table keeps beside its buckets.
TEST_F(ColladaFixture, ManyRecordsKeepTheirNumbersAcrossTheIndexGrowth)
{
    std::vector<uint32_t> tuples;
    for (uint32_t k = 0; k < 3000; ++k) {
        tuples.insert(tuples.end(), {k * 7, 100000 + k, k * 7 + 1, 100000 + k - 131});
    }
    PVertexIntAttributeTable table(2);
    const uint32_t records = static_cast<uint32_t>(tuples.size() / 2);
    EXPECT_EQ(table.hash(&tuples[0]), table.hash(&tuples[2]));
    for (int pass = 0; pass < 3; ++pass) {
        for (uint32_t r = 0; r < records; ++r) {
            ASSERT_EQ(table.addVertex(&tuples[r * 2]), r) << "pass " << pass;
            // A copy of a record met before is found, not added.
            const uint32_t copy[2] = {tuples[r * 2], tuples[r * 2 + 1]};
            ASSERT_EQ(table.addVertex(copy), r);
        }
    }
    EXPECT_EQ(table.getDistinctCount(), records);
    std::vector<uint32_t> written(tuples.size());
    EXPECT_EQ(table.writeVertices(written.data()), records);
    EXPECT_EQ(written, tuples);
}

// Records of bytes: the table over raw vertex data compares every byte.
TEST_F(ColladaFixture, ByteRecordsDifferInAnyByte)
{
    const uint8_t records[][3] = {{1, 2, 3}, {1, 2, 4}, {1, 2, 3}};
    PVertexAttributeTable table(3, 1);
    EXPECT_EQ(table.hash(records[0]), (1u * 131 + 2) * 131 + 3);
    EXPECT_EQ(table.addVertex(records[0]), 0u);
    EXPECT_EQ(table.addVertex(records[1]), 1u);
    EXPECT_EQ(table.addVertex(records[2]), 0u);
    uint8_t out[6] = {};
    EXPECT_EQ(table.writeVertices(out), 2u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 1, 2, 4}));
}

} // namespace
} // namespace ColladaTest
