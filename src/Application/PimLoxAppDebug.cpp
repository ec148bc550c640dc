/*
 * Turns developer key presses into actions on the running game, and fills the fields that show its
 * inner values. Digits 1 to 5 collect into a typed code, which submitLevelCode turns into a level
 * name, either at the third digit or when tick finds the timer finished. Quick loads read the
 * constants again before they reach requestLevel, which passes the level to the in-game state. The
 * debug fields are copied afresh from the camera, level, sound, input and server on each tick that
 * has the console enabled. The soak speed is worked out separately, from the level files on disk.
 */
#include "Application/PimLoxApp.h"

#include "Application/Console.h"
#include "Application/InGameState.h"
#include "Application/GameWorldServices.h"
#include "Application/InputManager.h"
#include "Application/MenuServices.h"
#include "Application/ServerServices.h"
#include "Application/SoundManager.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/Stats.h"
#include "Foundation/TextFileReader.h"
#include "Foundation/Timer.h"
#include "Foundation/XMLFile.h"

#include "Presentation/Camera.h"
#include "Presentation/Cave.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The server's state value of a dead character, and the kill cause of the debug kill.
constexpr int32_t kPlayerDead = 2;
// A typed level code is submitted at once when it grows past this many digits.
constexpr size_t kLevelCodeDigits = 2;

// Every player character of the server that is not dead, killed.
void killLivingPlayers()
{
    // The count is taken once, before the first kill, so the loop covers the player indices that
    // existed when the key was pressed.
    ServerServices& server = getServerServices();
    for (int32_t index = 0, count = server.getPlayerCount(); index < count; ++index) {
        if (server.getPlayerState(index) != kPlayerDead) {
            server.killPlayer(index);
        }
    }
}

// A name without its last four characters (its extension); empty when it is shorter.
std::string withoutExtension(const std::string& name)
{
    // The size test matters because the subtraction is unsigned: for a name of three characters it
    // would wrap to a huge length, and substr would return the whole name instead of an empty one.
    return name.size() < 4 ? std::string() : name.substr(0, name.size() - 4);
}

// The in-game state, which takes the level requests and the level operations of the keys.
InGameState* getGameState()
{
    return StateManager::getInstance().getInGameState();
}

} // namespace

// The keys are tested one after another and do not exclude each other, so several pressed together
// all act, in this order. V and G in the same call, for example, flip DEBUGGING_INVULNERABILITY
// twice and leave it as it was.
void PimLoxApp::handleDebugKeys()
{
    if (consumeKey('T')) {
        if (SoundManager* sound = getSoundManager()) {
            sound->debugSfxCategory();
        }
    }
    if (consumeKey('U')) {
        wireframe = !wireframe;
        applyPolygonMode();
    }
    if (consumeKey('K')) {
        killLivingPlayers();
    }
    if (consumeKey('C')) {
        Console& console = Console::getInstance();
        if (console.isOpen()) {
            console.hide();
        } else {
            console.show();
        }
    }
    if (consumeKey('Q')) {
        // Q restarts what is on screen: play in the in-game state, the open menu in the menu
        // state. In any other state the press is used up without effect.
        int32_t state = StateManager::getInstance().getCurrentStateId();
        if (state == kGameStateId) {
            if (InGameState* game = getGameState()) {
                game->preparePlay();
            }
        } else if (state == kMenuStateId) {
            getMenuServices().reloadCurrentMenu();
        }
    }
    if (consumeKey('X')) {
        ServerServices& server = getServerServices();
        // At most the first two players are restarted, fewer when the server has fewer.
        for (int32_t index = 0, count = std::min(server.getPlayerCount(), 2); index < count; ++index) {
            server.restartTimedState(index, 1.0f);
        }
    }
    if (consumeKey('Y')) {
        if (InGameState* game = getGameState()) {
            game->skipLevels(-1);
        }
    }
    if (consumeKey('P')) {
        if (Cave* cave = getLevelServices().getCave()) {
            if (cave->isActive()) {
                cave->hide();
            } else {
                cave->show();
            }
        }
    }
    // The key is consumed before the switch is looked at, so a press made while flow cheats are
    // off is spent and does not act later.
    if (consumeKey('F') && DEBUGGING_ALLOW_FLOW_CHEATS) {
        if (InGameState* game = getGameState()) {
            game->toggleLevelDebugView();
        }
    }
    if (consumeKey('R')) {
        // The constants come first so that an edited LEVEL_LEVEL is the one requested.
        loadConstants();
        requestLevel(LEVEL_LEVEL, 0);
    }
    if (consumeKey('V')) {
        DEBUGGING_ENEMY_INVULNERABILITY = !DEBUGGING_ENEMY_INVULNERABILITY;
        DEBUGGING_INVULNERABILITY = !DEBUGGING_INVULNERABILITY;
    }
    for (char digit = '1'; digit <= '5'; ++digit) {
        if (consumeKey(digit)) {
            addLevelCodeDigit(std::string(1, digit));
        }
    }
    // Indexed by digit - '6', so the order must follow the keys: '8' gives index 2,
    // DEBUGGING_QUICK_LEVEL_LOAD_8.
    const std::string* quickLevels[] = {&DEBUGGING_QUICK_LEVEL_LOAD_6, &DEBUGGING_QUICK_LEVEL_LOAD_7,
                                        &DEBUGGING_QUICK_LEVEL_LOAD_8, &DEBUGGING_QUICK_LEVEL_LOAD_9};
    for (char digit = '6'; digit <= '9'; ++digit) {
        if (consumeKey(digit)) {
            quickLoadLevel(*quickLevels[digit - '6']);
        }
    }
    if (consumeKey('G')) {
        DEBUGGING_INVULNERABILITY = !DEBUGGING_INVULNERABILITY;
    }
    if (consumeKey('=')) {
        Stats::getInstance().nextGroup();
    }
    if (consumeKey('-')) {
        Stats::getInstance().previousGroup();
    }
    if (consumeKey('I')) {
        killLivingPlayers();
    }
    if (consumeKey(';')) {
        getParticleServices().resetNextTrail();
    }
}

void PimLoxApp::addLevelCodeDigit(const std::string& digit)
{
    // Restarting on each digit makes the wait run from the last one typed. The timer exists only
    // once completeSetup has made it.
    if (levelCodeTimer != nullptr) {
        levelCodeTimer->restart();
    }
    typedLevelCode += digit;
    if (typedLevelCode.size() > kLevelCodeDigits) {
        submitLevelCode();
    }
}

// Only the first digit's value counts; the others are merely counted. Typing 2, 5, 4 gives "2.3",
// and a lone 4 gives "4.1". The text is emptied before the load, so the next digit starts a new
// code.
void PimLoxApp::submitLevelCode()
{
    std::string code = typedLevelCode.substr(0, 1) + "." + std::to_string(typedLevelCode.size());
    typedLevelCode = "";
    quickLoadLevel(levelCodeToFile(code));
}

std::string PimLoxApp::levelCodeToFile(const std::string& code)
{
    const std::string* levels[5][3] = {
        {&DEBUGGING_QUICK_LEVEL_LOAD_1_1, &DEBUGGING_QUICK_LEVEL_LOAD_1_2, &DEBUGGING_QUICK_LEVEL_LOAD_1_3},
        {&DEBUGGING_QUICK_LEVEL_LOAD_2_1, &DEBUGGING_QUICK_LEVEL_LOAD_2_2, &DEBUGGING_QUICK_LEVEL_LOAD_2_3},
        {&DEBUGGING_QUICK_LEVEL_LOAD_3_1, &DEBUGGING_QUICK_LEVEL_LOAD_3_2, &DEBUGGING_QUICK_LEVEL_LOAD_3_3},
        {&DEBUGGING_QUICK_LEVEL_LOAD_4_1, &DEBUGGING_QUICK_LEVEL_LOAD_4_2, &DEBUGGING_QUICK_LEVEL_LOAD_4_3},
        {&DEBUGGING_QUICK_LEVEL_LOAD_5_1, &DEBUGGING_QUICK_LEVEL_LOAD_5_2, &DEBUGGING_QUICK_LEVEL_LOAD_5_3},
    };
    // Checked before the table is indexed, so both indices stay in range: "3.2" reads
    // levels[2][1], the entry for 3_2.
    if (code.size() != 3 || code[1] != '.' || code[0] < '1' || code[0] > '5' || code[2] < '1' || code[2] > '3') {
        return "";
    }
    return *levels[code[0] - '1'][code[2] - '1'];
}

void PimLoxApp::quickLoadLevel(const std::string& file)
{
    // Tested before the constants are read, so an unused slot costs nothing. For keys 6 to 9 the
    // parameter refers to the constant itself, so a name changed by loadConstants is the one
    // requested; a typed code passes a copy taken before the reload.
    if (file == " ") {
        return;
    }
    loadConstants();
    requestLevel(file, 0);
}

void PimLoxApp::requestLevel(const std::string& file, int32_t startKind)
{
    // Logged before the state is looked up, so the request leaves a trace even when there is no
    // in-game state to take it.
    Log::write("PimLoxApp: debug level request " + file + ", start kind " + std::to_string(startKind));
    if (InGameState* game = getGameState()) {
        game->setLevel(file, startKind);
    }
}

// A source that is absent, such as the camera, the markers or the sound manager, is passed over,
// and its fields keep the values last read.
void PimLoxApp::updateDebugValues()
{
    if (!DEBUGGING_ENABLE_CONSOLE || DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        return;
    }
    debugFps = static_cast<int32_t>(getFramesPerSecond());
    if (const Camera* camera = getClientServices().getCamera()) {
        debugTilesVisible = camera->getZoom();
        const float x = camera->getPosition().x;
        // The cast drops the fraction, so 12.9 shows as 12; the marker lookup below still gets the
        // exact position.
        debugCameraX = static_cast<int32_t>(x);
        LevelDebugMarkers markers;
        if (getLevelServices().getDebugMarkers(x, markers)) {
            debugCameraMarkerZoom = markers.cameraMarkerZoom;
            debugLeftMarkerX = markers.leftMusicX;
            debugRightMarkerX = markers.rightMusicX;
            debugLeftMarkerRange = markers.leftMusicRange;
            debugRightMarkerRange = markers.rightMusicRange;
            debugLeftMarkerCue = markers.leftMusicCue;
            debugRightMarkerCue = markers.rightMusicCue;
            debugMusicDelta = markers.musicBlend;
        }
    }
    if (const SoundManager* sound = getSoundManager()) {
        for (int track = 0; track < 7; ++track) {
            debugTrackVolumes[track] = sound->getMusicParameterValue(track);
        }
        // The crossfade is the music's parameter after the seven track volumes.
        debugCrossfadeVolume = sound->getMusicParameterValue(7);
    }
    PlayerInputState input = InputManager::getInstance().getInputState(0);
    debugInputX = input.moveX;
    debugInputY = input.moveY;
    ServerServices& server = getServerServices();
    debugFins = server.getTrophyCount(ServerServices::kTrophyFins);
    debugHeaderCount = server.getTrophyCount(ServerServices::kTrophyHeaders);
}

void PimLoxApp::computeSoakSpeed()
{
    SaveServices& saves = saveServices();
    std::vector<std::string> chunks;
    // The list of levels has no count; the first empty name ends it.
    for (int32_t index = 0;; ++index) {
        std::string level = saves.getLevelName(index);
        if (level.empty()) {
            break;
        }
        TextFileReader reader(getLevelTextPath(withoutExtension(level)));
        while (!reader.isEof()) {
            std::string line = reader.readLine();
            if (!line.empty()) {
                // Chunks are not made unique: one listed by two levels, or twice in one, adds its
                // width each time, as it is crossed each time.
                chunks.push_back(line);
            }
        }
    }
    int64_t total = 0;
    for (const std::string& chunk : chunks) {
        XMLFile map(getChunkMapPath(withoutExtension(chunk)));
        map.gotoChild("map");
        total += map.getAttributeInt("width");
    }
    if (DEBUGGING_SOAK_DURATION <= 0.0f) {
        // A duration of 0 would make the speed infinite; the speed from the file stays.
        Log::write("PimLoxApp: DEBUGGING_SOAK_DURATION is not above 0, the soak speed stays as read");
        return;
    }
    // Minutes become seconds here: 36000 tiles in 10 minutes give 36000 / 600 = 60 tiles a second.
    DEBUGGING_SOAK_TEST_SPEED = static_cast<float>(static_cast<double>(total) / (DEBUGGING_SOAK_DURATION * 60.0));
}
