#include "MenuGLFixture.h"
#include "MenusGLEnvironment.h"

#include "Menus/Dialog.h"
#include "Menus/DialogPopup.h"
#include "Menus/FancyPauseMenu.h"
#include "Menus/LevelTransition.h"
#include "Menus/PausePopup.h"
#include "Menus/System.h"

#include "Client/PaletteManager.h"
#include "Client/Sprite.h"

#include "Application/StateManager.h"

#include "Presentation/ContentManager.h"
#include "Presentation/PaletteController.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/Random.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Timer.h"

#include "engine/render/gl/GoldenImage.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PShaderInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

    // The databases drawn in order over one colour clear, each a layer of its own as the game draws
    // a state and the popups over it: from a cleared depth buffer.
    GLTest::RgbImage drawLayers(const std::vector<uint32_t>& databases)
    {
        Ruviv::PRenderInterface* renderInterface = MenusTest::getApplication().getRenderInterface();
        renderInterface->setClearColour(0.93f, 0.9f, 0.84f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        bool first = true;
        for (uint32_t database : databases) {
            backEnd.beginScene(renderInterface, first ? 7 : Ruviv::PRenderInterface::kClearDepth);
            first = false;
            EXPECT_EQ(Ruviv::Extra::renderDatabase(database, renderInterface, MenusTest::kFrameWidth,
                                                   MenusTest::kFrameHeight, 0xFFFFFFFFu, nullptr, nullptr),
                      Ruviv::PE_RESULT_NO_ERROR);
            backEnd.endScene(renderInterface);
        }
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

// The pause menu over a drawn level: the palette's sky in the pause palette's dimmed colours below,
// the menu's items, sliders and toggles above, and the two players' names whole in TrueType text, the
// accented letters of the first drawn.
TEST_F(PopupPictureGL, ThePauseMenuOverADrawnLevelWithBothNames)
{
    PaletteManager palettes;
    registerPaletteManager(&palettes);
    ProfileManager& profiles = ProfileManager::getInstance();
    profiles.initialise();
    PlayerProfile* local = profiles.getLocalProfile();
    const std::wstring localName = local->displayName;
    local->displayName = L"\u00dcn\u00efc\u00f8d\u00e9 \u00d1ame";
    profiles.setPlayerProfile(0, local);
    profiles.setPlayerProfile(1, profiles.getFirstProfileOfType(PlayerProfileType::Guest));

    // The level below: the palette's three sky swatches over the window.
    Shader* sky = ContentManager::getInstance().getPaletteShader("MenuStateHiddenBackgroundQuad",
                                                                 "background_vert", "background_frag", false);
    ASSERT_NE(sky, nullptr);
    Ruviv::PShaderInstance* instance = sky->createShaderInstance();
    ASSERT_NE(instance, nullptr);
    const Vector2 first = getPaletteTexCoord(SHADER_PALETTE_COLUMN, SHADER_SWATCH_DOWN_1);
    (void)instance->setParameterFloatByName("swatchType", first.x, 0);
    (void)instance->setParameterFloatByName("swatchID1", first.y, 0);
    (void)instance->setParameterFloatByName(
        "swatchID2", getPaletteTexCoord(SHADER_PALETTE_COLUMN, SHADER_SWATCH_DOWN_2).y, 0);
    (void)instance->setParameterFloatByName(
        "swatchID3", getPaletteTexCoord(SHADER_PALETTE_COLUMN, SHADER_SWATCH_DOWN_3).y, 0);
    const float aspect = context->getAspectRatio();
    SceneGeometry quad;
    quad.fromRectangles({Rectanglef(-aspect, -1.0f, 2.0f * aspect, 2.0f)}, -2.0f);
    SceneGeometryNode* skyNode = scene->addGeometryAsNode(quad, nullptr, -1, false);
    ASSERT_NE(skyNode, nullptr);
    Scene::replaceShadersInNodeAndDelete(skyNode->renderNode, instance, true);
    skyNode->shader = nullptr;

    StateManager& states = StateManager::getInstance();
    {
        PausePopup popup;
        states.registerState(kPausePopupId, &popup);
        enterState(kGameStateId);
        states.showPopup(&popup);
        states.update(0.016f);
        // The client's palette manager takes the pause palette when the menu shows; this one stands in.
        palettes.setPalette("pausemenu");
        std::vector<uint32_t> layers{layer};
        for (uint32_t database : popup.getDatabases()) {
            layers.push_back(database);
        }
        const std::string verdict =
            GLTest::compareWithGolden("pause_menu_names", drawLayers(layers), kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
        SceneStack::getInstance().pushScene(popup.getScene());
        popup.getMenu()->onItemActivated(popup.getMenu()->getItems().front());
        SceneStack::getInstance().popScene();
        states.update(0.016f);
        EXPECT_FALSE(states.isPopupShown(&popup));
        states.registerState(kPausePopupId, nullptr);
    }
    destroyGeometryNode(skyNode);
    local->displayName = localName;
    registerPaletteManager(nullptr);
}

} // namespace
