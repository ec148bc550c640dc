/*
 * Checks what an instance adds to its shader group: values of its own, a sort priority and a link
 * to the group. The group supplies the definitions, and the instance stores values by the same
 * indices. Setting or clearing textures changes the priority, while numeric values leave it alone.
 * The remaining tests cover saving, copying values to an instance of another group, and the check
 * that a clone still fits a group whose definitions have changed.
 */
#include "ShaderTestSupport.h"

#include "base/PHashName.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ruviv;
using RenderTest::textOf;
using Vectormath::Aos::Vector4;

// Makes the small groups and textures from which the tests below build their instances.
class ShaderInstanceTest : public ShaderTest::ShaderFixture
{
protected:
    // The tests rely on this layout: textures at 0 and 1, a float4 colour at 2. EXPECT is used
    // because the ASSERT macros return without a value and so do not compile in a function that
    // returns a pointer.
    PShaderGroup* makeGroup(const char* name, uint32_t priority)
    {
        PShaderGroup* group = nullptr;
        EXPECT_EQ(database->createObject(name, group), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterCount(3), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(0, "base", 3, kShaderParameterNoFormat), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(1, "detail", 3, kShaderParameterNoFormat),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(2, "tint", 1, kDataTypeFloat4), PE_RESULT_NO_ERROR);
        group->setDefaultRenderSortPriority(priority);
        return group;
    }
    // The database is a parameter because its name takes part in the sort priority along with the
    // texture's name.
    PTexture* makeTexture(PDatabase* where, const char* name)
    {
        PTexture* texture = nullptr;
        EXPECT_EQ(where->createObject(name, texture), PE_RESULT_NO_ERROR);
        return texture;
    }
};

// A group default and the textures to set on an instance before its priority is compared.
struct PriorityCase
{
    const char* name;
    uint32_t groupPriority;
    // Textures set on parameters 0 and 1 (null: none).
    const char* base;
    const char* detail;
};

// Keeps the top four bits of the group's priority and fills bits 12 to 27 with bits 4 to 19 of the
// hash; the low 12 bits are zero. For example, 0xA1234567 with h 0x12345678 gives 0xA0000000 |
// 0x04567000, which is 0xA4567000.
uint32_t expectedPriority(uint32_t groupPriority, uint32_t h)
{
    return (groupPriority & 0xF0000000u) | ((h << 8) & 0x0FFFF000u);
}

TEST_F(ShaderInstanceTest, SortPriorityComesFromGroupClassAndTextureNames)
{
    PDatabase* maps = makeDatabase("maps");
    const PriorityCase kCases[] = {
        {"no texture", 0x60000000u, nullptr, nullptr},
        {"one texture", 0x60000000u, "stone", nullptr},
        {"two textures", 0xA1234567u, "stone", "moss"},
    };
    int round = 0;
    for (const PriorityCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // All rounds share the same two databases, so the number keeps group, instance and texture
        // names apart, as in stone1 and stone2.
        const std::string suffix = std::to_string(round++);
        PShaderGroup* group = makeGroup(("group" + suffix).c_str(), c.groupPriority);
        PShaderInstance* instance =
            group->createShaderInstance(database, ("instance" + suffix).c_str(), nullptr);
        EXPECT_EQ(instance->getRenderSortPriority(), c.groupPriority)
            << "a new instance takes the whole default";
        // Builds the expected hash alongside the sets: each texture adds its own name and its
        // database's name by exclusive or.
        uint32_t h = 0;
        if (c.base != nullptr) {
            ASSERT_EQ(instance->setParameterObject(0, makeTexture(maps, (c.base + suffix).c_str()),
                                                   getDefaultLinkHandler()),
                      PE_RESULT_NO_ERROR);
            h ^= hashName((c.base + suffix).c_str()) ^ hashName("maps");
        }
        if (c.detail != nullptr) {
            ASSERT_EQ(instance->setParameterObjectByName("detail",
                                                         makeTexture(maps, (c.detail + suffix).c_str()), 0,
                                                         getDefaultLinkHandler()),
                      PE_RESULT_NO_ERROR);
            // Both textures lie in maps, so with two of them the database's hash cancels, and h is
            // just the hash of stone2 ^ the hash of moss2.
            h ^= hashName((c.detail + suffix).c_str()) ^ hashName("maps");
        }
        // Clearing textures further down refreshes the priority without this call. Here it covers
        // the case in which no texture was set and the instance still has the group's whole
        // default.
        instance->updateRenderSortPriority();
        EXPECT_EQ(instance->getRenderSortPriority(), expectedPriority(c.groupPriority, h));
        const uint32_t before = instance->getRenderSortPriority();
        ASSERT_EQ(instance->setParameterVector4(2, Vector4(1.0f)), PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->getRenderSortPriority(), before) << "numeric values leave the priority";
        ASSERT_EQ(instance->setParameterObject(0, nullptr, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->setParameterObject(1, nullptr, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        // Without textures h is 0 and only the top four bits remain. The third case ends at
        // 0xA0000000 and does not return to its default 0xA1234567.
        EXPECT_EQ(instance->getRenderSortPriority(), expectedPriority(c.groupPriority, 0));
    }
}

// An instance's values are laid out for the definitions of its group, so a second group is refused
// and the first stays in force, count included.
TEST_F(ShaderInstanceTest, GroupIsSetOnce)
{
    PShaderGroup* first = makeGroup("first", 0x60000000u);
    PShaderGroup* second = makeGroup("second", 0x20000000u);
    PShaderInstance* instance = first->createShaderInstance(database, "instance", nullptr);
    EXPECT_EQ(instance->setShaderGroup(second, getDefaultLinkHandler()), PE_RESULT_SET_ONCE);
    EXPECT_EQ(instance->getShaderGroup(), first);
    EXPECT_EQ(instance->getParameterCount(), 3u);
    PShaderInstance* loose = nullptr;
    // Created directly in the database rather than by a group, so it has neither definitions nor
    // anything that could be copied.
    ASSERT_EQ(database->createObject("loose", loose), PE_RESULT_NO_ERROR);
    EXPECT_EQ(loose->getParameterDefinition(0), nullptr);
    EXPECT_EQ(loose->copyParameterValuesTo(*instance, getDefaultLinkHandler()), PE_RESULT_NOT_INITIALIZED);
}

// Parameters left alone are not written, so an instance goes on taking them from its group after a
// load.
TEST_F(ShaderInstanceTest, SavesOnlyTheValuesSetOnIt)
{
    PShaderGroup* group = makeGroup("group", 0x60000000u);
    PShaderInstance* instance = group->createShaderInstance(database, "instance", nullptr);
    ASSERT_EQ(instance->setParameterVector4ByName("tint", Vector4(0.5f), 0), PE_RESULT_NO_ERROR);
    const std::string xml = textOf(RenderTest::save(database, false));
    // Both numbers are saved: three parameters exist, one value follows.
    EXPECT_NE(xml.find("parameterCount=\"3\" parameterSavedCount=\"1\""), std::string::npos);
    // The element carries the parameter's index in the group, 2, and not its position among the
    // saved values. Type 1 is written by its name, color.
    EXPECT_NE(xml.find("<SHADERINPUT parameterID=\"2\" type=\"color\" format=\"float4\""), std::string::npos);
}

// Values go by name: the target's group decides what it takes.
TEST_F(ShaderInstanceTest, CopyingValuesToAnInstanceOfAnotherGroup)
{
    PShaderGroup* source = makeGroup("source", 0x60000000u);
    PShaderGroup* target = nullptr;
    ASSERT_EQ(database->createObject("target", target), PE_RESULT_NO_ERROR);
    ASSERT_EQ(target->setParameterCount(3), PE_RESULT_NO_ERROR);
    // The shared names stand at other indices than in the source: tint moves from 2 to 0 and base
    // from 0 to 1. A copy by index would put the colour on the wrong parameter or fail on its
    // type.
    ASSERT_EQ(target->setParameterDefinition(0, "tint", 1, kDataTypeFloat4), PE_RESULT_NO_ERROR);
    ASSERT_EQ(target->setParameterDefinition(1, "base", 3, kShaderParameterNoFormat), PE_RESULT_NO_ERROR);
    ASSERT_EQ(target->setParameterDefinition(2, "other", 0, kDataTypeFloat), PE_RESULT_NO_ERROR);
    PShaderInstance* from = source->createShaderInstance(database, "from", nullptr);
    PShaderInstance* to = target->createShaderInstance(database, "to", nullptr);
    PTexture* map = makeTexture(database, "map");
    ASSERT_EQ(from->setParameterObject(0, map, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(from->setParameterVector4(2, Vector4(0.25f, 0.5f, 0.75f, 1.0f)), PE_RESULT_NO_ERROR);
    // The source's detail has no partner in the target and is never set here; the target's other
    // has none in the source.
    ASSERT_EQ(from->copyParameterValuesTo(*to, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(static_cast<PObject*>(to->getValue(1)->texture), map);
    ASSERT_NE(to->getValue(0), nullptr);
    EXPECT_EQ(to->getValue(0)->data[2], 0.75f);
    EXPECT_EQ(to->getValue(0)->type, 1);
    EXPECT_EQ(to->getValue(2), nullptr) << "a name the source does not have stays unset";
    // Copying the texture also refreshes the target's priority. No default was set on this group,
    // so the top bits come from 0x80000000, and render is the name of the database that holds the
    // map.
    EXPECT_EQ(to->getRenderSortPriority(),
              expectedPriority(0x80000000u, hashName("map") ^ hashName("render")));
}

// onCloneComplete compares the clone's values with the group as it is now. The group is changed
// step by step under an existing clone, which stays as it was, so each call sees one kind of
// mismatch.
TEST_F(ShaderInstanceTest, CloneCompletionChecksTheValuesAgainstTheGroup)
{
    PShaderGroup* group = makeGroup("group", 0x60000000u);
    PShaderInstance* instance = group->createShaderInstance(database, "instance", nullptr);
    ASSERT_EQ(instance->setParameterVector4(2, Vector4(1.0f)), PE_RESULT_NO_ERROR);
    PObject* made = nullptr;
    ASSERT_EQ(instance->clone(database, made), PE_RESULT_NO_ERROR);
    auto* clone = static_cast<PShaderInstance*>(made);
    EXPECT_EQ(clone->getShaderGroup(), group);
    EXPECT_EQ(clone->getValue(2)->data[0], 1.0f);
    EXPECT_EQ(clone->onCloneComplete(), PE_RESULT_NO_ERROR);
    // The clone's value holds 4 floats, while the definition now asks for the 16 of a float4x4.
    ASSERT_EQ(group->setParameterDefinition(2, "tint", 1, kDataTypeFloat4x4), PE_RESULT_NO_ERROR);
    EXPECT_EQ(clone->onCloneComplete(), PE_RESULT_LINK_INVALIDATED) << "a value narrower than its definition";
    ASSERT_EQ(group->setParameterDefinition(2, "tint", 0, kDataTypeFloat4), PE_RESULT_NO_ERROR);
    EXPECT_EQ(clone->onCloneComplete(), PE_RESULT_LINK_INVALIDATED) << "a value of another type";
    // Restores the matching definition, so that the count is the sole difference in the last
    // check.
    ASSERT_EQ(group->setParameterDefinition(2, "tint", 1, kDataTypeFloat4), PE_RESULT_NO_ERROR);
    // Changing the group's count does not resize its instances: the clone still has 3 parameters
    // against the group's 4.
    ASSERT_EQ(group->setParameterCount(4), PE_RESULT_NO_ERROR);
    EXPECT_EQ(clone->onCloneComplete(), PE_RESULT_LINK_INVALIDATED) << "a count the group no longer has";
}

} // namespace
