/*
 * Follows the application from its first frame to its first game state, mostly through a call log
 * whose entries carry the frame number they happened in. Set-up waits for the platform service,
 * then does ten steps, one a frame; the constants file is read in the last, and the first state
 * enters on the frame after. So with a ready service ten frames finish set-up and eleven also
 * enter a state. Tests that need several runs or other start-up input call TearDown, clear the log
 * and call SetUp again. The remaining tests cover database release, logging and window placement.
 */
#include "AppTestSupport.h"

#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/Localization.h"
#include "Foundation/Log.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/SaveServices.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "dialog/MessageBox.h"
#include "support/ScopedEnvironment.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace ApplicationTest {
namespace {

TEST_F(AppTest, RunsOneSetupStepPerFrameOnceThePlatformServiceIsReady)
{
    // Busy for two frames, uninitialised on the third: the steps start on the fourth frame.
    saveServices.busyFrames = 2;
    // Frames 1 and 2 are busy, frame 3 finds the service uninitialised and initialises it, and
    // step 1 runs on frame 4. Step n therefore runs on frame n + 3, which puts the tenth step on
    // frame 13.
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
    // Player 0 gets the local profile and player 1 the first guest profile, which must exist: two
    // nulls would pass the comparison alone.
    ProfileManager& profiles = ProfileManager::getInstance();
    EXPECT_EQ(profiles.getPlayerProfile(0), profiles.getLocalProfile());
    EXPECT_EQ(profiles.getPlayerProfile(1), profiles.getFirstProfileOfType(PlayerProfileType::Guest));
    EXPECT_NE(profiles.getPlayerProfile(1), nullptr);
    EXPECT_EQ(log.of("network startUp"), "6:network startUp");
    EXPECT_EQ(log.of("startUpRewards"), "8:startUpRewards 1 10:startUpRewards 2");
    EXPECT_EQ(log.of("startUpSystem"), "9:startUpSystem");
    // Not without skipping the splash screens.
    EXPECT_EQ(log.of("reloadAll"), "");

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
    runFrames(10, 0.016);
    ASSERT_TRUE(app->isSetupDone());
    const std::vector<uint32_t>& databases = app->getRenderDatabases();
    ASSERT_EQ(databases.size(), 30u);
    // A database's index is its draw order. The main database fills place 4, so no renderlvl4.ruvv
    // is made.
    EXPECT_EQ(databases[4], app->getMainRenderDatabase());
    EXPECT_EQ(Ruviv::PDatabaseRegistry::findDatabaseByName("renderlvl4.ruvv"), nullptr);
    std::set<uint32_t> distinct(databases.begin(), databases.end());
    EXPECT_EQ(distinct.size(), 30u);
    // Made: every draw order but the main database's.
    for (uint32_t order = 0; order < 30; ++order) {
        if (order == 4) {
            continue;
        }
        std::string name = "renderlvl" + std::to_string(order) + ".ruvv";
        Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::findDatabaseByName(name.c_str());
        ASSERT_NE(database, nullptr) << name;
        EXPECT_EQ(database->getId(), databases[order]);
    }
    // The decoration bubble databases, draw orders 7 to 27, start hidden; the client gets the list.
    std::set<uint32_t> bubbles(databases.begin() + 7, databases.begin() + 28);
    // The range stops before index 28, so the set holds the 21 databases of draw orders 7 to 27.
    EXPECT_EQ(clientServices.hidden, bubbles);
    EXPECT_EQ(log.of("client init"), "10:client init 30 4");
    EXPECT_EQ(log.of("createState 8"), "");
    EXPECT_NE(StateManager::getInstance().getState(kMultiplayerSetupStateId), nullptr);
}

// networkMode is the expected setMode part of the call log; an empty string means the call must
// not be made.
struct FirstStateCase
{
    const char* name;
    std::map<std::string, std::string> constants;
    int32_t firstState;
    const char* networkMode;
};

// The skip switch has no effect unless disable_all_debug_stuff is false: with that entry left out,
// the fourth case still starts at the splash screen. setMode 0 falls on frame 10, the last set-up
// step.
const FirstStateCase kFirstStateCases[] = {
    {"shipped constants: the splash screen", {}, kSplashStateId, ""},
    {"debug tools on, nothing skipped: the splash screen",
     {{"disable_all_debug_stuff", "false"}},
     kSplashStateId,
     ""},
    {"skipping the splash screens: the menus",
     {{"disable_all_debug_stuff", "false"}, {"skip_splash_screens", "true"}},
     kMenuStateId,
     ""},
    {"skipping with the debug tools off: the splash screen",
     {{"skip_splash_screens", "true"}},
     kSplashStateId,
     ""},
    {"straight to the game: local play and the in-game state",
     {{"disable_all_debug_stuff", "false"}, {"go_straight_to_game", "true"}},
     kGameStateId,
     "10:setMode 0"},
};

TEST_F(AppTest, ChoosesTheFirstStateByTheDebugSwitches)
{
    for (const FirstStateCase& c : kFirstStateCases) {
        SCOPED_TRACE(c.name);
        // SetUp has already run once for this test, so each case tears the previous run down
        // first; the last case is left for the framework's own TearDown.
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
    // Nine frames stop just before the step that reads the file, so both switches still have their
    // built-in values.
    runFrames(9, 0.016);
    EXPECT_TRUE(DEBUGGING_DISABLE_ALL_DEBUG_STUFF);
    EXPECT_FALSE(DEBUGGING_SKIP_SPLASH_SCREENS);
    // Step 8 looked at the built-in switches: no reload of the saves, even when the file skips the
    // splash screens.
    EXPECT_EQ(log.of("reloadAll"), "");
    runFrames(1, 0.016);
    EXPECT_FALSE(DEBUGGING_DISABLE_ALL_DEBUG_STUFF);
    EXPECT_TRUE(DEBUGGING_SKIP_SPLASH_SCREENS);
}

TEST_F(AppTest, HandsEveryCommandLineWordToTheNetworkManager)
{
    EXPECT_EQ(log.of("network init"), "");
    // The words reach the network manager before the first frame, hence the 0 in the log, so they
    // must be in place when SetUp runs.
    TearDown();
    log = CallLog();
    words = {"client", "+connect_lobby", "5"};
    SetUp();
    EXPECT_EQ(log.of("network init"), "0:network init client +connect_lobby 5");
    // Without DEBUGGING_GO_STRAIGHT_TO_GAME no room is joined.
    EXPECT_EQ(log.of("joinRoomByName"), "");
}

TEST_F(AppTest, TheFirstStepTakesTheLanguageFromSteam)
{
    struct LanguageCase
    {
        const char* steam;
        const char* code;
    };
    for (const LanguageCase& c : {LanguageCase{"german", "de"}, LanguageCase{"tchinese", "ch"},
                                  LanguageCase{"klingon", "en"}}) {
        SCOPED_TRACE(c.steam);
        // Set before SetUp and kept for the whole iteration, since the first step takes the
        // language from it.
        TestSupport::ScopedEnvironment language("PIMLOX_LANGUAGE", c.steam);
        TearDown();
        log = CallLog();
        SetUp();
        runFrames(1, 0.016);
        EXPECT_EQ(getCurrentLanguage(), c.code);
    }
}

TEST_F(AppTest, AStateReleasesTheDatabasesItWasGiven)
{
    State state;
    uint32_t first = 0;
    uint32_t second = 0;
    ASSERT_TRUE(createEmptyDatabase("splash_a.ruvv", root.path().string(), first));
    ASSERT_TRUE(createEmptyDatabase("splash_b.ruvv", root.path().string(), second));
    state.addDatabase(first);
    state.addDatabase(second);
    // Releasing empties the state's list and also removes the databases from the registry; the
    // main database, which the state was not given, stays.
    state.releaseDatabases();
    EXPECT_TRUE(state.getDatabases().empty());
    EXPECT_EQ(Ruviv::PDatabaseRegistry::getDatabase(first), nullptr);
    EXPECT_EQ(Ruviv::PDatabaseRegistry::getDatabase(second), nullptr);
    EXPECT_NE(Ruviv::PDatabaseRegistry::getDatabase(app->getMainRenderDatabase()), nullptr);
}

int boxesShown = 0;

// Counts the box and answers Ok at once, so no window waits for a click.
Platform::MessageBoxAnswer countBox(const Platform::MessageBoxRequest&)
{
    ++boxesShown;
    return Platform::MessageBoxAnswer::Ok;
}

TEST_F(AppTest, ARefusedSwapIntervalIsLoggedWithoutABoxInAHeadlessRun)
{
    // No OpenGL context here: the interval is refused.
    boxesShown = 0;
    Platform::setMessageBoxResponder(countBox);
    runFrames(10, 0.016);
    // Removed before the assertion, which could end the test here and leave the responder in place
    // for later tests.
    Platform::setMessageBoxResponder(nullptr);
    ASSERT_TRUE(app->isSetupDone());
    std::ifstream in(Log::getInstance().getPath());
    // This local log is the text of the log file and hides the fixture's call log.
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("PimLoxApp: the swap interval cannot be set"), std::string::npos);
    EXPECT_EQ(boxesShown, 0);
}

TEST(SaveServices, WhileEmptyTheyAnswerNoneAndLogTheQuestion)
{
    SaveServices& empty = saveServices();
    EXPECT_FALSE(empty.isSystemBusy());
    EXPECT_TRUE(empty.isSystemInitialised());
    EXPECT_EQ(empty.getLevelName(0), "");
    empty.showDialogText(L"Quit?", 3, nullptr, "quit");
    std::ifstream in(Log::getInstance().getPath());
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("dialog \"quit\" not shown: Quit?\n"), std::string::npos) << log;
    // First and last match coincide, so the message appears at most once although several
    // questions were asked.
    EXPECT_EQ(log.find("save services: nothing registered"), log.rfind("save services: nothing registered"));
}

struct PlacementCase
{
    int monitorWidth;
    bool server;
    Platform::WindowRect placement;
};

// Each window is half the monitor wide, rounded down, and its height is 0.85 of that, rounded
// down: 1366 gives 683 and 580.55, so 580. The client's x equals that width; with 1365 it is 682,
// and one pixel column stays free at the right.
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
