/*
 * Draws small scenes through a vertex and a fragment program and judges the resulting pixels. The
 * fixture holds a root, a camera and a cube node; addCube() ties a shader group, a material and
 * the cube's vertex data together under the root, and drawAt() poses the cube and returns the
 * picture. One test compares two poses of a lit, textured cube with golden pictures. The other
 * lets the vertex program check matrices against each other and reads the answer from the centre
 * pixel. The root must exist before addCube() runs, and addCube() must have set the node before
 * drawAt() is called.
 */
#include "GLShaderTestSupport.h"
#include "GoldenImage.h"
#include "ProgramTestSupport.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Per channel, as for the fixed-function picture.
constexpr int kTolerance = 6;

// The node pointers start out null and are filled either by build() or by the test itself, so a
// test with its own programs can skip build() and still use addCube() and drawAt().
class PCoreGLProgramSceneTest : public GLTest::GLShaderFixture
{
protected:
    // A textured cube lit by one light, drawn with the lit program pair.
    void build()
    {
        root = make<PRootNode>("root");
        camera = make<PCameraNode>("camera");
        // The aspect is that of the 64 x 48 picture the tests expect, about 1.333, so the cube is
        // not stretched.
        camera->setAspect(64.0f / 48.0f);
        camera->setFOV(50.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(50.0f);
        // A failed ASSERT leaves build() only, not the test that called it. Until addCube()
        // creates the node, such an early return leaves the node pointer null, which the test
        // checks.
        ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
        auto* sun = make<PLightNode>("sun");
        (void)sun->setType(PLightType::Directional);
        sun->setColor(Vector4(1.0f, 0.95f, 0.85f, 1.0f));
        // Column 2 of the light's matrix points at where the light comes from.
        sun->setLocalMatrix(
            Matrix4::lookAtFrame(Point3(0, 0, 0), Point3(-0.5f, -0.7f, -1.0f), Vector3(0, 1, 0)));
        ASSERT_EQ(root->addChild(sun), PE_RESULT_NO_ERROR);

        PShaderProgram* vertex =
            GLTest::makeSourceProgram(database, "litVertex", GLTest::kLitVertexProgram, 1);
        PShaderProgram* fragment =
            GLTest::makeSourceProgram(database, "litFragment", GLTest::kLitFragmentProgram, 2);
        PShaderGroup* group = GLTest::makeProgramGroup(database, "litProgram", vertex, fragment);
        ASSERT_NE(group, nullptr);
        // cube() supplies three streams, and addCube() maps one of them to each input of the
        // group, so the counts have to agree here.
        ASSERT_EQ(group->getStreamInputCount(), 3u);
        PResult result = PE_RESULT_NO_ERROR;
        PShaderInstance* material = group->createShaderInstance(database, "cubeMaterial", &result);
        ASSERT_NE(material, nullptr);
        const int32_t tint = group->findParameter("tint", 0);
        const int32_t map = group->findParameter("diffuseMap", 0);
        // A negative index has to be caught before the casts to uint32_t below, which would turn
        // -1 into 4294967295.
        ASSERT_GE(tint, 0);
        ASSERT_GE(map, 0);
        ASSERT_EQ(material->setParameterVector4(static_cast<uint32_t>(tint), Vector4(1.0f, 0.9f, 0.8f, 1.0f)),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(material->setParameterTexture(static_cast<uint32_t>(map), material, checker(),
                                                getDefaultLinkHandler()),
                  PE_RESULT_NO_ERROR);

        addCube(group, material);
    }

    // The cube drawn with a material of the group, which reads its first streams from position,
    // normal and texture coordinates.
    void addCube(PShaderGroup* group, PShaderInstance* material)
    {
        node = make<PRenderNode>("cubeNode");
        node->setBounds(Point3(-0.7f, -0.7f, -0.7f), Point3(0.7f, 0.7f, 0.7f));
        ASSERT_EQ(root->addChild(node), PE_RESULT_NO_ERROR);
        auto* draw = make<PRenderStreamInstance>("cube");
        PLinkHandler& handler = getDefaultLinkHandler();
        PRenderDataSource* data = cube();
        ASSERT_EQ(draw->setShaderInstance(material, false), PE_RESULT_NO_ERROR);
        // One data source serves the draw twice, as the source of the vertex streams and as the
        // source of the indices.
        ASSERT_EQ(draw->addSource(data, handler), PE_RESULT_NO_ERROR);
        ASSERT_EQ(draw->setIndices(data, handler), PE_RESULT_NO_ERROR);
        // Input k takes stream k, so the streams listed in cube() must stand in the order of the
        // group's inputs. The loop runs over the inputs, not the streams: a program that reads
        // just the position uses the first stream and leaves the others unmapped.
        for (uint32_t k = 0; k < group->getStreamInputCount(); ++k) {
            ASSERT_EQ(draw->setStreamMapEntry(k, 0, k), PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(draw->buildStreamMap(), PE_RESULT_NO_ERROR);
        ASSERT_EQ(node->addRenderInstance(draw), PE_RESULT_NO_ERROR);
    }

    GLTest::RgbImage drawAt(float angle)
    {
        // The product applies from right to left: the cube turns about y by the angle, tilts 0.45
        // radians about x and then moves to z = -3.2. The corners of its bounds lie at most 0.7 *
        // sqrt(3) = 1.21 from its centre, so seen from the origin it spans depths of about 1.99 to
        // 4.41, well inside the near and far planes of 0.5 and 50.
        node->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -3.2f)) * Matrix4::rotationX(0.45f) *
                             Matrix4::rotationY(angle));
        return GLTest::drawScene(*renderInterface, root, camera);
    }

    PRootNode* root = nullptr;
    PCameraNode* camera = nullptr;
    PRenderNode* node = nullptr;

private:
    // 8 x 8 texels of an orange and teal checker, sampled nearest.
    PTexture* checker()
    {
        auto* texture = make<PTexture>("checker");
        texture->setAutomipmap(false);
        EXPECT_EQ(texture->initialise2D(8, 8, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
        uint8_t* texels = texture->getImageData(0);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                // Integer division groups the texels into squares of 2 x 2. Texel (2, 1) gives 1 +
                // 0 = 1, which is odd, so it is teal; texel (3, 2) gives 1 + 1 = 2, so it is
                // orange.
                const bool light = ((x / 2) + (y / 2)) % 2 == 0;
                const uint8_t rgba[4] = {static_cast<uint8_t>(light ? 250 : 20),
                                         static_cast<uint8_t>(light ? 150 : 140),
                                         static_cast<uint8_t>(light ? 40 : 150), 255};
                // Rows follow each other without padding at four bytes a texel: texel (3, 2)
                // starts at byte (2 * 8 + 3) * 4 = 76.
                std::memcpy(texels + (y * 8 + x) * 4, rgba, 4);
            }
        }
        texture->setMinFilter(0);
        texture->setMagFilter(0);
        return texture;
    }

    // 24 vertices of position, normal and texture coordinates, 36 indices.
    PRenderDataSource* cube()
    {
        std::vector<float> values;
        std::vector<uint16_t> indices;
        GLTest::cubeMesh(true, values, indices);
        // The stream types describe one vertex of 3 + 3 + 2 = 8 floats, so 24 vertices take 192
        // values. They have to match the layout cubeMesh() writes when it is asked for texture
        // coordinates.
        return GLTest::makeDataSource(database, "cubeData",
                                      {{kDataTypeFloat3, &PRenderType::vertex},
                                       {kDataTypeFloat3, &PRenderType::normal},
                                       {kDataTypeFloat2, &PRenderType::st}},
                                      values, 24, indices);
    }
};

TEST_F(PCoreGLProgramSceneTest, ALitTexturedRotatingMeshDrawsTheGoldenPictures)
{
    build();
    // Stops here if build() gave up before creating the node, since drawAt() dereferences it.
    ASSERT_NE(node, nullptr);
    const struct
    {
        float angle;
        const char* golden;
    } frames[] = {{0.5f, "program_mesh_a"}, {1.3f, "program_mesh_b"}};
    // The scene is built once and drawn twice, so the second picture also shows that a changed
    // node matrix reaches the program on a later draw.
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.golden);
        const GLTest::RgbImage image = drawAt(frame.angle);
        ASSERT_EQ(image.width, 64u);
        ASSERT_EQ(image.height, 48u);
        // An empty verdict means a match; otherwise the text says what differs and is printed with
        // the failure.
        const std::string verdict = GLTest::compareWithGolden(frame.golden, image, kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
    }
}

// A program that reads the derived matrices (inverses and products of the object's, the camera's and
// the projection's) gets each one right: multiplied with the matrix it derives from, each gives the
// identity, and the cube is drawn white. A channel darkens for every wrong matrix: red for the
// object's inverse, green for the camera's, blue for the model-view's. The object and the camera are
// both moved and turned, so no matrix is the identity itself.
TEST_F(PCoreGLProgramSceneTest, AProgramReadingDerivedMatricesGetsEachOneRight)
{
    // offIdentity() adds up the absolute differences of all 16 elements from the identity. Twenty
    // times that sum is taken off white and limited to 1, so a total error of 0.05 already turns a
    // channel black. The limit of 250 checked below leaves room for an error of roughly 5 / 255 /
    // 20 = 0.001, enough for float rounding.
    const char* const vertexSource = R"(#version 120
attribute vec4 position : POSITION;
uniform mat4 mvp : MODELVIEWPROJ;
uniform mat4 world : MODEL;
uniform mat4 worldInverse : MODELI;
uniform mat4 view : VIEW;
uniform mat4 viewInverse : VIEWI;
uniform mat4 modelView : MODELVIEW;
uniform mat4 modelViewInverse : MODELVIEWI;
varying vec3 shade : COLOR0;
float offIdentity(mat4 m)
{
    mat4 d = m - mat4(1.0);
    return dot(abs(d[0]) + abs(d[1]) + abs(d[2]) + abs(d[3]), vec4(1.0));
}
void main()
{
    shade = vec3(1.0) - min(vec3(offIdentity(worldInverse * world), offIdentity(viewInverse * view),
                                 offIdentity(modelViewInverse * modelView)) * 20.0, vec3(1.0));
    gl_Position = mvp * position;
}
)";
    const char* const fragmentSource = R"(#version 120
varying vec3 shade : COLOR0;
void main()
{
    gl_FragColor = vec4(shade, 1.0);
}
)";
    // The test makes its own root and camera instead of calling build(), because this program
    // needs neither a light nor a texture.
    root = make<PRootNode>("root");
    camera = make<PCameraNode>("camera");
    camera->setAspect(64.0f / 48.0f);
    camera->setFOV(50.0f);
    camera->setNearPlane(0.5f);
    camera->setFarPlane(50.0f);
    // The small turn nearly cancels the sideways step. Seen from this camera, the cube's centre
    // lies about 0.02 to the left, 0.3 down and 3.6 away, so the cube still covers the centre
    // pixel that is read below.
    camera->setLocalMatrix(Matrix4::translation(Vector3(0.2f, 0.3f, 0.4f)) * Matrix4::rotationY(0.05f));
    ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
    PShaderProgram* vertex = GLTest::makeSourceProgram(database, "derivedVertex", vertexSource, 1);
    PShaderProgram* fragment = GLTest::makeSourceProgram(database, "derivedFragment", fragmentSource, 2);
    PShaderGroup* group = GLTest::makeProgramGroup(database, "derivedProgram", vertex, fragment);
    ASSERT_NE(group, nullptr);
    PResult result = PE_RESULT_NO_ERROR;
    PShaderInstance* material = group->createShaderInstance(database, "derivedMaterial", &result);
    ASSERT_NE(material, nullptr);
    addCube(group, material);
    ASSERT_NE(node, nullptr);
    const GLTest::RgbImage image = drawAt(0.5f);
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 48u);
    // The picture holds three bytes a pixel, row after row. For 64 x 48 the centre starts at byte
    // (24 * 64 + 32) * 3 = 4704.
    const uint8_t* centre = &image.pixels[((image.height / 2) * image.width + image.width / 2) * 3];
    EXPECT_GE(centre[0], 250);
    EXPECT_GE(centre[1], 250);
    EXPECT_GE(centre[2], 250);
}

} // namespace
