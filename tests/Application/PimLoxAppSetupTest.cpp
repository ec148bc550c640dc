#include "AppTestSupport.h"

#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/ProfileManager.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"

#include <set>

namespace ApplicationTest {
namespace {

TEST_F(AppTest, RunsOneSetupStepPerFrameOnceThePlatformServiceIsReady)
{
    // Busy for two frames, uninitialised on the third: the steps start on the fourth frame.
    saveServices.busyFrames = 2;
    saveServices.initialised = false;
    for (int frame = 1; frame <= 12; ++frame) {
        ++log.frame;
        ASSERT_TRUE(app->frame(0.016));
        SCOPED_TRACE(frame);
        // The game context is the first step's work.
        EXPECT_EQ(getGameContext() != nullptr, frame >= 4);
        EXPECT_EQ(app->isSetupDone(), frame >= 13);
    }
    EXPECT_EQ(log.of("initialiseSystem"), "3:initialiseSystem");
    ProfileManager& profiles = ProfileManager::getInstance();
    EXPECT_EQ(profiles.getPlayerProfile(0), profiles.getLocalProfile());
    EXPECT_EQ(profiles.getPlayerProfile(1), profiles.getFirstProfileOfType(PlayerProfileType::Guest));
    EXPECT_NE(profiles.getPlayerProfile(1), nullptr);
    EXPECT_EQ(log.of("network startUp"), "6:network startUp");
    EXPECT_EQ(log.of("startUpRewards"), "8:startUpRewards 1 10:startUpRewards 2");
    EXPECT_EQ(log.of("startUpSystem"), "9:startUpSystem");
    // Not without skipping the splash screens.
    EXPECT_EQ(log.of("reloadAllSaves"), "");

    // Before the last step nothing was updated, entered or drawn.
    EXPECT_EQ(log.of("state"), "");
    EXPECT_EQ(log.of("network update"), "");
    EXPECT_EQ(log.of("updateLeaderboards"), "");
    EXPECT_TRUE(renderInterface().callsStartingWith("beginScene").empty());

    ++log.frame;
    ASSERT_TRUE(app->frame(0.016));
    EXPECT_TRUE(app->isSetupDone());
    EXPECT_EQ(log.of("createState"), "13:createState 4 13:createState 1 13:createState 2 13:createState 6 "
                                     "13:createState 7");
    EXPECT_EQ(app->getSetupStep(), 10);
    // The first state enters in the state machine's first update, in the frame after set-up.
    EXPECT_EQ(log.of("state 1"), "");
    ++log.frame;
    ASSERT_TRUE(app->frame(0.016));
    EXPECT_EQ(log.of("state 1"), "14:state 1 enter 14:state 1 update 0.016");
    EXPECT_EQ(log.of("network update"), "14:network update 0 14:network update 1");
}

TEST_F(AppTest, MakesThirtyRenderDatabasesWithTheMainOneAtTheDefaultDrawOrder)
{
    uint32_t before = Ruviv::PDatabase::getDatabaseCount();
    runFrames(10, 0.016);
    ASSERT_TRUE(app->isSetupDone());
    const std::vector<uint32_t>& databases = app->getRenderDatabases();
    ASSERT_EQ(databases.size(), 30u);
    EXPECT_EQ(Ruviv::PDatabase::getDatabaseCount() - before, 29u);
    EXPECT_EQ(databases[4], app->getMainRenderDatabase());
    EXPECT_EQ(Ruviv::PDatabaseRegistry::findDatabaseByName("renderlvl4.ruvv"), nullptr);
    std::set<uint32_t> distinct(databases.begin(), databases.end());
    EXPECT_EQ(distinct.size(), 30u);
    for (uint32_t order : {0u, 7u, 29u}) {
        std::string name = "renderlvl" + std::to_string(order) + ".ruvv";
        Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::findDatabaseByName(name.c_str());
        ASSERT_NE(database, nullptr) << name;
        EXPECT_EQ(database->getId(), databases[order]);
    }
    EXPECT_EQ(log.of("createState 8"), "");
    EXPECT_NE(StateManager::getInstance().getState(kMultiplayerSetupStateId), nullptr);
}

struct FirstStateCase
{
    const char* name;
    std::map<std::string, std::string> constants;
    int32_t firstState;
    const char* networkMode;
};

const FirstStateCase kFirstStateCases[] = {
    {"shipped constants: the splash screen", {}, kSplashStateId, ""},
    {"debug tools on, nothing skipped: the splash screen", {{"disable_all_debug_stuff", "false"}}, kSplashStateId,
     ""},
    {"skipping the splash screens: the menus",
     {{"disable_all_debug_stuff", "false"}, {"skip_splash_screens", "true"}}, kMenuStateId, ""},
    {"skipping with the debug tools off: the splash screen", {{"skip_splash_screens", "true"}}, kSplashStateId,
     ""},
    // The in-game state is not registered here: the change keeps no state current.
    {"straight to the game: local play and the in-game state",
     {{"disable_all_debug_stuff", "false"}, {"go_straight_to_game", "true"}}, 0, "10:setMode 0"},
};

TEST_F(AppTest, ChoosesTheFirstStateByTheDebugSwitches)
{
    for (const FirstStateCase& c : kFirstStateCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        log = CallLog();
        SetUp();
        writeConstants(c.constants);
        runFrames(11, 0.016);
        EXPECT_EQ(StateManager::getInstance().getCurrentStateId(), c.firstState);
        EXPECT_EQ(log.of("setMode"), c.networkMode);
    }
}

TEST_F(AppTest, TheSetupStepsSeeTheBuiltInConstantsUntilTheLastStepReadsTheFile)
{
    writeConstants({{"disable_all_debug_stuff", "false"}, {"skip_splash_screens", "true"}});
    runFrames(9, 0.016);
    EXPECT_TRUE(DEBUGGING_DISABLE_ALL_DEBUG_STUFF);
    EXPECT_FALSE(DEBUGGING_SKIP_SPLASH_SCREENS);
    // Step 8 looked at the built-in switches: no reload of the saves, even when the file skips the
    // splash screens.
    EXPECT_EQ(log.of("reloadAllSaves"), "");
    runFrames(1, 0.016);
    EXPECT_FALSE(DEBUGGING_DISABLE_ALL_DEBUG_STUFF);
    EXPECT_TRUE(DEBUGGING_SKIP_SPLASH_SCREENS);
}

TEST_F(AppTest, HandsEveryCommandLineWordToTheNetworkManager)
{
    EXPECT_EQ(log.of("network init"), "");
    TearDown();
    log = CallLog();
    words = {"client", "+connect_lobby", "5"};
    SetUp();
    EXPECT_EQ(log.of("network init"), "0:network init client +connect_lobby 5");
    // Without DEBUGGING_GO_STRAIGHT_TO_GAME no room is joined.
    EXPECT_EQ(log.of("joinRoomByName"), "");
}

struct PlacementCase
{
    int monitorWidth;
    bool server;
    Platform::WindowRect placement;
};

const PlacementCase kPlacementCases[] = {
    {1920, true, {0, 0, 960, 816}},
    {1920, false, {960, 0, 960, 816}},
    {1366, true, {0, 0, 683, 580}},
    {1365, false, {682, 0, 682, 579}},
};

TEST(PimLoxApp, PutsTheServerAndClientWindowsSideBySide)
{
    for (const PlacementCase& c : kPlacementCases) {
        SCOPED_TRACE(testing::Message() << c.monitorWidth << (c.server ? " server" : " client"));
        Platform::WindowRect placement = PimLoxApp::getTestWindowPlacement(c.monitorWidth, c.server);
        EXPECT_EQ(placement.x, c.placement.x);
        EXPECT_EQ(placement.y, c.placement.y);
        EXPECT_EQ(placement.width, c.placement.width);
        EXPECT_EQ(placement.height, c.placement.height);
    }
}

} // namespace
} // namespace ApplicationTest
