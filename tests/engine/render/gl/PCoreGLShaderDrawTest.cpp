/*
 * Draws with fixed-function GL shaders and checks both what the draw calls answer and the GL state
 * read back between them. A test builds a group with its shader, may change passes or mappings,
 * takes a context from the render interface and nests shader, pass and bindings inside it. Only
 * one context can be in use, so a test has to destroy its own before asking for another. Pass
 * state changed in the group reaches drawing after updateFromShaderGroup, while mappings and
 * texture settings are made on the shader itself.
 */
#include "GLShaderTestSupport.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

namespace {

using namespace Ruviv;

class PCoreGLShaderDrawTest : public GLTest::GLShaderFixture
{
protected:
    // A group of passCount passes with a colour (float3) and a texture parameter and its
    // fixed-function GL shader.
    PCoreGLShader* makeShader(const char* name, uint32_t passCount)
    {
        PShaderGroup* group = make<PShaderGroup>(name);
        EXPECT_EQ(group->setStreamInputCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(0, "position", &PRenderType::vertex), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterCount(2), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(0, "colour", kShaderParameterColor, kDataTypeFloat3),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(
            group->setParameterDefinition(1, "texture", kShaderParameterTexture, kShaderParameterNoFormat),
            PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setPassCount(passCount), PE_RESULT_NO_ERROR);
        // The call returns only a result code, so the shader is fetched from the group afterwards.
        // The group is new and holds no other shader, so its first one is the one just created.
        EXPECT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
        auto* shader = static_cast<PCoreGLShader*>(group->getFirstShader());
        EXPECT_EQ(shader->updateFromShaderGroup(group), PE_RESULT_NO_ERROR);
        return shader;
    }

    PShaderContext* context(uint32_t passMask = 0xFFFFFFFFu)
    {
        return renderInterface->createShaderContext(nullptr, passMask);
    }
};

enum class Op {
    BeginShader,
    BeginPass,
    EndPass,
    BindShader,
    BindRender,
    BindStreams,
    UnbindStreams,
    UnbindRender,
    UnbindShader,
    EndShader
};

struct Step
{
    const char* name;
    bool second;
    Op op;
    uint32_t pass;
    // beginShader answers with a number of passes, hence 2 in the table. For the other calls 1
    // means done and 0 means refused.
    uint32_t result;
};

// The rows run top to bottom on one context, so moving a row changes the expected answers. A
// refused row is often followed by one that would fail had the refusal changed something: while
// pass 0 is open, beginning pass 1 answers 0, ending pass 1 answers 0 too, and binding still
// answers 1, so pass 0 is still the open one. With two passes the valid indices are 0 and 1, which
// puts 2 out of range.
constexpr Step kProtocol[] = {
    {"bind before any pass", false, Op::BindShader, 0, 0},
    {"pass before the shader", false, Op::BeginPass, 0, 0},
    {"begin shader", false, Op::BeginShader, 0, 2},
    {"end a pass not begun", false, Op::EndPass, 0, 0},
    {"pass out of range", false, Op::BeginPass, 2, 0},
    {"begin pass 0", false, Op::BeginPass, 0, 1},
    {"second begin of another pass", false, Op::BeginPass, 1, 0},
    {"second begin of the same pass", false, Op::BeginPass, 0, 0},
    {"end of another pass", false, Op::EndPass, 1, 0},
    {"bind shader instance", false, Op::BindShader, 0, 1},
    {"bind render instance", false, Op::BindRender, 0, 1},
    {"bind streams", false, Op::BindStreams, 0, 1},
    {"other shader binds", true, Op::BindStreams, 0, 0},
    {"other shader ends the pass", true, Op::EndPass, 0, 0},
    {"unbind streams", false, Op::UnbindStreams, 0, 1},
    {"unbind render instance", false, Op::UnbindRender, 0, 1},
    {"unbind shader instance", false, Op::UnbindShader, 0, 1},
    {"end pass 0", false, Op::EndPass, 0, 1},
    {"end pass 0 again", false, Op::EndPass, 0, 0},
    {"unbind after the pass", false, Op::UnbindStreams, 0, 0},
    {"begin pass 1", false, Op::BeginPass, 1, 1},
    {"end pass 1", false, Op::EndPass, 1, 1},
    {"other shader ends the shader", true, Op::EndShader, 0, 0},
    {"end shader", false, Op::EndShader, 0, 1},
    {"end shader again", false, Op::EndShader, 0, 0},
};

uint32_t run(PShaderInterface& shader, PShaderContext* context, const Step& step)
{
    switch (step.op) {
    case Op::BeginShader:
        return shader.beginShader(context);
    case Op::BeginPass:
        return shader.beginPass(context, step.pass);
    case Op::EndPass:
        return shader.endPass(context, step.pass);
    case Op::BindShader:
        // Instances and streams are null in all these calls, and the table still expects 1 inside
        // an open pass, so the answer depends on the order of calls alone.
        return shader.bindShaderInstance(context, nullptr);
    case Op::BindRender:
        return shader.bindRenderInstance(context, nullptr);
    case Op::BindStreams:
        return shader.bindStreams(context, nullptr);
    case Op::UnbindStreams:
        return shader.unbindStreams(context, nullptr);
    case Op::UnbindRender:
        return shader.unbindRenderInstance(context, nullptr);
    case Op::UnbindShader:
        return shader.unbindShaderInstance(context, nullptr);
    case Op::EndShader:
        return shader.endShader(context);
    }
    // Reached only with a value outside the enumeration. No row expects 99, so such a step fails
    // its comparison instead of passing unnoticed.
    return 99;
}

// Plays the table with two shaders on one context. Only the first one begins, so the second must
// be refused even while pass 0 of the first is open.
TEST_F(PCoreGLShaderDrawTest, CallsOutOfOrderAnswerFalseAndChangeNothing)
{
    PCoreGLShader* first = makeShader("first", 2);
    PCoreGLShader* second = makeShader("second", 2);
    PShaderContext* shaderContext = context();
    ASSERT_NE(shaderContext, nullptr);
    for (const Step& step : kProtocol) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(run(step.second ? *second : *first, shaderContext, step), step.result);
    }
    EXPECT_EQ(first->beginShader(nullptr), 0u);
    EXPECT_FALSE(first->beginPass(nullptr, 0));
    EXPECT_TRUE(renderInterface->destroyShaderContext(shaderContext));
    // GL keeps an error flag until it is read, so one check at the end covers the calls before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PCoreGLShaderDrawTest, OnlyOneContextAtATime)
{
    PShaderContext* first = context();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(context(), nullptr);
    EXPECT_TRUE(renderInterface->destroyShaderContext(first));
    PShaderContext* again = context();
    // The same address comes back, so a pointer kept after destroying would refer to the next
    // user's context.
    EXPECT_EQ(again, first);
    EXPECT_TRUE(renderInterface->destroyShaderContext(again));
    EXPECT_TRUE(renderInterface->destroyShaderContext(nullptr));
}

// A pass takes part when its mask and the context's mask share a bit. The context has 5, binary
// 101: pass 0 with 1 shares bit 0, pass 1 with 2 shares none, pass 2 with 12 shares bit 2, and
// index 3 does not exist. The masks are set after makeShader has done its update and count without
// another one.
TEST_F(PCoreGLShaderDrawTest, PassesTakePartByTheirConfigurationMask)
{
    PCoreGLShader* shader = makeShader("masked", 3);
    PShaderGroup* group = shader->getShaderGroup();
    group->getPass(0)->setPassConfigMask(1);
    group->getPass(1)->setPassConfigMask(2);
    group->getPass(2)->setPassConfigMask(4 | 8);
    PShaderContext* shaderContext = context(5);
    ASSERT_NE(shaderContext, nullptr);
    const bool expected[] = {true, false, true, false};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shader->isPassEnabled(shaderContext, i), expected[i]) << i;
    }
    // This shader has a pass of its own but belongs to no group, so there is no group pass to
    // supply a mask and the answer is false.
    auto* orphan = make<PCoreGLShader>("orphan");
    ASSERT_EQ(orphan->setPassCount(1), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(orphan->isPassEnabled(shaderContext, 0));
    EXPECT_TRUE(renderInterface->destroyShaderContext(shaderContext));
}

// A group's pass count taken to 0 and then past its old value: the shader follows both steps and
// draws every pass of the new count from its own list.
TEST_F(PCoreGLShaderDrawTest, APassCountThroughZeroRebuildsThePassList)
{
    PCoreGLShader* shader = makeShader("regrown", 2);
    PShaderGroup* group = shader->getShaderGroup();
    for (const uint32_t count : {0u, 3u}) {
        SCOPED_TRACE(testing::Message() << count << " passes");
        // An update does nothing while the change count equals the one the shader last saw, so a
        // new pass count that left it alone would never reach the shader.
        const uint32_t before = group->getChangeCount();
        ASSERT_EQ(group->setPassCount(count), PE_RESULT_NO_ERROR);
        EXPECT_NE(group->getChangeCount(), before);
        ASSERT_EQ(shader->updateFromShaderGroup(group), PE_RESULT_NO_ERROR);
        EXPECT_EQ(shader->getPassCount(), count);
    }
    // Only the last of the three passes turns depth writing off. Since pass state outlives
    // endPass, a mask of GL_FALSE after the loop shows that pass 2 was applied from the rebuilt
    // list.
    group->getPass(2)->setDepthWriteState(false);
    ASSERT_EQ(shader->updateFromShaderGroup(group), PE_RESULT_NO_ERROR);
    PShaderContext* shaderContext = context();
    ASSERT_EQ(shader->beginShader(shaderContext), 3u);
    for (uint32_t pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(shader->beginPass(shaderContext, pass)) << pass;
        ASSERT_TRUE(shader->endPass(shaderContext, pass)) << pass;
    }
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_FALSE);
    ASSERT_TRUE(shader->endShader(shaderContext));
    EXPECT_TRUE(renderInterface->destroyShaderContext(shaderContext));
}

// Pass 0 sets only blending and pass 1 only depth writing. Going from one to the other must undo
// the blending although pass 1 says nothing of it, and the end of the draw must undo the depth
// writing.
TEST_F(PCoreGLShaderDrawTest, APassResetsWhatThePreviousPassSetAndItDoesNot)
{
    PCoreGLShader* shader = makeShader("switching", 2);
    PShaderGroup* group = shader->getShaderGroup();
    group->getPass(0)->setBlendState(true, 6, 7);
    group->getPass(1)->setDepthWriteState(false);
    ASSERT_EQ(shader->updateFromShaderGroup(group), PE_RESULT_NO_ERROR);
    // Puts GL at known defaults before the draw. A reset goes back to the default pass state, so
    // blending has to be off there for the checks below to hold.
    getDefaultPassState().setDefaults();
    resetPassState(0xFFFF);
    PShaderContext* shaderContext = context();
    ASSERT_EQ(shader->beginShader(shaderContext), 2u);
    ASSERT_TRUE(shader->beginPass(shaderContext, 0));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    ASSERT_TRUE(shader->endPass(shaderContext, 0));
    // The pass's state stays applied after its end.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    ASSERT_TRUE(shader->beginPass(shaderContext, 1));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_FALSE);
    ASSERT_TRUE(shader->endPass(shaderContext, 1));
    ASSERT_TRUE(shader->endShader(shaderContext));
    // Ending the draw resets the last pass's bits.
    EXPECT_TRUE(renderInterface->destroyShaderContext(shaderContext));
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_TRUE);
}

TEST_F(PCoreGLShaderDrawTest, FixedFunctionMaterialsAndTextures)
{
    PCoreGLShader* shader = makeShader("material", 1);
    PShaderGroup* group = shader->getShaderGroup();
    auto* texture = make<PTexture>("texture");
    ASSERT_EQ(texture->initialise2D(4, 4, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
    PResult result = PE_RESULT_NO_ERROR;
    PShaderInstance* instance = group->createShaderInstance(database, "instance", &result);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->setParameterVector4(0, Vectormath::Aos::Vector4(0.5f, 0.25f, 0.125f, 0.0f)),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setParameterTexture(1, instance, texture, getDefaultLinkHandler()),
              PE_RESULT_NO_ERROR);
    // GL_ADD goes into the shader while GL itself is set to GL_MODULATE. Reading GL_MODULATE after
    // beginPass then shows that the stored mode was not sent.
    ASSERT_EQ(shader->setPassTextureEnvMode(0, 0, GL_TEXTURE_ENV_MODE, GL_ADD), PE_RESULT_NO_ERROR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    struct Case
    {
        const char* name;
        uint32_t textureMapping;
        uint32_t unit;
        bool bound;
    };
    // The distance from kFixedParameterTexture0 gives the unit, so + 3 means unit 3. Unit 9 can be
    // mapped without an error but stays disabled and without a texture.
    constexpr Case kCases[] = {{"tex0", kFixedParameterTexture0, 0, true},
                               {"tex3", kFixedParameterTexture0 + 3, 3, true},
                               {"tex9 is never bound", kFixedParameterTexture0 + 9, 9, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(shader->setPassParameterMapping(0, 1, c.textureMapping), PE_RESULT_NO_ERROR);
        PShaderContext* shaderContext = context();
        ASSERT_EQ(shader->beginShader(shaderContext), 1u);
        ASSERT_TRUE(shader->beginPass(shaderContext, 0));
        // GL_ADD is kept but not sent.
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, GL_MODULATE);
        ASSERT_TRUE(shader->bindShaderInstance(shaderContext, instance));
        GLfloat colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // A float3 colour gets alpha 1.
        EXPECT_FLOAT_EQ(colour[0], 0.5f);
        EXPECT_FLOAT_EQ(colour[2], 0.125f);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
        // No parameter is mapped to emission, and GL's own initial emission has red 0, so the 1
        // comes from the shader's calls.
        GLfloat emission[4] = {};
        glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
        EXPECT_FLOAT_EQ(emission[0], 1.0f);
        // Texture enables and bindings belong to the active unit, so the unit has to be chosen
        // before they are read.
        PCoreGLExtensions::get().glActiveTexture(GL_TEXTURE0 + c.unit);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.bound);
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        EXPECT_EQ(name != 0, c.bound);
        ASSERT_TRUE(shader->unbindShaderInstance(shaderContext, instance));
        PCoreGLExtensions::get().glActiveTexture(GL_TEXTURE0 + c.unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        // Unit 0 becomes active again, because the environment mode read in the next round is that
        // of the active unit.
        PCoreGLExtensions::get().glActiveTexture(GL_TEXTURE0);
        ASSERT_TRUE(shader->endPass(shaderContext, 0));
        ASSERT_TRUE(shader->endShader(shaderContext));
        EXPECT_TRUE(renderInterface->destroyShaderContext(shaderContext));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(PCoreGLShaderDrawTest, CoordinateGenerationLastsForThePass)
{
    PCoreGLShader* shader = makeShader("generated", 1);
    ASSERT_EQ(shader->setPassTexGenMode(0, 1, GL_S, GL_SPHERE_MAP), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shader->setPassTexGenMode(0, 1, GL_T, GL_SPHERE_MAP), PE_RESULT_NO_ERROR);
    // The shader accepts and stores a sphere map for R. GL rejects that mode for R, so the draw
    // has to leave it out; the error check at the end would notice it being sent.
    ASSERT_EQ(shader->setPassTexGenMode(0, 1, GL_R, GL_SPHERE_MAP), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shader->setPassTexGenMode(0, 1, GL_Q, GL_EYE_LINEAR), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shader->setPassTexGenEnabled(0, 1, true), PE_RESULT_NO_ERROR);
    PShaderContext* shaderContext = context();
    ASSERT_EQ(shader->beginShader(shaderContext), 1u);
    ASSERT_TRUE(shader->beginPass(shaderContext, 0));
    PCoreGLExtensions::get().glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    // A sphere map has no R coordinate.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_Q));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    ASSERT_TRUE(shader->endPass(shaderContext, 0));
    // endPass may leave another unit active, and reading the wrong one would find generation off
    // and prove nothing.
    PCoreGLExtensions::get().glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
    PCoreGLExtensions::get().glActiveTexture(GL_TEXTURE0);
    ASSERT_TRUE(shader->endShader(shaderContext));
    EXPECT_TRUE(renderInterface->destroyShaderContext(shaderContext));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
