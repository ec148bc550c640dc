#include "AppTestSupport.h"

#include "Application/InputManager.h"
#include "Application/Keyboard.h"
#include "Application/MenuInputManager.h"
#include "Application/StateManager.h"

#include "Presentation/ContentManager.h"

#include "animation/PTimeController.h"

#include <fstream>

namespace ApplicationTest {
namespace {

class AppFrameTest : public AppTest
{
protected:
    // Runs the set-up frames and the frame that enters the first state (the splash screen, id 1).
    void setUpGame()
    {
        runFrames(11, 0.016);
        ASSERT_TRUE(app->isSetupDone());
        log.lines.clear();
        renderInterface().clearLog();
    }

    State& firstState() { return *StateManager::getInstance().getState(kSplashStateId); }
};

TEST_F(AppFrameTest, At300FramesASecondEveryThirdFrameIsAGameTickOfAHundredth)
{
    setUpGame();
    const std::vector<uint32_t>& databases = app->getRenderDatabases();
    firstState().addDatabase(databases[0]);
    float clockBefore = Ruviv::PTimeController::getGlobalTime();
    for (int frame = 1; frame <= 9; ++frame) {
        log.frame = frame;
        ASSERT_TRUE(app->frame(1.0 / 300.0));
    }
    EXPECT_EQ(log.of("state 1"), "3:state 1 update 0.01 6:state 1 update 0.01 9:state 1 update 0.01");
    EXPECT_EQ(log.of("updateLeaderboards"), "3:updateLeaderboards 6:updateLeaderboards 9:updateLeaderboards");
    // The full network update runs every frame, the service-only one with each tick.
    EXPECT_EQ(log.of("network update 0").size(), std::string("1:network update 0 ").size() * 9 - 1);
    EXPECT_EQ(log.of("network update 1"), "3:network update 1 6:network update 1 9:network update 1");
    // Every frame draws, tick or not.
    EXPECT_EQ(renderInterface().callsStartingWith("beginScene").size(), 9u);
    EXPECT_NEAR(Ruviv::PTimeController::getGlobalTime() - clockBefore, 0.03f, 1e-5f);
}

TEST_F(AppFrameTest, ALongFrameIsClampedOnlyOncePreloadingHasFinished)
{
    std::ofstream(root.file("assets_textures.txt")) << "missingtexture\n";
    setUpGame();
    ASSERT_FALSE(ContentManager::getInstance().isPreloadFinished());
    log.frame = 1;
    ASSERT_TRUE(app->frame(1.0));
    ContentManager::getInstance().preloadStep();
    ASSERT_TRUE(ContentManager::getInstance().isPreloadFinished());
    log.frame = 2;
    ASSERT_TRUE(app->frame(1.0));
    EXPECT_EQ(log.of("state 1"), "1:state 1 update 1 2:state 1 update 0.0666667");
}

// Each layer's first drawn database clears depth: the state's databases share one depth buffer, and a
// popup is drawn over them instead of being hidden behind the level's nearer objects.
TEST_F(AppFrameTest, EachLayersFirstDrawnDatabaseClearsDepth)
{
    setUpGame();
    const std::vector<uint32_t>& databases = app->getRenderDatabases();
    // A hidden database is passed over: the next one clears depth.
    firstState().addDatabase(databases[7]);
    firstState().addDatabase(databases[3]);
    firstState().addDatabase(databases[4]);
    std::vector<std::unique_ptr<Popup>> popups;
    popups.push_back(std::make_unique<Popup>());
    popups.back()->addDatabase(databases[28]);
    popups.push_back(std::make_unique<Popup>());
    StateManager::getInstance().showPopup(popups[0].get());
    StateManager::getInstance().showPopup(popups[1].get());
    ASSERT_TRUE(app->Render());
    EXPECT_EQ(renderInterface().callsStartingWith("beginScene"),
              (std::vector<std::string>{"beginScene(0x2)", "beginScene(0x0)", "beginScene(0x2)"}));
    EXPECT_EQ(renderInterface().callsStartingWith("setClearColour"),
              (std::vector<std::string>{"setClearColour(1,0,1,1)"}));
}

TEST_F(AppFrameTest, TheDebugClearComesFirstWhenTheBackgroundIsCleared)
{
    writeConstants({{"disable_all_debug_stuff", "false"}, {"clear_background", "true"}});
    setUpGame();
    firstState().addDatabase(app->getRenderDatabases()[0]);
    ASSERT_TRUE(app->Render());
    EXPECT_EQ(renderInterface().callsStartingWith("beginScene"),
              (std::vector<std::string>{"beginScene(0xb)", "beginScene(0x2)"}));
    EXPECT_EQ(renderInterface().callsStartingWith("setClearStencil"),
              (std::vector<std::string>{"setClearStencil(41)", "setClearStencil(0)"}));
}

TEST_F(AppFrameTest, TheMouseHooksRecordUntilTheNextTick)
{
    setUpGame();
    app->onMouseMove(40, 30);
    app->onMouseDelta(3, -2);
    app->onMouseDelta(1, 1);
    app->onMouseWheel(2);
    app->onMouseButton(1, true);
    EXPECT_FALSE(app->isGameMouseButtonDown());
    app->onMouseButton(0, true);
    ASSERT_TRUE(app->frame(0.001));
    int32_t x = 0;
    int32_t y = 0;
    app->getGameMousePosition(x, y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    // No tick yet: the motion waits for the game.
    app->getGameMouseMotion(x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(app->getGameMouseWheel(), 2);
    EXPECT_FALSE(app->wasGameMouseButtonDown());
    ASSERT_TRUE(app->frame(0.01));
    app->getGameMouseMotion(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(app->getGameMouseWheel(), 0);
    EXPECT_TRUE(app->wasGameMouseButtonDown());
}

TEST_F(AppFrameTest, AHeldKeyAndTheTicksMouseMotionReachThePlayerAndTheMenusAtTheTick)
{
    writeConstants({{"disable_all_debug_stuff", "false"}, {"go_straight_to_game", "true"}});
    runFrames(11, 0.016);
    ASSERT_TRUE(app->isSetupDone());
    // Straight to the game: each slot has its pad and keyboard, and the start asked for no
    // automatic assignment.
    InputManager& input = InputManager::getInstance();
    EXPECT_FALSE(input.isAutoAssign());
    ASSERT_EQ(input.getDevices(0).size(), 2u);

    app->setKeyState(kKeyLeft, 1, 0);
    ASSERT_TRUE(app->isKeyDown(kKeyLeft, 0));
    app->onMouseDelta(10, -4);
    // A frame that is no tick leaves the records as they were.
    ASSERT_TRUE(app->frame(0.001));
    EXPECT_EQ(input.getInputState(0).moveX, 0.0f);
    ASSERT_TRUE(app->frame(0.01));
    PlayerInputState player = input.getInputState(0);
    EXPECT_EQ(player.moveX, -1.0f);
    EXPECT_GT(player.trailX, 0.0f);
    EXPECT_LT(player.trailY, 0.0f);
    EXPECT_EQ(MenuInputManager::getInstance().getCurrentState().moveX, -1.0f);
    // The tick cleared the motion: the next tick steers no trail.
    ASSERT_TRUE(app->frame(0.01));
    EXPECT_EQ(input.getInputState(0).moveX, -1.0f);
    EXPECT_EQ(input.getInputState(0).trailX, 0.0f);
}

struct AspectCase
{
    uint32_t mode;
    uint32_t width;
    uint32_t height;
    const char* resizes;
    uint32_t drawingWidth;
};

const AspectCase kAspectCases[] = {
    {5, 1000, 500, "888x500", 888},
    // The corrected size comes back as the next report: most heights never give exactly 16:9.
    {5, 888, 500, "", 888},
    {5, 1280, 720, "", 1280},
    {5, 720, 1280, "2275x1280", 2275},
    {5, 800, 0, "", 1280},
    {0, 1000, 500, "", 1280},
};

TEST_F(AppFrameTest, KeepsTheWindowAtSixteenByNineAskingOnlyForADifferentSize)
{
    for (const AspectCase& c : kAspectCases) {
        SCOPED_TRACE(testing::Message() << c.mode << ": " << c.width << "x" << c.height);
        app->resizes.clear();
        app->displayInfo.mode = c.mode;
        app->displayInfo.width = 1280;
        Ruviv::FWDisplayInfo info;
        info.width = c.width;
        info.height = c.height;
        app->onSize(info);
        std::string resizes;
        for (const std::string& size : app->resizes) {
            resizes += size;
        }
        EXPECT_EQ(resizes, c.resizes);
        EXPECT_EQ(app->displayInfo.width, c.drawingWidth);
        // The framework takes the size as reported.
        EXPECT_EQ(app->getWidth(), c.width);
        EXPECT_EQ(app->getHeight(), c.height);
    }
}

} // namespace
} // namespace ApplicationTest
