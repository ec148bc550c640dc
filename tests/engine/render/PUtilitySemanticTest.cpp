/*
 * Runs tables of names through the lookups that turn shader semantics, vertex stream names and
 * uniform names into render types and parameter types. A row holds the input and the expected
 * answer. Null and empty names are ordinary rows, which is why the traces print a text in place of
 * null. The classification of uniforms combines several such rules and relies on a custom entry
 * registered by its fixture.
 */
#include "ShaderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "render/PRenderType.h"
#include "render/PUtilitySemantic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ruviv;

struct SemanticCase
{
    const char* semantic;
    const PRenderType* renderType;
};

// A null render type means that nothing may be found. The number is part of the name: TEXCOORD5 is
// known, TEXCOORD10 is not.
const SemanticCase kSemantics[] = {
    {"TEXCOORD5", &PRenderType::st},        {"texcoord5", &PRenderType::st},
    {"TexCoord5", &PRenderType::st},        {"POSITION", &PRenderType::vertex},
    {"attr0", &PRenderType::vertex},        {"ATTR1", &PRenderType::skinWeights},
    {"JOINTS_AND_WEIGHTS", &PRenderType::skinWeights}, {"BIND_SHAPE_NORMAL", &PRenderType::skinnableNormal},
    {"HPOS", &PRenderType::screenVertex},   {"FACE", &PRenderType::st},
    {"TEXCOORD10", nullptr},                {"", nullptr},
    {nullptr, nullptr},
};

TEST(Semantics, FindRenderTypesBySemanticInAnyLetterCase)
{
    for (const SemanticCase& c : kSemantics) {
        SCOPED_TRACE(c.semantic != nullptr ? c.semantic : "(null)");
        EXPECT_EQ(findRenderTypeBySemantic(c.semantic), c.renderType);
    }
}

TEST(Semantics, FindTheFirstSemanticOfARenderType)
{
    // Several semantics can share a render type, as attr0 also maps to vertex, and the reverse
    // lookup returns the first in table order.
    EXPECT_STREQ(findSemanticByRenderType(&PRenderType::vertex), "POSITION");
    EXPECT_STREQ(findSemanticByRenderType(&PRenderType::color), "SPECULAR");
    EXPECT_STREQ(findSemanticByRenderType(&PRenderType::binormal), "BINORMAL");
    EXPECT_STREQ(findSemanticByRenderType(&PRenderType::tangent), "TANGENT");
    EXPECT_EQ(findSemanticByRenderType(&PRenderType::lightMapST), nullptr);
    EXPECT_EQ(findSemanticByRenderType(nullptr), nullptr);
}

class StreamNameTest : public ShaderTest::ShaderFixture
{
};

TEST_F(StreamNameTest, ARenderTypeNameAfterTheLastDotWinsOverTheSemantic)
{
    // semantic holds a stream name here. The part after the last dot counts, so a.b.Tangent is
    // looked up as Tangent. IN.texcoord3 names no render type, so its semantic decides and gives
    // st; IN. leaves an empty name and finds nothing.
    const SemanticCase cases[] = {
        {"IN.normal", &PRenderType::normal},   {"normal", &PRenderType::normal},
        {"a.b.Tangent", &PRenderType::tangent}, {"vertex", &PRenderType::vertex},
        {"IN.texcoord3", &PRenderType::st},     {"position", &PRenderType::vertex},
        {"IN.colour", nullptr},                 {"IN.", nullptr},
        {nullptr, nullptr},
    };
    for (const SemanticCase& c : cases) {
        SCOPED_TRACE(c.semantic != nullptr ? c.semantic : "(null)");
        EXPECT_EQ(findRenderTypeByStreamName(c.semantic), c.renderType);
    }
}

struct LightNameCase
{
    const char* name;
    PShaderParameterType type;
};

// 50 is the answer for a name that is not recognised. Light directions give 8, 10 and 12 for the
// plain, world and camera forms, light positions 9, 11 and 13. The word cam has two roles: in
// cameraDir it means the eye, while after a light name it selects the camera form. The light word
// need not come first, as myLightAtt shows, but innerCone lacks it and fails.
constexpr LightNameCase kLightNames[] = {
    {"lightPosWorld", 11},  {"LIGHTPOSITIONWS", 11}, {"lightPos", 9},      {"lightPosCam", 13},
    {"lightDirCam", 12},    {"LightDirWS", 10},      {"lightDirection", 8}, {"lightColour", 4},
    {"myLightAtt", 5},      {"lightConeInner", 6},   {"lightCone", 7},     {"lightIntensity", 50},
    {"eyePos", 15},         {"eyePosWorld", 17},     {"EyeDirWS", 16},     {"eyeDir", 14},
    {"camPositionWS", 17},  {"cameraDir", 14},       {"eyeball", 50},      {"innerCone", 50},
    {"", 50},               {nullptr, 50},
};

TEST(Semantics, ParsesLightAndEyeParameterNames)
{
    for (const LightNameCase& c : kLightNames) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(parseLightParameterName(c.name), c.type);
    }
}

// type and dataType are compared even where result is an error, so a row also states what the call
// has written before it gives up.
struct ClassifyCase
{
    const char* name;
    const char* semantic;
    int32_t cgType;
    PResult result;
    PShaderParameterType type;
    uint32_t dataType;
};

// Earlier rules win: lightColor with a sampler type is a texture whatever its name says, and wind
// is custom despite the semantic COLOR. An offset from a base type adds components, so
// kCgTypeFloat + 1 is a float2, and one-row matrices count as vectors. With a null name the data
// type is still set, and a sampler with an empty name still reports a texture.
const ClassifyCase kClassifyCases[] = {
    {"anything", "MODELVIEWPROJ", kCgTypeFloat4x4, PE_RESULT_NO_ERROR, 20, kDataTypeFloat4x4},
    {"mvp", "modelViewProj", kCgTypeFloat4x4, PE_RESULT_NO_ERROR, 20, kDataTypeFloat4x4},
    {"scroll", "", kCgTypeFloat + 1, PE_RESULT_NO_ERROR, kShaderParameterConstant, kDataTypeFloat2},
    {"lightColor", nullptr, kCgTypeSampler1D + 1, PE_RESULT_NO_ERROR, kShaderParameterTexture, kDataTypeFloat4},
    {"diffuseMap", nullptr, kCgTypeSamplerCube, PE_RESULT_NO_ERROR, kShaderParameterTexture, kDataTypeFloat4},
    {"lightPosWorld", nullptr, kCgTypeFloat4, PE_RESULT_NO_ERROR, 11, kDataTypeFloat4},
    {"innerCone", nullptr, kCgTypeFloat4, PE_RESULT_NO_ERROR, kShaderParameterConstant, kDataTypeFloat4},
    {"color", nullptr, kCgTypeFloat + 2, PE_RESULT_NO_ERROR, kShaderParameterColor, kDataTypeFloat3},
    {"wind", "COLOR", kCgTypeFloat4, PE_RESULT_NO_ERROR, kShaderParameterCustom, kDataTypeFloat4},
    {"joints", nullptr, kCgTypeArray, PE_RESULT_NO_ERROR, kShaderParameterCustom, kShaderParameterNoFormat},
    {"light", nullptr, kCgTypeStruct, PE_RESULT_NO_ERROR, kShaderParameterCustom, kShaderParameterNoFormat},
    {"h", nullptr, kCgTypeHalf + 3, PE_RESULT_NO_ERROR, kShaderParameterConstant, kDataTypeHalf4},
    {"h1", nullptr, kCgTypeHalf1x1 + 1, PE_RESULT_NO_ERROR, kShaderParameterConstant, kDataTypeHalf2},
    {"f14", nullptr, kCgTypeFloat1x4, PE_RESULT_NO_ERROR, kShaderParameterConstant, kDataTypeFloat4},
    {nullptr, "", kCgTypeFloat, PE_RESULT_NULL_POINTER_ARGUMENT, kShaderParameterUnknown, kDataTypeFloat},
    {"", nullptr, kCgTypeSampler1D, PE_RESULT_NULL_POINTER_ARGUMENT, kShaderParameterTexture, kDataTypeFloat4},
};

class ClassifyTest : public ShaderTest::ShaderFixture
{
};

TEST_F(ClassifyTest, ClassifiesUniformsByTypeCustomEntrySemanticThenName)
{
    // The fixture registers the custom entry "wind".
    for (const ClassifyCase& c : kClassifyCases) {
        SCOPED_TRACE(testing::Message() << (c.name != nullptr ? c.name : "(null)") << " / "
                                        << (c.semantic != nullptr ? c.semantic : "(null)"));
        // Set afresh for each row, so that none can pass on values left by the one before.
        PShaderParameterType type = -1;
        uint32_t dataType = 0;
        EXPECT_EQ(classifyCgParameter(c.name, c.semantic, c.cgType, type, dataType), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(dataType, c.dataType);
    }
}

TEST(Semantics, PrintsTheInternalTable)
{
    TestSupport::PrintCapture capture;
    printSemanticBindings(true);
    const std::string text = capture.text();
    // rfind from position 0 can match only at the start, so this pins the first two lines.
    EXPECT_EQ(text.rfind("Internal Bindings:\n000: POSITION binds to type Vertex\n", 0), 0u) << text;
    EXPECT_NE(text.find("051: HPOS binds to type ScreenVertex\nUser Bindings:\n"), std::string::npos);
    // The heading with its line break is 15 characters long, so the text must end right after it.
    EXPECT_EQ(text.size() - text.rfind("User Bindings:\n"), 15u) << "no user binding lines follow";
}

} // namespace
