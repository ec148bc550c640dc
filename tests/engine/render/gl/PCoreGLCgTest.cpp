/*
 * Runs GLSL-style shader sources through the Cg layer of the GL renderer and checks each stage:
 * analysis of a program's inputs, creation and release of its bindings, and the constants and
 * streams sent at draw time. Table rows hold the expected values, and the GL state itself is read
 * back to confirm what arrived. Draw tests need a fixed order: global matrices, view matrices, a
 * traversal that gives the node its lights, then context, shader and pass, with binds inside the
 * open pass. Platform counters show how many parameter sets and pair links a step cost, so a
 * counter is reset just before the step it measures.
 */
#include "GLShaderTestSupport.h"
#include "ProgramTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/gl/PCoreGLCgBinding.h"
#include "render/gl/PCoreGLCgHandler.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PCgProfile.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderProgram.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "scene/PTraversalContext.h"
#include "cg/Cg.h"

// Must be defined before glext.h is read, since that header declares the prototypes of the newer
// GL functions only when this macro is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using GLTest::makeProgramGroup;
using GLTest::makeSourceProgram;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Base for the tests here. Cg keeps its last error until it is read, so SetUp reads and drops it
// once the base fixture is ready; a test that checks the error then starts from a clear state.
class PCoreGLCgTest : public GLTest::GLShaderFixture
{
protected:
    void SetUp() override
    {
        GLShaderFixture::SetUp();
        (void)Platform::cgGetError();
    }
};

// One expected vertex or fragment input. The render type is compared by address, so a row must
// point at the shared PRenderType object and not at an equal copy.
struct StreamRow
{
    const char* name;
    const PRenderType* renderType;
    uint32_t dataType;
};

// One expected uniform. Rows are matched by index, so their order in a table is part of what is
// checked.
struct ParameterRow
{
    const char* name;
    PShaderParameterType type;
    uint32_t format;
};

// Compares an analysed code record with the expected rows, position by position. The traces name
// the row that failed. An ASSERT in this helper returns from the helper only, so the calling test
// carries on after a wrong count.
void expectCode(const PShaderProgramCode& code, const std::vector<StreamRow>& streams,
                const std::vector<ParameterRow>& parameters)
{
    // The counts are asserted before each loop, because the loop runs over the expected rows and
    // would otherwise ask the record for entries it doesn't have.
    ASSERT_EQ(code.getStreamCount(), streams.size());
    for (uint32_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(streams[i].name);
        EXPECT_STREQ(code.getStreamName(i), streams[i].name);
        EXPECT_EQ(code.getStreamRenderType(i), streams[i].renderType);
        EXPECT_EQ(code.getStreamDataType(i), streams[i].dataType);
    }
    ASSERT_EQ(code.getParameterCount(), parameters.size());
    for (uint32_t i = 0; i < parameters.size(); ++i) {
        SCOPED_TRACE(parameters[i].name);
        EXPECT_STREQ(code.getParameter(i)->name, parameters[i].name);
        EXPECT_EQ(code.getParameter(i)->type, parameters[i].type);
        EXPECT_EQ(code.getParameter(i)->format, parameters[i].format);
    }
}

// The uniforms must come out in rising type order, whatever the order in the source: the vertex
// rows go 4, 10, 18, 20. Streams are a separate list, each with the render type found for it and
// the data type of its declaration.
TEST_F(PCoreGLCgTest, AnalysisListsTheStreamsAndUsedUniformsOrderedByType)
{
    PShaderProgram* vertex = makeSourceProgram(database, "litVertex", GLTest::kLitVertexProgram, 1);
    PShaderProgram* fragment = makeSourceProgram(database, "litFragment", GLTest::kLitFragmentProgram, 2);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    expectCode(*vertex->getCode(0),
               {{"position", &PRenderType::vertex, kDataTypeFloat4},
                {"normal", &PRenderType::normal, kDataTypeFloat3},
                {"uv", &PRenderType::st, kDataTypeFloat2}},
               {{"lightColor", 4, kDataTypeFloat4},
                {"lightDirection", 10, kDataTypeFloat4},
                {"world", 18, kDataTypeFloat4x4},
                {"mvp", 20, kDataTypeFloat4x4}});
    expectCode(
        *fragment->getCode(0),
        {{"texcoord", &PRenderType::st, kDataTypeFloat2}, {"shade", &PRenderType::color, kDataTypeFloat3}},
        {{"tint", kShaderParameterColor, kDataTypeFloat4},
         {"diffuseMap", kShaderParameterTexture, kDataTypeFloat4}});

    // Unused inputs are not listed; a name matching no render type falls back to its semantic.
    const char* sparse =
        "attribute vec4 vertex;\nattribute vec2 second : TEXCOORD3;\nattribute vec4 spare;\n"
        "uniform vec4 unused;\nuniform vec3 scale;\nuniform float weights[3];\n"
        "void main() { gl_Position = vertex * vec4(scale, 1.0) + vec4(second, weights[1], 0.0); }\n";
    // Two of the three attributes and two of the three uniforms survive, as main reads neither
    // spare nor unused. The name "second" matches no render type, so TEXCOORD3 decides and gives
    // st. Reading weights[1] alone lists the whole array as one custom parameter without a format.
    PShaderProgram* program = makeSourceProgram(database, "sparse", sparse, 1);
    ASSERT_NE(program, nullptr);
    expectCode(
        *program->getCode(0),
        {{"vertex", &PRenderType::vertex, kDataTypeFloat4}, {"second", &PRenderType::st, kDataTypeFloat2}},
        {{"scale", kShaderParameterConstant, kDataTypeFloat3},
         {"weights", kShaderParameterCustom, kShaderParameterNoFormat}});
}

// An input whose name matches no render type and that has no semantic to fall back on makes the
// analysis fail. The program object is still returned, but with no streams listed, and the message
// names the input.
TEST_F(PCoreGLCgTest, AStreamWithoutRenderTypeFailsTheAnalysis)
{
    // Has to exist before the program is made, because the message is printed during
    // makeSourceProgram.
    TestSupport::PrintCapture capture;
    PShaderProgram* program = makeSourceProgram(
        database, "mystery", "attribute vec4 mystery;\nvoid main() { gl_Position = mystery; }\n", 1);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getCode(0)->getStreamCount(), 0u);
    EXPECT_NE(capture.text().find("vertex program input \"mystery\" has no stream semantic"),
              std::string::npos)
        << capture.text();
}

// A source that must fail to build. The label also serves as the program's name in the database,
// stage is 1 for vertex and 2 for fragment, and printed is a piece of text the log has to contain.
struct BrokenCase
{
    const char* what;
    const char* source;
    uint32_t stage;
    const char* printed;
};

// The rows fail at different points: a missing semicolon, an unknown name, a colon with no
// semantic after it, and a source that declares a uniform but has no main, which is well formed by
// itself and fails only when linked.
const BrokenCase kBrokenPrograms[] = {
    {"syntax", "void main() { gl_Position = vec4(1.0) }\n", 1, "error"},
    {"undeclared", "void main() { gl_FragColor = nothing; }\n", 2, "nothing"},
    {"semantic", "uniform vec4 tint : ;\nvoid main() {}\n", 2, "line 1: a semantic is expected after ':'"},
    {"link", "uniform vec4 tint;\n", 1, "main"},
};

// A failed build must leave a usable but empty record: no parameters, no binding in its list, and
// the compiler error still readable. Both ways of asking for a binding are tried, as the second
// one would also store its result in the record. The end covers records that createCgProgram
// refuses before compiling.
TEST_F(PCoreGLCgTest, AProgramThatDoesNotCompileGivesNoBindingAndPrintsTheLog)
{
    for (const BrokenCase& c : kBrokenPrograms) {
        SCOPED_TRACE(c.what);
        TestSupport::PrintCapture capture;
        PShaderProgram* program = makeSourceProgram(database, c.what, c.source, c.stage);
        ASSERT_NE(program, nullptr) << "the code is kept even when it cannot be analysed";
        PShaderProgramCode* code = program->getCode(0);
        EXPECT_EQ(code->getParameterCount(), 0u);
        const std::string printed = capture.text();
        EXPECT_NE(printed.find("did not compile"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        // Starts as success, so the check below passes only if create really writes the failure.
        PResult result = PE_RESULT_NO_ERROR;
        EXPECT_EQ(PCoreGLCgBinding::create(renderInterface, code, &result), nullptr);
        EXPECT_EQ(result, PE_RESULT_UNKNOWN_ERROR);
        EXPECT_EQ(getOrCreateCgBinding(renderInterface, code), nullptr);
        EXPECT_EQ(code->bindings, nullptr);
        EXPECT_EQ(getLastCgError(), Platform::kCgCompilerError);
    }
    // A record that never received any code is refused as a null argument.
    PShaderProgramCode empty;
    Platform::CGprogram none = nullptr;
    EXPECT_EQ(createCgProgram(empty, renderInterface->getCgContext(), none, false),
              PE_RESULT_NULL_POINTER_ARGUMENT);
    // Here the code is present but the stage is 0, neither vertex nor fragment. setCode accepts
    // that, and only createCgProgram reports the lack of information. The size of 15 is the 14
    // characters plus the closing zero.
    PShaderProgramCode noStage;
    ASSERT_EQ(noStage.setCode("void main() {}", 15, &PShaderProgramCodeType::cgSource, 0, kCgProfileUnknown),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(createCgProgram(noStage, renderInterface->getCgContext(), none, false),
              PE_RESULT_INSUFFICIENT_INFORMATION);
    // This record is a local that the database doesn't know, so the test releases its code itself.
    noStage.release();
}

TEST_F(PCoreGLCgTest, SourceWithoutTerminatorCompilesFromItsSize)
{
    // The code record keeps a zero after its bytes; the compiler is handed the size all the same.
    const std::string text = "void main() { gl_FragColor = vec4(1.0); }";
    // The size passed is text.size(), 41 bytes without the closing zero, unlike the 15 above,
    // which counts it. Both forms have to be accepted.
    PShaderProgramCode code;
    ASSERT_EQ(code.setCode(text.data(), static_cast<uint32_t>(text.size()), &PShaderProgramCodeType::cgSource,
                           kShaderProfileTypeFragment, kCgProfileUnknown),
              PE_RESULT_NO_ERROR);
    Platform::CGprogram program = nullptr;
    EXPECT_EQ(createCgProgram(code, renderInterface->getCgContext(), program, false), PE_RESULT_NO_ERROR);
    EXPECT_NE(program, nullptr);
    code.release();
}

// Analysis and binding treat the profile differently. Analysis leaves FP40 in the record even when
// it is unsupported; making the binding falls back to ARBFP1 and resets the record's own profile
// to unknown. After that, the profile in effect must be read from the binding, not from the code.
TEST_F(PCoreGLCgTest, AnFp40CodeCompilesAsArbfp1WhereFp40IsMissing)
{
    // Turned off before the program is made, so that both analysis and binding see a platform
    // without FP40.
    Platform::cgSetProfileSupported(Platform::kCgProfileFP40, false);
    PShaderProgram* program =
        makeSourceProgram(database, "fp40", GLTest::kLitFragmentProgram, 2, kCgProfileFP40);
    ASSERT_NE(program, nullptr);
    PShaderProgramCode* code = program->getCode(0);
    EXPECT_EQ(code->profile, kCgProfileFP40) << "analysis keeps the profile";
    EXPECT_EQ(code->getParameterCount(), 2u);
    PCoreGLCgBinding* binding = getOrCreateCgBinding(renderInterface, code);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(code->profile, kCgProfileUnknown);
    EXPECT_EQ(binding->getProfile(), kCgProfileARBFP1);
    // Asks the Cg program as well, so the binding can't just report a profile that the compiled
    // program doesn't have.
    EXPECT_EQ(Platform::cgGetProgramProfile(binding->getProgram()), Platform::kCgProfileARBFP1);
    binding->unbind();
    Platform::cgSetProfileSupported(Platform::kCgProfileFP40, true);
}

// The value the program in use holds for a uniform.
std::vector<float> uniform(const char* name, int count)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Filled with -1 so that a missing program or uniform shows up as -1 values, distinct from an
    // unset uniform, which reads 0. Sixteen floats hold the largest uniform read here, a 4x4
    // matrix; GL writes the uniform's full size whatever count says.
    std::vector<float> values(16, -1.0f);
    const GLint location = program != 0 ? glGetUniformLocation(static_cast<GLuint>(program), name) : -1;
    if (location >= 0) {
        glGetUniformfv(static_cast<GLuint>(program), location, values.data());
    }
    // Cuts the buffer to the components asked for, so it can be compared directly with an expected
    // vector. A count above 16 would add zeros that never came from GL.
    values.resize(static_cast<size_t>(count));
    return values;
}

// A program material drawn by one render node, with one light in the scene.
class ProgramDrawTest : public PCoreGLCgTest
{
protected:
    // Builds two materials of one group and a scene with a camera, a light and a node, then leaves
    // pass 0 open so that a test can call the bind methods at once. An ASSERT that fails here ends
    // SetUp early, which is why TearDown tests the context.
    void SetUp() override
    {
        PCoreGLCgTest::SetUp();
        PShaderProgram* vertex = makeSourceProgram(database, "vp", GLTest::kLitVertexProgram, 1);
        PShaderProgram* fragment = makeSourceProgram(database, "fp", GLTest::kLitFragmentProgram, 2);
        ASSERT_NE(vertex, nullptr);
        ASSERT_NE(fragment, nullptr);
        group = makeProgramGroup(database, "lit", vertex, fragment);
        ASSERT_NE(group, nullptr);
        PResult result = PE_RESULT_NO_ERROR;
        // Both instances share the group's programs and parameter indices, so the tint index found
        // below is valid for either of them.
        first = group->createShaderInstance(database, "first", &result);
        second = group->createShaderInstance(database, "second", &result);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        tint = group->findParameter("tint", 0);
        ASSERT_GE(tint, 0);
        // Gives the second material a tint of its own, so that switching between the two has a
        // value to send.
        ASSERT_EQ(second->setParameterVector4(static_cast<uint32_t>(tint), Vector4(0.5f)),
                  PE_RESULT_NO_ERROR);
        root = make<PRootNode>("root");
        camera = make<PCameraNode>("camera");
        ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
        light = make<PLightNode>("light");
        light->setColor(Vector4(0.9f, 0.8f, 0.7f, 1.0f));
        ASSERT_EQ(root->addChild(light), PE_RESULT_NO_ERROR);
        node = make<PRenderNode>("node");
        node->setBounds(Vectormath::Aos::Point3(-1, -1, -1), Vectormath::Aos::Point3(1, 1, 1));
        node->setLocalMatrix(Matrix4::translation(Vector3(0, 0, -4)));
        ASSERT_EQ(root->addChild(node), PE_RESULT_NO_ERROR);
        draw = make<PRenderStreamInstance>("draw");
        ASSERT_EQ(draw->setShaderInstance(first, false), PE_RESULT_NO_ERROR);
        ASSERT_EQ(node->addRenderInstance(draw), PE_RESULT_NO_ERROR);
        // The walk gives the node its lights.
        root->computeGlobalMatrixFromParent();
        // The order matters: the camera's global matrix builds on its parent's, computed just
        // above, and the view matrices build on the camera's global matrix.
        camera->computeGlobalMatrixFromParent();
        camera->updateViewMatrices();
        // Held as a member so that it outlives SetUp, since the tests bind with the light list
        // that its walk produced.
        traversal = std::make_unique<PVisibleTraversalTransformAndRender>(
            camera, PVisibleTraversalRender::kAllPasses);
        traversal->traverseIterative(root, &PTraversalContext::create);
        shader = static_cast<PCoreGLShader*>(renderInterface->getShaderInterface(group));
        ASSERT_NE(shader, nullptr);
        // A fixed-function pass would run without the two programs, and the uniform checks would
        // have nothing to read.
        ASSERT_FALSE(shader->getPass(0)->isFixedFunction());
        context = renderInterface->createShaderContext(camera, 0xFFFFFFFFu);
        ASSERT_NE(context, nullptr);
        // The return value is the number of passes, one for this group.
        ASSERT_EQ(shader->beginShader(context), 1u);
        ASSERT_TRUE(shader->beginPass(context, 0));
    }
    // Closes things in the reverse order of SetUp: pass, shader, context. The context is null if
    // SetUp stopped before creating it. The traversal was built on the camera, so it goes before
    // the base fixture is torn down.
    void TearDown() override
    {
        if (context != nullptr) {
            EXPECT_TRUE(shader->endPass(context, 0));
            EXPECT_TRUE(shader->endShader(context));
            EXPECT_TRUE(renderInterface->destroyShaderContext(context));
        }
        traversal.reset();
        PCoreGLCgTest::TearDown();
    }

    PShaderGroup* group = nullptr;
    PShaderInstance* first = nullptr;
    PShaderInstance* second = nullptr;
    // Index of the tint in the group's parameters; -1 stands for not found, which SetUp rejects
    // before casting it to unsigned.
    int32_t tint = -1;
    PRootNode* root = nullptr;
    PCameraNode* camera = nullptr;
    PLightNode* light = nullptr;
    PRenderNode* node = nullptr;
    PRenderStreamInstance* draw = nullptr;
    std::unique_ptr<PVisibleTraversalTransformAndRender> traversal;
    PCoreGLShader* shader = nullptr;
    PShaderContext* context = nullptr;
};

// One bind and the number of parameter sets it may cost. With object set, the draw's own values
// are bound and instance is ignored; changeFirst writes a new tint into the first material before
// the bind.
struct StampStep
{
    const char* what;
    int instance; // 0 first, 1 second
    bool changeFirst;
    bool object;
    uint64_t sets;
};

// The rows form one sequence and can't be reordered, as each count depends on the material bound
// before it. Row four costs a set although the first material hasn't changed, because the second
// was sent in between. The 4 in the object rows stands for mvp, world, lightColor and
// lightDirection.
const StampStep kStampSteps[] = {
    {"first material: its tint", 0, false, false, 1},
    {"same material again: nothing", 0, false, false, 0},
    {"the other material: its own tint", 1, false, false, 1},
    {"back to the first: its stamp differs again", 0, false, false, 1},
    {"unchanged once more", 0, false, false, 0},
    {"the first's tint changed", 0, true, false, 1},
    {"object values are sent every time: matrices and the listed light", 0, false, true, 4},
    {"and again", 0, false, true, 4},
};

// Material constants go out only when the stamp of the bound material differs from the last one
// sent, while object values go out on each bind. Both paths run in the same open pass, so the
// state carries over from step to step.
TEST_F(ProgramDrawTest, ConstantsAreResentOnlyWhenTheirStampMoves)
{
    for (const StampStep& step : kStampSteps) {
        SCOPED_TRACE(step.what);
        if (step.changeFirst) {
            ASSERT_EQ(first->setParameterVector4(static_cast<uint32_t>(tint), Vector4(0.25f)),
                      PE_RESULT_NO_ERROR);
        }
        // Reset after the tint is changed and right before the bind, so the count covers the bind
        // alone.
        Platform::cgResetCounters();
        if (step.object) {
            EXPECT_TRUE(shader->bindRenderInstance(context, draw));
        } else {
            EXPECT_TRUE(shader->bindShaderInstance(context, step.instance == 0 ? first : second));
        }
        EXPECT_EQ(Platform::cgGetCounters().parameterSets, step.sets);
    }
    // The sixth row set the first material's tint to 0.25, and the object binds after it must have
    // left that value in the program.
    EXPECT_EQ(uniform("tint", 4), std::vector<float>(4, 0.25f));
    EXPECT_TRUE(shader->unbindShaderInstance(context, first));
}

// The camera is moved after SetUp has already opened the pass, so the expected matrix is right
// only if the bind reads the camera at that moment instead of using values kept from the start of
// the pass.
TEST_F(ProgramDrawTest, ObjectValuesComeFromTheNodeTheCameraAndTheLightList)
{
    camera->setLocalMatrix(Matrix4::translation(Vector3(0, 1, 0)));
    camera->computeGlobalMatrixFromParent();
    camera->updateViewMatrices();
    EXPECT_TRUE(shader->bindRenderInstance(context, draw));
    // The projection and view apply after the node's own transform. Both sides are stored by
    // column, so element (column, row) is at column * 4 + row in the values read back.
    const Matrix4 expected = camera->getViewProjection() * node->getGlobalMatrix();
    const std::vector<float> mvp = uniform("mvp", 16);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_FLOAT_EQ(mvp[static_cast<size_t>(column * 4 + row)], expected.getCol(column)[row]);
        }
    }
    // Element 14 is column 3, row 2, the z translation, which SetUp put at -4.
    EXPECT_EQ(uniform("world", 16)[14], -4.0f);
    EXPECT_EQ(uniform("lightColor", 4), (std::vector<float>{0.9f, 0.8f, 0.7f, 1.0f}));
    // A render instance without node gets nothing.
    auto* loose = make<PRenderStreamInstance>("loose");
    // This instance has a material but was never added to a node, so it has no matrix or light
    // list to draw values from. The bind must still return true.
    ASSERT_EQ(loose->setShaderInstance(first, false), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(shader->bindRenderInstance(context, loose)) << "the interface call itself goes through";
}

// Uniforms of the same light type are matched to the node's listed lights by position. With two
// color uniforms and one light, keyLightColor takes the light and fillLightColor finds none, so
// just one parameter is set.
TEST_F(PCoreGLCgTest, TheKthUniformOfALightTypeTakesTheKthListedLight)
{
    const char* source = "uniform vec4 keyLightColor;\nuniform vec4 fillLightColor;\n"
                         "void main() { gl_Position = keyLightColor + fillLightColor; }\n";
    PShaderProgram* vertex = makeSourceProgram(database, "twoLights", source, 1);
    ASSERT_NE(vertex, nullptr);
    ASSERT_EQ(vertex->getCode(0)->getParameterCount(), 2u);
    EXPECT_EQ(vertex->getCode(0)->getParameter(0)->type, 4);
    EXPECT_EQ(vertex->getCode(0)->getParameter(1)->type, 4);
    // The group has no fragment program, so the only uniforms in play are the two light colors.
    PShaderGroup* group = makeProgramGroup(database, "twoLightGroup", vertex, nullptr);
    ASSERT_NE(group, nullptr);
    PResult result = PE_RESULT_NO_ERROR;
    PShaderInstance* material = group->createShaderInstance(database, "twoLightMaterial", &result);
    auto* root = make<PRootNode>("lightRoot");
    auto* camera = make<PCameraNode>("lightCamera");
    auto* light = make<PLightNode>("onlyLight");
    light->setColor(Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    auto* node = make<PRenderNode>("lightNode");
    node->setBounds(Vectormath::Aos::Point3(-1, -1, -1), Vectormath::Aos::Point3(1, 1, 1));
    node->setLocalMatrix(Matrix4::translation(Vector3(0, 0, -4)));
    auto* draw = make<PRenderStreamInstance>("lightDraw");
    ASSERT_EQ(draw->setShaderInstance(material, false), PE_RESULT_NO_ERROR);
    ASSERT_EQ(node->addRenderInstance(draw), PE_RESULT_NO_ERROR);
    // The casts give the braced list a single element type, which the compiler can't work out from
    // three different node classes.
    for (PNode* child :
         {static_cast<PNode*>(camera), static_cast<PNode*>(light), static_cast<PNode*>(node)}) {
        ASSERT_EQ(root->addChild(child), PE_RESULT_NO_ERROR);
    }
    root->computeGlobalMatrixFromParent();
    camera->computeGlobalMatrixFromParent();
    camera->updateViewMatrices();
    // Must run after the matrices are up to date and before the bind, because the walk is what
    // fills the node's light list. As a local it lasts to the end of the test, past the bind.
    PVisibleTraversalTransformAndRender traversal(camera, PVisibleTraversalRender::kAllPasses);
    traversal.traverseIterative(root, &PTraversalContext::create);
    auto* shader = static_cast<PCoreGLShader*>(renderInterface->getShaderInterface(group));
    ASSERT_NE(shader, nullptr);
    PShaderContext* context = renderInterface->createShaderContext(camera, 0xFFFFFFFFu);
    ASSERT_EQ(shader->beginShader(context), 1u);
    ASSERT_TRUE(shader->beginPass(context, 0));
    Platform::cgResetCounters();
    EXPECT_TRUE(shader->bindRenderInstance(context, draw));
    EXPECT_EQ(Platform::cgGetCounters().parameterSets, 1u) << "the second uniform is left unset";
    EXPECT_EQ(uniform("keyLightColor", 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    // GL sets a uniform to zero when the program is linked, so zeros mean it was never written. A
    // missing uniform would have read as -1 instead.
    EXPECT_EQ(uniform("fillLightColor", 4), (std::vector<float>(4, 0.0f)));
    EXPECT_TRUE(shader->endPass(context, 0));
    EXPECT_TRUE(shader->endShader(context));
    EXPECT_TRUE(renderInterface->destroyShaderContext(context));
}

// Repeated calls to createBindings must find the binding already stored under the interface's id
// and keep it, which the pointer comparison proves. Releasing removes it from the vertex and the
// fragment code alike.
TEST_F(PCoreGLCgTest, ShaderBindingsAreMadeOncePerInterfaceAndReleased)
{
    PShaderProgram* vertex = makeSourceProgram(database, "vp", GLTest::kLitVertexProgram, 1);
    PShaderProgram* fragment = makeSourceProgram(database, "fp", GLTest::kLitFragmentProgram, 2);
    PShaderGroup* group = makeProgramGroup(database, "lit", vertex, fragment);
    ASSERT_NE(group, nullptr);
    auto* shader = static_cast<PCoreGLShader*>(renderInterface->getShaderInterface(group));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->createBindings(renderInterface), PE_RESULT_NO_ERROR);
    PShaderProgramCode* code = vertex->getCode(0);
    PShaderProgramCodeBinding* binding = code->findBinding(renderInterface->getId());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(shader->createBindings(renderInterface), PE_RESULT_NO_ERROR);
    EXPECT_EQ(code->findBinding(renderInterface->getId()), binding);
    EXPECT_EQ(binding->getNext(), nullptr) << "one binding per interface";
    // Starts at -1, so that 0 can only come from the query.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << "made bindings are unbound again";
    EXPECT_EQ(shader->releaseBindings(renderInterface), PE_RESULT_NO_ERROR);
    EXPECT_EQ(code->findBinding(renderInterface->getId()), nullptr);
    EXPECT_EQ(fragment->getCode(0)->findBinding(renderInterface->getId()), nullptr);
}

// Making the bindings links the pass's own pair of programs, and only that pair: neither stage is
// linked alone on the way, and the pass's first use, and every later one, links nothing more.
TEST_F(PCoreGLCgTest, MadeBindingsLinkThePassPairSoItsDrawsLinkNothing)
{
    PShaderProgram* vertex = makeSourceProgram(database, "vp", GLTest::kLitVertexProgram, 1);
    PShaderProgram* fragment = makeSourceProgram(database, "fp", GLTest::kLitFragmentProgram, 2);
    PShaderGroup* group = makeProgramGroup(database, "lit", vertex, fragment);
    ASSERT_NE(group, nullptr);
    auto* shader = static_cast<PCoreGLShader*>(renderInterface->getShaderInterface(group));
    ASSERT_NE(shader, nullptr);
    // Reset once and not again in this test, so the final count of 1 covers createBindings and the
    // three uses together.
    Platform::cgResetCounters();
    EXPECT_EQ(shader->createBindings(renderInterface), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Platform::cgGetCounters().pairLinks, 1u);
    auto* camera = make<PCameraNode>("camera");
    // Each use gets a new context, so a link kept only for one context's lifetime would show up as
    // extra links in the second and third rounds.
    for (int use = 0; use < 3; ++use) {
        SCOPED_TRACE(testing::Message() << "use " << use);
        PShaderContext* context = renderInterface->createShaderContext(camera, 0xFFFFFFFFu);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(shader->beginShader(context), 1u);
        ASSERT_TRUE(shader->beginPass(context, 0));
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_NE(current, 0) << "the pass uses its linked pair";
        EXPECT_TRUE(shader->endPass(context, 0));
        EXPECT_TRUE(shader->endShader(context));
        EXPECT_TRUE(renderInterface->destroyShaderContext(context));
        // Once the pass, shader and context are closed, no program may stay current, or later
        // drawing would run with it.
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0);
    }
    EXPECT_EQ(Platform::cgGetCounters().pairLinks, 1u);
}

// Steps an instance stream by hand and reads the attribute's current value instead of drawing. It
// works on the render interface directly, with a Cg program made here and no shader, pass or code
// record involved.
TEST_F(PCoreGLCgTest, PerInstanceStreamsStepOncePerInstanceAndStopAtTheirLastElement)
{
    // The type is a local registered by address, so it is registered before the data source refers
    // to it and unregistered before it goes out of scope.
    PRenderType offsets("InstanceOffsets", false, true);
    ASSERT_EQ(PRenderType::registerRenderType(&offsets), PE_RESULT_NO_ERROR);
    auto* data = make<PRenderDataSource>("offsets");
    const PDataBlockStreamType types[] = {{kDataTypeFloat2, &offsets}};
    // One stream type and two elements: two Float2 values fill exactly the four floats copied
    // below.
    ASSERT_EQ(data->setInterleavedStreams(1, types, 2), PE_RESULT_NO_ERROR);
    const float elements[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::memcpy(data->getStream(0)->getDataBlock()->getData(), elements, sizeof elements);
    const char* source = "attribute vec4 position : POSITION;\nattribute vec2 offset : TEXCOORD1;\n"
                         "void main() { gl_Position = position + vec4(offset, 0.0, 0.0); }\n";
    Platform::CGprogram program =
        Platform::cgCreateProgram(renderInterface->getCgContext(), Platform::kCgSource, source,
                                  std::strlen(source), Platform::kCgProfileARBVP1, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    Platform::CGparameter offset = Platform::cgGetNamedParameter(program, "offset");
    // The resource index of a vertex input serves as its GL attribute location in the queries
    // below.
    const GLuint location = Platform::cgGetParameterResourceIndex(offset);
    renderInterface->bindStreamToParameter(offset, data->getStream(0));
    // Rewinds the bound streams, so that the first advance delivers element 0 and not element 1.
    renderInterface->resetInstanceStreams();
    // Three instances of a two-element stream: the third keeps the last element instead of
    // reading past the stream's data.
    const float expected[3][4] = {
        {1.0f, 2.0f, 0.0f, 0.0f}, {3.0f, 4.0f, 0.0f, 0.0f}, {3.0f, 4.0f, 0.0f, 0.0f}};
    // An element of two floats fills x and y. The expected z and w are both 0, unlike GL's usual
    // default of 1 for w, so the shader can rely on all four components.
    for (const auto& row : expected) {
        renderInterface->advanceInstanceStreams();
        float current[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        glGetVertexAttribfv(location, GL_CURRENT_VERTEX_ATTRIB, current);
        EXPECT_EQ(std::vector<float>(current, current + 4), std::vector<float>(row, row + 4));
    }
    renderInterface->unbindStreamFromParameter(offset);
    // Starts at 1, so the check passes only if the query reports the array as disabled after the
    // unbind.
    GLint enabled = 1;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    // Created directly through Cg, so no binding owns it and the test destroys it, after the
    // stream has been unbound from its parameter.
    Platform::cgDestroyProgram(program);
    ASSERT_EQ(PRenderType::unregisterRenderType(&offsets), PE_RESULT_NO_ERROR);
}

} // namespace
