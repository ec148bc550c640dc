/*
 * Builds a scene in code, saves its database to a file, loads it again and compares the drawn
 * picture with a golden one, so saving, loading, link resolving and drawing are tested in one run.
 * SceneBuilder creates the objects in the fixture's database, roundTrip() exchanges that database
 * for the loaded one, and render() finds the root and the camera in it by name. Pointers into the
 * built scene must not be used after roundTrip(), which is why the test looks up everything again.
 * The names given while building therefore have to match the names searched for later.
 */
#include "GLShaderTestSupport.h"
#include "GoldenImage.h"
#include "support/TempDir.h"

#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLShader.h"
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
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "scene/PTraversalContext.h"

#include <GL/gl.h>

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

// Per channel: room for rounding differences between Mesa versions, far below what a wrong state gives.
constexpr int kTolerance = 6;

// The scene of the first picture, built in code: a textured quad, a half-transparent textured
// quad in front of it (built-in groups 2 and 4), and a cube of a lit fixed-function material of its
// own, with one directional light, seen by one camera.
class SceneBuilder
{
public:
    // The builder only borrows the database. The objects are created in it, so the scene is still
    // there when the builder itself, a temporary in the test, has gone.
    explicit SceneBuilder(PDatabase* database) : database(database) {}

    void build()
    {
        root = make<PRootNode>("root");
        PCameraNode* camera = make<PCameraNode>("camera");
        camera->setAspect(64.0f / 48.0f);
        camera->setFOV(50.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(50.0f);
        addChild(root, camera);

        PLightNode* sun = make<PLightNode>("sun");
        (void)sun->setType(PLightType::Directional);
        sun->setColor(Vector4(1.0f, 0.9f, 0.8f, 1.0f));
        // Column 2 of the light's matrix is where the light comes from.
        sun->setLocalMatrix(
            Matrix4::lookAtFrame(Point3(0, 0, 0), Point3(-0.4f, -0.6f, -1.0f), Vector3(0, 1, 0)));
        addChild(root, sun);

        PTexture* checker = texture("checker", false);
        PTexture* glass = texture("glass", true);
        quad("backQuad", getBuiltInShaderGroup(2), checker, Vector3(-0.6f, 0.2f, -6.0f), 2.4f);
        // This quad lies nearer to the camera, at z = -4.5 against -6, so the part that overlaps
        // the checker blends with it.
        quad("frontQuad", getBuiltInShaderGroup(4), glass, Vector3(0.5f, -0.3f, -4.5f), 1.6f);
        cube();
    }

    PRootNode* root = nullptr;

private:
    template <typename T> T* make(const char* name)
    {
        T* object = nullptr;
        // ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded
        // here and the pointer stays null.
        EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR) << name;
        return object;
    }

    static void addChild(PNode* parent, PNode* child)
    {
        EXPECT_EQ(parent->addChild(child), PE_RESULT_NO_ERROR);
    }

    // 8 x 8 texels: a blue and yellow checker, or red glass of alpha 0.5.
    PTexture* texture(const char* name, bool glass)
    {
        auto* texture = make<PTexture>(name);
        texture->setAutomipmap(false);
        EXPECT_EQ(texture->initialise2D(8, 8, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
        uint8_t* texels = texture->getImageData(0);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                // Rows of 8 texels follow each other at four bytes a texel: texel (1, 2) starts at
                // byte (2 * 8 + 1) * 4 = 68.
                uint8_t* t = texels + (y * 8 + x) * 4;
                const bool light = ((x / 2) + (y / 2)) % 2 == 0;
                // The glass ignores the checker and gets one flat colour. Its alpha of 128 / 255
                // is 0.502, while the checker is fully opaque.
                const uint8_t rgba[4] = {static_cast<uint8_t>(glass ? 230 : (light ? 240 : 30)),
                                         static_cast<uint8_t>(glass ? 40 : (light ? 220 : 60)),
                                         static_cast<uint8_t>(glass ? 40 : (light ? 40 : 200)),
                                         static_cast<uint8_t>(glass ? 128 : 255)};
                std::memcpy(t, rgba, 4);
            }
        }
        // Nearest texels: the picture does not hang on the driver's filtering.
        texture->setMinFilter(0);
        texture->setMagFilter(0);
        return texture;
    }

    PRenderDataSource* source(const std::string& name, const std::vector<PDataBlockStreamType>& types,
                              const std::vector<float>& values, uint32_t vertices,
                              const std::vector<uint16_t>& indices)
    {
        return GLTest::makeDataSource(database, name, types, values, vertices, indices);
    }

    // A render node at position holding one instance of the group drawing the source, its stream
    // map set by hand (input k takes stream k).
    void instance(const std::string& name, PShaderGroup* group, PRenderDataSource* data,
                  PShaderInstance* material, const Vector3& position, const Point3& low, const Point3& high)
    {
        // The node is called after the instance with "Node" added; cube() relies on this to find
        // its node again as "cubeNode".
        auto* node = make<PRenderNode>((name + "Node").c_str());
        node->setLocalMatrix(Matrix4::translation(position));
        node->setBounds(low, high);
        addChild(root, node);
        auto* draw = make<PRenderStreamInstance>(name.c_str());
        PLinkHandler& handler = getDefaultLinkHandler();
        EXPECT_EQ(draw->setShaderInstance(material, false), PE_RESULT_NO_ERROR);
        // The same data source supplies the vertex streams and the indices.
        EXPECT_EQ(draw->addSource(data, handler), PE_RESULT_NO_ERROR);
        EXPECT_EQ(draw->setIndices(data, handler), PE_RESULT_NO_ERROR);
        // Because inputs and streams are paired by number, each source has to list its streams in
        // the order of its group's inputs, with the position first.
        for (uint32_t k = 0; k < group->getStreamInputCount(); ++k) {
            EXPECT_EQ(draw->setStreamMapEntry(k, 0, k), PE_RESULT_NO_ERROR);
        }
        EXPECT_EQ(draw->buildStreamMap(), PE_RESULT_NO_ERROR);
        EXPECT_EQ(node->addRenderInstance(draw), PE_RESULT_NO_ERROR);
    }

    void quad(const std::string& name, PShaderGroup* group, PTexture* image, const Vector3& at, float size)
    {
        // A failed ASSERT leaves quad() only; build() goes on with the next object and the test is
        // marked as failed.
        ASSERT_NE(group, nullptr);
        const float h = size * 0.5f;
        // Four corners, anticlockwise from the lower left, each with a position and texture
        // coordinates: 4 * 5 = 20 values. For a size of 2.4, h is 1.2, so the first corner is
        // (-1.2, -1.2, 0) with (0, 0) and the third is (1.2, 1.2, 0) with (1, 1).
        const std::vector<float> values = {-h, -h, 0, 0, 0, h, -h, 0, 1, 0, h, h, 0, 1, 1, -h, h, 0, 0, 1};
        // The two triangles share the diagonal from corner 0 to corner 2.
        PRenderDataSource* data = source(
            name + "Data", {{kDataTypeFloat3, &PRenderType::vertex}, {kDataTypeFloat2, &PRenderType::st}},
            values, 4, {0, 1, 2, 0, 2, 3});
        PResult result = PE_RESULT_NO_ERROR;
        PShaderInstance* material =
            group->createShaderInstance(database, (name + "Material").c_str(), &result);
        ASSERT_NE(material, nullptr);
        // Parameter 0 is taken as the texture for both built-in groups used in build().
        EXPECT_EQ(material->setParameterTexture(0, material, image, getDefaultLinkHandler()),
                  PE_RESULT_NO_ERROR);
        instance(name, group, data, material, at, Point3(-h, -h, 0), Point3(h, h, 0));
    }

    void cube()
    {
        auto* group = make<PShaderGroup>("litMaterial");
        EXPECT_EQ(group->setStreamInputCount(2), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(0, "position", &PRenderType::vertex), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(1, "normal", &PRenderType::normal), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterCount(2), PE_RESULT_NO_ERROR);
        // The position of each definition matters: the mapping array further down refers to the
        // parameters by these numbers, diffuse as 0 and emission as 1.
        EXPECT_EQ(group->setParameterDefinition(0, "diffuse", kShaderParameterColor, kDataTypeFloat4),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setParameterDefinition(1, "emission", kShaderParameterColor, kDataTypeFloat3),
                  PE_RESULT_NO_ERROR);
        // The cube's material sets no parameter of its own, so its colours come from these values
        // in the group.
        EXPECT_EQ(group->setParameterVector4(0, Vector4(0.3f, 0.8f, 0.4f, 1.0f)), PE_RESULT_NO_ERROR);
        // Emission is defined with three floats but set through the four-float call. Black means
        // that the cube adds no light of its own, so its shading comes from the lighting.
        EXPECT_EQ(group->setParameterVector4(1, Vector4(0.0f, 0.0f, 0.0f, 0.0f)), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        group->getPass(0)->setCullFaceState(1);
        EXPECT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
        // The cast relies on the shader just created being the first one of this new group.
        auto* shader = static_cast<PCoreGLShader*>(group->getFirstShader());
        // Entry k says which fixed-function colour group parameter k feeds, so the order has to
        // follow the definitions above. The test reads entry 0 back after loading.
        const uint32_t parameters[] = {kFixedParameterDiffuse, kFixedParameterEmission};
        EXPECT_EQ(shader->setPassParameterMappings(0, parameters), PE_RESULT_NO_ERROR);
        // One light matches the single sun of the scene. This count is also read back from the
        // loaded file.
        shader->getPass(0)->fixedState->setLightCount(1);

        std::vector<float> values;
        std::vector<uint16_t> indices;
        // Without texture coordinates a vertex has 3 + 3 = 6 floats, so the 24 vertices take 144
        // values, which fits the two stream types given below.
        GLTest::cubeMesh(false, values, indices);
        PRenderDataSource* data = source(
            "cubeData", {{kDataTypeFloat3, &PRenderType::vertex}, {kDataTypeFloat3, &PRenderType::normal}},
            values, 24, indices);
        PResult result = PE_RESULT_NO_ERROR;
        PShaderInstance* material = group->createShaderInstance(database, "cubeMaterial", &result);
        ASSERT_NE(material, nullptr);
        instance("cube", group, data, material, Vector3(-1.2f, -0.6f, -4.0f), Point3(-0.6f, -0.6f, -0.6f),
                 Point3(0.6f, 0.6f, 0.6f));
        auto* node = static_cast<PNode*>(database->findObject("cubeNode"));
        // instance() has set a translation only. This replaces it with the same position plus a
        // turn, first about x by 0.5 and then about y by 0.6, so that several faces of the cube
        // are seen at different angles to the light.
        node->setLocalMatrix(Matrix4::translation(Vector3(-1.2f, -0.6f, -4.0f)) * Matrix4::rotationY(0.6f) *
                             Matrix4::rotationX(0.5f));
    }

    PDatabase* database;
};

class PCoreGLSceneTest : public GLTest::GLShaderFixture
{
protected:
    // The scene's database saved into a file, removed, and loaded again from that file.
    PDatabase* roundTrip(TestSupport::TempDir& folder)
    {
        const std::string directory = "file:" + folder.path().string();
        // Saving has to come before the removal below, because from then on the file holds the
        // only copy of the scene.
        EXPECT_EQ(database->saveToFile("scene.ruvv", directory.c_str(), true), PE_RESULT_NO_ERROR);
        // The fixture's database is gone from here on; the loaded one takes its place.
        (void)PDatabaseRegistry::removeDatabase(database->getId());
        // Cleared so that the fixture is not left with a pointer to the removed database.
        database = nullptr;
        const uint32_t id = PDatabase::loadDatabase("scene.ruvv", directory.c_str(), nullptr);
        EXPECT_NE(id, 0u);
        // Links are resolved here rather than on a loading thread.
        (void)PLinkResolver::resolvePendingLinksOfDatabase(id);
        // An id of 0 means that loading failed. The caller then gets null and stops at its own
        // check.
        return id != 0 ? PDatabaseRegistry::getDatabase(id) : nullptr;
    }

    GLTest::RgbImage render(PDatabase* scene)
    {
        // The names are those given in SceneBuilder::build(); the pointers from that time belong
        // to the removed database.
        auto* root = static_cast<PRootNode*>(scene->findObject("root"));
        auto* camera = static_cast<PCameraNode*>(scene->findObject("camera"));
        EXPECT_NE(root, nullptr);
        EXPECT_NE(camera, nullptr);
        // EXPECT_NE does not stop the function, so a missing node is handled here before
        // drawScene() can use it. The empty picture returned instead is left for the size checks
        // in the test.
        if (root == nullptr || camera == nullptr) {
            return {};
        }
        return GLTest::drawScene(*renderInterface, root, camera);
    }
};

TEST_F(PCoreGLSceneTest, ASavedAndLoadedSceneDrawsTheGoldenPicture)
{
    SceneBuilder(database).build();
    // The folder belongs to the test rather than to roundTrip(), so it stays in place while the
    // loaded scene is in use.
    TestSupport::TempDir folder;
    PDatabase* scene = roundTrip(folder);
    ASSERT_NE(scene, nullptr);
    // The lit material came back with its fixed-function state from the file.
    auto* lit = static_cast<PShaderGroup*>(scene->findObject("litMaterial"));
    ASSERT_NE(lit, nullptr);
    // The shader is looked up by its class descriptor, which is what makes the cast to
    // PCoreGLShader valid.
    auto* shader = static_cast<PCoreGLShader*>(lit->findShader(&PCoreGLShader::classDescriptor));
    ASSERT_NE(shader, nullptr);
    // The state is reached through a pointer, so it has to be checked before the two values are
    // read from it.
    ASSERT_NE(shader->getPass(0)->fixedState, nullptr);
    EXPECT_EQ(shader->getPass(0)->fixedState->getLightCount(), 1u);
    EXPECT_EQ(shader->getPass(0)->fixedState->getParameterMapping(0), kFixedParameterDiffuse);

    const GLTest::RgbImage image = render(scene);
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 48u);
    const std::string verdict = GLTest::compareWithGolden("first_picture", image, kTolerance);
    // EXPECT_TRUE lets the test carry on after a wrong picture, so the loaded database is still
    // removed from the registry.
    EXPECT_TRUE(verdict.empty()) << verdict;
    (void)PDatabaseRegistry::removeDatabase(scene->getId());
}

} // namespace
