/*
 * Checks the table of render data types and the types a program can add at run time. Built-in
 * types occupy the ids from 0 up to kDataTypeNotFound, and lookups go both ways, from id to type
 * and from name to id. A PRegisteredDataType adds a type for as long as the entry lives, and newer
 * entries stand first in the list. The entries form shared state, so tests keep them in local
 * scopes and some checks need the list to be empty.
 */
#include "core/PDataType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace Ruviv;

// Expected values of one built-in row. The size equals components times componentSize, as in
// float3x4 with 12 * 4 = 48, and baseType is the id of the family's first row, so float3 has 0.
struct ShapeCase
{
    uint32_t id;
    const char* name;
    uint32_t components;
    uint32_t componentSize;
    uint32_t size;
    uint32_t baseType;
};

// A sample across the families with the unusual rows included: 11_11_10 counts as a single 4-byte
// component of the uint family, and NULL has a component but no size and is its own base.
constexpr ShapeCase kShapeCases[] = {
    {0, "float", 1, 4, 4, 0},       {2, "float3", 3, 4, 12, 0},     {7, "uint4", 4, 4, 16, 4},
    {10, "short3", 3, 2, 6, 8},     {12, "ushort", 1, 2, 2, 12},    {19, "uchar4", 4, 1, 4, 16},
    {23, "int4", 4, 4, 16, 20},     {26, "half3", 3, 2, 6, 24},     {28, "char", 1, 1, 1, 28},
    {29, "float3x4", 12, 4, 48, 0}, {30, "float4x4", 16, 4, 64, 0}, {31, "11_11_10", 1, 4, 4, 4},
    {35, "shortun4", 4, 2, 8, 32},  {36, "NULL", 1, 0, 0, 36},
};

TEST(PDataType, BuiltInRowsHaveTheirShapes)
{
    for (const ShapeCase& c : kShapeCases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        const PDataType* type = getRenderDataType(c.id);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getName(), c.name);
        EXPECT_EQ(type->getId(), c.id);
        EXPECT_EQ(type->getComponentCount(), c.components);
        EXPECT_EQ(type->getComponentSize(), c.componentSize);
        EXPECT_EQ(type->getSize(), c.size);
        EXPECT_EQ(type->getBaseType(), c.baseType);
    }
}

// Every row is found under its own name at its own id, and its base type is the first row of a
// family with the same component size, so a mistyped name, id or family shows up here.
TEST(PDataType, EveryRowRoundTripsThroughItsName)
{
    // kDataTypeNotFound is one past the last built-in id, so it serves as the end of the table as
    // well.
    for (uint32_t id = 0; id < kDataTypeNotFound; ++id) {
        SCOPED_TRACE(testing::Message() << "id " << id);
        const PDataType* type = getRenderDataType(id);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getId(), id);
        EXPECT_EQ(findRenderDataTypeId(type->getName()), id);
        const PDataType* base = getRenderDataType(type->getBaseType());
        ASSERT_NE(base, nullptr);
        // A base type is its own base, so one step reaches the head of a family: float3x4 leads to
        // 0, and 0 leads to 0.
        EXPECT_EQ(base->getBaseType(), base->getId());
        EXPECT_EQ(base->getComponentSize(), type->getComponentSize());
    }
}

// The misses differ from real names by case, a trailing space, a missing last letter or a wrong
// digit, so neither prefix matching nor case folding would pass. The expected 37 is the value
// returned for an unknown name, also for a null one.
TEST(PDataType, NameLookupIsExactAndCaseSensitive)
{
    struct Case
    {
        const char* name;
        uint32_t id;
    };
    constexpr Case kCases[] = {
        {"float3", 2},  {"FLOAT3", 37}, {"Float3", 37},   {"float3 ", 37},  {"floa", 37},
        {"float5", 37}, {"", 37},       {"NULL", 36},     {"null", 37},     {"uchar", 16},
        {"ushort", 12}, {"uint", 4},    {"11_11_10", 31}, {"shortun2", 33}, {nullptr, 37},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "name " << (c.name != nullptr ? c.name : "(null)"));
        EXPECT_EQ(findRenderDataTypeId(c.name), c.id);
    }
}

// The middle id would belong to a registered type, and none is alive here.
TEST(PDataType, IdsWithoutATypeGiveNone)
{
    for (uint32_t id : {uint32_t{kDataTypeNotFound}, uint32_t{kFirstRegisteredDataTypeId}, UINT32_MAX}) {
        SCOPED_TRACE(testing::Message() << "id " << id);
        EXPECT_EQ(getRenderDataType(id), nullptr);
    }
    // A failed name lookup can be passed straight on: its result is an id that has no type.
    EXPECT_EQ(getRenderDataType(findRenderDataTypeId("FLOAT3")), nullptr);
}

TEST(PDataType, OnlyUcharUshortAndUintAreIndexTypes)
{
    // Runs past the built-in rows, so the ids that follow them must be refused as well.
    for (uint32_t id = 0; id <= kFirstRegisteredDataTypeId; ++id) {
        SCOPED_TRACE(testing::Message() << "id " << id);
        bool expected = id == 16 || id == 12 || id == 4;
        EXPECT_EQ(isIndexDataType(id), expected);
    }
}

TEST(PRegisteredDataType, RegisteredTypesTakeNewIdsAndAreFoundUntilDestroyed)
{
    // Eight components of one byte give a size of 8, with uchar (16) as the base type. The type
    // below has two of eight bytes, which makes 16.
    const PDataType packed{"packed8", PDataType::packShape(8, 1), 8, 16, 0};
    const PDataType wide{"wide", PDataType::packShape(2, 8), 16, 0, 0};
    // Kept outside the block, so the id can be looked up again once its entry is gone.
    uint32_t packedId = 0;
    {
        PRegisteredDataType packedEntry(&packed);
        PRegisteredDataType wideEntry(&wide);
        packedId = packedEntry.getId();
        // A lower bound rather than an exact id, so the test doesn't depend on ids handed out
        // before it.
        EXPECT_GE(packedId, uint32_t{kFirstRegisteredDataTypeId});
        EXPECT_EQ(wideEntry.getId(), packedId + 1);

        EXPECT_EQ(getRenderDataType(packedId), &packed);
        EXPECT_EQ(getRenderDataType(wideEntry.getId()), &wide);
        EXPECT_EQ(findRenderDataTypeId("packed8"), packedId);
        EXPECT_EQ(findRenderDataTypeId("wide"), wideEntry.getId());
        EXPECT_EQ(findRenderDataTypeId("WIDE"), uint32_t{kDataTypeNotFound});
        // The list runs from newest to oldest.
        EXPECT_EQ(PRegisteredDataType::getFirst(), &wideEntry);
        EXPECT_EQ(wideEntry.getNext(), &packedEntry);
    }
    // Leaving the block destroyed both entries, which must take them out of the lookups by id and
    // by name and leave the list empty.
    EXPECT_EQ(getRenderDataType(packedId), nullptr);
    EXPECT_EQ(findRenderDataTypeId("packed8"), uint32_t{kDataTypeNotFound});
    EXPECT_EQ(PRegisteredDataType::getFirst(), nullptr);
}

TEST(PRegisteredDataType, BuiltInNamesWinAndTheNewestDuplicateIsFound)
{
    // Same name as a built-in type but 2-byte components. The lookup must still return the
    // built-in id.
    const PDataType shadowing{"float3", PDataType::packShape(3, 2), 6, 24, 0};
    const PDataType older{"twin", PDataType::packShape(1, 4), 4, 0, 0};
    const PDataType newer{"twin", PDataType::packShape(2, 4), 8, 0, 0};
    PRegisteredDataType shadowingEntry(&shadowing);
    PRegisteredDataType olderEntry(&older);
    EXPECT_EQ(findRenderDataTypeId("float3"), uint32_t{kDataTypeFloat3});
    {
        // In a block of its own, so that its end uncovers the older type of the same name.
        PRegisteredDataType newerEntry(&newer);
        EXPECT_EQ(findRenderDataTypeId("twin"), newerEntry.getId());
    }
    EXPECT_EQ(findRenderDataTypeId("twin"), olderEntry.getId());
}

TEST(PRegisteredDataType, EntriesWithoutADescriptorAreSkippedByName)
{
    const PDataType unnamed{nullptr, PDataType::packShape(1, 4), 4, 0, 0};
    // Both odd entries occupy an id. The name search below has to pass them without reading a name
    // that isn't there.
    PRegisteredDataType empty(nullptr);
    PRegisteredDataType nameless(&unnamed);
    EXPECT_EQ(getRenderDataType(empty.getId()), nullptr);
    EXPECT_EQ(getRenderDataType(nameless.getId()), &unnamed);
    EXPECT_EQ(findRenderDataTypeId("anything"), uint32_t{kDataTypeNotFound});
}

} // namespace
