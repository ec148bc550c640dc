/*
 * Checks what a GL shader holds rather than how it draws: passes kept in step with the shader
 * group, mappings of streams and parameters to fixed GL targets, and what survives cloning, saving
 * and loading. Tests build a group, attach a shader or let createFixedFunctionShader make one,
 * then change one side and read the other. Stream and parameter counts set on the group reach the
 * shader at once, while pass state and programs arrive through updateFromShaderGroup, which acts
 * only when the group's change count has moved. The file tests load the saved bytes into a new
 * database, whole or damaged.
 */
#include "GLShaderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Ruviv;

class PCoreGLShaderTest : public GLTest::GLShaderFixture
{
protected:
    // A group with the stream inputs "position" (Vertex), "uv" (ST), "tint" (Color) and the
    // parameters "colour" (colour, float3), "texture" (texture), "bias" (constant, float).
    PShaderGroup* makeGroup(const char* name)
    {
        PShaderGroup* group = make<PShaderGroup>(name);
        EXPECT_EQ(group->setStreamInputCount(3), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(0, "position", &PRenderType::vertex), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(1, "uv", &PRenderType::st), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(2, "tint", &PRenderType::color), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterCount(3), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(0, "colour", kShaderParameterColor, kDataTypeFloat3),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(
            group->setParameterDefinition(1, "texture", kShaderParameterTexture, kShaderParameterNoFormat),
            PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(2, "bias", kShaderParameterConstant, kDataTypeFloat),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        return group;
    }

    // Attaches a bare shader, so its passes start without mappings, whereas
    // createFixedFunctionShader also fills in defaults. Stream and parameter counts come from the
    // group with addShader; the passes wait for setPassCount or an update.
    PCoreGLShader* makeShader(PShaderGroup* group, const char* name)
    {
        auto* shader = make<PCoreGLShader>(name);
        EXPECT_EQ(group->addShader(shader), PE_RESULT_NO_ERROR);
        return shader;
    }
};

TEST_F(PCoreGLShaderTest, NewPassesAreFixedFunctionPassesSizedToTheGroup)
{
    PShaderGroup* group = makeGroup("group");
    PCoreGLShader* shader = makeShader(group, "shader");
    EXPECT_EQ(shader->getShaderGroup(), group);
    EXPECT_EQ(shader->getStreamCount(), 3u);
    EXPECT_EQ(shader->getParameterCount(), 3u);
    // The group has only one pass. The shader takes 3 anyway, as its own pass count follows the
    // group's only at an update.
    ASSERT_EQ(shader->setPassCount(3), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PCoreGLShaderPass* pass = shader->getPass(i);
        ASSERT_TRUE(pass->isFixedFunction());
        EXPECT_EQ(pass->fixedState->getStreamMappingCount(), 3u);
        EXPECT_EQ(pass->fixedState->getParameterMappingCount(), 3u);
        EXPECT_EQ(pass->fixedState->getStreamMapping(0), kFixedStreamUnused);
        EXPECT_EQ(pass->fixedState->getParameterMapping(2), kFixedParameterUnused);
    }
    // The group's counts follow into every fixed-function pass.
    ASSERT_EQ(group->setStreamInputCount(5), PE_RESULT_NO_ERROR);
    EXPECT_EQ(shader->getStreamCount(), 5u);
    EXPECT_EQ(shader->getPass(2)->fixedState->getStreamMappingCount(), 5u);
    ASSERT_EQ(group->setParameterCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(shader->getPass(1)->fixedState->getParameterMappingCount(), 1u);

    // Shrinking keeps the passes' array, empties the dropped ones.
    PCoreGLShaderPass* kept = shader->getPass(0);
    PCoreGLShaderPass* dropped = shader->getPass(2);
    // Gives the pass something to lose, so that a count of 0 afterwards shows it was emptied. The
    // pointer stays usable because shrinking does not free the array.
    ASSERT_EQ(dropped->streamMap.setCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shader->setPassCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(shader->getPass(0), kept);
    EXPECT_EQ(shader->getPass(2), nullptr);
    EXPECT_FALSE(dropped->isFixedFunction());
    EXPECT_EQ(dropped->streamMap.getCount(), 0u);
}

TEST_F(PCoreGLShaderTest, PassSettersAnswerByTheirRules)
{
    PShaderGroup* group = makeGroup("group");
    PCoreGLShader* shader = makeShader(group, "shader");
    ASSERT_EQ(shader->setPassCount(2), PE_RESULT_NO_ERROR);
    // Pass 1 loses its fixed-function state, so the rows that aim at it test a pass that exists
    // but has nothing to map.
    ASSERT_EQ(shader->setPassFixedFunction(1, false), PE_RESULT_NO_ERROR);
    const uint32_t good[] = {kFixedStreamVertex, kFixedStreamTexCoord0, kFixedStreamColor};
    const uint32_t bad[] = {kFixedStreamNormal, 20, kFixedStreamColor};
    const uint32_t parameters[] = {kFixedParameterDiffuse, kFixedParameterTexture0, 40};
    const float colour[4] = {1, 0, 0, 1};
    struct Case
    {
        const char* name;
        PResult result;
        PResult (*call)(PCoreGLShader& s, const uint32_t* good, const uint32_t* bad,
                        const uint32_t* parameters, const float* colour);
    };
    // The rows share one shader, so the values checked after the loop depend on their order. The
    // good list sets streams 0 to 2; the bad list then overwrites stream 0 with kFixedStreamNormal
    // and stops at 20, which leaves kFixedStreamTexCoord0 in stream 1. Likewise parameter 1 is
    // written before 40 stops its list, and a later row puts 99 into parameter 2. The lambdas
    // capture nothing, as a function pointer requires, so the arrays come in as arguments.
    const Case kCases[] = {
        {"stream mappings", PE_RESULT_NO_ERROR,
         [](PCoreGLShader& s, const uint32_t* g, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassStreamMappings(0, g);
         }},
        {"stream mappings, pass out of range", PE_RESULT_OUT_OF_RANGE,
         [](PCoreGLShader& s, const uint32_t* g, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassStreamMappings(2, g);
         }},
        {"stream mappings, null", PE_RESULT_NULL_POINTER_ARGUMENT,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassStreamMappings(0, nullptr);
         }},
        {"stream mappings, program pass", PE_RESULT_NOT_INITIALIZED,
         [](PCoreGLShader& s, const uint32_t* g, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassStreamMappings(1, g);
         }},
        {"stream mappings, value 20 stops", PE_RESULT_INVALID_ARGUMENT,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t* b, const uint32_t*, const float*) {
             return s.setPassStreamMappings(0, b);
         }},
        {"parameter mappings, value 40 stops", PE_RESULT_INVALID_ARGUMENT,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t* p, const float*) {
             return s.setPassParameterMappings(0, p);
         }},
        {"one stream mapping, stream out of range", PE_RESULT_OUT_OF_RANGE,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassStreamMapping(0, 3, kFixedStreamVertex);
         }},
        {"one parameter mapping, unchecked value", PE_RESULT_NO_ERROR,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             // Setting one mapping does not check the target, so 99 is stored, while the list form
             // refuses 40.
             return s.setPassParameterMapping(0, 2, 99);
         }},
        {"one parameter mapping, program pass", PE_RESULT_NOT_INITIALIZED,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassParameterMapping(1, 0, kFixedParameterColor);
         }},
        {"env colour, unit 16", PE_RESULT_OUT_OF_RANGE,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float* c) {
             return s.setPassTextureEnvColor(0, 16, GL_TEXTURE_ENV_COLOR, c);
         }},
        {"env colour, program pass", PE_RESULT_INVALID_ARGUMENT,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float* c) {
             // The same pass gives a different code here: the mapping setters answer
             // PE_RESULT_NOT_INITIALIZED, the texture environment setter
             // PE_RESULT_INVALID_ARGUMENT.
             return s.setPassTextureEnvColor(1, 0, GL_TEXTURE_ENV_COLOR, c);
         }},
        {"tex gen mode, bad mode", PE_RESULT_OUT_OF_RANGE,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassTexGenMode(0, 0, GL_S, GL_ADD);
         }},
        {"tex gen enabled", PE_RESULT_NO_ERROR,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             return s.setPassTexGenEnabled(0, 3, true);
         }},
        {"copy pass out of range", PE_RESULT_OUT_OF_RANGE,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             return s.copyPass(0, 2);
         }},
        {"default mappings, pass out of range", PE_RESULT_OUT_OF_RANGE,
         [](PCoreGLShader& s, const uint32_t*, const uint32_t*, const uint32_t*, const float*) {
             return s.setDefaultStreamMappings(2);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*shader, good, bad, parameters, colour), c.result);
    }
    // The failing list kept the values before the bad one.
    const PCoreGLFixedFunctionState* state = shader->getPass(0)->fixedState;
    EXPECT_EQ(state->getStreamMapping(0), kFixedStreamNormal);
    EXPECT_EQ(state->getStreamMapping(1), kFixedStreamTexCoord0);
    EXPECT_EQ(state->getParameterMapping(1), kFixedParameterTexture0);
    EXPECT_EQ(state->getParameterMapping(2), 99u);
    // The row that enabled generation on unit 3 is the only accepted one that touched a unit, so
    // the mask is 1 << 3, or 8. Refused calls mark no unit.
    EXPECT_EQ(state->getTextureUnitMask(), 1u << 3);

    // Without a group there are no stream or parameter types to derive defaults from.
    auto* orphan = make<PCoreGLShader>("orphan");
    EXPECT_EQ(orphan->setDefaultStreamMappings(-1), PE_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(orphan->setDefaultParameterMappings(-1), PE_RESULT_NOT_INITIALIZED);
}

TEST_F(PCoreGLShaderTest, DefaultMappingsFollowRenderTypesAndParameterTypes)
{
    PShaderGroup* group = makeGroup("group");
    ASSERT_EQ(group->setStreamInputCount(5), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->setStreamInput(3, "uv2", &PRenderType::st), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->setStreamInput(4, "tangent", &PRenderType::tangent), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->setParameterCount(4), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->setParameterDefinition(3, "second", kShaderParameterTexture, kShaderParameterNoFormat),
              PE_RESULT_NO_ERROR);
    // The defaults are chosen while the shader is created, so streams and parameters have to be in
    // place before this call.
    ASSERT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
    auto* shader = static_cast<PCoreGLShader*>(group->findShader(&PCoreGLShader::classDescriptor));
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->getName(), "glgroup");
    ASSERT_EQ(shader->getPassCount(), 1u);
    const PCoreGLFixedFunctionState* state = shader->getPass(0)->fixedState;
    ASSERT_NE(state, nullptr);
    // Texture coordinates are numbered as they come: "uv" gets kFixedStreamTexCoord0 and "uv2" the
    // next one. The tangent gets no fixed stream and stays unused.
    const uint32_t streams[] = {kFixedStreamVertex, kFixedStreamTexCoord0, kFixedStreamColor,
                                kFixedStreamTexCoord0 + 1, kFixedStreamUnused};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(state->getStreamMapping(i), streams[i]) << i;
    }
    // Textures count up in the same way, 0 for "texture" and 1 for "second". The float constant
    // "bias" ends up on kFixedParameterColor just as the colour does, so two parameters share one
    // target.
    const uint32_t parameters[] = {kFixedParameterColor, kFixedParameterTexture0, kFixedParameterColor,
                                   kFixedParameterTexture0 + 1};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state->getParameterMapping(i), parameters[i]) << i;
    }
    // A second one is made unique; a group whose instances need sorting blends with source alpha.
    group->setInstancesRequireSorting(true);
    ASSERT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
    // The newest shader is the group's first one. rfind with position 0 can match only at the
    // start, so the name must begin with "glgroup" and still differ from it.
    EXPECT_STRNE(group->getFirstShader()->getName(), "glgroup");
    EXPECT_EQ(std::string(group->getFirstShader()->getName()).rfind("glgroup", 0), 0u);
    const PShaderGroupPass* pass = group->getPass(0);
    EXPECT_NE(pass->getStateMask() & kPassStateBlend, 0u);
    EXPECT_EQ(pass->getState().blendSourceColor, 6u);
    EXPECT_EQ(pass->getState().blendDestAlpha, 7u);
    EXPECT_EQ(PCoreGLShader::createFixedFunctionShader(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(PCoreGLShaderTest, BuiltInGroupsGetFixedFunctionShaders)
{
    struct Case
    {
        int32_t index;
        uint32_t streams[3];
        bool blends;
    };
    // Groups 4 and 5 take the same streams as 2 and 3 and differ in blending. A 0 after the used
    // entries is filler: the loop stops at the group's own stream count, which must not exceed 3.
    constexpr Case kCases[] = {
        {0, {kFixedStreamVertex, 0, 0}, false},
        {1, {kFixedStreamVertex, kFixedStreamColor, 0}, false},
        {2, {kFixedStreamVertex, kFixedStreamTexCoord0, 0}, false},
        {3, {kFixedStreamVertex, kFixedStreamTexCoord0, kFixedStreamColor}, false},
        {4, {kFixedStreamVertex, kFixedStreamTexCoord0, 0}, true},
        {5, {kFixedStreamVertex, kFixedStreamTexCoord0, kFixedStreamColor}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        PShaderGroup* group = getBuiltInShaderGroup(c.index);
        ASSERT_NE(group, nullptr);
        auto* shader = static_cast<PCoreGLShader*>(group->findShader(&PCoreGLShader::classDescriptor));
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(std::string(shader->getName()), std::string("gl") + group->getName());
        const PCoreGLFixedFunctionState* state = shader->getPass(0)->fixedState;
        ASSERT_NE(state, nullptr);
        for (uint32_t i = 0; i < group->getStreamInputCount(); ++i) {
            EXPECT_EQ(state->getStreamMapping(i), c.streams[i]) << i;
        }
        EXPECT_EQ((group->getPass(0)->getStateMask() & kPassStateBlend) != 0, c.blends);
    }
}

TEST_F(PCoreGLShaderTest, UpdateMirrorsTheGroupOnlyWhenItChanged)
{
    PShaderGroup* group = makeGroup("group");
    PCoreGLShader* shader = makeShader(group, "shader");
    group->getPass(0)->setDepthTestState(true, kCompareEqual);
    // The shader was given no pass count, so this update also brings the single pass over from the
    // group.
    ASSERT_EQ(shader->updateFromShaderGroup(group), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shader->getPassCount(), 1u);
    PCoreGLShaderPass* pass = shader->getPass(0);
    EXPECT_EQ(pass->groupPass, group->getPass(0));
    EXPECT_TRUE(pass->isFixedFunction());
    // Depth testing is the one state the group's pass was given, so no other bit may be set. The
    // engine's compare value arrives as the GL constant.
    EXPECT_EQ(pass->passState.stateMask, kPassStateDepthTest);
    EXPECT_EQ(pass->passState.state.depthFunction, static_cast<uint32_t>(GL_EQUAL));
    // The stamp is the group's change count at the last update; the next update compares the two
    // to decide whether to do anything.
    EXPECT_EQ(shader->getGroupChangeStamp(), group->getChangeCount());

    // Without a change of the group the update leaves the shader alone.
    pass->passState.state.depthFunction = GL_NEVER;
    ASSERT_EQ(shader->updateFromShaderGroup(group), PE_RESULT_NO_ERROR);
    EXPECT_EQ(pass->passState.state.depthFunction, static_cast<uint32_t>(GL_NEVER));

    // A vertex program turns the pass into a program pass with maps from the code.
    PShaderProgram* program = make<PShaderProgram>("program");
    PResult result = PE_RESULT_NO_ERROR;
    PShaderProgramCode* code = program->appendCode(&result);
    ASSERT_NE(code, nullptr);
    const char text[] = "void main() {}";
    ASSERT_EQ(code->setCode(text, sizeof text, &PShaderProgramCodeType::cgSource, kShaderProfileTypeVertex,
                            kCgProfileUnknown),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setStreamCount(4), PE_RESULT_NO_ERROR);
    // The group has "position" at 0, "uv" at 1 and "tint" at 2. "IN.uv" is cut to "uv" and finds 1
    // although its type is that of a normal, so the name wins. "normal" names no input but its
    // type leads to 0, "missing" fits neither way and gets -1, and "tint" finds 2 by name.
    ASSERT_EQ(code->setStream(0, "IN.uv", &PRenderType::normal, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setStream(1, "normal", &PRenderType::vertex, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setStream(2, "missing", &PRenderType::tangent, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setStream(3, "tint", &PRenderType::color, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setParameterCount(2), PE_RESULT_NO_ERROR);
    // Parameters are not matched by type: "bias" finds 2 by its name, while "other" has the same
    // type as "bias" and still gets -1.
    ASSERT_EQ(code->setParameter(0, "bias", kShaderParameterConstant, kDataTypeFloat), PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setParameter(1, "other", kShaderParameterConstant, kDataTypeFloat), PE_RESULT_NO_ERROR);
    PLinkHandler& handler = getDefaultLinkHandler();
    // Setting the program moves the group's change count, without which the next update would be
    // skipped.
    ASSERT_EQ(group->getPass(0)->setVertexProgram(group, program, handler), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shader->updateFromShaderGroup(group), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(pass->isFixedFunction());
    EXPECT_EQ(pass->vertexCode, code);
    EXPECT_EQ(pass->fragmentCode, nullptr);
    // By the name after the last '.', else by render type, else none.
    const int32_t streams[] = {1, 0, -1, 2};
    ASSERT_EQ(pass->streamMap.getCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pass->streamMap.getData()[i], streams[i]) << i;
    }
    ASSERT_EQ(pass->vertexParameterMap.getCount(), 2u);
    EXPECT_EQ(pass->vertexParameterMap.getData()[0], 2);
    EXPECT_EQ(pass->vertexParameterMap.getData()[1], -1);
    EXPECT_EQ(pass->fragmentParameterMap.getCount(), 0u);
    EXPECT_EQ(shader->onCloneComplete(), PE_RESULT_NO_ERROR);
    // The code still has four streams, so a map of three no longer fits it and onCloneComplete
    // reports the broken link.
    ASSERT_EQ(pass->streamMap.setCount(3), PE_RESULT_NO_ERROR);
    EXPECT_EQ(shader->onCloneComplete(), PE_RESULT_LINK_INVALIDATED);
}

// The group is cloned, not the shader, and the shader comes along with it. The shader is changed
// first, so that a copy rebuilt from the group could be told from a true one: it has two lights,
// two passes where the group has one, and a second pass without fixed-function state.
TEST_F(PCoreGLShaderTest, CloningCopiesCountsPassesAndFixedState)
{
    PShaderGroup* group = makeGroup("group");
    ASSERT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
    auto* shader = static_cast<PCoreGLShader*>(group->getFirstShader());
    ASSERT_EQ(shader->setPassCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shader->setPassFixedFunction(1, false), PE_RESULT_NO_ERROR);
    shader->getPass(0)->fixedState->setLightCount(2);
    shader->getPass(0)->passState.state.alphaReference = 0.25f;
    PObject* clone = nullptr;
    ASSERT_EQ(group->clone(nullptr, clone), PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PShaderGroup*>(clone);
    auto* copied = static_cast<PCoreGLShader*>(copy->findShader(&PCoreGLShader::classDescriptor));
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, shader);
    // The link to the group is redirected to the clone instead of being copied as it was.
    EXPECT_EQ(copied->getShaderGroup(), copy);
    EXPECT_EQ(copied->getStreamCount(), 3u);
    EXPECT_EQ(copied->getParameterCount(), 3u);
    ASSERT_EQ(copied->getPassCount(), 2u);
    ASSERT_TRUE(copied->getPass(0)->isFixedFunction());
    EXPECT_FALSE(copied->getPass(1)->isFixedFunction());
    EXPECT_EQ(copied->getPass(0)->fixedState->getLightCount(), 2u);
    EXPECT_EQ(copied->getPass(0)->fixedState->getStreamMapping(1), kFixedStreamTexCoord0);
    EXPECT_EQ(copied->getPass(0)->passState.state.alphaReference, 0.25f);
}

class PCoreGLShaderFileTest : public PCoreGLShaderTest
{
protected:
    // A group with a GL shader of two passes: a fixed-function one with units, coordinate
    // generation, lights and mappings, and one without fixed-function state.
    void build()
    {
        PShaderGroup* group = makeGroup("material");
        ASSERT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
        auto* shader = static_cast<PCoreGLShader*>(group->getFirstShader());
        ASSERT_EQ(shader->setPassCount(2), PE_RESULT_NO_ERROR);
        ASSERT_EQ(shader->setPassFixedFunction(1, false), PE_RESULT_NO_ERROR);
        const float colour[4] = {0.5f, 0.25f, 1.0f, 0.75f};
        // Two units are touched, 1 through its environment and 9 through coordinate generation, so
        // the saved unit mask is 2 + 512 = 514. The test with damaged files searches for that
        // number, so changing the units here means changing it there.
        ASSERT_EQ(shader->setPassTextureEnvColor(0, 1, GL_TEXTURE_ENV_COLOR, colour), PE_RESULT_NO_ERROR);
        ASSERT_EQ(shader->setPassTextureEnvMode(0, 1, GL_TEXTURE_ENV_MODE, GL_ADD), PE_RESULT_NO_ERROR);
        ASSERT_EQ(shader->setPassTexGenMode(0, 9, GL_S, GL_SPHERE_MAP), PE_RESULT_NO_ERROR);
        ASSERT_EQ(shader->setPassTexGenMode(0, 9, GL_T, GL_SPHERE_MAP), PE_RESULT_NO_ERROR);
        ASSERT_EQ(shader->setPassTexGenMode(0, 9, GL_R, GL_OBJECT_LINEAR), PE_RESULT_NO_ERROR);
        ASSERT_EQ(shader->setPassTexGenMode(0, 9, GL_Q, GL_EYE_LINEAR), PE_RESULT_NO_ERROR);
        ASSERT_EQ(shader->setPassTexGenEnabled(0, 9, true), PE_RESULT_NO_ERROR);
        // This is the last matrix a file may name: texMatrix15 loads, and texMatrix16 is refused.
        ASSERT_EQ(shader->setPassParameterMapping(0, 2, kFixedParameterTexMatrix0 + 15), PE_RESULT_NO_ERROR);
        shader->getPass(0)->fixedState->setLightCount(3);
    }

    // Looks the group up by the name build gave it. A missing group is recorded as a failure and
    // answered with null, so the caller has to check before use.
    PCoreGLShader* shaderOf(PDatabase* in)
    {
        auto* group = static_cast<PShaderGroup*>(in->findObject("material"));
        EXPECT_NE(group, nullptr);
        return group != nullptr
                   ? static_cast<PCoreGLShader*>(group->findShader(&PCoreGLShader::classDescriptor))
                   : nullptr;
    }

    // The new database is returned whatever the load answered, also when a failure was expected.
    // createDatabase gives only an id, which the registry turns into the pointer.
    PDatabase* loadInto(const char* name, const std::vector<uint8_t>& bytes, PResult expected)
    {
        uint32_t id = 0;
        EXPECT_EQ(PDatabase::createDatabase(name, nullptr, id), PE_RESULT_NO_ERROR);
        PDatabase* loaded = PDatabaseRegistry::getDatabase(id);
        EXPECT_EQ(GLTest::loadDatabase(loaded, bytes), expected);
        return loaded;
    }
};

TEST_F(PCoreGLShaderFileTest, BothFormsKeepTheFixedFunctionState)
{
    build();
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::vector<uint8_t> bytes = GLTest::saveDatabase(database, binary);
        PDatabase* loaded = loadInto(binary ? "fromBinary" : "fromXml", bytes, PE_RESULT_NO_ERROR);
        PCoreGLShader* shader = shaderOf(loaded);
        ASSERT_NE(shader, nullptr);
        // Saving the loaded database again must give the very same bytes, which covers everything
        // that is written; the checks below look at single values in memory.
        EXPECT_EQ(GLTest::saveDatabase(loaded, binary), bytes);
        EXPECT_EQ(shader->getStreamCount(), 3u);
        ASSERT_EQ(shader->getPassCount(), 2u);
        EXPECT_FALSE(shader->getPass(1)->isFixedFunction());
        const PCoreGLFixedFunctionState* state = shader->getPass(0)->fixedState;
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getLightCount(), 3u);
        EXPECT_EQ(state->getTextureUnitMask(), (1u << 1) | (1u << 9));
        EXPECT_EQ(state->getTextureUnit(1).envMode, static_cast<uint32_t>(GL_ADD));
        EXPECT_EQ(state->getTextureUnit(1).envColor[3], 0.75f);
        // Unit 1 was given only environment settings, so its generation flag has to come back off.
        EXPECT_FALSE(state->getTextureUnit(1).texGenEnabled);
        EXPECT_TRUE(state->getTextureUnit(9).texGenEnabled);
        EXPECT_EQ(state->getTextureUnit(9).texGenMode[2], static_cast<uint32_t>(GL_OBJECT_LINEAR));
        EXPECT_EQ(state->getStreamMapping(1), kFixedStreamTexCoord0);
        EXPECT_EQ(state->getParameterMapping(1), kFixedParameterTexture0);
        EXPECT_EQ(state->getParameterMapping(2), kFixedParameterTexMatrix0 + 15);
    }
}

TEST_F(PCoreGLShaderFileTest, DamagedShaderElementsFailTheLoad)
{
    build();
    const std::string xml = GLTest::textOf(GLTest::saveDatabase(database, false));
    struct Case
    {
        const char* name;
        const char* find;
        const char* replace;
    };
    // Each row breaks one thing in a file that otherwise loads. The masks show it in numbers: 515
    // is 514 with bit 0 added, so unit 0 is claimed without an element, and 65538 is 65536 + 2,
    // which sets bit 16 beyond the last unit. Only the first match is replaced; the trailing " id"
    // in the last row narrows the search to a parameterCount followed by that attribute.
    const Case kCases[] = {
        {"a GLPASS without GLSTATE", "<GLSTATE  />", ""},
        {"a stream beyond st15", "mapping=\"st0\"", "mapping=\"st16\""},
        {"an unknown parameter name", "mapping=\"texMatrix15\"", "mapping=\"texMatrix16\""},
        {"coordinate generation without its modes", "texGenModeQ=", "texGenModeX="},
        {"a mask naming a unit without element", "textureUnitEnableMask=\"514\"",
         "textureUnitEnableMask=\"515\""},
        {"a mask beyond unit 15", "textureUnitEnableMask=\"514\"", "textureUnitEnableMask=\"65538\""},
        {"a missing passCount", "passCount=\"2\"", ""},
        {"a pass count no file needs", "passCount=\"2\"", "passCount=\"5000\""},
        {"a stream count no file needs", "streamCount=\"3\"", "streamCount=\"70000\""},
        {"a negative parameter count", "parameterCount=\"3\" id", "parameterCount=\"-1\" id"},
    };
    int counter = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string text = xml;
        const size_t at = text.find(c.find);
        // The search texts follow the writer's exact spelling, down to the two spaces in "<GLSTATE
        // />". If the writer changes, the test stops here and prints the file instead of loading
        // an undamaged one.
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, std::strlen(c.find), c.replace);
        TestSupport::PrintCapture capture;
        // The counter gives the databases names of their own, damaged0, damaged1 and so on, as the
        // loop does not remove the earlier ones.
        const std::string name = "damaged" + std::to_string(counter++);
        (void)loadInto(name.c_str(), GLTest::bytesOf(text), PE_RESULT_CORRUPT_DATA);
    }
}

} // namespace
