/*
 * Checks the registry of animation channel types: what engine start enters, which registrations
 * are refused and how channel entries are ordered. The registry lives from initialise to
 * terminate, so the fixture starts and stops the engine around each test. Built-in types sit in an
 * array indexed by their id, and a lookup by name returns the registered object itself, which lets
 * the tests compare addresses.
 */
#include "core/PAnimationChannelType.h"
#include "core/PRuviv.h"

#include <gtest/gtest.h>

namespace {

using Ruviv::PAnimationChannelKey;
using Ruviv::PAnimationChannelType;

// When the ASSERT in SetUp fails, gtest skips the test body, so no test looks into a registry that
// was not filled.
class AnimationChannelTypes : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR); }
    void TearDown() override { Ruviv::terminate(); }
};

struct BuiltInCase
{
    const char* name;
    uint32_t id;
    uint32_t components;
    uint32_t kind;
};

TEST_F(AnimationChannelTypes, InitialiseEntersTheBuiltInTypesWithFixedIds)
{
    // A sample of the built-in types with their ids written out, so a type inserted in the middle
    // of the array, which shifts those after it, fails here.
    const BuiltInCase cases[] = {
        {"Time", 0, 1, 0},
        {"Rotation", 1, 4, 1},
        {"Translation", 2, 3, 4},
        {"Scale", 3, 3, 2},
        {"ShaderInstanceParameter", 4, 4, 0},
        {"LightColor", 6, 4, 0},
        {"CameraBottom", 13, 1, 0},
        {"MorphTargetWeight3", 16, 3, 0},
        {"UserAttributeBool", 18, 1, 8},
        {"UserAttributeVector", 21, 1, 8},
    };
    for (const BuiltInCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PAnimationChannelType* type = PAnimationChannelType::find(c.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getId(), c.id);
        EXPECT_EQ(type->getComponentCount(), c.components);
        EXPECT_EQ(type->getKind(), c.kind);
        // Ties the two ways in together: the id is the array index, and find gives that very
        // element, not a copy.
        EXPECT_EQ(&PAnimationChannelType::getBuiltInTypes()[c.id], type);
    }
    EXPECT_EQ(PAnimationChannelType::find("NoSuchChannel"), nullptr);
    EXPECT_EQ(PAnimationChannelType::find(nullptr), nullptr);

    // A second engine start enters them again.
    Ruviv::terminate();
    EXPECT_EQ(PAnimationChannelType::find("Time"), nullptr);
    // The engine is left running, as TearDown terminates it once more.
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(PAnimationChannelType::find("Time"), &PAnimationChannelType::getBuiltInTypes()[0]);
}

TEST_F(AnimationChannelTypes, RegistrationRefusesDuplicatesAndNamelessTypes)
{
    // Differs from the built-in "Time" in its component count, so the name alone causes the
    // refusal. The first entry must stay in place.
    PAnimationChannelType secondTime("Time", 2, 0);
    EXPECT_EQ(secondTime.registerType(), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(PAnimationChannelType::find("Time"), &PAnimationChannelType::getBuiltInTypes()[0]);
    PAnimationChannelType nameless(nullptr, 1, 0);
    EXPECT_EQ(nameless.registerType(), Ruviv::PE_RESULT_INSUFFICIENT_DATA);

    PAnimationChannelType custom("CustomChannel", 2, 3);
    // The id is given on construction, before registering, and lies beyond the built-in ones, so
    // it cannot be mistaken for an index into their array.
    EXPECT_GE(custom.getId(), PAnimationChannelType::kBuiltInCount);
    ASSERT_EQ(custom.registerType(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(PAnimationChannelType::find("CustomChannel"), &custom);
    // The registry holds the address of this local object, so it has to be taken out before the
    // object goes out of scope.
    custom.unregisterType();
    EXPECT_EQ(PAnimationChannelType::find("CustomChannel"), nullptr);
}

struct CompareCase
{
    uint32_t typeA;
    uint32_t valueA;
    uint32_t typeB;
    uint32_t valueB;
    int expected;
};

TEST_F(AnimationChannelTypes, EntriesCompareDescendingByTypeIdThenValue)
{
    // A result of -1 means that a comes first, having the larger key. Type outweighs value: type 3
    // with 0 precedes type 2 with 99. In the last row 1 << 24 combined with 1 << 25 equals 3 <<
    // 24, the key of type 3 with value 0, hence 0. Types are kept apart reliably only while values
    // stay below 1 << 24.
    const CompareCase cases[] = {
        {0, 0, 0, 0, 0},
        {1, 0, 0, 0, -1},
        {0, 0, 1, 0, 1},
        {2, 5, 2, 4, -1},
        {2, 4, 2, 5, 1},
        {3, 0, 2, 99, -1},
        {5, 7, 5, 7, 0},
        // The value shares the key's bits from 24 up: type 1 with bit 25 set keys like type 3.
        {1, 1u << 25, 3, 0, 0},
    };
    const PAnimationChannelType* types = PAnimationChannelType::getBuiltInTypes();
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.typeA << "/" << c.valueA << " vs " << c.typeB << "/" << c.valueB);
        const PAnimationChannelKey a{&types[c.typeA], c.valueA};
        const PAnimationChannelKey b{&types[c.typeB], c.valueB};
        EXPECT_EQ(Ruviv::compareChannelEntries(a, b), c.expected);
    }
}

} // namespace
