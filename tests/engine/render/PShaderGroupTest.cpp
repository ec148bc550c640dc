/*
 * Checks how a shader group gets its definitions and values and how it loses them. The groups come
 * from four places: the built-in set, the records of a vertex and a fragment program, direct
 * calls, and saved material text that is edited and loaded again. The load tests share one path:
 * generate materials, save them as XML, change the text, load it into another database and look at
 * the result code or the values. Databases made for loading are kept apart from the fixture's own,
 * so objects found in them come from the load.
 */
#include "ShaderTestSupport.h"
#include "support/PrintCapture.h"

#include "base/PHashName.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Ruviv;
using RenderTest::bytesOf;
using RenderTest::textOf;

using ShaderGroupTest = ShaderTest::ShaderFixture;

// What one built-in group must look like. The index is the argument of getBuiltInShaderGroup, and
// the other fields are compared with the group found there.
struct BuiltInCase
{
    int32_t index;
    const char* name;
    uint32_t streams;
    // Null means that the group has no parameters, so the expected count is 0 instead of 1.
    const char* parameter;
    bool sorting;
    uint32_t priority;
};

TEST_F(ShaderGroupTest, BuiltInGroupsAreMadeAtInitialise)
{
    // Sort priority does not follow the index: the textured group with transparency at index 4 has
    // 0x80000000, below the 0xA0000000 of index 3. The sorting flag is set for the two
    // transparency groups, 4 and 5.
    const BuiltInCase kCases[] = {
        {0, "DefaultUntexturedShader", 1, "diffuse", false, 0x20000000u},
        {1, "DefaultPrelitUntexturedShader", 2, nullptr, false, 0x40000000u},
        {2, "DefaultTexturedShader", 2, "texture", false, 0x60000000u},
        {3, "DefaultPrelitTexturedShader", 3, "texture", false, 0xA0000000u},
        {4, "DefaultTexturedWithTransparencyShader", 2, "texture", true, 0x80000000u},
        {5, "DefaultPrelitTexturedWithTransparencyShader", 3, "texture", true, 0xC0000000u},
    };
    for (const BuiltInCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PShaderGroup* group = getBuiltInShaderGroup(c.index);
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(group->getName(), c.name);
        EXPECT_EQ(group->getPassCount(), 1u);
        EXPECT_EQ(group->getStreamInputCount(), c.streams);
        // Input 0 is the screen vertex in all six groups; the prelit and textured ones add their
        // further inputs after it.
        EXPECT_EQ(group->getStreamInput(0)->renderType, &PRenderType::screenVertex);
        EXPECT_EQ(group->getInstancesRequireSorting(), c.sorting);
        EXPECT_EQ(group->getDefaultRenderSortPriority(), c.priority);
        EXPECT_EQ(group->getParameterCount(), c.parameter != nullptr ? 1u : 0u);
        if (c.parameter != nullptr) {
            EXPECT_STREQ(group->getParameterDefinition(0)->name, c.parameter);
        }
    }
    // The untextured group comes with a usable value as well as a definition: the fourth component
    // of its diffuse parameter is 0.5 before anyone sets it.
    EXPECT_EQ(getBuiltInShaderGroup(0)->getValue(0)->data[3], 0.5f);
    EXPECT_EQ(getBuiltInShaderGroup(2)->getValue(0)->type, kShaderParameterTexture);
    // 6 is one past the last group and -1 one before the first. Both must give null rather than an
    // element outside the set.
    EXPECT_EQ(getBuiltInShaderGroup(6), nullptr);
    EXPECT_EQ(getBuiltInShaderGroup(-1), nullptr);
    // Starts as an error, so the check for PE_RESULT_NO_ERROR proves that the call wrote the
    // result.
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    PShaderInstance* instance = createDefaultShaderInstance(4, database, "glass", &result);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getShaderGroup(), getBuiltInShaderGroup(4));
    // The result still holds PE_RESULT_NO_ERROR from the call before, so this also shows that a
    // failure overwrites it.
    EXPECT_EQ(createDefaultShaderInstance(7, database, "none", &result), nullptr);
    EXPECT_EQ(result, PE_RESULT_INVALID_ARGUMENT);
}

// Builds a group from two programs and counts what is left after merging. The vertex program gives
// three stream records and four parameter records, the fragment program three parameter records.
// IN.uv and uv of type ST become one input, which leaves two. Of the seven parameter records, the
// second tint and the repeated unnamed type 4 fall away, which leaves five.
TEST_F(ShaderGroupTest, ProgramsContributeTheirStreamsAndParametersOnce)
{
    // Both programs share no record; the vertex program carries the streams.
    PShaderProgram* vertex = ShaderTest::makeProgram(
        database, "vertex", "analyse:s:IN.uv:ST;s:uv:ST;s:uv:Vertex;p:tint:1:3;p::4:37;p::4:37;p::5:37", 1);
    // tint is repeated here with the type and format it has in the vertex program, so the merge
    // must work across programs and not just within one.
    PShaderProgram* fragment =
        ShaderTest::makeProgram(database, "fragment", "analyse:p:tint:1:3;p:wind:49:37;p:calm:49:37", 2);
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    PShaderGroup* group = createShaderGroup(vertex, fragment, database, "group", &result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->getStreamInputCount(), 2u) << "IN.uv and uv of one render type are one input";
    EXPECT_STREQ(group->getStreamInput(0)->name, "uv");
    // The third stream record is also called uv but has another render type, so it stays an input
    // of its own. The name alone does not make two streams equal.
    EXPECT_EQ(group->getStreamInput(1)->renderType, &PRenderType::vertex);
    EXPECT_EQ(group->getStreamInput(0)->dataType, kShaderParameterNoFormat);
    // tint, one unnamed light colour (the two equal ones merge), the unnamed attenuation, wind, calm.
    ASSERT_EQ(group->getParameterCount(), 5u);
    // The search starts behind index 0, so a second tint from the fragment program would be found
    // here.
    EXPECT_EQ(group->findParameter("tint", 1), -1);
    // The custom name is looked up among the registered entries, and the value points at the entry
    // itself.
    EXPECT_EQ(group->findValue("wind", 0)->custom, &wind->entry);
    EXPECT_EQ(group->findValue("calm", 0)->custom, nullptr) << "an unregistered custom name has no target";
    // The fragment program's name is mixed into the default priority by exclusive or.
    EXPECT_EQ(group->getDefaultRenderSortPriority(), 0x80000000u ^ hashName("fragment"));
    // A second run adds nothing and applies the name once more.
    ASSERT_EQ(group->updateFromPrograms(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(group->getParameterCount(), 5u);
    EXPECT_EQ(group->getStreamInputCount(), 2u);
    // Applying the same hash a second time by exclusive or cancels it: 0x80000000 ^ h ^ h is
    // 0x80000000. The priority therefore depends on how often updateFromPrograms has run, unlike
    // the streams and parameters.
    EXPECT_EQ(group->getDefaultRenderSortPriority(), 0x80000000u);
    // A code record shared by two passes counts once.
    ASSERT_EQ(group->setPassCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->copyPass(0, 1, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(group->copyPass(0, 2, getDefaultLinkHandler()), PE_RESULT_OUT_OF_RANGE);
    ASSERT_EQ(group->updateFromPrograms(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(group->getParameterCount(), 5u);
    // The copied pass refers to the same program object, which is why its code records can be
    // recognised as already counted.
    EXPECT_EQ(group->getPass(1)->getFragmentProgram(), fragment);
}

// Shrinking must really drop the definitions beyond the new count. If old entries were merely
// hidden, growing again would bring p1 and p2 back with their float format.
TEST_F(ShaderGroupTest, ShrunkDefinitionsComeBackEmpty)
{
    PShaderGroup* group = nullptr;
    ASSERT_EQ(database->createObject("group", group), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->setParameterCount(3), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(group->setParameterDefinition(i, ("p" + std::to_string(i)).c_str(), 0, kDataTypeFloat),
                  PE_RESULT_NO_ERROR);
    }
    // With a count of 3 the valid indices are 0 to 2; setting a definition does not grow the
    // group.
    EXPECT_EQ(group->setParameterDefinition(3, "p3", 0, 0), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(group->setParameterDefinition(0, nullptr, 0, 0), PE_RESULT_NULL_POINTER_ARGUMENT);
    // Down to one and up to three again: index 0 survives both steps, while 1 and 2 are dropped
    // and made anew.
    ASSERT_EQ(group->setParameterCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->setParameterCount(3), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(group->getParameterDefinition(0)->name, "p0");
    for (uint32_t i = 1; i < 3; ++i) {
        const PShaderParameterDefinition* definition = group->getParameterDefinition(i);
        EXPECT_EQ(definition->name, nullptr);
        EXPECT_EQ(definition->type, kShaderParameterUnknown);
        EXPECT_EQ(definition->format, kShaderParameterNoFormat);
    }
    EXPECT_EQ(group->getParameterDefinition(3), nullptr);
}

// One edit of the saved text and the load result it must lead to.
struct DamageCase
{
    const char* name;
    // Must occur in the saved XML. Just the first occurrence is replaced, so the string has to be
    // long enough to hit the intended element.
    const char* from;
    const char* to;
    PResult result;
};

// Damaged material files fail with a result code and one line, never with a crash.
TEST_F(ShaderGroupTest, DamagedMaterialsFailTheLoad)
{
    ShaderTest::generateMaterials(database);
    const std::string xml = textOf(RenderTest::save(database, false));
    // Each edit breaks one rule of the format. With nine parameters the ids run from 0 to 8, so 9
    // is the first bad one. Mask 18 has two bits set and 16 has one, so the two targets no longer
    // fit it. The huge counts must be refused although the text holds far fewer elements. A
    // repeated layer name is the one case that reports PE_RESULT_INVALID_ARGUMENT instead of
    // corrupt data.
    const DamageCase kCases[] = {
        {"missing passCount", "passCount=\"2\"", "", PE_RESULT_CORRUPT_DATA},
        {"parameter id beyond the count",
         "<SHADERINPUT parameterID=\"6\" type=\"texture\" texture=\"#targetMap\"",
         "<SHADERINPUT parameterID=\"9\" type=\"texture\" texture=\"#targetMap\"", PE_RESULT_CORRUPT_DATA},
        {"negative parameter id", "<SHADERINPUT parameterID=\"5\" type=\"constant\" format=\"float\" >\n-1",
         "<SHADERINPUT parameterID=\"-1\" type=\"constant\" format=\"float\" >\n-1", PE_RESULT_CORRUPT_DATA},
        {"unknown custom parameter", "custom=\"wind\"", "custom=\"gale\"", PE_RESULT_CORRUPT_DATA},
        {"value without type", "type=\"textureMatrix\" format=\"float4x4\" >", "format=\"float4x4\" >",
         PE_RESULT_CORRUPT_DATA},
        {"unknown render type", "renderTypeName=\"ST\"", "renderTypeName=\"Texcoord\"",
         PE_RESULT_CORRUPT_DATA},
        {"missing clearMask", "renderTargetMask=\"18\" clearMask=\"3\"", "renderTargetMask=\"18\"",
         PE_RESULT_CORRUPT_DATA},
        {"render target without texture", "<RENDERTARGET texture=\"#depthMap\"", "<RENDERTARGET",
         PE_RESULT_CORRUPT_DATA},
        {"more targets than the mask", "renderTargetMask=\"18\"", "renderTargetMask=\"16\"",
         PE_RESULT_CORRUPT_DATA},
        {"layer named twice", "<LAYER name=\"opaque\"", "<LAYER name=\"shadow\"", PE_RESULT_INVALID_ARGUMENT},
        {"layer without name", "<LAYER name=\"opaque\"", "<LAYER", PE_RESULT_CORRUPT_DATA},
        {"too many passes", "passCount=\"2\"", "passCount=\"100000000\"", PE_RESULT_CORRUPT_DATA},
        {"instance of too many parameters", "parameterCount=\"9\" parameterSavedCount=\"1\"",
         "parameterCount=\"2000000000\" parameterSavedCount=\"1\"", PE_RESULT_CORRUPT_DATA},
        {"more definitions than given", "parameterCount=\"9\" parameterSavedCount=\"9\"",
         "parameterCount=\"2000000000\" parameterSavedCount=\"9\"", PE_RESULT_CORRUPT_DATA},
        {"stream code element missing", "streamCount=\"2\"", "streamCount=\"3\"", PE_RESULT_CORRUPT_DATA},
    };
    int round = 0;
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the undamaged text, so edits do not add up.
        std::string text = xml;
        const size_t at = text.find(c.from);
        // Stops the test when the saved format has changed and the edit would no longer hit
        // anything; replace would throw on npos.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
        // A separate database per case keeps objects left by one failed load from clashing with
        // the next.
        PDatabase* copy = makeDatabase(("copy" + std::to_string(round++)).c_str());
        // Must be in place before the load, whose printed message is checked afterwards.
        TestSupport::PrintCapture capture;
        EXPECT_EQ(RenderTest::load(copy, bytesOf(text)), c.result);
        EXPECT_NE(capture.text().find("load"), std::string::npos) << capture.text();
    }
}

// A repeated id replaces the value read before it (and what it linked).
TEST_F(ShaderGroupTest, RepeatedParameterIdKeepsTheLastValue)
{
    ShaderTest::generateMaterials(database);
    std::string xml = textOf(RenderTest::save(database, false));
    const std::string first =
        "<SHADERINPUT parameterID=\"4\" type=\"constant\" format=\"half4\" object=\"#sharedTint\"";
    const size_t at = xml.find(first);
    ASSERT_NE(at, std::string::npos);
    const std::string end = "</SHADERINPUT>";
    // Replaces the whole element from its opening tag through its end tag. The text now gives id 6
    // twice, first with diffuseMap and later with targetMap, and id 4 no longer occurs in this
    // instance.
    xml.replace(at, xml.find(end, at) + end.size() - at,
                "<SHADERINPUT parameterID=\"6\" type=\"texture\" texture=\"#diffuseMap\" />");
    PDatabase* copy = makeDatabase("copy");
    ASSERT_EQ(RenderTest::load(copy, bytesOf(xml)), PE_RESULT_NO_ERROR);
    auto* instance = static_cast<PShaderInstance*>(copy->findObject("firstInstance"));
    // The two elements for id 6 count as one set value.
    EXPECT_EQ(instance->getSetValueCount(), 2u);
    EXPECT_EQ(static_cast<PObject*>(instance->getValue(6)->texture), copy->findObject("targetMap"));

    // A group's value read again as a custom parameter without entry keeps none of the matrix
    // read first.
    std::string text = textOf(RenderTest::save(database, false));
    const std::string counts = "parameterCount=\"9\" parameterSavedCount=\"9\"";
    const std::string streams = "<SHADERSTREAMDEFINITION renderTypeName=\"Vertex\"";
    // The tenth element needs a saved count of 10, while parameterCount stays 9 because the extra
    // element repeats id 1 and adds no parameter.
    text.replace(text.find(counts), counts.size(), "parameterCount=\"9\" parameterSavedCount=\"10\"");
    // Placed before the first stream definition, so it is read after the group's other values and
    // replaces the matrix of id 1.
    text.insert(text.find(streams), "<SHADERINPUT parameterID=\"1\" type=\"custom\" />\n");
    PDatabase* again = makeDatabase("again");
    ASSERT_EQ(RenderTest::load(again, bytesOf(text)), PE_RESULT_NO_ERROR);
    const PShaderParameterValue* value =
        static_cast<PShaderGroup*>(again->findObject("material"))->getValue(1);
    EXPECT_EQ(value->type, kShaderParameterCustom);
    EXPECT_EQ(value->custom, nullptr);
    // Saving again must write no custom attribute for the missing entry. The two spaces before the
    // slash belong to the written form and have to match.
    EXPECT_NE(
        textOf(RenderTest::save(again, false)).find("<SHADERINPUT parameterID=\"1\" type=\"custom\"  />"),
        std::string::npos);
}

// Clones into another database. The clone has its own counts, masks, names and numbers, but
// programs and textures are shared: the pointers are equal to those of the source, and nothing
// they refer to is duplicated.
TEST_F(ShaderGroupTest, CloneCopiesEverything)
{
    ShaderTest::generateMaterials(database);
    PDatabase* copy = makeDatabase("copy");
    auto* material = static_cast<PShaderGroup*>(database->findObject("material"));
    PObject* made = nullptr;
    ASSERT_EQ(material->clone(copy, made), PE_RESULT_NO_ERROR);
    auto* clone = static_cast<PShaderGroup*>(made);
    EXPECT_EQ(clone->getParameterCount(), material->getParameterCount());
    EXPECT_EQ(clone->getLayerMask(), material->getLayerMask());
    EXPECT_EQ(clone->getPassConfigMask(), material->getPassConfigMask());
    EXPECT_EQ(clone->getPass(1)->getStateMask(), material->getPass(1)->getStateMask());
    EXPECT_EQ(clone->getPass(0)->getVertexProgram(), material->getPass(0)->getVertexProgram());
    EXPECT_EQ(static_cast<PObject*>(clone->findValue("diffuseMap", 0)->texture),
              database->findObject("diffuseMap"));
    EXPECT_EQ(clone->findValue("fade", 0)->data[1], 1.5f);
    EXPECT_STREQ(clone->getStreamInput(1)->name, "uv");
    // The clone's links lead from its own database back into this one, which therefore counts
    // references that depend on it.
    EXPECT_EQ(database->getDependantReferenceCount() > 0, true);
}

} // namespace
