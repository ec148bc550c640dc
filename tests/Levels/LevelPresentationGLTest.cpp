/*
 * Runs level backgrounds, split geometry and gate back tiles through a core GL renderer and checks
 * node placement, shader parameters and finished frames. The fixture builds a scene with one
 * render database per draw layer, so a layer's index doubles as its draw order. Chunk plans
 * describe cells and split geometry, the level streams them in, and their nodes end up under the
 * scene's layer roots. The camera must be applied to the scene before the background is updated,
 * and both must happen before a frame is drawn. Frames are then compared with golden images and
 * searched for pixels nothing has covered.
 */
#include "LevelTestSupport.h"
#include "LevelGLSupport.h"
#include "SplitFile.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Levels/Background.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Levels/Split.h"
#include "Levels/WarpBackTile.h"

#include "Presentation/Camera.h"
#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/GameContext.h"
#include "Foundation/RootDirectory.h"

#include "../engine/framework/SceneGLTestSupport.h"
#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace LevelsTest;
using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr int kTolerance = 6;

// Two chunks of 120 x 150 cells side by side, a split band across rows 75-76. Chunk "a" has its up
// side above the split, with a vertical warp gate, a horizontal Pim gate and an upright Lox gate on the
// band and a tiktak run below it; chunk "b" has its up side below the split, a horizontal warp gate and
// a tiktak run above.
std::map<std::string, ChunkPlan> presentationPlans()
{
    std::map<std::string, ChunkPlan> plans;
    ChunkPlan& a = plans["a"];
    a.width = 120;
    a.height = 150;
    // Right and bottom edges are exclusive: this covers columns 0 to 119 and rows 0 to 74, ending
    // right where the band at row 75 starts.
    a.upSide = {edges(0, 0, 120, 75)};
    a.fill = [](LevelChunk& chunk) {
        // The position of a list decides what its rectangles become: split band, tiktak runs, Lox
        // gates, Pim gates, warp gates. Swapping two lists still gives a readable file but
        // different objects.
        BinaryFile file(splitFile({{edges(0, 75, 120, 77)},
                                   {edges(60, 110, 100, 114)},
                                   {edges(88, 64, 100, 88)},
                                   {edges(45, 72, 75, 80)},
                                   {edges(20, 62, 28, 92)}}));
        chunk.loadSplitGeometry(file);
    };
    ChunkPlan& b = plans["b"];
    b.width = 120;
    b.height = 150;
    // Starts at row 77, the first row under the two-row band, so the up side changes from above to
    // below the split where the chunks meet.
    b.upSide = {edges(0, 77, 120, 150)};
    b.fill = [](LevelChunk& chunk) {
        // The Lox and Pim lists are empty but still have to be passed, otherwise the warp gate
        // would land in an earlier list.
        BinaryFile file(
            splitFile({{edges(0, 75, 120, 77)}, {edges(70, 40, 110, 44)}, {}, {}, {edges(30, 72, 60, 80)}}));
        chunk.loadSplitGeometry(file);
    };
    return plans;
}

// A client-world scene of one database per layer up to the cave's (DRAW_ORDER_DEFAULT its current), on top
// of the scene stack, with the game camera of the client seam and the frame's aspect.
class LevelPresentationGL : public SceneGLTest::SceneGLFixture
{
protected:
    // The order matters: the databases must exist before the scene is built from their ids, and
    // the scene must exist before it is pushed on the stack.
    void SetUp() override
    {
        copyStagedShadersAndPalette(PIMLOX_STAGED_ROOT);
        for (int32_t layer = 0; layer <= DRAW_ORDER_CAVE_OVERLAY; ++layer) {
            uint32_t id = 0;
            // The counter keeps names distinct between tests of one run, for example
            // "presentation0_3" in the first test and "presentation1_3" in the second.
            const std::string name = "presentation" + std::to_string(counter) + "_" + std::to_string(layer);
            ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
            layers.push_back(id);
        }
        ++counter;
        setMainRenderDatabase(layers[0]);
        scene = std::make_unique<Scene>(layers, uint32_t(DRAW_ORDER_DEFAULT));
        SceneStack::getInstance().pushScene(scene.get());
        registerPaletteManager(&palettes);
        Ruviv::PApplication& application = PresentationTest::getApplication();
        context = std::make_unique<GameContext>(&application, layers[0], application.getRenderInterface(),
                                                getRootDirectory());
    }
    // Undoes the set-up from the users down to what they use. The scene leaves the stack before it
    // is destroyed, since the stack was given a raw pointer, and the databases go last because the
    // scene was built on them.
    void TearDown() override
    {
        context.reset();
        registerPaletteManager(nullptr);
        SceneStack::getInstance().popScene();
        scene.reset();
        setMainRenderDatabase(0);
        for (uint32_t id : layers) {
            releaseDatabase(id);
        }
    }

    // The camera at (x, y) with that zoom, on every camera node of the scene.
    void look(float x, float y, float zoom)
    {
        client.camera.setPosition(Vector2(x, y));
        client.camera.setZoom(zoom);
        client.camera.applyToScene(*scene);
    }
    // Renders the layers in ascending order into one frame, so a higher draw order lands later,
    // and reads the pixels back once the scene has ended.
    GLTest::RgbImage draw()
    {
        Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
        // Magenta marks pixels that no layer has painted; the test of the two chunks counts
        // exactly this colour, so the two places must change together.
        renderInterface->setClearColour(1.0f, 0.0f, 1.0f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 3);
        for (uint32_t layer : layers) {
            // A non-fatal check is needed here: ASSERT_EQ returns without a value and would not
            // compile in a function that returns an image.
            EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight,
                                                   0xFFFFFFFFu, nullptr, nullptr),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
        backEnd.endScene(renderInterface);
        return readFrame(renderInterface);
    }
    // Reads the first float of a parameter from a shader group or from one tile's instance. A
    // missing parameter or value gives -1, which differs from the phases and fractions expected
    // here, so the comparison fails instead of a null pointer being read.
    static float valueOf(Ruviv::PShaderParameterGroup* group, const char* name)
    {
        const int32_t index = group->findParameter(name, 0);
        const Ruviv::PShaderParameterValue* value = index >= 0 ? group->getValue(uint32_t(index)) : nullptr;
        return value != nullptr ? value->data[0] : -1.0f;
    }

    // Static because gtest builds a new fixture object for each test; a plain member would start
    // at 0 again and repeat the database names.
    static int counter;
    std::vector<uint32_t> layers;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<GameContext> context;
    // Registered by address during set-up, so it has to be unregistered in TearDown, before the
    // fixture's members are destroyed.
    BasePaletteManager palettes;
    LevelClient client;
};

int LevelPresentationGL::counter = 0;

TEST_F(LevelPresentationGL, BackgroundQuadsCoverTheViewAtEveryZoom)
{
    RecordingGame game;
    Level level(game, readPlans({}));
    const Background& background = *level.getBackground();
    ASSERT_NE(background.getUpTopNode(), nullptr);
    const float aspect = float(kFrameWidth) / float(kFrameHeight);
    ASSERT_FLOAT_EQ(context->getAspectRatio(), aspect);
    const struct
    {
        float zoom;
        // The expected scale is the zoom divided by CAMERA_ZOOM, so a view twice as wide needs
        // quads twice as large.
        float scale;
    } cases[] = {{CAMERA_ZOOM, 1.0f}, {2.0f * CAMERA_ZOOM, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        look(30.0f, 40.0f, c.zoom);
        level.getBackground()->update();
        // The view's top-left corner in scene units (y up).
        const float left = 30.0f - c.zoom / 2.0f;
        // Zoom is the width of the view, so its height is zoom / aspect, and the camera's y
        // changes sign in scene units. With zoom 100 and aspect 2, left would be 30 - 50 = -20 and
        // top -40 + 25 = -15.
        const float top = -40.0f + c.zoom / 2.0f / aspect;
        // The bottom quads are expected at the same top-left corner as the top ones, so the offset
        // between the halves is not in the node's matrix.
        for (SceneGeometryNode* node : {background.getUpTopNode(), background.getDownTopNode(),
                                        background.getUpBottomNode(), background.getDownBottomNode()}) {
            const Matrix4& placed = node->renderNode->getLocalMatrix();
            EXPECT_FLOAT_EQ(placed.getElem(0, 0), c.scale);
            EXPECT_FLOAT_EQ(placed.getElem(1, 1), c.scale);
            EXPECT_FLOAT_EQ(placed.getElem(2, 2), c.scale);
            EXPECT_NEAR(placed.getTranslation().getX(), left, 1e-3f);
            EXPECT_NEAR(placed.getTranslation().getY(), top, 1e-3f);
            EXPECT_FLOAT_EQ(placed.getTranslation().getZ(), -50.0f);
            EXPECT_EQ(node->renderNode->getParent(),
                      static_cast<Ruviv::PNode*>(scene->getRootNode(DRAW_ORDER_BACKGROUND)));
        }
        // The up and down quads of a half lie in one place; only the stencil tells them apart.
        EXPECT_EQ(background.getUpTopNode()->renderNode->getLocalMatrix().getTranslation().getY(),
                  background.getDownTopNode()->renderNode->getLocalMatrix().getTranslation().getY());
    }
}

TEST_F(LevelPresentationGL, TwoChunksShowBothSidesBackgroundsAndTheirGateTiles)
{
    RecordingGame game;
    const std::map<std::string, ChunkPlan> plans = presentationPlans();
    Level level(game, readPlans(plans));
    streamAll(level, {"a", "b"}, 0);
    const LevelChunk* a = level.findChunkAt(0);
    ASSERT_NE(a, nullptr);
    const std::vector<std::unique_ptr<WarpBackTile>>& tiles = a->getSplit().getBackTiles();
    // One tile for each gate of chunk "a", in the order warp, Pim, Lox, which is the reverse of
    // their lists in the split file. The band and the tiktak run add none.
    ASSERT_EQ(tiles.size(), 3u);
    // The vertical warp gate probes below the split (the down side), the horizontal Pim gate above it.
    EXPECT_EQ(tiles[0]->getTextureCorners()[0], Vector2(1.0f, 1.0f));
    EXPECT_EQ(tiles[1]->getTextureCorners()[0], Vector2(1.0f, 0.0f));
    for (const auto& tile : tiles) {
        ASSERT_NE(tile->getNode(), nullptr);
        EXPECT_EQ(tile->getNode()->renderNode->getParent(),
                  static_cast<Ruviv::PNode*>(scene->getRootNode(DRAW_ORDER_WARP_TILES)));
    }

    for (const float zoom : {CAMERA_ZOOM, 2.0f * CAMERA_ZOOM}) {
        SCOPED_TRACE(zoom);
        // Chunk "a" is 120 columns wide and starts at column 0, so x = 120 is the seam and y = 75
        // the top of the split band. Both chunks and both sides are therefore in view.
        look(120.0f, 75.0f, zoom);
        level.getBackground()->update();
        const GLTest::RgbImage frame = draw();
        const std::string name = "level_presentation_" + std::to_string(int(zoom));
        // An empty verdict means the frame matches the golden image within the tolerance;
        // otherwise the text says what failed.
        const std::string verdict = GLTest::compareWithGolden(name, frame, kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
        int32_t uncovered = 0;
        // Pixels are three bytes each, and the bound i + 2 keeps an incomplete last triple from
        // being read.
        for (size_t i = 0; i + 2 < frame.pixels.size(); i += 3) {
            uncovered +=
                frame.pixels[i] == 255 && frame.pixels[i + 1] == 0 && frame.pixels[i + 2] == 255 ? 1 : 0;
        }
        EXPECT_EQ(uncovered, 0) << "the backgrounds cover the whole view";
    }
}

TEST_F(LevelPresentationGL, BackTilesShareOneShaderSetUpAndWriteTheirPhasesEveryFrame)
{
    std::vector<Rectanglei> gates;
    for (int32_t i = 0; i < 12; ++i) {
        // Each gate is two columns wide with one free column after it: the first covers columns 0
        // and 1, the twelfth 33 and 34, which fits the chunk's 40 columns.
        gates.push_back(edges(i * 3, 0, i * 3 + 2, 4));
    }
    LevelChunk chunk(nullptr, Vector2i(40, 10), "tiles");
    BinaryFile file(splitFile({{}, {}, {}, {}, gates}));
    chunk.loadSplitGeometry(file);
    chunk.getSplit().place(nullptr, 0, 0);
    const std::vector<std::unique_ptr<WarpBackTile>>& tiles = chunk.getSplit().getBackTiles();
    ASSERT_EQ(tiles.size(), 12u);
    ContentManager& content = ContentManager::getInstance();
    Shader* shader = content.getPaletteShader("backtile_shader", "backtile_vert", "backtile_frag", false);
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->getGroup(), nullptr);
    Ruviv::PShaderGroup* group = shader->getGroup();
    EXPECT_EQ(group->getDefaultRenderSortPriority(), 0xFFFFFFFFu);
    EXPECT_FALSE(shader->getFirstPass()->getState().depthTestEnable);
    // Kept so that the value can be put back after the overwrite below; the group is shared, and a
    // changed value would stay for its later users.
    const float swatchType = valueOf(group, "swatchType");
    EXPECT_FLOAT_EQ(swatchType, float(SHADER_PALETTE_COLUMN - 1) / 32.0f);
    // A swatch number n is stored as (16 - n) / 16, so a swatch 4 would be 0.75.
    EXPECT_FLOAT_EQ(valueOf(group, "swatchIDUp1"), float(16 - SHADER_SWATCH_UP_1) / 16.0f);
    EXPECT_FLOAT_EQ(valueOf(group, "swatchIDDown3"), float(16 - SHADER_SWATCH_DOWN_3) / 16.0f);
    // A later tile finds the group as a user left it: only the first one set it up.
    (void)group->setParameterFloatByName("swatchType", 0.75f, 0);
    LevelChunk later(nullptr, Vector2i(4, 4), "later");
    BinaryFile laterFile(splitFile({{}, {}, {}, {}, {edges(0, 0, 2, 2)}}));
    later.loadSplitGeometry(laterFile);
    later.getSplit().place(nullptr, 0, 0);
    EXPECT_FLOAT_EQ(valueOf(group, "swatchType"), 0.75f);
    (void)group->setParameterFloatByName("swatchType", swatchType, 0);

    std::vector<Ruviv::PShaderInstance*> instances;
    for (const auto& tile : tiles) {
        ASSERT_NE(tile->getInstance(), nullptr);
        instances.push_back(tile->getInstance());
    }
    // A set drops duplicates, so a size of 12 proves that no two tiles share an instance and one
    // tile's phases cannot overwrite another's.
    EXPECT_EQ(std::set<Ruviv::PShaderInstance*>(instances.begin(), instances.end()).size(), 12u)
        << "an instance of its own per tile";
    Ruviv::PShaderInstance* instance = tiles[0]->getInstance();
    (void)instance->setParameterFloatByName("waveTime", 0.9f, 0);
    (void)instance->setParameterFloatByName("scrollTime", 0.9f, 0);
    // Both phases were just set to 0.9, so reading 0 afterwards proves that the update wrote them,
    // even with no time passed.
    chunk.getSplit().update(0.0f);
    EXPECT_FLOAT_EQ(valueOf(instance, "waveTime"), 0.0f) << "a frame of 0 s still writes both phases";
    EXPECT_FLOAT_EQ(valueOf(instance, "scrollTime"), 0.0f);
    chunk.getSplit().update(1.5f);
    EXPECT_FLOAT_EQ(valueOf(instance, "scrollTime"), 0.25f);
    // The phases run at different rates: the same 1.5 s moves scrollTime by 0.25 and waveTime by
    // 1.5 / 4.12, about 0.364.
    EXPECT_FLOAT_EQ(valueOf(instance, "waveTime"), 1.5f / 4.12f);
}

} // namespace
