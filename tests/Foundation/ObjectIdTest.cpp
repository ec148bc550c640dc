/*
 * Checks how object ids compare, describe themselves, are saved and are searched for. An id is a
 * chunk name and a number plus a valid flag; a default id is invalid and equals nothing, itself
 * included. The search follows that comparison, while saving drops the flag, so an invalid id
 * turns valid on loading.
 */
#include "Foundation/BinaryFile.h"
#include "Foundation/ObjectId.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(ObjectId, EqualsOnlyValidIdsOfTheSameChunkAndNumber)
{
    const ObjectId none;
    const ObjectId abc7("abc", 7);
    struct Case
    {
        const char* name;
        ObjectId a;
        ObjectId b;
        bool equal;
    };
    const Case cases[] = {
        {"two default ids", none, ObjectId(), false},
        {"an invalid id and a valid one", none, abc7, false},
        {"the same chunk and number", abc7, ObjectId("abc", 7), true},
        {"another number", abc7, ObjectId("abc", 8), false},
        {"another chunk", abc7, ObjectId("abd", 7), false},
        {"an invalid id holding the same fields", abc7,
         [] {
             // The same fields as abc7; the cleared flag alone must make the two unequal.
             ObjectId id("abc", 7);
             id.valid = false;
             return id;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // The result must not depend on which id stands on the left.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
    EXPECT_FALSE(none == none);
}

TEST(ObjectId, DescribesItselfByChunkAndNumber)
{
    EXPECT_EQ(ObjectId().describe(), "no ID");
    EXPECT_EQ(ObjectId("abc", 7).describe(), "abc, object 7");
    EXPECT_EQ(ObjectId("w1_1_a", -3).describe(), "w1_1_a, object -3");
}

TEST(ObjectId, SavedIdsLoadBackValid)
{
    std::vector<uint8_t> bytes;
    {
        BinaryFile file(std::make_unique<MemorySink>(bytes));
        ObjectId("w0_limbo", 12).save(file);
        ObjectId().save(file);
        // The writer is finished, checked and destroyed before the same bytes are read back.
        file.finish();
        ASSERT_FALSE(file.hasFailed());
    }
    BinaryFile file(bytes);
    const ObjectId first = ObjectId::load(file);
    const ObjectId second = ObjectId::load(file);
    EXPECT_FALSE(file.hasFailed());
    EXPECT_TRUE(first == ObjectId("w0_limbo", 12));
    // The invalid id was saved as an empty name and number 0 and comes back as a valid id.
    EXPECT_TRUE(second.valid);
    EXPECT_EQ(second.chunkName, "");
    EXPECT_EQ(second.number, 0);
}

TEST(ObjectId, ContainsFindsOnlyEqualIds)
{
    const std::vector<ObjectId> ids = {ObjectId("a", 1), ObjectId(), ObjectId("b", 2)};
    EXPECT_FALSE(containsObjectId({}, ObjectId("a", 1)));
    EXPECT_TRUE(containsObjectId(ids, ObjectId("b", 2)));
    // Chunk b and number 1 both occur in the list, but in different ids.
    EXPECT_FALSE(containsObjectId(ids, ObjectId("b", 1)));
    // The list does hold a default id, yet an invalid id equals nothing, so it is not found.
    EXPECT_FALSE(containsObjectId(ids, ObjectId()));
}

} // namespace
