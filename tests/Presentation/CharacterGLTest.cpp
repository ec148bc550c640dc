#include "PresentationGLEnvironment.h"

#include "Presentation/AnimationController.h"
#include "Presentation/Camera.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PAnimationTransitionController.h"
#include "Presentation/Scene.h"

#include "Foundation/DatabaseHolds.h"

#include "../engine/framework/SceneGLTestSupport.h"

#include "animation/PAnimationNetworkInstance.h"
#include "animation/PTimeController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;

// Per channel: room for rounding differences between Mesa versions, far below what a wrong pose gives.
constexpr int kTolerance = 6;

class CharacterGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override {}
    void TearDown() override {}
};

// The staged root's demo character, its animation database and description, copied into the root of
// the program's catalogue.
void copyDemoCharacter(const std::filesystem::path& root)
{
    const std::filesystem::path staged = PIMLOX_STAGED_ROOT;
    for (const char* file : {"content/models/critter.ruvv", "content/models/critter_moves.ruvv",
                             "content/animations/critter_moves.xml"}) {
        std::filesystem::create_directories((root / file).parent_path());
        std::filesystem::copy_file(staged / file, root / file, std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace

TEST_F(CharacterGL, TheDemoCharacterCrossFadesFromIdleIntoItsWalk)
{
    copyDemoCharacter(PresentationTest::getCatalogueRootFolder());
    uint32_t layer = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("characterLayer", nullptr, layer), Ruviv::PE_RESULT_NO_ERROR);
    Scene scene(layer);
    setMainRenderDatabase(layer);
    Ruviv::PNode* model = nullptr;
    std::unique_ptr<AnimationController> controller(scene.addAnimatedModel("critter", "critter_moves", model));
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(controller->isActive());
    // Idle, JumpDown, JumpUp, Look, the walk and the run.
    EXPECT_EQ(controller->getClips().size(), 6u);
    // Seen from three quarters, so that the legs' swing shows.
    model->setLocalMatrix(Vectormath::Aos::Matrix4::rotationY(-0.9f));

    // The game's camera frames the character: 4.6 units wide around its middle (y grows downward).
    Camera camera;
    camera.setPosition(Vector2(0.0f, -1.6f));
    camera.setZoom(4.6f);
    camera.applyToScene(scene);

    controller->play(1, 20.0f);
    EXPECT_EQ(controller->getRate(), 1.0f);
    Ruviv::PApplication& application = PresentationTest::getApplication();
    // Adding the model asked the application's frame for the scratch its network evaluates in.
    EXPECT_TRUE(application.areRenderBuffersDirty());
    Ruviv::PRenderInterface* renderInterface = application.getRenderInterface();
    renderInterface->setClearColour(0.08f, 0.07f, 0.12f, 1.0f);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    const struct
    {
        float dt;
        const char* golden;
    } frames[] = {{0.0f, "critter_walk_0"}, {0.1f, "critter_walk_100ms"}, {0.2f, "critter_walk_300ms"}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.golden);
        if (frame.dt > 0.0f) {
            ASSERT_EQ(Ruviv::PTimeController::advanceGlobalTime(frame.dt), Ruviv::PE_RESULT_NO_ERROR);
        }
        controller->update(frame.dt);
        // As the program's frame: the render buffers, then the networks.
        ASSERT_TRUE(application.updateRenderBuffers());
        const uint64_t evaluated = Ruviv::PAnimationNetworkInstance::getEvaluationCount();
        Ruviv::updateAnimationNetworks(Ruviv::PDatabaseRegistry::getDatabase(layer));
        EXPECT_GT(Ruviv::PAnimationNetworkInstance::getEvaluationCount(), evaluated);
        backEnd.beginScene(renderInterface, 3);
        EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight, 0xFFFFFFFFu,
                                               nullptr, nullptr),
                  Ruviv::PE_RESULT_NO_ERROR);
        backEnd.endScene(renderInterface);
        const GLTest::RgbImage image = readFrame(renderInterface);
        const std::string verdict = GLTest::compareWithGolden(frame.golden, image, kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
        if (frame.dt == 0.1f) {
            PAnimationTransitionController* transition = controller->getTransition();
            EXPECT_NEAR(transition->getWeight(transition->getTargetInput()), 0.5f, 1e-3f);
        }
    }
    // Half-way through the cross-fade at 0.1 s, the walk alone from 0.2 s on.
    EXPECT_FALSE(controller->getTransition()->isFading());

    controller.reset();
    releaseDatabase(layer);
}
