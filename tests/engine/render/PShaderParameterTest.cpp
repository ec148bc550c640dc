/*
 * Checks the parameter storage that groups and instances have in common. A group has a value for
 * each parameter, while an instance has a value just where one was set, so many tests run the same
 * calls on both through PShaderParameterGroup. The texture lives in a second database, whose
 * dependant reference count shows how many links are held at any moment. Change stamps show
 * whether a set took effect. The type names and the registry of custom parameters are tested on
 * their own.
 */
#include "ShaderTestSupport.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameterObject.h"
#include "render/PTexture.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

struct TypeNameCase
{
    PShaderParameterType type;
    const char* name;
};

TEST(PShaderParameterType, NamesAndTypesMapBothWays)
{
    // 49 is the last named kind and 50 stands for unknown. Values outside the table still give a
    // printable string and not null: upper-case UNKNOWN for -1 and an empty one for 51.
    const TypeNameCase kCases[] = {{0, "constant"},       {3, "texture"},    {13, "lightPositionCS"},
                                   {20, "modelviewproj"}, {48, "boneCount"}, {49, "custom"},
                                   {50, "unknown"},       {-1, "UNKNOWN"},   {51, ""}};
    for (const TypeNameCase& c : kCases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(getShaderParameterTypeName(c.type), c.name);
    }
    // The lookup by name ignores case. A name it does not know, an empty one and null all give the
    // unknown type.
    EXPECT_EQ(getShaderParameterTypeFromName("TEXTURE"), 3);
    EXPECT_EQ(getShaderParameterTypeFromName("ModelViewProj"), 20);
    EXPECT_EQ(getShaderParameterTypeFromName("lamp"), kShaderParameterUnknown);
    EXPECT_EQ(getShaderParameterTypeFromName(nullptr), kShaderParameterUnknown);
    EXPECT_EQ(getShaderParameterTypeFromName(""), kShaderParameterUnknown);
    // The light types include both 4 and 13; 14 is the first one past them.
    EXPECT_TRUE(isLightParameterType(4));
    EXPECT_TRUE(isLightParameterType(13));
    EXPECT_FALSE(isLightParameterType(14));
}

// A group with one parameter of each kind and an instance of it.
class ShaderParameterTest : public ShaderTest::ShaderFixture
{
protected:
    void SetUp() override
    {
        // An override replaces the base SetUp, so without this call the fixture's own preparation
        // would not run.
        ShaderTest::ShaderFixture::SetUp();
        ASSERT_EQ(database->createObject("group", group), PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterCount(6), PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterDefinition(0, "constant", 0, kDataTypeFloat4), PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterDefinition(1, "texture", 3, kShaderParameterNoFormat),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterDefinition(2, "light", 4, kShaderParameterNoFormat), PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterDefinition(3, "custom", 49, kShaderParameterNoFormat),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterDefinition(4, "mvp", 20, kDataTypeFloat4x4), PE_RESULT_NO_ERROR);
        // Has the same name as parameter 0 on purpose: the by-name tests need a start index to
        // reach it.
        ASSERT_EQ(group->setParameterDefinition(5, "constant", 2, kDataTypeFloat4x4), PE_RESULT_NO_ERROR);
        instance = group->createShaderInstance(database, "instance", nullptr);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(database->createObject("lamp", lamp), PE_RESULT_NO_ERROR);
        ASSERT_EQ(database->createObject("object", object), PE_RESULT_NO_ERROR);
        // Links within one database would not show in this count, so the texture gets a database
        // of its own.
        textures = makeDatabase("textures");
        ASSERT_EQ(textures->createObject("map", texture), PE_RESULT_NO_ERROR);
    }

    PShaderGroup* group = nullptr;
    PShaderInstance* instance = nullptr;
    PNode* lamp = nullptr;
    PShaderParameterObject* object = nullptr;
    PDatabase* textures = nullptr;
    PTexture* texture = nullptr;
};

// Names the setters so that a table row can pick one.
enum class Setter { Float, Vector4, Matrix4, Custom, Texture, Light, Object };

// Gives all setters one signature. The owner is the object on whose behalf a link is made, so it
// must be the same group or instance that part belongs to. The numeric setters and the custom one
// make no link and ignore it.
PResult callSetter(Setter setter, PShaderParameterGroup& part, PObject* owner, uint32_t index,
                   PTexture* texture, PNode* light, PShaderParameterObject* object,
                   PShaderCustomParameter* custom)
{
    PLinkHandler& handler = getDefaultLinkHandler();
    switch (setter) {
    case Setter::Float:
        return part.setParameterFloat(index, 2.0f);
    case Setter::Vector4:
        return part.setParameterVector4(index, Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    case Setter::Matrix4:
        return part.setParameterMatrix4(index, Matrix4::identity());
    case Setter::Custom:
        return part.setParameterCustom(index, custom);
    case Setter::Texture:
        return part.setParameterTexture(index, owner, texture, handler);
    case Setter::Light:
        return part.setParameterLight(index, owner, light, handler);
    case Setter::Object:
        return part.setParameterObjectLink(index, owner, object, handler);
    }
    // Reached only if the value is none of the enumerators; each case above returns.
    return PE_RESULT_UNKNOWN_ERROR;
}

// A setter and its expected result for each index of the fixture's group.
struct SetterCase
{
    Setter setter;
    const char* name;
    // Expected results for parameters 0-5 and for index 6 (out of range).
    PResult results[7];
};

// Runs each setter on each parameter, first on the group and then on the instance. Acceptance
// depends on the parameter's type and not on its width: a matrix may be set on the float4 at index
// 0. The transform at index 4 refuses all numeric setters, and an object link is accepted
// everywhere within the range.
TEST_F(ShaderParameterTest, SettersAcceptOnlyTheirTypesOnBothStorageKinds)
{
    constexpr PResult ok = PE_RESULT_NO_ERROR;
    constexpr PResult type = PE_RESULT_INVALID_ARGUMENT;
    constexpr PResult range = PE_RESULT_OUT_OF_RANGE;
    const SetterCase kCases[] = {
        {Setter::Float, "float", {ok, type, type, type, type, ok, range}},
        {Setter::Vector4, "vector4", {ok, type, type, type, type, ok, range}},
        {Setter::Matrix4, "matrix4", {ok, type, type, type, type, ok, range}},
        {Setter::Custom, "custom", {type, type, type, ok, type, type, range}},
        {Setter::Texture, "texture", {type, ok, type, type, type, type, range}},
        {Setter::Light, "light", {type, type, ok, type, type, type, range}},
        {Setter::Object, "object", {ok, ok, ok, ok, ok, ok, range}},
    };
    for (bool perValue : {false, true}) {
        for (const SetterCase& c : kCases) {
            // Group and instance are both a PObject and a PShaderParameterGroup, so the same
            // object is passed once as storage and once as owner.
            PShaderParameterGroup& part = perValue ? static_cast<PShaderParameterGroup&>(*instance) : *group;
            PObject* owner = perValue ? static_cast<PObject*>(instance) : group;
            for (uint32_t index = 0; index < 7; ++index) {
                SCOPED_TRACE(testing::Message()
                             << (perValue ? "instance " : "group ") << c.name << " index " << index);
                // Drawn from the same counter as the values' stamps, so anything set after this
                // line must carry a greater one.
                const uint32_t stamp = takeShaderParameterChangeStamp();
                EXPECT_EQ(callSetter(c.setter, part, owner, index, texture, lamp, object, &wind->entry),
                          c.results[index]);
                const PShaderParameterValue* value = part.getValue(index);
                if (c.results[index] == ok) {
                    ASSERT_NE(value, nullptr);
                    EXPECT_GT(value->changeStamp, stamp);
                    const PShaderParameterDefinition* definition = group->getParameterDefinition(index);
                    // The value takes type and format from the definition, whichever setter was
                    // used: the float4 at index 0 stays float4 after a matrix set.
                    EXPECT_EQ(value->type, definition->type);
                    EXPECT_EQ(value->format, definition->format);
                } else if (perValue && c.results[index] == type) {
                    // The value is either missing, as at index 4 before the object row, or still
                    // has the stamp of an earlier accepted set.
                    EXPECT_EQ(value == nullptr || value->changeStamp < stamp, true)
                        << "a refused set changed the value";
                }
            }
        }
        // Runs after both passes. In the second one the group no longer holds links, so releasing
        // with nothing to release must succeed as well.
        EXPECT_EQ(group->releaseValueLinks(group), PE_RESULT_NO_ERROR);
    }
}

TEST_F(ShaderParameterTest, ByNameSettersFindTheParameterFromTheStartIndex)
{
    EXPECT_EQ(instance->findParameter("constant", 0), 0);
    // Starting at 1 skips the first parameter of that name and finds the one at 5. A start index
    // of 6 is already past the end and finds nothing.
    EXPECT_EQ(instance->findParameter("constant", 1), 5);
    EXPECT_EQ(instance->findParameter("constant", 6), -1);
    EXPECT_EQ(instance->findParameter(nullptr, 0), -1);
    // A name that is not found ends in the same result as a bad index, and so does a null name.
    EXPECT_EQ(instance->setParameterFloatByName("missing", 1.0f, 0), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->setParameterFloatByName(nullptr, 1.0f, 0), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->setParameterTextureByName(nullptr, instance, texture, 0, getDefaultLinkHandler()),
              PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->setParameterFloatByName("texture", 1.0f, 0), PE_RESULT_INVALID_ARGUMENT);
    // The refused set must not leave an empty value behind on the instance.
    EXPECT_EQ(instance->getValue(1), nullptr);
    EXPECT_EQ(instance->setParameterMatrix4ByName("constant", Matrix4::rotationZ(1.0f), 1),
              PE_RESULT_NO_ERROR);
    // Follows a matrix set on the same value, so the elements it leaves alone can be told apart
    // from zeros.
    EXPECT_EQ(instance->setParameterFloatByName("constant", 9.0f, 1), PE_RESULT_NO_ERROR);
    const PShaderParameterValue* value = instance->getValue(5);
    EXPECT_EQ(value->data[0], 9.0f);
    EXPECT_EQ(value->data[1], Matrix4::rotationZ(1.0f).getElem(0, 1)) << "a float set changes element 0 only";
    // Element (column, row) lies at column * 4 + row, so column 1, row 0 is data[4]. In a rotation
    // about z this is -sin and data[1] is +sin, so storing rows instead of columns would fail
    // here.
    EXPECT_EQ(value->data[4], Matrix4::rotationZ(1.0f).getElem(1, 0)) << "columns are stored in order";
    // The start index kept both sets away from the first parameter of the same name.
    EXPECT_EQ(instance->getValue(0), nullptr);
    // An instance without group has no definitions.
    PShaderInstance* loose = nullptr;
    ASSERT_EQ(database->createObject("loose", loose), PE_RESULT_NO_ERROR);
    EXPECT_EQ(loose->setParameterFloat(0, 1.0f), PE_RESULT_OUT_OF_RANGE);
}

// Follows values of an instance from unset to set and back. A texture value exists as long as it
// has a texture, while a numeric value outlives the object linked to it.
TEST_F(ShaderParameterTest, InstanceValuesComeAndGo)
{
    PLinkHandler& handler = getDefaultLinkHandler();
    EXPECT_EQ(instance->setParameterTexture(1, instance, nullptr, handler), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getValue(1), nullptr) << "a null texture creates no value";
    EXPECT_EQ(instance->setParameterTexture(1, instance, texture, handler), PE_RESULT_NO_ERROR);
    // The link from the instance into the other database is counted once; giving the value back
    // must take it away again.
    EXPECT_EQ(textures->getDependantReferenceCount(), 1u);
    EXPECT_EQ(instance->setParameterTexture(1, instance, nullptr, handler), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getValue(1), nullptr) << "a null texture gives the value back";
    EXPECT_EQ(textures->getDependantReferenceCount(), 0u);
    EXPECT_EQ(instance->setParameterVector4(0, Vector4(1.0f)), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->setParameterObjectLink(0, instance, object, handler), PE_RESULT_NO_ERROR);
    // Removes the link but not the value, which still holds the vector set before. Only
    // clearParameter takes the whole value away.
    EXPECT_EQ(instance->setParameterObjectLink(0, instance, nullptr, handler), PE_RESULT_NO_ERROR);
    ASSERT_NE(instance->getValue(0), nullptr) << "a null object keeps the value";
    EXPECT_EQ(instance->getValue(0)->object, nullptr);
    EXPECT_EQ(instance->clearParameter(0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getValue(0), nullptr);
    EXPECT_EQ(instance->clearParameter(6), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->clearParameterByName("missing", 0), PE_RESULT_OUT_OF_RANGE);
    // A group's values stay.
    EXPECT_EQ(group->setParameterVector4(0, Vector4(2.0f)), PE_RESULT_NO_ERROR);
    // Succeeds but changes nothing: a group has a value for each parameter, and the instances fall
    // back on it.
    EXPECT_EQ(group->clearParameter(0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(group->getValue(0)->data[3], 2.0f);
}

// One counter serves groups and instances alike, so stamps can be compared across both. Each round
// sets a value on the group and then one on the instance, and the second stamp must be the
// greater.
TEST_F(ShaderParameterTest, ChangeStampsIncreaseWithEverySet)
{
    uint32_t last = takeShaderParameterChangeStamp();
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(group->setParameterFloat(round % 2 == 0 ? 0u : 5u, static_cast<float>(round)),
                  PE_RESULT_NO_ERROR);
        // The same texture is set in all 50 rounds, and each set still takes a new stamp.
        ASSERT_EQ(instance->setParameterTexture(1, instance, texture, getDefaultLinkHandler()),
                  PE_RESULT_NO_ERROR);
        const uint32_t first = group->getValue(round % 2 == 0 ? 0u : 5u)->changeStamp;
        const uint32_t second = instance->getValue(1)->changeStamp;
        EXPECT_GT(first, last);
        EXPECT_GT(second, first);
        last = second;
    }
    // Even a value that was just constructed draws a stamp, so it counts as newer than anything
    // set before it.
    PShaderParameterValue fresh;
    EXPECT_GT(fresh.changeStamp, last);
    EXPECT_EQ(fresh.type, kShaderParameterUnknown);
    EXPECT_EQ(fresh.format, kShaderParameterNoFormat);
    // The last of the 16 elements, as the data has room for a whole matrix.
    EXPECT_EQ(fresh.data[15], 0.0f);
}

// One change of the parameter count and the number of texture links that must survive it.
struct ResizeCase
{
    const char* name;
    // Chooses the storage to resize: the instance's if true, the group's if false.
    bool perValue;
    uint32_t linked;
    uint32_t newCount;
    uint32_t linksLeft;
};

// Texture links follow the values through every resize: the other database's reference count
// says how many links exist, and ASan catches a release of a value twice.
TEST_F(ShaderParameterTest, ResizingStorageKeepsTextureLinkCountsRight)
{
    const ResizeCase kCases[] = {
        {"group grows", false, 4, 40, 4},    {"group shrinks", false, 4, 2, 2},
        {"group empties", false, 4, 0, 0},   {"instance grows", true, 4, 40, 4},
        {"instance shrinks", true, 4, 2, 2}, {"instance empties", true, 4, 0, 0},
    };
    int round = 0;
    for (const ResizeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PShaderGroup* textured = nullptr;
        ASSERT_EQ(database->createObject(("textured" + std::to_string(round)).c_str(), textured),
                  PE_RESULT_NO_ERROR);
        // The group gets exactly as many parameters as will be linked, so shrinking to 2 must drop
        // two links and emptying must drop all four.
        ASSERT_EQ(textured->setParameterCount(c.linked), PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < c.linked; ++i) {
            ASSERT_EQ(textured->setParameterDefinition(i, ("map" + std::to_string(i)).c_str(), 3,
                                                       kShaderParameterNoFormat),
                      PE_RESULT_NO_ERROR);
        }
        PShaderInstance* user =
            textured->createShaderInstance(database, ("user" + std::to_string(round++)).c_str(), nullptr);
        PShaderParameterGroup& part = c.perValue ? static_cast<PShaderParameterGroup&>(*user) : *textured;
        PObject* owner = c.perValue ? static_cast<PObject*>(user) : textured;
        for (uint32_t i = 0; i < c.linked; ++i) {
            ASSERT_EQ(part.setParameterTexture(i, owner, texture, getDefaultLinkHandler()),
                      PE_RESULT_NO_ERROR);
        }
        // Holds only because each round ends by releasing its links; a leftover from the round
        // before would show up here.
        ASSERT_EQ(textures->getDependantReferenceCount(), c.linked);
        // The owner is needed because dropping a value also releases the link made in its name.
        ASSERT_EQ(part.setParameterCount(c.newCount, owner), PE_RESULT_NO_ERROR);
        EXPECT_EQ(textures->getDependantReferenceCount(), c.linksLeft);
        for (uint32_t i = 0; i < c.linksLeft; ++i) {
            ASSERT_NE(part.getValue(i), nullptr);
            // The surviving values are the first ones, still in place and with their texture, even
            // when 4 values grow to 40.
            EXPECT_EQ(part.getValue(i)->texture, texture) << i;
        }
        // Resizing must leave the links in a state that can be released normally. The count of 0
        // afterwards shows that none was lost or forgotten.
        EXPECT_EQ(part.releaseValueLinks(owner), PE_RESULT_NO_ERROR);
        EXPECT_EQ(textures->getDependantReferenceCount(), 0u);
    }
    // Deleting the users afterwards releases nothing twice.
}

// Two links to one texture count as two, one for each user. Deleting an object must release its
// own link and leave the other alone, so the count goes from 2 to 1 to 0. The instance goes first
// because it refers to the group.
TEST_F(ShaderParameterTest, DeletingMaterialsReleasesTheirLinks)
{
    ASSERT_EQ(group->setParameterTexture(1, group, texture, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setParameterTexture(1, instance, texture, getDefaultLinkHandler()),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(textures->getDependantReferenceCount(), 2u);
    delete instance;
    EXPECT_EQ(textures->getDependantReferenceCount(), 1u);
    delete group;
    EXPECT_EQ(textures->getDependantReferenceCount(), 0u);
}

TEST(PShaderCustomParameter, RegistryRefusesNamelessAndRepeatedEntries)
{
    PShaderCustomParameter nameless(nullptr, nullptr, 0);
    PShaderCustomParameter first("gust", nullptr, 0);
    // Differs from the first entry in its last argument but has the same name, and the name alone
    // decides whether an entry is refused.
    PShaderCustomParameter second("gust", nullptr, 1);
    EXPECT_EQ(PShaderCustomParameter::registerCustomParameter(nameless), PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(PShaderCustomParameter::registerCustomParameter(first), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PShaderCustomParameter::registerCustomParameter(second), PE_RESULT_NAME_ALREADY_EXISTS);
    // After the refused second entry the name must still lead to the first one, and to that very
    // object rather than a copy.
    EXPECT_EQ(PShaderCustomParameter::findCustomParameter("gust"), &first);
    // Custom names are compared with case, unlike the names of parameter types.
    EXPECT_EQ(PShaderCustomParameter::findCustomParameter("Gust"), nullptr);
    EXPECT_EQ(PShaderCustomParameter::findCustomParameter(nullptr), nullptr);
    // The registry hands out the address of the entry, which is a local variable here, so it has
    // to be removed before the test returns.
    EXPECT_EQ(PShaderCustomParameter::unregisterCustomParameter(first), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PShaderCustomParameter::findCustomParameter("gust"), nullptr);
}

} // namespace
