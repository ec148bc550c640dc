/*
 * Draws one picture from three scene layers into the program's OpenGL window and compares the
 * frame read back with a stored golden image. The helpers make the inputs: a PNG and a model file
 * under the catalogue root, and a texture built inside the back layer. The test fills the layers
 * by different routes and checks the returned records as it goes. The records refer to objects
 * inside the layers' databases, so they are reset before those databases are released.
 */
#include "CatalogueTestRoot.h"
#include "PresentationGLEnvironment.h"

#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/Shader.h"

#include "Foundation/DatabaseHolds.h"

#include "../engine/framework/SceneGLTestSupport.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderInstance.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "scene/PRootNode.h"
#include "support/MakeObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;
using Vectormath::Aos::Vector4;

// Per channel: room for rounding differences between Mesa versions, far below what a wrong state gives.
constexpr int kTolerance = 6;

// The program's one window and catalogue are set up by its environment; the fixture only reads frames.
class PresentationGL : public SceneGLTest::SceneGLFixture
{
protected:
    // The empty overrides keep the base fixture's own set-up and tear-down from running, because
    // the window already stands and must outlast the test.
    void SetUp() override {}
    void TearDown() override {}
};

// An 8 x 8 checker of coral and teal, the colours of the two players.
void writeChecker(const std::filesystem::path& path)
{
    GLTest::RgbImage image;
    image.width = 8;
    image.height = 8;
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Halving the coordinates gives cells of 2 x 2 texels: (1, 1) sums to 0 and is coral,
            // (2, 0) sums to 1 and is teal, (2, 2) sums to 2 and is coral again.
            const bool coral = ((x / 2) + (y / 2)) % 2 == 0;
            image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(coral ? 240 : 40),
                                                     static_cast<uint8_t>(coral ? 120 : 170),
                                                     static_cast<uint8_t>(coral ? 100 : 160)});
        }
    }
    std::string error;
    ASSERT_TRUE(GLTest::writePng(path.string(), image, error)) << error;
}

// A model file "crate.ruvv" in the root's model folder: "RootNode" holding one lilac square drawn with
// the engine's untextured shader.
void writeCrateModel(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    uint32_t id = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("crate.ruvv", ("file:" + folder.string()).c_str(), id),
              Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    database->setLoaded();
    auto* root = TestSupport::makeObject<Ruviv::PNode>(database, "RootNode");
    Ruviv::PShaderInstance* lilac =
        Ruviv::getBuiltInShaderGroup(0)->createShaderInstance(database, "lilac", nullptr);
    ASSERT_NE(lilac, nullptr);
    ASSERT_EQ(lilac->setParameterVector4(0, Vector4(0.7f, 0.55f, 0.9f, 1.0f)), Ruviv::PE_RESULT_NO_ERROR);
    SceneGeometry geometry;
    // The stored y axis points up, so this square reaches from x 5 to 35 and from y 10 down to
    // -20, at depth 2.
    geometry.fromRectangles({Rectanglef(5, -10, 30, 30)}, 2.0f);
    std::unique_ptr<SceneGeometryNode> record(Scene::addGeometry(database, root, geometry, lilac, true));
    ASSERT_NE(record->renderNode, nullptr);
    ASSERT_EQ(Ruviv::Extra::saveDatabaseToFile(id, true), Ruviv::PE_RESULT_NO_ERROR);
    // The record takes its objects out of the database when it goes, so it must live until the
    // file is saved, and must go before the database it refers to is released.
    record.reset();
    releaseDatabase(id);
}

// A texture "stripes.png" made in the layer itself: four opaque bands of dusk colours.
void writeStripes(uint32_t layer)
{
    Ruviv::PDatabase* database = lockDatabase(layer, kDatabaseExclusive);
    auto* texture = TestSupport::makeObject<Ruviv::PTexture>(database, "stripes.png");
    texture->setAutomipmap(false);
    ASSERT_EQ(texture->initialise2D(4, 4, Ruviv::kTexelFormatU8x4, 0), Ruviv::PE_RESULT_NO_ERROR);
    const uint8_t bands[4][4] = {
        {250, 200, 170, 255}, {230, 150, 160, 255}, {170, 120, 180, 255}, {90, 80, 150, 255}};
    uint8_t* texels = texture->getImageData(0);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // Four bytes per texel and four texels per row: row 2, column 3 starts at byte (2 * 4
            // + 3) * 4 = 44.
            std::memcpy(texels + (y * 4 + x) * 4, bands[y], 4);
        }
    }
    texture->setMinFilter(0);
    texture->setMagFilter(0);
    unlockDatabase(layer);
}

// Walks the layer's textures inside a shared hold that ends before the count is returned. The
// count tells a lookup from a load: a second texture would mean that loadTexture had made a new
// one.
size_t countTextures(uint32_t layer)
{
    Ruviv::PDatabase* database = lockDatabase(layer, kDatabaseShared);
    size_t count = 0;
    for (Ruviv::PDatabaseListableIterator<Ruviv::PTexture> it(database); it.isValid(); it.next()) {
        ++count;
    }
    unlockDatabase(layer);
    return count;
}

uint32_t newLayer(const char* name)
{
    uint32_t id = 0;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one; after a failure the id is still handed back.
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
    return id;
}

TEST_F(PresentationGL, ThreeLayersOfQuadsATexturedQuadAndAClonedModelDrawTheGoldenPicture)
{
    const std::filesystem::path root = PresentationTest::getCatalogueRootFolder();
    writeChecker(root / "content/textures/checker.png");
    writeCrateModel(root / "content/models");
    const std::vector<uint32_t> layers = {newLayer("backLayer"), newLayer("middleLayer"),
                                          newLayer("frontLayer")};
    // The second argument is the index of the layer used when a call names none, here the back
    // one.
    Scene scene(layers, 0);
    setMainRenderDatabase(layers[0]);

    // Without a shader of its own a mesh gets a new instance of the catalogue's default shader and is
    // drawn through the transform network; its streams hold one element per vertex.
    SceneGeometry two;
    // Two rectangles of four corners make the 8 elements expected of the streams below. In stored
    // coordinates they span y 28 down to -22 and y -40 down to -88.
    two.fromRectangles({Rectanglef(-48, -28, 96, 50), Rectanglef(-48, 40, 96, 48)}, -2.0f);
    // A copy of the name, since the node is gone by the time the name is looked up after the
    // block.
    std::string fallbackNode;
    {
        std::unique_ptr<SceneGeometryNode> fallback(scene.addGeometryAsNode(two, nullptr, 0));
        ASSERT_NE(fallback->renderNode, nullptr);
        fallbackNode = fallback->renderNode->getName();
        ASSERT_NE(fallback->shader, nullptr);
        EXPECT_NE(fallback->modifierNetwork, nullptr);
        EXPECT_STREQ(fallback->shader->getShaderGroup()->getName(), "sceneaddgeometryasnode");
        Ruviv::PRenderDataSource* data = fallback->segmentSet->getRenderDataSource(0);
        for (uint32_t stream = 0; stream < 3; ++stream) {
            EXPECT_EQ(data->getStream(stream)->getElementCount(), 8u) << stream;
        }
    }
    EXPECT_EQ(scene.getRootNode(0)->getDatabase()->findObject(fallbackNode.c_str()), nullptr)
        << "the record takes its objects with it";

    // Back: two quads drawn through the transform network, as the game draws its meshes, with an
    // instance of a shader of the same programs, its texture and colour set by hand.
    Shader* backShader = ContentManager::getInstance().getShader("backdrop", "mesh_vert", "font_frag", false);
    Ruviv::PShaderInstance* backInstance = backShader->createShaderInstance();
    ASSERT_NE(backInstance, nullptr);
    std::unique_ptr<SceneGeometryNode> back(scene.addGeometryAsNode(two, backInstance, 0));
    ASSERT_NE(back->renderNode, nullptr);
    // An instance passed in by the caller is not entered in the record, whereas the fallback
    // record above held the one made for it.
    EXPECT_EQ(back->shader, nullptr);
    EXPECT_NE(back->modifierNetwork, nullptr);
    Ruviv::PShaderGroup* fontGroup = backShader->getGroup();
    const int32_t texture = fontGroup->findParameter("texture", 0);
    const int32_t colour = fontGroup->findParameter("tint", 0);
    // Checked before the casts below, where a negative index would become a huge unsigned one.
    ASSERT_GE(texture, 0);
    ASSERT_GE(colour, 0);
    // The texture must be in the layer before it is asked for. It is stored as "stripes.png" but
    // requested as "stripes", and the count of one shows that the existing object was returned.
    writeStripes(layers[0]);
    Ruviv::PTexture* stripes = scene.loadTexture("stripes", 1, 0);
    ASSERT_NE(stripes, nullptr);
    EXPECT_EQ(countTextures(layers[0]), 1u) << "the layer's own texture is found by name";
    ASSERT_EQ(backInstance->setParameterTexture(static_cast<uint32_t>(texture), backInstance, stripes,
                                                Ruviv::getDefaultLinkHandler()),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(
        backInstance->setParameterVector4(static_cast<uint32_t>(colour), Vector4(1.0f, 1.0f, 1.0f, 1.0f)),
        Ruviv::PE_RESULT_NO_ERROR);

    // Middle: a textured quad, as menus show pictures.
    Ruviv::PDatabase* middle = lockDatabase(layers[1], kDatabaseExclusive);
    // This static call gets the database itself instead of a layer index, and the test holds that
    // layer exclusively around it.
    std::unique_ptr<SceneGeometryNode> picture(
        Scene::addTexturedQuad(middle, scene.getRootNode(1), "checker", Rectanglef(-40, -20, 40, 40)));
    unlockDatabase(layers[1]);
    ASSERT_NE(picture->shader, nullptr);
    EXPECT_EQ(picture->shader->getShaderGroup(), Ruviv::getBuiltInShaderGroup(2));

    // Front: the catalogue's model cloned into the layer.
    Ruviv::PNode* crate = scene.addModel("crate", 2);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->getParent(), scene.getRootNode(2));
    EXPECT_EQ(crate->getDatabase()->getId(), layers[2]);

    Ruviv::PApplication& application = PresentationTest::getApplication();
    Ruviv::PRenderInterface* renderInterface = application.getRenderInterface();
    renderInterface->setClearColour(0.08f, 0.07f, 0.12f, 1.0f);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    backEnd.beginScene(renderInterface, 3);
    // The list order is the drawing order, back to front, and one begin and end pair encloses the
    // three layers so that they form a single frame.
    for (uint32_t layer : layers) {
        EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight, 0xFFFFFFFFu,
                                               nullptr, nullptr),
                  Ruviv::PE_RESULT_NO_ERROR);
    }
    backEnd.endScene(renderInterface);
    const GLTest::RgbImage image = readFrame(renderInterface);
    // An empty verdict means that the picture matches within the tolerance; otherwise its text
    // becomes the failure message.
    const std::string verdict = GLTest::compareWithGolden("presentation_layers", image, kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    // The remaining records go before their layers do. The cloned crate has no record and stays in
    // its layer.
    back.reset();
    picture.reset();
    for (uint32_t layer : layers) {
        releaseDatabase(layer);
    }
}

} // namespace
