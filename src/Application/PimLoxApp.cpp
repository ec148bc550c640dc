#include "Application/PimLoxApp.h"
#include "Application/StateManager.h"

#include "Application/Console.h"
#include "Application/NetworkServices.h"
#include "Application/SoundManager.h"
#include "Application/State.h"
#include "Application/UserSettings.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/CrashHandler.h"
#include "Foundation/FastMath.h"
#include "Foundation/GameContext.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Foundation/Timer.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "dialog/MessageBox.h"
#include "framework/FWWindow.h"
#include "steam/Steam.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// The framework's directory URLs start with "file:"; the engine calls take the folder.
std::string folderOfUrl(const std::string& url)
{
    constexpr char kScheme[] = "file:";
    return url.compare(0, sizeof(kScheme) - 1, kScheme) == 0 ? url.substr(sizeof(kScheme) - 1) : url;
}

} // namespace

bool createEmptyDatabase(const char* name, const std::string& directory, uint32_t& id)
{
    if (Ruviv::PDatabase::createDatabase(name, directory.c_str(), id) != Ruviv::PE_RESULT_NO_ERROR) {
        return false;
    }
    // Nothing loads into it from a file: it is ready at once, for holds that wait for loading.
    Ruviv::PDatabaseRegistry::getDatabase(id)->setLoaded();
    return true;
}

namespace {

// Every PimLoxApp from the end of its constructor's body to the end of its destructor's. A cast
// would find one a little earlier, while its constructor sets the display up, when nothing reads
// input; listing it last keeps a constructor that fails from leaving its address behind.
std::vector<const PimLoxApp*>& liveApplications()
{
    static std::vector<const PimLoxApp*> live;
    return live;
}

} // namespace

const PimLoxApp* PimLoxApp::of(const Ruviv::PApplication* application)
{
    if (application == nullptr) {
        return nullptr;
    }
    for (const PimLoxApp* live : liveApplications()) {
        if (static_cast<const Ruviv::PApplication*>(live) == application) {
            return live;
        }
    }
    return nullptr;
}

PimLoxApp::PimLoxApp()
{
    focusWatcher.application = this;
    initDisplaySettings();
    setName("pimlox");
    liveApplications().push_back(this);
}

PimLoxApp::~PimLoxApp()
{
    std::vector<const PimLoxApp*>& live = liveApplications();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void PimLoxApp::initDisplaySettings()
{
    installCrashHandler();
    displayInfo.mode = kDisplayMode;
    Ruviv::getDisplayModeSize(kDisplayMode, displayInfo.width, displayInfo.height);
    displayInfo.fullScreen = false;
    // Reading the settings makes the manager, which reads "usersettings.bin" now, before the window
    // exists.
    displayInfo.multisample = UserSettingsManager::getInstance().getSettings().antialiasingOff == 0;
    displayInfo.iconResourceId = kIconResourceId;
}

void PimLoxApp::registerDebugValues()
{
    debugFps = 0;
    debugTilesVisible = debugCameraMarkerZoom = debugMusicDelta = debugCrossfadeVolume = 0.0f;
    debugCameraX = debugLeftMarkerX = debugRightMarkerX = 0;
    debugLeftMarkerRange = debugRightMarkerRange = debugFins = debugHeaderCount = 0;
    debugInputX = debugInputY = 0.0f;
    std::memset(debugTrackVolumes, 0, sizeof(debugTrackVolumes));
    debugLeftMarkerCue = "";
    debugRightMarkerCue = "";

    // Entries register into the group made current just before; the groups own them.
    Stats& stats = Stats::getInstance();
    stats.addGroup("General");
    new StatsPtrNumi("FPS", &debugFps);
    new StatsPtrNumf("Tiles visible on screen (width)", &debugTilesVisible);
    new StatsPtrNumf("Cam Zoom (nearest camera marker)", &debugCameraMarkerZoom);
    new StatsPtrNumi("Cam X", &debugCameraX);
    new StatsPtrNumd("Playtime", &playtime);
    stats.addGroup("Music");
    new StatsPtrNumi("Cam X", &debugCameraX);
    new StatsPtrNumi("Left Marker X Pos", &debugLeftMarkerX);
    new StatsPtrNumi("Left Marker Range", &debugLeftMarkerRange);
    new StatsPtrStr("Left Marker Cue", &debugLeftMarkerCue);
    new StatsPtrNumi("Right Marker X Pos", &debugRightMarkerX);
    new StatsPtrNumi("Right Marker Range", &debugRightMarkerRange);
    new StatsPtrStr("Right Marker Cue", &debugRightMarkerCue);
    new StatsPtrNumf("Music Delta", &debugMusicDelta);
    for (int track = 0; track < 7; ++track) {
        new StatsPtrNumf("Track " + std::to_string(track + 1) + " Volume", &debugTrackVolumes[track]);
    }
    new StatsPtrNumf("Crossfade Volume", &debugCrossfadeVolume);
    stats.addGroup("Trail");
    new StatsPtrNumf("Input X", &debugInputX);
    new StatsPtrNumf("Input Y", &debugInputY);
    stats.addGroup("Trophy");
    new StatsPtrNumi("Fins", &debugFins);
    new StatsPtrNumi("Header Count", &debugHeaderCount);
}

bool PimLoxApp::InitApplication(char** argv, int argc)
{
    try {
        setupDone = false;
        goStraightOnline = false;
        initFastSine();
        if (!DEBUGGING_NO_STEAM_BUILD) {
            if (!SteamAPI_Init()) {
                Platform::showAlert("Failed to initialize Steam API. Is Steam running?");
                std::exit(1);
            }
            SteamClient()->SetWarningMessageHook(steamWarningHook);
        }
        registerDebugValues();

        if (argc >= 1) {
            std::vector<std::string> words(argv, argv + argc);
            getNetworkServices().init(words);
            if (words[0] == "exit") {
                std::exit(0);
            }
            if (words[0] == "client" || words[0] == "server") {
                placeTestWindow(words[0] == "server");
            }
        }
        frameTimeAccumulator = 0.0;

        // Game files open from the root from now on: the integrity check started below reads them
        // before the game context is made.
        const std::string rootUrl = getDefaultRootDirectory();
        setRootDirectory(rootUrl);
        mediaDirectory = folderOfUrl(rootUrl);
        if (addEngineSearchPath(mediaDirectory) != Ruviv::PE_RESULT_NO_ERROR) {
            return false;
        }
        // The engine's file readers are registered by the framework itself, in their fixed order.
        if (!createEmptyDatabase("mainrenderlvl.ruvv", mediaDirectory, mainRenderDatabase)) {
            return false;
        }
        bool ok = true;
        Ruviv::PRenderInterface* created = createRenderInterface(ok);
        if (created == nullptr) {
            return false;
        }
        setRenderInterface(created);
        // The engine's link resolver is always internally locked, so loading threads may use it.
        CheatDetector::getInstance().startCheckThread();
        return true;
    } catch (const std::exception& error) {
        Log::write(std::string("PimLoxApp::InitApplication: ") + error.what());
        return false;
    }
}

Platform::WindowRect PimLoxApp::getTestWindowPlacement(int monitorWidth, bool server)
{
    int half = monitorWidth / 2;
    return {server ? 0 : half, 0, half, static_cast<int>(half * 0.85)};
}

void PimLoxApp::placeTestWindow(bool server)
{
    // A window without a display (offscreen) still goes online.
    if (DEBUGGING_GO_STRAIGHT_TO_GAME) {
        goStraightOnline = true;
        if (server) {
            getNetworkServices().hostRoomByName(NETWORK_ROOM_NAME);
        } else {
            getNetworkServices().joinRoomByName(NETWORK_ROOM_NAME);
        }
    }
    Ruviv::FWWindow* window = getWindow();
    void* native = window != nullptr ? window->getNativeHandle() : nullptr;
    Platform::WindowRect monitor;
    if (!Platform::getWindowDisplayBounds(native, monitor)) {
        return;
    }
    Platform::WindowRect placement = getTestWindowPlacement(monitor.width, server);
    Platform::setWindowPosition(native, placement.x, placement.y);
    Platform::setWindowClientSize(native, placement.width, placement.height);
    Platform::setWindowOnTop(native, true);
}

bool PimLoxApp::InitScene()
{
    setupStep = 0;
    return true;
}

bool PimLoxApp::ExitApplication()
{
    // The current state leaves first, then the level's chunks and objects go; its loads still running
    // join the orphaned ones, which are waited for here: a read left running would go on using the
    // decoration tables and the engine's memory pools while the exit takes them down.
    StateManager::getInstance().leaveCurrentState();
    getLevelServices().shutdown();
    getLevelServices().finishOrphanedChunkLoadThreads();
    // The client world's sound effects play through the sound manager.
    getClientServices().shutdown();
    deleteSoundManager();
    CheatDetector::getInstance().joinCheckThread(true);
    // Its scene's objects go before the engine does.
    Console::getInstance().release();
    LeaderboardManager::destroyInstance();
    // The states' scenes, menus and popups hold engine objects, which go with the engine.
    states.clear();
    return true;
}

void PimLoxApp::onSize(const Ruviv::FWDisplayInfo& info)
{
    if (displayInfo.mode == kDisplayMode && info.height != 0 &&
        static_cast<float>(info.width) / static_cast<float>(info.height) != kAspect16By9) {
        uint32_t correctedWidth = static_cast<uint32_t>(static_cast<float>(info.height) * kAspect16By9);
        displayInfo.width = correctedWidth;
        displayInfo.height = info.height;
        // Most heights never give exactly 16:9; asking again for the size the window has would only
        // bring the same report back.
        if (correctedWidth != info.width) {
            resizeWindowClient(correctedWidth, info.height);
        }
    }
    Ruviv::PApplication::onSize(info);
}

void PimLoxApp::resizeWindowClient(uint32_t clientWidth, uint32_t clientHeight)
{
    Ruviv::FWWindow* window = getWindow();
    if (window != nullptr) {
        Platform::setWindowClientSize(window->getNativeHandle(), static_cast<int>(clientWidth),
                                      static_cast<int>(clientHeight));
    }
}

void PimLoxApp::onMouseMove(int x, int y)
{
    mousePositionX = x;
    mousePositionY = y;
}

void PimLoxApp::onMouseDelta(int dx, int dy)
{
    mouseMotionX += dx;
    mouseMotionY += dy;
}

void PimLoxApp::onMouseButton(int button, bool down)
{
    if (button == 0) {
        mouseButton = down;
        mousePressedSinceTick = mousePressedSinceTick || down;
    }
}

void PimLoxApp::onMouseWheel(int notches)
{
    mouseWheel += notches;
}

void PimLoxApp::getGameMousePosition(int32_t& x, int32_t& y) const
{
    x = mousePositionX;
    y = mousePositionY;
}

void PimLoxApp::getGameMouseMotion(int32_t& dx, int32_t& dy) const
{
    dx = mouseMotionX;
    dy = mouseMotionY;
}

bool PimLoxApp::HandleInput()
{
    if (setupDone && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        handleDebugKeys();
    }
    return true;
}

bool PimLoxApp::isWindowFocused() const
{
    Ruviv::FWWindow* window = getWindow();
    return window != nullptr && Platform::hasKeyboardFocus(window->getNativeHandle());
}
