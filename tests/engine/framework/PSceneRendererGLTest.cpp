/*
 * Draws a small zoned scene through a real GL window and compares the frame with a stored image. A
 * builder fills a database with a camera, two zones and five coloured squares; the application
 * then renders that database through its own hook. A second render walks the same scene from the
 * root, to prove that the mesh missing from the first frame was left out by the zone rule and not
 * by its position. The window must exist before the render interface is used, and the scene before
 * the application is given its database.
 */
#include "SceneGLTestSupport.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/FWGLWindow.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PExtraGeometry.h"
#include "framework/PExtraRenderInstances.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLShader.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"
#include "support/MakeObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Per channel: room for rounding differences between Mesa versions, far below what a wrong state gives.
constexpr int kTolerance = 6;
// The stored image is compared with a frame of this size, so changing either number calls for a
// new image.
constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;

// The scene: a camera inside the zone "hall" with three meshes at different depths (two opaque
// ones and a half-transparent one in front), the zone "cellar" elsewhere whose mesh lies in view,
// and a mesh in view outside every zone. Only the hall's meshes may show. Meshes are built with the
// convenience library's data source and render instance creators.
class ZoneScene
{
public:
    // Keeps just the pointer; the database must outlive the builder, while the builder may go as
    // soon as build() returns.
    explicit ZoneScene(PDatabase* database) : database(database) {}

    // Builds the tree from the root down. The assertions return from this function alone, so a
    // failure here is recorded but does not stop the calling test.
    void build()
    {
        auto* root = make<PRootNode>("root");
        ASSERT_EQ(database->addScene(root), PE_RESULT_NO_ERROR);
        auto* camera = make<PCameraNode>("camera");
        camera->setFOV(50.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(50.0f);
        // With the near plane at 0.5 its centre is at z = 1.5, well inside the hall's range of -20
        // to 5 and far from the cellar, which lies below y = -40.
        camera->setLocalMatrix(Matrix4::translation(Vector3(0, 0, 2)));
        ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
        PNode* hall = zone("hall", root, Point3(-20, -20, -20), Point3(20, 20, 5));
        PNode* cellar = zone("cellar", root, Point3(-20, -60, -20), Point3(20, -40, 5));

        // One group for the opaque colours and one for the glass: blending and sorting are set on
        // the group, so they can't differ between materials that share it.
        PShaderGroup* plain = colourGroup("plainColour", false);
        PShaderGroup* glass = colourGroup("glassColour", true);
        // Distances from the camera are 10, 7 and 4 for back, middle and front, so the glass has
        // both opaque squares behind it in depth.
        quad("back", hall, colour(plain, "blue", Vector4(0.1f, 0.2f, 0.9f, 1)), Vector3(-0.8f, 0.3f, -8),
             5.0f);
        quad("middle", hall, colour(plain, "green", Vector4(0.2f, 0.8f, 0.3f, 1)), Vector3(0.9f, -0.4f, -5),
             2.5f);
        quad("front", hall, colour(glass, "redGlass", Vector4(0.9f, 0.15f, 0.15f, 0.5f)),
             Vector3(0.2f, 0, -2), 1.4f);
        // Its position is inside the hall's box although its parent is the cellar. It is the place
        // in the tree, not the place in space, that must keep it out of the picture.
        quad("hidden", cellar, colour(plain, "yellow", Vector4(0.9f, 0.9f, 0.1f, 1)),
             Vector3(-1.5f, -0.8f, -3), 1.0f);
        // Hangs directly below the root, so a walk that starts at the hall doesn't reach it. The
        // second render in the test looks for its pure white.
        quad("outside", root, colour(plain, "white", Vector4(1, 1, 1, 1)), Vector3(1.6f, 1.0f, -3), 1.0f);
    }

private:
    template <typename T> T* make(const std::string& name)
    {
        return TestSupport::makeObject<T>(database, name);
    }

    // Makes a node that stops walks coming from above and carries the box tested against the
    // camera. The box is not fitted to the children. Like the other helpers that return a value it
    // uses EXPECT, since ASSERT can only be used in functions returning void.
    PNode* zone(const char* name, PNode* parent, const Point3& low, const Point3& high)
    {
        auto* node = make<PNode>(name);
        node->setStopTraversal(true);
        node->setBounds(low, high);
        EXPECT_EQ(parent->addChild(node), PE_RESULT_NO_ERROR);
        return node;
    }

    // An unlit fixed-function group drawing positions in one colour; the glass one blends by the
    // colour's alpha and has its instances sorted.
    PShaderGroup* colourGroup(const char* name, bool blended)
    {
        auto* group = make<PShaderGroup>(name);
        EXPECT_EQ(group->setStreamInputCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(0, "position", &PRenderType::vertex), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(0, "colour", kShaderParameterColor, kDataTypeFloat4),
                  PE_RESULT_NO_ERROR);
        // The pass has to exist before its blend state can be set below.
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        if (blended) {
            // The engine's blend factors 6 and 7: source alpha, one minus source alpha.
            group->getPass(0)->setBlendState(true, 6, 7);
            group->setInstancesRequireSorting(true);
        }
        EXPECT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
        // The cast holds because the call above has just given the group a fixed-function GL
        // shader as its first one.
        auto* shader = static_cast<PCoreGLShader*>(group->getFirstShader());
        // Ties group parameter 0, "colour", to the fixed-function colour for pass 0; this is how
        // the value set on a material reaches the drawing.
        const uint32_t parameters[] = {kFixedParameterColor};
        EXPECT_EQ(shader->setPassParameterMappings(0, parameters), PE_RESULT_NO_ERROR);
        return group;
    }

    PShaderInstance* colour(PShaderGroup* group, const char* name, const Vector4& value)
    {
        PShaderInstance* material = group->createShaderInstance(database, name, nullptr);
        EXPECT_NE(material, nullptr);
        if (material != nullptr) {
            // Index 0 is the group's only parameter, the colour.
            EXPECT_EQ(material->setParameterVector4(0, value), PE_RESULT_NO_ERROR);
        }
        return material;
    }

    // A square of the given size facing the camera: a render node below parent holding one render
    // instance of the material.
    void quad(const std::string& name, PNode* parent, PShaderInstance* material, const Vector3& at,
              float size)
    {
        ASSERT_NE(material, nullptr);
        const Extra::StreamDefinition positions[] = {{kDataTypeFloat3, &PRenderType::vertex}};
        PResult result = PE_RESULT_NO_ERROR;
        // Asks for 4 vertices and 6 indices of 16 bits; the two copies below must match these
        // sizes exactly, 48 and 12 bytes.
        PRenderDataSource* data =
            Extra::createRenderDataSource(database, (name + "Data").c_str(), 4, 6, kDataTypeUshort,
                                          kPrimitiveTriangles, 1, positions, &result);
        ASSERT_NE(data, nullptr) << result;
        // Corners are centred on the origin, so size 5 gives coordinates from -2.5 to 2.5 and the
        // node's matrix alone places the square.
        const float h = size * 0.5f;
        const float corners[] = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
        std::memcpy(data->getStream(0)->getDataBlock()->getData(), corners, sizeof corners);
        PRenderIndexSource* indices = data->getIndexSource();
        ASSERT_NE(indices, nullptr);
        // Two triangles sharing the diagonal from corner 0 to corner 2, both counter-clockwise as
        // seen from +z, where the camera is.
        const uint16_t triangles[] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indices->getIndices(), triangles, sizeof triangles);
        // Must follow the copy, as the range is worked out from the indices.
        ASSERT_EQ(indices->computeIndexRange(), PE_RESULT_NO_ERROR);

        auto* node = make<PRenderNode>(name + "Node");
        node->setLocalMatrix(Matrix4::translation(at));
        // The box is in the node's own space, before the translation, and flat in z like the
        // square.
        node->setBounds(Point3(-h, -h, 0), Point3(h, h, 0));
        ASSERT_EQ(parent->addChild(node), PE_RESULT_NO_ERROR);
        ASSERT_EQ(Extra::createRenderInstance(node, data, material), PE_RESULT_NO_ERROR);
    }

    PDatabase* database;
};

using PSceneRendererGLTest = SceneGLTest::SceneGLFixture;

// Covers the whole path from the application's Render() to the pixels, then repeats the drawing
// without zones as a cross-check.
TEST_F(PSceneRendererGLTest, TheApplicationsRenderHookDrawsTheZoneHoldingTheCamera)
{
    // The window reads its size from the application's display info, so the fields are filled in
    // before it is made.
    PApplication application;
    application.getDisplayInfo().mode = 0;
    application.getDisplayInfo().width = kWidth;
    application.getDisplayInfo().height = kHeight;
    auto window =
        std::make_unique<FWGLWindow>(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    ASSERT_TRUE(window->isInitialised());
    PRenderInterface* renderInterface = application.getRenderInterface();
    ASSERT_NE(renderInterface, nullptr);
    ASSERT_EQ(application.getWidth(), kWidth);
    ASSERT_EQ(application.getHeight(), kHeight);

    uint32_t databaseId = 0;
    ASSERT_EQ(PDatabase::createDatabase("zoneScene", nullptr, databaseId), PE_RESULT_NO_ERROR);
    ZoneScene(PDatabaseRegistry::getDatabase(databaseId)).build();
    application.setSceneDatabase(databaseId);

    // A dark background that none of the mesh colours equals.
    renderInterface->setClearColour(0.1f, 0.1f, 0.15f, 1.0f);
    (void)renderInterface->setDepthTest(1, kCompareLequal);
    (void)renderInterface->setDepthMask(1);
    ASSERT_TRUE(application.Render());

    const GLTest::RgbImage image = readFrame(renderInterface);
    const std::string verdict = GLTest::compareWithGolden("zone_scene", image, kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    // The mesh outside every zone is in view: a walk from the root (which enters no zone) shows it.
    const PRenderBackEnd& backEnd = getCoreGLRenderBackEnd();
    // Here the scene renderer is called directly and not through the application, so the test
    // opens and closes the scene itself.
    backEnd.beginScene(renderInterface, 3);
    ASSERT_EQ(
        Extra::renderDatabase(databaseId, renderInterface, kWidth, kHeight, 0xFFFFFFFFu, nullptr, nullptr),
        PE_RESULT_NO_ERROR);
    backEnd.endScene(renderInterface);
    const GLTest::RgbImage rootWalk = readFrame(renderInterface);
    size_t white = 0;
    // Pixels are packed as three bytes each; the bound keeps the last read inside the data.
    for (size_t i = 0; i + 2 < rootWalk.pixels.size(); i += 3) {
        // Adds one for each pure white pixel. The other meshes and the background have at least
        // one channel below full, so a match can only come from the "outside" mesh.
        white += rootWalk.pixels[i] == 255 && rootWalk.pixels[i + 1] == 255 && rootWalk.pixels[i + 2] == 255;
    }
    EXPECT_GT(white, 0u);

    // The application gives up the database before it is removed, and the window, which the render
    // interface depends on, closes last.
    application.setSceneDatabase(0);
    (void)PDatabaseRegistry::removeDatabase(databaseId);
    window->close();
}

} // namespace
