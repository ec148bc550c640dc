/*
 * Draws the collision boxes of two characters at three moments of a scripted jump and compares
 * each picture with a stored one. The fixture copies in the shaders and texture it needs, creates
 * a database and a scene on it, and switches the box view on. The test then steps the world to
 * each moment, draws it through a camera and reads the pixels back. The debug switches, the scene
 * stack and the main database are shared state, so the fixture undoes its changes to them
 * afterwards.
 */
#include "TukScene.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Random.h"
#include "Presentation/Camera.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "../engine/framework/SceneGLTestSupport.h"
#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;

// Per channel: room for rounding differences between Mesa versions, far below a box a cell off.
constexpr int kTolerance = 6;

// The bounding-box view of the characters in a scene of the test's own, drawn from the staged shaders
// and the white texture.
class ServerTukGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override
    {
        const std::filesystem::path from(PIMLOX_STAGED_ROOT);
        const std::filesystem::path to(PresentationTest::getCatalogueRootFolder());
        // Copies left by an earlier run are replaced, so the drawing uses the staged files as they
        // are now.
        const auto options = std::filesystem::copy_options::overwrite_existing;
        for (const char* file : {"content/shaders/mesh_no_pos_vert.cg", "content/shaders/font_frag.cg",
                                 "content/textures/white.png"}) {
            std::filesystem::create_directories((to / file).parent_path());
            std::filesystem::copy_file(from / file, to / file, options);
        }
        // Fills in the layer id, which the scene and the main render database below depend on.
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("tukBoxes", nullptr, layer), Ruviv::PE_RESULT_NO_ERROR);
        scene = std::make_unique<Scene>(layer);
        SceneStack::getInstance().pushScene(scene.get());
        setMainRenderDatabase(layer);
        // These switches are global to the process; their old values are kept so that TearDown can
        // put them back for later tests.
        savedView = DEBUGGING_VIEW_BOUNDING_BOXES;
        savedMaster = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
        DEBUGGING_VIEW_BOUNDING_BOXES = true;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
        seedRandom(7);
    }
    // The stack was given a plain pointer, so the scene is popped before it is destroyed. The
    // database goes last, when the scene on it has gone and the main database no longer names it.
    void TearDown() override
    {
        DEBUGGING_VIEW_BOUNDING_BOXES = savedView;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = savedMaster;
        SceneStack::getInstance().popScene();
        scene.reset();
        setMainRenderDatabase(0);
        releaseDatabase(layer);
    }

    // The layer seen by a camera 60 cells wide at the centre.
    GLTest::RgbImage draw(const Vector2& centre)
    {
        Camera camera;
        camera.setPosition(centre);
        camera.setZoom(60.0f);
        camera.applyToScene(*scene);
        Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
        // The background is part of the stored pictures, so changing this colour changes every one
        // of them.
        renderInterface->setClearColour(0.08f, 0.07f, 0.12f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 3);
        // EXPECT rather than ASSERT: the function returns an image, which ASSERT does not allow,
        // and the scene still has to be ended after a failure.
        EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight, 0xFFFFFFFFu,
                                               nullptr, nullptr),
                  Ruviv::PE_RESULT_NO_ERROR);
        backEnd.endScene(renderInterface);
        return readFrame(renderInterface);
    }

    uint32_t layer = 0;
    std::unique_ptr<Scene> scene;
    bool savedView = false;
    bool savedMaster = true;
};

// Pim jumps with a full hold beside a standing Lox: the take-off, the rise and the way down.
TEST_F(ServerTukGL, TheScriptedJumpShowsBothBoxes)
{
    TukScene world;
    world.spawn(0, 100.0f);
    world.spawn(1, 110.0f);
    // Never released, so the jump is held through all 40 frames.
    world.pad(0).jumpUp = 1;
    const struct
    {
        int frame;
        const char* golden;
    } shots[] = {{0, "tuk_boxes_jump_0"}, {20, "tuk_boxes_jump_20"}, {40, "tuk_boxes_jump_40"}};
    int done = 0;
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.golden);
        // Shot frames are counted from the start, so only the difference is stepped: 0, then 20,
        // then 20. The shots must stay in rising order.
        world.frames(shot.frame - done);
        done = shot.frame;
        const GLTest::RgbImage frame = draw(Vector2(105.0f, 35.0f));
        const std::string verdict = GLTest::compareWithGolden(shot.golden, frame, kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
    }
}

} // namespace
