/*
 * Builds shader test data from a small text notation instead of real shader source: a code handler
 * turns the text of a program into its streams and parameters. The fixture brings up the scene
 * module and the render engine, then registers the wind entry and the handler that
 * generateMaterials depends on. That function works bottom up: textures and a lamp, two programs,
 * a material grouped from them, then values, passes and instances on top. Each stage uses the
 * objects of the one before, so the order of its blocks matters.
 */
#include "ShaderTestSupport.h"

#include "core/PDataType.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameterObject.h"
#include "render/PTexture.h"
#include "scene/PNode.h"
#include "scene/PSceneModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ShaderTest {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

CustomWind::CustomWind() : entry("wind", nullptr, 1)
{
    // A refused registration, for example while another CustomWind is alive, is recorded as a test
    // failure, but construction goes on.
    EXPECT_EQ(PShaderCustomParameter::registerCustomParameter(entry), PE_RESULT_NO_ERROR);
}

CustomWind::~CustomWind()
{
    (void)PShaderCustomParameter::unregisterCustomParameter(entry);
}

TextCodeHandler::TextCodeHandler() : PShaderProgramCodeHandler("testText")
{
    // The handler registers itself, so this object has to stay alive until its destructor has
    // unregistered it.
    EXPECT_EQ(registerHandler(*this), PE_RESULT_NO_ERROR);
}

TextCodeHandler::~TextCodeHandler()
{
    unregisterHandler(*this);
}

// The code type is compared by address, which works because the types are static objects. The null
// test has to precede the strncmp; a text shorter than the eight characters of the prefix ends at
// its terminating zero and is simply refused.
bool TextCodeHandler::canHandle(const PShaderProgramCode& code)
{
    return code.codeType == &PShaderProgramCodeType::cgSource && code.code != nullptr &&
           std::strncmp(reinterpret_cast<const char*>(code.code), "analyse:", 8) == 0;
}

// Cuts the text at semicolons and reads each item by position: kind letter, colon, then the name
// from index 2. For "p:tint:1:3" the first colon after the name is at 6 and the second at 8, which
// gives the name "tint", type 1 and format 3. An item shorter than two characters, such as an
// empty one between two semicolons, would make substr throw.
PResult TextCodeHandler::analyse(PShaderProgramCode& code)
{
    // Counts the codes this handler has analysed, so a test can tell whether and how often it ran.
    ++processed;
    // Skipping eight characters without a check relies on canHandle having accepted the code.
    std::string text(reinterpret_cast<const char*>(code.code) + 8);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        // The last item has no semicolon after it; taking the text's end instead puts start past
        // the size and ends the loop.
        end = end == std::string::npos ? text.size() : end;
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const size_t first = item.find(':', 2);
        const std::string name = item.substr(2, first - 2);
        if (item[0] == 's') {
            // The old count is the index of the new last slot, so streams keep the order of the
            // text. Parameters below grow the same way.
            const uint32_t index = code.getStreamCount();
            EXPECT_EQ(code.setStreamCount(index + 1), PE_RESULT_NO_ERROR);
            EXPECT_EQ(code.setStream(index, name.c_str(),
                                     PRenderType::findRenderType(item.substr(first + 1).c_str()),
                                     kShaderParameterNoFormat),
                      PE_RESULT_NO_ERROR);
        } else {
            const size_t second = item.find(':', first + 1);
            const uint32_t index = code.getParameterCount();
            EXPECT_EQ(code.setParameterCount(index + 1), PE_RESULT_NO_ERROR);
            const auto type = static_cast<PShaderParameterType>(
                std::atoi(item.substr(first + 1, second - first - 1).c_str()));
            const auto format = static_cast<uint32_t>(std::atoi(item.substr(second + 1).c_str()));
            // With "p::4:37" the search from index 2 finds the colon at once and the name is
            // empty. The fields are then written directly, because setParameter would give the
            // parameter a name.
            if (name.empty()) {
                code.parameters[index].type = type;
                code.parameters[index].format = format;
            } else {
                EXPECT_EQ(code.setParameter(index, name.c_str(), type, format), PE_RESULT_NO_ERROR);
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

void ShaderFixture::SetUp()
{
    // ASSERT returns from SetUp on failure, so the base fixture is not set up without the scene
    // module.
    ASSERT_EQ(registerEngineModule(getSceneEngineModule()), PE_RESULT_NO_ERROR);
    RenderTest::RenderFixture::SetUp();
    wind = std::make_unique<CustomWind>();
    handler = std::make_unique<TextCodeHandler>();
}

void ShaderFixture::TearDown()
{
    // The base fixture goes first, while the handler and the wind entry are still registered for
    // whatever it takes down; the two then go in reverse order of their creation.
    RenderTest::RenderFixture::TearDown();
    handler.reset();
    wind.reset();
}

PShaderProgram* makeProgram(PDatabase* database, const char* name, const char* text, uint32_t profileType)
{
    // Starting from an error means that a creation call that leaves the result untouched still
    // fails the check.
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    PShaderProgram* program = createShaderProgram(database, name, text, "main", kCgProfileUnknown,
                                                  profileType, &PShaderProgramCodeType::cgSource, &result, 0);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR) << name;
    return program;
}

namespace {

// The expectation only records a failure and the pointer is returned regardless. Callers here use
// it without a null check, so a failed creation shows first as this message.
template <typename T> T* make(PDatabase* database, const char* name)
{
    T* object = nullptr;
    EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR) << name;
    return object;
}

PTexture* makeTexture(PDatabase* database, const char* name)
{
    PTexture* texture = make<PTexture>(database, name);
    EXPECT_EQ(texture->initialise2D(2, 2, kTexelFormatU8x4, 1), PE_RESULT_NO_ERROR);
    return texture;
}

// Gives neighbouring arguments different values where it can, so a swapped or dropped field shows
// in a comparison. The front and back stencil states differ in every field for the same reason.
void stateOfEveryGroup(PShaderGroupPass& pass)
{
    pass.setBlendStateSeparate(true, 1, 0, 6, 7);
    pass.setBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    pass.setBlendEquation(2, 4);
    pass.setAlphaTestState(true, kCompareGreater, 0.5f);
    pass.setAlphaToDitherState(true, 3);
    pass.setDepthTestState(true, kCompareLequal);
    pass.setDepthWriteState(false);
    pass.setCullFaceState(2);
    pass.setPolygonFillState(1);
    pass.setPolygonOffsetState(true, 1.5f, -2.0f);
    pass.setColorMaskState(true, false, true, false);
    pass.setTwoSidedStencilState(true, {kCompareEqual, 1, 0xFF, 1, 2, 3, 0x0F},
                                 {kCompareNotEqual, 2, 0xF0, 4, 5, 6, 0xF0});
    pass.setPointSize(4.0f);
    pass.setPointTexCoordMask(5);
    pass.setNormalizeEnable(true);
    pass.setLineWidth(2.5f);
    pass.setClearMask(3);
}

} // namespace

// The assertions return from this function at the first failure and leave the database partly
// filled; a caller that needs complete data has to check for fatal failures itself.
void generateMaterials(PDatabase* database)
{
    PLinkHandler& handler = getDefaultLinkHandler();
    PTexture* diffuse = makeTexture(database, "diffuseMap");
    PTexture* target = makeTexture(database, "targetMap");
    PTexture* depth = makeTexture(database, "depthMap");
    PNode* lamp = make<PNode>(database, "lamp");

    // Yields two streams and four parameters, the last of them without a name.
    PShaderProgram* vertex =
        makeProgram(database, "vertexProgram",
                    "analyse:s:IN.position:Vertex;s:IN.uv:ST;p:mvp:20:30;p:uvMatrix:2:30;p:tint:1:3;p::4:37",
                    kShaderProfileTypeVertex);
    PShaderProgram* fragment =
        makeProgram(database, "fragmentProgram",
                    "analyse:p:diffuseMap:3:37;p:tint:1:3;p:wind:49:37;p:sun:4:37;p:fade:0:27;p:scale:0:0",
                    kShaderProfileTypeFragment);
    // A second code of binary bytes without a terminating zero, as an external compiler leaves it.
    const uint8_t binary[] = {0x7F, 'B', 'I', 'N', 0x00, 0xFF, 0x10};
    // The array holds a zero at index 4, so its length has to be passed: a string length would
    // stop after four of the seven bytes.
    ASSERT_EQ(fragment->addProgramCode(reinterpret_cast<const char*>(binary), nullptr, 7,
                                       kShaderProfileTypeFragment, &PShaderProgramCodeType::cgPlatformBinary,
                                       sizeof(binary)),
              PE_RESULT_NO_ERROR);
    // Code 0 is the analysed text and code 1 the binary just added. TextCodeHandler refuses this
    // code type, so its stream is filled in by hand.
    PShaderProgramCode* code = fragment->getCode(1);
    ASSERT_EQ(code->setStreamCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setStream(0, "colour", &PRenderType::color, kDataTypeUchar4), PE_RESULT_NO_ERROR);

    PShaderParameterObject* shared = make<PShaderParameterObject>(database, "sharedTint");
    shared->setVector4(Vector4(0.1f, 0.2f, 0.3f, 0.4f), kShaderParameterColor, kDataTypeFloat4);

    PResult result = PE_RESULT_UNKNOWN_ERROR;
    PShaderGroup* material = createShaderGroup(vertex, fragment, database, "material", &result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    // Four vertex and six fragment parameters make ten, but "tint" occurs in both programs with
    // the same type and format and counts once, which leaves nine. The unnamed parameter is one of
    // them.
    ASSERT_EQ(material->getParameterCount(), 9u);
    ASSERT_EQ(material->setParameterVector4ByName("tint", Vector4(1.0f, 0.5f, 0.25f, 1.0f), 0),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->setParameterMatrix4ByName("uvMatrix", Matrix4::rotationZ(0.5f), 0),
              PE_RESULT_NO_ERROR);
    // All four components are exact even in a 16-bit float, so a conversion to lower precision
    // loses nothing.
    ASSERT_EQ(material->setParameterVector4ByName("fade", Vector4(0.5f, 1.5f, -2.0f, 4.0f), 0),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->setParameterFloatByName("scale", 3.0f, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->setParameterTextureByName("diffuseMap", material, diffuse, 0, handler),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->setParameterLightByName("sun", material, lamp, 0, handler), PE_RESULT_NO_ERROR);
    // This is the second write to "tint": the plain vector was set above, and the link to the
    // shared object comes last.
    ASSERT_EQ(material->setParameterObjectLinkByName("tint", material, shared, 0, handler),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->addLayerByName("opaque"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->addLayerByName("shadow"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->setPassCount(2), PE_RESULT_NO_ERROR);
    // Pass 1 gets the full set of states with two-sided stencil, while pass 0 below gets just the
    // single stencil state, so both stencil forms occur in one group.
    stateOfEveryGroup(*material->getPass(1));
    ASSERT_EQ(material->getPass(1)->setRenderTarget(material, 1, target, 2, 1, handler), PE_RESULT_NO_ERROR);
    ASSERT_EQ(material->getPass(1)->setDepthRenderTarget(material, depth, 0, 0, handler), PE_RESULT_NO_ERROR);
    material->getPass(1)->setPassConfigMask(6);
    material->getPass(0)->setStencilState(true, {kCompareEqual, 1, 0xFF, 0, 0, 2, 0xFF});

    // This group is created without programs, so nothing supplies its stream inputs and they are
    // declared by hand.
    PShaderGroup* plain = make<PShaderGroup>(database, "plainGroup");
    ASSERT_EQ(plain->setPassCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(plain->setStreamInputCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(plain->setStreamInput(0, "ScreenVertex", &PRenderType::screenVertex), PE_RESULT_NO_ERROR);
    plain->setInstancesRequireSorting(true);
    plain->setDefaultRenderSortPriority(0x60000000u);

    // The instances come after the material's own values. The first overrides a vector, a texture
    // and an object link, the second a single float, so both a heavily and a barely changed
    // instance exist.
    PShaderInstance* first = material->createShaderInstance(database, "firstInstance", &result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_EQ(first->setParameterVector4ByName("tint", Vector4(0.0f, 1.0f, 0.0f, 1.0f), 0),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(first->setParameterObjectByName("diffuseMap", target, 0, handler), PE_RESULT_NO_ERROR);
    ASSERT_EQ(first->setParameterObjectLinkByName("fade", first, shared, 0, handler), PE_RESULT_NO_ERROR);
    PShaderInstance* second = material->createShaderInstance(database, "secondInstance", &result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setParameterFloatByName("scale", -1.0f, 0), PE_RESULT_NO_ERROR);
    // As loading leaves it: the group's class and the textures' names.
    second->updateRenderSortPriority();
    plain->createShaderInstance(database, "plainInstance", &result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
}

} // namespace ShaderTest
