#include "engine/render/gl/GoldenImage.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "framework/FWGLWindow.h"
#include "framework/FWInputRegistry.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "input/HeadlessInputBackEnd.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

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
constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;

// The scene: a camera inside the zone "hall" with three meshes at different depths (two opaque
// ones and a half-transparent one in front), the zone "cellar" elsewhere whose mesh lies in view,
// and a mesh in view outside every zone. Only the hall's meshes may show.
class ZoneScene
{
public:
    explicit ZoneScene(PDatabase* database) : database(database) {}

    void build()
    {
        auto* root = make<PRootNode>("root");
        ASSERT_EQ(database->addScene(root), PE_RESULT_NO_ERROR);
        auto* camera = make<PCameraNode>("camera");
        camera->setFOV(50.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(50.0f);
        camera->setLocalMatrix(Matrix4::translation(Vector3(0, 0, 2)));
        ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
        PNode* hall = zone("hall", root, Point3(-20, -20, -20), Point3(20, 20, 5));
        PNode* cellar = zone("cellar", root, Point3(-20, -60, -20), Point3(20, -40, 5));

        PShaderGroup* plain = getBuiltInShaderGroup(0);
        PShaderGroup* glass = getBuiltInShaderGroup(4);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(glass, nullptr);
        quad("back", hall, colour(plain, "blue", Vector4(0.1f, 0.2f, 0.9f, 1)), Vector3(-0.8f, 0.3f, -8), 5.0f);
        quad("middle", hall, colour(plain, "green", Vector4(0.2f, 0.8f, 0.3f, 1)), Vector3(0.9f, -0.4f, -5), 2.5f);
        quad("front", hall, textured(glass, "redGlass"), Vector3(0.2f, 0.0f, -2), 1.4f);
        quad("hidden", cellar, colour(plain, "yellow", Vector4(0.9f, 0.9f, 0.1f, 1)), Vector3(-1.5f, -0.8f, -3), 1.0f);
        quad("outside", root, colour(plain, "white", Vector4(1, 1, 1, 1)), Vector3(1.6f, 1.0f, -3), 1.0f);
    }

private:
    template <typename T> T* make(const std::string& name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject(name.c_str(), object), PE_RESULT_NO_ERROR) << name;
        return object;
    }

    PNode* zone(const char* name, PNode* parent, const Point3& low, const Point3& high)
    {
        auto* node = make<PNode>(name);
        node->setStopTraversal(true);
        node->setBounds(low, high);
        EXPECT_EQ(parent->addChild(node), PE_RESULT_NO_ERROR);
        return node;
    }

    PShaderInstance* colour(PShaderGroup* group, const char* name, const Vector4& value)
    {
        PShaderInstance* material = group->createShaderInstance(database, name, nullptr);
        EXPECT_NE(material, nullptr);
        if (material != nullptr) {
            EXPECT_EQ(material->setParameterVector4(0, value), PE_RESULT_NO_ERROR);
        }
        return material;
    }

    // 8 x 8 texels of red glass, alpha 0.5.
    PShaderInstance* textured(PShaderGroup* group, const char* name)
    {
        auto* texture = make<PTexture>(std::string(name) + "Texture");
        texture->setAutomipmap(false);
        EXPECT_EQ(texture->initialise2D(8, 8, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
        uint8_t* texels = texture->getImageData(0);
        for (uint32_t i = 0; i < 64; ++i) {
            const uint8_t rgba[4] = {230, 40, 40, 128};
            std::memcpy(texels + i * 4, rgba, 4);
        }
        texture->setMinFilter(0);
        texture->setMagFilter(0);
        PShaderInstance* material = group->createShaderInstance(database, name, nullptr);
        EXPECT_NE(material, nullptr);
        if (material != nullptr) {
            EXPECT_EQ(material->setParameterTexture(0, material, texture, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        }
        return material;
    }

    // A square of the given size facing the camera, as a render node below parent holding one
    // render stream instance of the material.
    void quad(const std::string& name, PNode* parent, PShaderInstance* material, const Vector3& at, float size)
    {
        ASSERT_NE(material, nullptr);
        PShaderGroup* group = material->getShaderGroup();
        const bool textured = group->getStreamInputCount() > 1;
        const float h = size * 0.5f;
        const std::vector<PDataBlockStreamType> types =
            textured ? std::vector<PDataBlockStreamType>{{kDataTypeFloat3, &PRenderType::vertex},
                                                         {kDataTypeFloat2, &PRenderType::st}}
                     : std::vector<PDataBlockStreamType>{{kDataTypeFloat3, &PRenderType::vertex}};
        const std::vector<float> values =
            textured ? std::vector<float>{-h, -h, 0, 0, 0, h, -h, 0, 1, 0, h, h, 0, 1, 1, -h, h, 0, 0, 1}
                     : std::vector<float>{-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
        auto* data = make<PRenderDataSource>(name + "Data");
        ASSERT_EQ(data->setInterleavedStreams(static_cast<uint32_t>(types.size()), types.data(), 4), PE_RESULT_NO_ERROR);
        std::memcpy(data->getStream(0)->getDataBlock()->getData(), values.data(), values.size() * sizeof(float));
        auto* indices = make<PRenderIndexSource>(name + "Indices");
        ASSERT_EQ(indices->setIndexFormat(getRenderDataType(kDataTypeUshort), 6, kPrimitiveTriangles), PE_RESULT_NO_ERROR);
        const uint16_t triangles[] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indices->getIndices(), triangles, sizeof triangles);
        ASSERT_EQ(indices->computeIndexRange(), PE_RESULT_NO_ERROR);
        data->setIndexSource(indices);

        auto* node = make<PRenderNode>(name + "Node");
        node->setLocalMatrix(Matrix4::translation(at));
        node->setBounds(Point3(-h, -h, 0), Point3(h, h, 0));
        ASSERT_EQ(parent->addChild(node), PE_RESULT_NO_ERROR);
        auto* draw = make<PRenderStreamInstance>(name);
        PLinkHandler& handler = getDefaultLinkHandler();
        ASSERT_EQ(draw->setShaderInstance(material, false), PE_RESULT_NO_ERROR);
        ASSERT_EQ(draw->addSource(data, handler), PE_RESULT_NO_ERROR);
        ASSERT_EQ(draw->setIndices(data, handler), PE_RESULT_NO_ERROR);
        for (uint32_t k = 0; k < group->getStreamInputCount(); ++k) {
            ASSERT_EQ(draw->setStreamMapEntry(k, 0, k), PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(draw->buildStreamMap(), PE_RESULT_NO_ERROR);
        ASSERT_EQ(node->addRenderInstance(draw), PE_RESULT_NO_ERROR);
    }

    PDatabase* database;
};

class PSceneRendererGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setInputBackEnd(&input);
        installCoreGLRenderBackEnd();
    }
    void TearDown() override
    {
        setRenderBackEnd(nullptr);
        setInputBackEnd(nullptr);
    }

    Platform::HeadlessInputBackEnd input;
};

TEST_F(PSceneRendererGLTest, TheApplicationsRenderHookDrawsTheZoneHoldingTheCamera)
{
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

    renderInterface->setClearColour(0.1f, 0.1f, 0.15f, 1.0f);
    (void)renderInterface->setDepthTest(1, kCompareLequal);
    (void)renderInterface->setDepthMask(1);
    ASSERT_TRUE(application.Render());

    const PRenderBackEnd& backEnd = getCoreGLRenderBackEnd();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    ASSERT_EQ(backEnd.getFrameBufferInfo(renderInterface, width, height, pitch), PE_RESULT_NO_ERROR);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    std::vector<uint8_t> rows(static_cast<size_t>(pitch) * height);
    ASSERT_EQ(backEnd.readFrameBuffer(renderInterface, rows.data()), PE_RESULT_NO_ERROR);
    // The frame's rows run from the bottom.
    GLTest::RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(&image.pixels[static_cast<size_t>(y) * width * 3], &rows[static_cast<size_t>(height - 1 - y) * pitch],
                    static_cast<size_t>(width) * 3);
    }
    const std::string verdict = GLTest::compareWithGolden("zone_scene", image, kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    application.setSceneDatabase(0);
    (void)PDatabaseRegistry::removeDatabase(databaseId);
    window->close();
}

} // namespace
