#include "MenuGLFixture.h"
#include "MenusGLEnvironment.h"

#include "Menus/Dialog.h"
#include "Menus/DialogPopup.h"
#include "Menus/LevelTransition.h"
#include "Menus/System.h"

#include "Client/PaletteManager.h"
#include "Client/Sprite.h"

#include "Application/StateManager.h"

#include "Presentation/PaletteListeners.h"

#include "Foundation/GameContext.h"
#include "Foundation/Random.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Timer.h"

#include "engine/render/gl/GoldenImage.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kTolerance = 24;

// The popups take the display's shape from the game context, as in the game.
class PopupPictureGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        Ruviv::PApplication& application = MenusTest::getApplication();
        context = std::make_unique<GameContext>(&application, layer, application.getRenderInterface(),
                                                getRootDirectory());
    }
    void TearDown() override
    {
        context.reset();
        MenuGL::TearDown();
    }

    // The databases drawn in order over one clear.
    GLTest::RgbImage drawLayers(const std::vector<uint32_t>& databases)
    {
        Ruviv::PRenderInterface* renderInterface = MenusTest::getApplication().getRenderInterface();
        renderInterface->setClearColour(0.93f, 0.9f, 0.84f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 7);
        for (uint32_t database : databases) {
            EXPECT_EQ(Ruviv::Extra::renderDatabase(database, renderInterface, MenusTest::kFrameWidth,
                                                   MenusTest::kFrameHeight, 0xFFFFFFFFu, nullptr, nullptr),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
        backEnd.endScene(renderInterface);
        return readFrame(renderInterface);
    }

    std::unique_ptr<GameContext> context;
};

// The reset question with its two answers, "No" selected, over a drawn state: two discs and a bar.
TEST_F(PopupPictureGL, TheResetQuestionOverADrawnState)
{
    struct Shape
    {
        const char* texture;
        Vector2 at;
        Vector2 size;
        Vectormath::Aos::Vector3 color;
    };
    const Shape shapes[] = {
        {"slider_circle_full", {-1.2f, -0.5f}, {0.6f, 0.6f}, {0.18f, 0.54f, 0.54f}},
        {"slider_circle_full", {1.1f, 0.55f}, {0.8f, 0.8f}, {0.9f, 0.6f, 0.2f}},
        {"slider_bar", {0.0f, 0.8f}, {3.0f, 0.08f}, {0.35f, 0.3f, 0.5f}},
    };
    std::vector<std::unique_ptr<Sprite>> below;
    for (const Shape& shape : shapes) {
        below.push_back(std::make_unique<Sprite>(shape.texture, 1, 1, -1, false));
        below.back()->setColor(shape.color);
        below.back()->setSize(shape.size);
        below.back()->setPosition(shape.at);
    }
    DialogPopup popup;
    StateManager& states = StateManager::getInstance();
    states.registerState(kDialogPopupId, &popup);
    System::showDialogText(nullptr, 3, L"Would you like to reset all progress?", "resetprogress");
    states.update(0.016f);
    std::vector<uint32_t> layers{layer};
    for (uint32_t database : popup.getDatabases()) {
        layers.push_back(database);
    }
    const std::string verdict =
        GLTest::compareWithGolden("dialog_resetprogress", drawLayers(layers), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
    popup.getDialog()->back();
    states.update(0.016f);
    EXPECT_FALSE(states.isPopupShown(&popup));
    states.registerState(kDialogPopupId, nullptr);
}

// Half a second into a level change at seed 7: black over the whole window and the first eyes of the
// burst at their cells, in the default palette's colours as the client shows them.
TEST_F(PopupPictureGL, TheLevelTransitionHalfASecondAfterItCovers)
{
    PaletteManager palettes;
    registerPaletteManager(&palettes);
    seedRandom(7);
    LevelTransition transition;
    transition.enter();
    // Each frame counts the blink timers down after the popups update, as the game's frame does.
    for (int frame = 0; frame < 25; ++frame) {
        transition.update(0.02f);
        TimerManager::getInstance().update(0.02f);
    }
    ASSERT_GT(transition.getPlaced(), 0);
    std::vector<uint32_t> layers{layer};
    for (uint32_t database : transition.getDatabases()) {
        layers.push_back(database);
    }
    const std::string verdict =
        GLTest::compareWithGolden("level_transition_half_second", drawLayers(layers), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
    transition.leave();
    registerPaletteManager(nullptr);
}

} // namespace
