/*
 * Converts two-pass Cg effects out of COLLADA documents and tries the result on a real render
 * context. One test gives the converted programs to the Cg compiler and looks up the group's
 * parameters, streams and states; the other draws a cube with the group and compares the picture
 * with a stored one. Both go the same way: parseDocument hands the element tree to a callback,
 * processEffects runs there, and the PShaderGroup is read back as the effect's user object.
 * Elements are touched only inside the callback, while the drawing test keeps the group pointer
 * and uses it after the parse has returned.
 */
#include "ColladaTestSupport.h"
#include "GLShaderTestSupport.h"
#include "GoldenImage.h"

#include "cg/Cg.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PShaderProgram.h"
#include "render/PTexture.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

class CgFxConversionGLTest : public GLTest::GLShaderFixture
{
protected:
    void SetUp() override
    {
        // The utilities are in place before a test parses its document. This override replaces the
        // base SetUp, so the base has to be called by hand or the tests would start without their
        // render interface.
        registerColladaUtilities();
        GLShaderFixture::SetUp();
    }
};

// The second pass's vertex program, included from a file beside the document.
constexpr const char* kShellSource = "attribute vec4 position : POSITION;\n"
                                     "attribute vec3 normal : NORMAL;\n"
                                     "uniform mat4 modelViewProj : WORLDVIEWPROJECTION;\n"
                                     "void main() { gl_Position = modelViewProj * (position + vec4(normal * "
                                     "0.05, 0.0)); }\n";

// The fixture's two passes: every program the conversion made compiles for its stage, and the
// group takes the programs' uniforms and streams besides the effect's parameters.
TEST_F(CgFxConversionGLTest, TwoPassEffectProgramsCompile)
{
    TestSupport::TempDir folder;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the conversion opens it. Binary mode keeps the line ends as written.
    std::ofstream(folder.file("shell.cg"), std::ios::binary) << kShellSource;
    uint32_t id = 0;
    // The document is parsed from text read elsewhere, so the folder of this database is what
    // makes shell.cg count as lying beside it.
    ASSERT_EQ(PDatabase::createDatabase("cgfx", ("file:" + folder.path().string()).c_str(), id),
              PE_RESULT_NO_ERROR);
    PDatabase* target = PDatabaseRegistry::getDatabase(id);
    // An ASSERT inside the callback leaves only the callback. The test then goes on to the check
    // of the parse result at its end.
    const Parsed parsed = parseDocument(
        readFile(std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/cgfx.dae"),
        [&](PColladaLoaderExpat& context) {
            auto* root = daeCast<domCOLLADA>(context.getRoot());
            domImage* image = root->libraryImages.get(0)->image.get(0);
            PTexture* texture = nullptr;
            ASSERT_EQ(target->createObject(image->getId(), texture), PE_RESULT_NO_ERROR);
            // The texture has to hang on the image before processEffects runs: the stripes
            // parameter is expected below to hold this very object.
            image->setUserObject(texture);
            PColladaLoader1_4 loader(target, &context);
            ASSERT_EQ(loader.processEffects(*root), PE_RESULT_NO_ERROR);
            // The conversion leaves the group on the effect element. Without a group the cast
            // yields null, which the next check catches.
            auto* group =
                static_cast<PShaderGroup*>(root->libraryEffects.get(0)->effect.get(0)->getUserObject());
            ASSERT_NE(group, nullptr);
            ASSERT_EQ(group->getPassCount(), 2u);
            // One row for each stage of each pass, with the profile its program must compile for.
            // A missing program fails at its own row under the name given in what.
            const struct
            {
                const char* what;
                const PShaderProgram* program;
                int32_t profile;
            } programs[] = {
                {"base vertex", group->getPass(0)->getVertexProgram(), Platform::kCgProfileARBVP1},
                {"base fragment", group->getPass(0)->getFragmentProgram(), Platform::kCgProfileARBFP1},
                {"shell vertex", group->getPass(1)->getVertexProgram(), Platform::kCgProfileARBVP1},
                {"shell fragment", group->getPass(1)->getFragmentProgram(), Platform::kCgProfileARBFP1},
            };
            for (const auto& p : programs) {
                SCOPED_TRACE(p.what);
                ASSERT_NE(p.program, nullptr);
                // A program may hold compiled bytes besides its source. Asking by type gets the
                // source, the only kind that can be passed on as kCgSource.
                const PShaderProgramCode* code = p.program->findCodeByType(&PShaderProgramCodeType::cgSource);
                ASSERT_NE(code, nullptr);
                // The Cg layer read the code's declarations when the code was added.
                EXPECT_GT(code->getParameterCount() + code->getStreamCount(), 0u);
                // The code is stored as raw bytes. Reading it as text relies on a closing zero,
                // since strlen measures it below.
                const char* text = reinterpret_cast<const char*>(code->code);
                // The two null pointers at the end leave the entry and the compiler options at
                // their defaults; for Cg the default entry is main, which is what kShellSource
                // defines.
                Platform::CGprogram compiled =
                    Platform::cgCreateProgram(renderInterface->getCgContext(), Platform::kCgSource, text,
                                              std::strlen(text), p.profile, nullptr, nullptr);
                // An EXPECT, so that one program that fails to compile still lets the later rows
                // run. The compiler's listing goes into the failure message.
                EXPECT_NE(compiled, nullptr) << Platform::cgGetLastListing(renderInterface->getCgContext());
                if (compiled != nullptr) {
                    // The compiled program was made for this check alone and is no part of the
                    // group, so it is given back here.
                    Platform::cgDestroyProgram(compiled);
                }
            }
            // findParameter answers with a signed index that is negative for an unknown name. It
            // is checked before the cast to unsigned, where -1 would turn into a huge index.
            const int32_t tint = group->findParameter("tint", 0);
            ASSERT_GE(tint, 0);
            EXPECT_EQ(group->getParameterDefinition(static_cast<uint32_t>(tint))->type,
                      kShaderParameterColor);
            const PShaderParameterValue* tintValue = group->findValue("tint", 0);
            ASSERT_NE(tintValue, nullptr);
            EXPECT_EQ(tintValue->data[1], 0.5f);
            const int32_t stripes = group->findParameter("stripes", 0);
            ASSERT_GE(stripes, 0);
            EXPECT_EQ(group->getParameterDefinition(static_cast<uint32_t>(stripes))->type,
                      kShaderParameterTexture);
            // Compares pointers, not names: the parameter must refer to the texture set on the
            // image above, not to another one made from the same image.
            EXPECT_EQ(group->findValue("stripes", 0)->texture, texture);
            EXPECT_GE(group->findParameter("modelViewProj", 0), 0);
            EXPECT_GT(group->getStreamInputCount(), 0u);
            EXPECT_TRUE(group->getInstancesRequireSorting());
            // The enable switch and the face of the document end up in one number: 0 culls
            // nothing, 1 culls back faces and 2 front faces.
            EXPECT_EQ(group->getPass(0)->getState().cullFace, 1u);
            // The last of the four mask entries is alpha, so the shell pass writes no alpha.
            EXPECT_EQ(group->getPass(1)->getState().colorMask[3], 0);
        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

// A lit body pass and an additive rim pass drawn on the back faces of a shell pushed out along the
// normals, so a cube shows its shaded faces inside a glowing outline.
constexpr const char* kTwoPassEffect =
    "<library_effects><effect id='rimmed'>"
    "<newparam sid='bodyColour'><semantic>DIFFUSE</semantic><float4>0.85 0.45 0.2 1</float4></newparam>"
    "<newparam sid='rimColour'><float4>0.1 0.55 0.6 1</float4></newparam>"
    "<profile_CG>"
    "<code sid='bodyVS'>attribute vec4 position : POSITION;\n"
    "attribute vec3 normal : NORMAL;\n"
    "uniform mat4 modelViewProj : WORLDVIEWPROJECTION;\n"
    "varying vec3 faceNormal : TEXCOORD0;\n"
    "void main() { faceNormal = normal; gl_Position = modelViewProj * position; }</code>"
    "<code sid='bodyFS'>uniform vec4 body;\n"
    "varying vec3 faceNormal : TEXCOORD0;\n"
    "void main() { float lit = max(dot(normalize(faceNormal), normalize(vec3(0.4, 0.8, 0.5))), 0.0);\n"
    "gl_FragColor = vec4(body.rgb * (0.35 + 0.65 * lit), 1.0); }</code>"
    "<code sid='rimVS'>attribute vec4 position : POSITION;\n"
    "attribute vec3 normal : NORMAL;\n"
    "uniform mat4 modelViewProj : WORLDVIEWPROJECTION;\n"
    "void main() { gl_Position = modelViewProj * vec4(position.xyz * 1.12, 1.0); }</code>"
    "<code sid='rimFS'>uniform vec4 rim;\n"
    "void main() { gl_FragColor = rim; }</code>"
    "<technique sid='rimmedTechnique'>"
    "<pass sid='body'><depth_test_enable value='TRUE'/><depth_func value='LEQUAL'/>"
    "<cull_face value='BACK'/><cull_face_enable value='TRUE'/>"
    "<shader stage='VERTEX'><compiler_target>arbvp1</compiler_target><name "
    "source='bodyVS'>main</name></shader>"
    "<shader stage='FRAGMENT'><compiler_target>arbfp1</compiler_target><name source='bodyFS'>main</name>"
    "<bind symbol='body'><param ref='bodyColour'/></bind></shader></pass>"
    "<pass sid='rim'><depth_test_enable value='TRUE'/><depth_mask value='FALSE'/>"
    "<cull_face value='FRONT'/><cull_face_enable value='TRUE'/>"
    "<blend_enable value='TRUE'/><blend_func><src value='ONE'/><dest value='ONE'/></blend_func>"
    "<shader stage='VERTEX'><compiler_target>arbvp1</compiler_target><name "
    "source='rimVS'>main</name></shader>"
    "<shader stage='FRAGMENT'><compiler_target>arbfp1</compiler_target><name source='rimFS'>main</name>"
    "<bind symbol='rim'><param ref='rimColour'/></bind></shader></pass>"
    "</technique></profile_CG></effect></library_effects>";

// A cube of position, normal and texture coordinates drawn with the instance on a new render node,
// each stream input of the group bound to the cube's stream of its render type.
PRenderNode* addCube(PDatabase* database, PRootNode* root, PShaderInstance* instance,
                     const PShaderGroup& group)
{
    std::vector<float> values;
    std::vector<uint16_t> indices;
    GLTest::cubeMesh(true, values, indices);
    // The order here must equal the order of the formats given to makeDataSource, because the
    // position in this array is used below as the number of the stream in the data.
    const PRenderType* streamTypes[] = {&PRenderType::vertex, &PRenderType::normal, &PRenderType::st};
    // A vertex has 3 + 3 + 2 = 8 floats, so 24 vertices, four corners for each of six faces, take
    // 192 floats.
    PRenderDataSource* data = GLTest::makeDataSource(database, "cubeData",
                                                     {{kDataTypeFloat3, &PRenderType::vertex},
                                                      {kDataTypeFloat3, &PRenderType::normal},
                                                      {kDataTypeFloat2, &PRenderType::st}},
                                                     values, 24, indices);
    PRenderNode* node = nullptr;
    PRenderStreamInstance* draw = nullptr;
    EXPECT_EQ(database->createObject("cube", node), PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->createObject("cubeDraw", draw), PE_RESULT_NO_ERROR);
    // ASSERT needs a function that returns nothing, so failures here are reported with EXPECT and
    // the function gives back null, which the caller asserts on.
    if (node == nullptr || draw == nullptr || data == nullptr) {
        return nullptr;
    }
    node->setBounds(Vectormath::Aos::Point3(-0.8f, -0.8f, -0.8f), Vectormath::Aos::Point3(0.8f, 0.8f, 0.8f));
    // The rightmost matrix acts first: the cube turns 0.7 radians about y, then 0.5 about x, and
    // then moves to z = -3. A corner at 0.8 on each axis is about 1.39 from the centre, so the
    // turned cube stays between z = -4.39 and z = -1.61.
    node->setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(0.0f, 0.0f, -3.0f)) *
                         Vectormath::Aos::Matrix4::rotationX(0.5f) *
                         Vectormath::Aos::Matrix4::rotationY(0.7f));
    EXPECT_EQ(root->addChild(node), PE_RESULT_NO_ERROR);
    PLinkHandler& handler = getDefaultLinkHandler();
    EXPECT_EQ(draw->setShaderInstance(instance, false), PE_RESULT_NO_ERROR);
    // One data source serves twice, for the vertex streams and for the indices.
    EXPECT_EQ(draw->addSource(data, handler), PE_RESULT_NO_ERROR);
    EXPECT_EQ(draw->setIndices(data, handler), PE_RESULT_NO_ERROR);
    // Input k of the group takes the cube stream with the same render type, whatever order the
    // programs declare their inputs in. Types are compared by address. A cube stream that no input
    // asks for, such as the texture coordinates, stays unmapped.
    for (uint32_t k = 0; k < group.getStreamInputCount(); ++k) {
        for (uint32_t s = 0; s < 3; ++s) {
            if (group.getStreamInput(k)->renderType == streamTypes[s]) {
                EXPECT_EQ(draw->setStreamMapEntry(k, 0, s), PE_RESULT_NO_ERROR);
            }
        }
    }
    // Comes after the loop, since the map is built from the entries set there.
    EXPECT_EQ(draw->buildStreamMap(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(node->addRenderInstance(draw), PE_RESULT_NO_ERROR);
    return node;
}

// Depends on the whole chain at once: pass order, render states, programs, default colours and
// stream map all show in the picture, so a fault in one of them appears as a difference from the
// stored image.
TEST_F(CgFxConversionGLTest, TwoPassEffectDrawsTheGoldenPicture)
{
    auto* root = make<PRootNode>("root");
    auto* camera = make<PCameraNode>("camera");
    camera->setAspect(64.0f / 48.0f);
    camera->setFOV(50.0f);
    camera->setNearPlane(0.5f);
    camera->setFarPlane(50.0f);
    ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
    // Declared outside the callback because the material and the cube are made from it after the
    // parse.
    PShaderGroup* group = nullptr;
    const Parsed parsed = parseDocument(colladaDocument(kTwoPassEffect), [&](PColladaLoaderExpat& context) {
        PColladaLoader1_4 loader(database, &context);
        ASSERT_EQ(loader.processEffects(*daeCast<domCOLLADA>(context.getRoot())), PE_RESULT_NO_ERROR);
        // The effect is found by its id in the document, so this name must match the one in
        // kTwoPassEffect.
        group = static_cast<PShaderGroup*>(context.findElement("rimmed")->getUserObject());
    });
    ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getPassCount(), 2u);
    PResult result = PE_RESULT_NO_ERROR;
    // No parameter is set on the instance, so the colours come from the defaults the conversion
    // took from the newparam values: 0.85 0.45 0.2 for the body and 0.1 0.55 0.6 for the rim.
    PShaderInstance* material = group->createShaderInstance(database, "rimmedMaterial", &result);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(addCube(database, root, material, *group), nullptr);

    const GLTest::RgbImage image = GLTest::drawScene(*renderInterface, root, camera);
    const std::string verdict = GLTest::compareWithGolden("collada_cgfx_two_pass", image, 6);
    // An empty verdict means the pictures agree; otherwise its text tells what differs and is
    // printed with the failure.
    EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
} // namespace ColladaTest
