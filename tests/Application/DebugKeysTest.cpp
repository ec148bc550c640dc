/*
 * Presses the application's debug keys one input pass at a time and checks their effect on the
 * server, the renderer, the level, the menu and the debug values. A typical test writes a
 * constants file, runs the frames of set-up, then presses keys or runs more frames. Fake services
 * record requests or supply values, while level requests are read back from the log file, starting
 * where it ended when the test began. Services are registered as raw pointers to objects of the
 * test and the debug switches are process-wide, so both have to be put back before the next test.
 */
#include "AppTestSupport.h"

#include "Play/GameState.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Foundation/ConstantKeyTable.h"
#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/Log.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include "Presentation/Cave.h"
#include "Presentation/LevelServices.h"

#include <filesystem>
#include <fstream>

namespace ApplicationTest {
namespace {

// Three player characters of given state values; records what the keys ask of them.
class RecordingServer final : public ServerServices
{
public:
    void startUp() override {}
    int32_t getPlayerCount() override { return static_cast<int32_t>(states.size()); }
    int32_t getPlayerState(int32_t index) override { return states[index]; }
    void killPlayer(int32_t index) override { calls.push_back("kill " + std::to_string(index)); }
    void restartTimedState(int32_t index, float factor) override
    {
        // std::to_string writes a float with six decimals, so a factor of 1 is recorded as
        // "1.000000"; expected strings must have that form.
        calls.push_back("restart " + std::to_string(index) + " " + std::to_string(factor));
    }
    // Any kind other than kTrophyFins gets the header count.
    int32_t getTrophyCount(int32_t kind) override { return kind == kTrophyFins ? fins : headers; }

    // The mixed values tell the keys apart: 'K' and 'I' reach characters 0 and 2, whose state is
    // 0, and pass over 1, whose state is 2, while 'X' restarts 0 and 1 but not 2.
    std::vector<int32_t> states = {0, 2, 0};
    int32_t fins = 3;
    int32_t headers = 5;
    std::vector<std::string> calls;
};

// A level whose cave overlay the 'P' key toggles.
class CaveLevel final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    Cave* getCave() override { return &cave; }

    Cave cave;
};

// A level whose markers about any x are fixed ones.
class MarkedLevel final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    bool getDebugMarkers(float x, LevelDebugMarkers& found) override
    {
        askedAt = x;
        found = markers;
        return true;
    }

    LevelDebugMarkers markers;
    // Stays -1 until the markers are first asked for, so a test can tell a missing query from one
    // at the wrong x.
    float askedAt = -1.0f;
};

// Registers the recording server for each test and offers helpers to set the application up, press
// keys, and read debug labels and log lines. Tests that also register a level do so with a local
// object and unregister it themselves before that object goes out of scope.
class DebugKeysTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The server is in place before a test runs its first frame, so set-up already finds it.
        setServerServices(&server);
        SetUpLogStart();
    }
    void TearDown() override
    {
        // The base tear-down runs while the server is still registered. The pointer is cleared
        // afterwards because the server is a member and dies with the fixture.
        AppTest::TearDown();
        setServerServices(nullptr);
        // The keys and the constants file changed process-wide switches: back to the built-in values.
        clearConstantTables();
        // Binding again after the tables are emptied gives every switch its built-in value; Quiet
        // suits a table in which each constant is missing.
        bindConstants(MissingConstant::Quiet);
    }

    // Set-up with the debug tools on (unless the changes say otherwise), through the first state.
    void setUpGame(std::map<std::string, std::string> changes = {})
    {
        // emplace does not replace an existing key, so a test that passes its own value for this
        // switch keeps it.
        changes.emplace("disable_all_debug_stuff", "false");
        writeConstants(changes);
        // Set-up is spread over several frames; eleven are enough for it to finish, which the next
        // check confirms.
        runFrames(11, 1.0 / 60.0);
        ASSERT_TRUE(app->isSetupDone());
    }
    void SetUpLogStart()
    {
        // Opening at the end makes tellg the current size of the file. If the log does not exist
        // yet, reading starts at 0.
        std::ifstream file(Log::getInstance().getPath(), std::ios::ate);
        logStart = file ? static_cast<std::streamoff>(file.tellg()) : 0;
    }
    // One key press seen by one input pass.
    void press(char key)
    {
        // Sets the key down without ever releasing it; the input pass consumes the press, so
        // calling this again with the same key counts as a new press.
        app->setKeyState(key, 1);
        app->HandleInput();
    }
    // The label of the first entry named name in the current debug group.
    std::string label(const std::string& name) const
    {
        StatsGroup* group = Stats::getInstance().getCurrentGroup();
        for (const auto& entry : group->getEntries()) {
            // Matches the name with its colon at the start of the label, so a name that is only
            // the beginning of a longer one does not match. The whole label comes back, such as
            // "Fins: 3", or an empty string if no entry fits.
            if (entry->getLabel().rfind(name + ":", 0) == 0) {
                return entry->getLabel();
            }
        }
        return "";
    }

    // The level requests of the debug keys so far, as "file kind", from the log.
    std::vector<std::string> levelRequests() const { return logLinesAfter("PimLoxApp: debug level request "); }
    // The rest of every line the log got in this test that holds the prefix, after it (a ", start kind "
    // in it becomes a space).
    std::vector<std::string> logLinesAfter(const std::string& prefix) const
    {
        std::ifstream file(Log::getInstance().getPath());
        // Skips what earlier tests wrote, so their level requests are not counted here.
        file.seekg(logStart);
        std::vector<std::string> found;
        std::string line;
        while (std::getline(file, line)) {
            const size_t at = line.find(prefix);
            if (at != std::string::npos) {
                std::string rest = line.substr(at + prefix.size());
                const size_t comma = rest.find(", start kind ");
                // The separator is 13 characters long, so "level2-1.txt, start kind 0" becomes
                // "level2-1.txt 0". A line without it is kept as it is.
                found.push_back(comma == std::string::npos ? rest
                                                           : rest.substr(0, comma) + " " + rest.substr(comma + 13));
            }
        }
        return found;
    }

    RecordingServer server;
    // Where the log stood when the test began: earlier tests of the program wrote to it too.
    std::streamoff logStart = 0;
};

TEST_F(DebugKeysTest, OneDigitIsSubmittedASecondAfterItWasTyped)
{
    setUpGame();
    press('2');
    EXPECT_EQ(app->getTypedLevelCode(), "2");
    // 55 frames are about 0.92 s, just short of the timeout; the 10 after them bring the total to
    // about 1.08 s. The last 120 frames show that the emptied code is not submitted again.
    runFrames(55, 1.0 / 60.0);
    EXPECT_TRUE(levelRequests().empty()) << "submitted before the second was over";
    runFrames(10, 1.0 / 60.0);
    EXPECT_EQ(levelRequests(), std::vector<std::string>{"level2-1.txt 0"});
    EXPECT_EQ(app->getTypedLevelCode(), "");
    runFrames(120, 1.0 / 60.0);
    EXPECT_EQ(levelRequests().size(), 1u);
}

// The first digit names the world and the number of digits gives the level, whatever the later
// digits are: "222" is level 2-3 and "31" is level 3-2.
TEST_F(DebugKeysTest, LevelCodesNameTheWorldAndCountTheLevel)
{
    setUpGame();
    press('2');
    press('2');
    EXPECT_TRUE(levelRequests().empty());
    press('2');
    EXPECT_EQ(levelRequests(), std::vector<std::string>{"level2-3.txt 0"}) << "at the third digit at once";
    press('3');
    // 30 frames before the second digit and 40 after it make about 1.17 s since the first, so a
    // timer that was not restarted would have fired by then. Another 40 frames put the second
    // digit about 1.33 s in the past, and the code is submitted.
    runFrames(30, 1.0 / 60.0);
    press('1');
    // The second digit restarted the timer: half a second after it nothing is submitted yet.
    runFrames(40, 1.0 / 60.0);
    EXPECT_EQ(levelRequests().size(), 1u);
    runFrames(40, 1.0 / 60.0);
    EXPECT_EQ(levelRequests().back(), "level3-2.txt 0");
}

// In the in-game state a level code goes to that state, which loads the level for a developer's start
// on its next update.
TEST_F(DebugKeysTest, InPlayALevelCodeLoadsItsLevelThroughTheInGameState)
{
    setUpGame({{"skip_splash_screens", "true"}});
    runFrames(1, 1.0 / 60.0);
    StateManager& states = StateManager::getInstance();
    // The in-game state without a level yet: it waits for a request.
    states.startGame(0, "", 1, true);
    runFrames(1, 1.0 / 60.0);
    ASSERT_EQ(states.getCurrentStateId(), kGameStateId);
    auto* game = dynamic_cast<GameState*>(states.getGameState());
    ASSERT_NE(game, nullptr);
    press('4');
    press('4');
    press('4');
    // The third digit submits at once, so the request is already waiting in the state although no
    // frame has run since.
    EXPECT_EQ(game->getRequestedLevel(), "level4-3.txt");
    EXPECT_EQ(game->getRequestedKind(), 0);
    int frames = 0;
    const std::string loading = "\"level4-3.txt\" with start kind 0";
    // Loading may take a few frames to begin, so the loop waits for its log line and gives up
    // after 10 frames. Once loading has started, the request must be empty again, or the level
    // would be asked for twice.
    while (frames < 10 && logLinesAfter("GameState: loading " + loading).empty()) {
        runFrames(1, 1.0 / 60.0);
        ++frames;
    }
    EXPECT_LT(frames, 10) << "the level code's level is not loaded";
    EXPECT_EQ(game->getRequestedLevel(), "");
}

// Five worlds of three levels give the fifteen codes. A world of 0 or 6, a level of 4 or 10, a
// missing dot and an empty code all give an empty file name.
TEST_F(DebugKeysTest, LevelCodeToFileKnowsTheFifteenCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1.1", "level1-1.txt"}, {"3.2", "level3-2.txt"}, {"5.3", "level5-3.txt"}, {"6.1", ""},
        {"1.4", ""}, {"0.1", ""}, {"1.10", ""}, {"11", ""}, {"", ""},
    };
    for (const auto& [code, file] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(PimLoxApp::levelCodeToFile(code), file);
    }
}

TEST_F(DebugKeysTest, AHeldKeyActsOncePerPress)
{
    setUpGame();
    renderInterface().clearLog();
    press('U');
    // The key stays down, but the press was consumed.
    app->HandleInput();
    app->HandleInput();
    EXPECT_TRUE(app->isWireframe());
    press('U');
    EXPECT_FALSE(app->isWireframe());
    // The list of calls is the telling check: a key that repeated in the two extra passes would
    // switch on, off and on again, and the wireframe flag would still read true.
    EXPECT_EQ(renderInterface().callsStartingWith("setPolygonMode"),
              (std::vector<std::string>{"setPolygonMode(1)", "setPolygonMode(2)"}));
}

TEST_F(DebugKeysTest, KeysActOnTheServerTheSwitchesAndTheDebugGroups)
{
    setUpGame();
    press('K');
    EXPECT_EQ(server.calls, (std::vector<std::string>{"kill 0", "kill 2"}));
    server.calls.clear();
    press('I');
    EXPECT_EQ(server.calls, (std::vector<std::string>{"kill 0", "kill 2"}));
    server.calls.clear();
    press('X');
    EXPECT_EQ(server.calls, (std::vector<std::string>{"restart 0 1.000000", "restart 1 1.000000"}));

    // The switches are compared with their values from before the keys, not with fixed ones. 'V'
    // flips both, and 'G' then flips the first back while the enemies' switch stays changed.
    const bool invulnerable = DEBUGGING_INVULNERABILITY;
    const bool enemies = DEBUGGING_ENEMY_INVULNERABILITY;
    press('V');
    EXPECT_NE(DEBUGGING_INVULNERABILITY, invulnerable);
    EXPECT_NE(DEBUGGING_ENEMY_INVULNERABILITY, enemies);
    press('G');
    EXPECT_EQ(DEBUGGING_INVULNERABILITY, invulnerable);
    EXPECT_NE(DEBUGGING_ENEMY_INVULNERABILITY, enemies);

    Stats& stats = Stats::getInstance();
    const std::string first = stats.getCurrentGroupName();
    press('=');
    EXPECT_NE(stats.getCurrentGroupName(), first);
    press('-');
    EXPECT_EQ(stats.getCurrentGroupName(), first);

    press('6');
    press('R');
    // '6' asks for its level at once, without the wait that follows the digits of a level code.
    EXPECT_EQ(levelRequests(), (std::vector<std::string>{"world_work.txt 0", LEVEL_LEVEL + " 0"}));
}

TEST_F(DebugKeysTest, PShowsAndHidesTheLevelsCave)
{
    setUpGame();
    // With no level registered the key has nothing to toggle and must simply pass.
    press('P');
    CaveLevel level;
    setLevelServices(&level);
    press('P');
    EXPECT_TRUE(level.cave.isActive());
    EXPECT_EQ(level.cave.getState(), Cave::kFadingIn);
    // No frame runs between the two presses, so the cave turns from fading in to fading out before
    // the first fade has finished.
    press('P');
    EXPECT_EQ(level.cave.getState(), Cave::kFadingOut);
    setLevelServices(nullptr);
}

TEST_F(DebugKeysTest, QReloadsTheMenuInTheMenuState)
{
    setUpGame({{"skip_splash_screens", "true"}});
    runFrames(1, 1.0 / 60.0);
    ASSERT_EQ(StateManager::getInstance().getCurrentStateId(), kMenuStateId);
    // Drops the calls recorded during set-up, so the count below covers this key press alone.
    log.lines.clear();
    press('Q');
    EXPECT_NE(log.of("reloadCurrentMenu"), "");
    EXPECT_EQ(log.lines.size(), 1u) << "nothing else is asked";
}

TEST_F(DebugKeysTest, DebugValuesFollowTheServerWhileTheConsoleIsEnabled)
{
    setUpGame({{"enable_console", "true"}});
    Stats::getInstance().setCurrentGroup("Trophy");
    EXPECT_EQ(label("Fins"), "Fins: 3");
    EXPECT_EQ(label("Header Count"), "Header Count: 5");
    server.fins = 7;
    // The label is refreshed by the application's frame, not by the change of the count.
    runFrames(1, 1.0 / 60.0);
    EXPECT_EQ(label("Fins"), "Fins: 7");
}

// The camera's zoom and x, and the level's markers at that x.
TEST_F(DebugKeysTest, DebugValuesFollowTheCameraAndTheLevelsMarkersAtIt)
{
    setUpGame({{"enable_console", "true"}});
    MarkedLevel level;
    level.markers.cameraMarkerZoom = 1.5f;
    level.markers.leftMusicX = 10;
    level.markers.leftMusicRange = 4;
    level.markers.leftMusicCue = "calm";
    level.markers.rightMusicX = 40;
    level.markers.rightMusicRange = 6;
    level.markers.rightMusicCue = "chase";
    level.markers.musicBlend = 0.25f;
    setLevelServices(&level);
    clientServices.hasCamera = true;
    clientServices.camera.setPosition(Vector2(17.8f, -3.0f));
    clientServices.camera.setZoom(32.0f);
    runFrames(1, 1.0 / 60.0);
    EXPECT_FLOAT_EQ(level.askedAt, 17.8f);
    Stats::getInstance().setCurrentGroup("General");
    // The label holds a whole number: 17.8 is cut to 17, not rounded to 18, while the level was
    // asked with the full 17.8.
    EXPECT_EQ(label("Cam X"), "Cam X: 17");
    EXPECT_EQ(label("Tiles visible on screen (width)"), "Tiles visible on screen (width): 32");
    EXPECT_EQ(label("Cam Zoom (nearest camera marker)"), "Cam Zoom (nearest camera marker): 1.5");
    Stats::getInstance().setCurrentGroup("Music");
    EXPECT_EQ(label("Left Marker Cue"), "Left Marker Cue: calm");
    EXPECT_EQ(label("Right Marker X Pos"), "Right Marker X Pos: 40");
    EXPECT_EQ(label("Right Marker Range"), "Right Marker Range: 6");
    EXPECT_EQ(label("Music Delta"), "Music Delta: 0.25");
    clientServices.hasCamera = false;
    setLevelServices(nullptr);
}

TEST_F(DebugKeysTest, NothingActsWhileTheDebugToolsAreOffAsShipped)
{
    // Writes the constants directly because setUpGame would add the entry that turns the debug
    // tools on.
    writeConstants({{"enable_console", "true"}});
    runFrames(11, 1.0 / 60.0);
    ASSERT_TRUE(app->isSetupDone());
    ASSERT_TRUE(DEBUGGING_DISABLE_ALL_DEBUG_STUFF);
    const std::string group = Stats::getInstance().getCurrentGroupName();
    for (char key : std::string("UK2226R=V")) {
        press(key);
    }
    // Two seconds are enough for the timer of a typed code to run out, so a digit taken in by
    // mistake would show up as a request.
    runFrames(120, 1.0 / 60.0);
    EXPECT_FALSE(app->isWireframe());
    EXPECT_TRUE(server.calls.empty());
    EXPECT_TRUE(levelRequests().empty());
    EXPECT_EQ(app->getTypedLevelCode(), "");
    EXPECT_EQ(Stats::getInstance().getCurrentGroupName(), group);
    Stats::getInstance().setCurrentGroup("Trophy");
    // The server reports 3 fins, so a 0 shows that the debug values are not fed even though the
    // console is enabled.
    EXPECT_EQ(label("Fins"), "Fins: 0");
}

TEST_F(DebugKeysTest, TheSoakSpeedCrossesEveryChunkOfEveryLevel)
{
    // The files must exist before set-up, which works out the speed. Widths of 40, 60 and 200 add
    // up to 300 tiles; the blank line, the Windows line ends, the map without a height and the
    // level with no file must not disturb the sum.
    const std::filesystem::path levels = root.path() / "content/levels";
    std::filesystem::create_directories(levels / "chunks");
    std::ofstream(levels / "w1_1.txt", std::ios::binary) << "chunks/w1_1_a.tmx\r\n\r\nchunks/w1_1_b.tmx\r\n";
    std::ofstream(levels / "w1_2.txt", std::ios::binary) << "chunks/w1_2_a.tmx";
    std::ofstream(levels / "chunks/w1_1_a.tmx", std::ios::binary) << "<map width=\"40\" height=\"20\"/>";
    std::ofstream(levels / "chunks/w1_1_b.tmx", std::ios::binary) << "<map width=\"60\"/>";
    std::ofstream(levels / "chunks/w1_2_a.tmx", std::ios::binary) << "<map width=\"200\"><layer/></map>";
    saveServices.levelNames = {"w1_1.txt", "w1_2.txt", "s_missing.txt"};
    setUpGame({{"soak_test", "true"}, {"soak_dynamic_speed_calculation", "true"}, {"soak_duration", "2.0"}});
    // 300 tiles in two minutes.
    EXPECT_FLOAT_EQ(DEBUGGING_SOAK_TEST_SPEED, 300.0f / 120.0f);
}

} // namespace
} // namespace ApplicationTest
