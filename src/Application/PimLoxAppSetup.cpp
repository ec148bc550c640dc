/*
 * Brings the game up in small steps, one per frame at most, and then picks the state it opens
 * with. Animate calls runSetupStep until setupDone is set; a step number selects the work, and the
 * last step runs completeSetup. That method starts the managers, makes the render databases, then
 * creates the states that draw into them, so its order follows what each part needs from the
 * earlier ones. The window mode, polygon mode and swap interval are also applied there, once the
 * constants have been read.
 */
#include "Application/PimLoxApp.h"

#include "Application/GamepadManager.h"
#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/Console.h"
#include "Application/MenuServices.h"
#include "Application/NetworkServices.h"
#include "Application/PadInputManager.h"
#include "Application/ServerServices.h"
#include "Application/SoundManager.h"
#include "Application/State.h"
#include "Application/StateManager.h"
#include "Application/UserSettings.h"

#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/GameContext.h"
#include "Foundation/Localization.h"
#include "Foundation/Log.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/SaveServices.h"
#include "Foundation/SeamLog.h"
#include "Foundation/SteamLanguage.h"
#include "Foundation/Timer.h"

#include "Presentation/ClientServices.h"
#include "Presentation/ContentManager.h"
#include "Presentation/LevelServices.h"
#include "Presentation/MainRenderDatabase.h"

#include "framework/FWWindow.h"
#include "render/PRenderInterface.h"
#include "steam/Steam.h"
#include "dialog/MessageBox.h"
#include "window/WindowControl.h"

#include <string>

namespace {

// Must stay the highest step, because finishing it sets setupDone and Animate then stops calling
// runSetupStep. A step added behind the present ones needs this raised.
constexpr int32_t kLastSetupStep = 9;
// The engine's polygon fill modes.
constexpr uint32_t kPolygonFilled = 2;
constexpr uint32_t kPolygonLines = 1;

} // namespace

void PimLoxApp::runSetupStep()
{
    // Counted before the early returns, so the logged total includes frames spent waiting.
    ++setupFrames;
    SaveServices& platform = saveServices();
    // Returning without advancing setupStep means the same step is tried again next frame.
    if (platform.isSystemBusy()) {
        return;
    }
    // Initialising takes a frame of its own; no step runs until the system reports that it is
    // initialised.
    if (!platform.isSystemInitialised()) {
        platform.initialiseSystem();
        return;
    }
    // Steps 3 and 7 only count.
    switch (setupStep) {
    case 0:
        createGameContext();
        break;
    case 1: {
        ProfileManager& profiles = ProfileManager::getInstance();
        // The profiles must be initialised before they are looked up. Slot 0 gets the local
        // profile and slot 1 the first guest.
        profiles.init();
        profiles.setPlayerProfile(0, profiles.getLocalProfile());
        profiles.setPlayerProfile(1, profiles.getFirstProfileOfType(PlayerProfileType::Guest));
        break;
    }
    case 2:
        getNetworkServices().startUp();
        break;
    case 4:
        // The manager is created even with rewards disabled; only the two start-up stages, here
        // and in step 6, are skipped.
        platform.createRewardManager();
        if (!REWARDS_DISABLED) {
            platform.startUpRewards(1);
        }
        break;
    case 5:
        platform.startUpSystem();
        break;
    case 6:
        if (!REWARDS_DISABLED) {
            platform.startUpRewards(2);
        }
        break;
    case 8:
        if (isDebugSwitchOn(DEBUGGING_SKIP_SPLASH_SCREENS)) {
            platform.reloadAll();
        }
        break;
    case kLastSetupStep:
        // If this throws, setupDone and setupStep stay unchanged, and Animate logs a standard
        // exception and returns false.
        completeSetup();
        setupDone = true;
        Log::write("PimLoxApp: set-up complete on frame " + std::to_string(setupFrames));
        break;
    default:
        break;
    }
    ++setupStep;
}

// Relies on the main render database, the render interface and the media directory being set
// already, as all three go into the context.
void PimLoxApp::createGameContext()
{
    gameContext =
        std::make_unique<GameContext>(this, mainRenderDatabase, renderInterface, "file:" + mediaDirectory);
    setMainRenderDatabase(mainRenderDatabase);
    std::string language = GAME_DEFAULT_LANGUAGE;
    // Steam is asked only in a Steam build; otherwise the default language is loaded.
    if (!DEBUGGING_NO_STEAM_BUILD) {
        language = getLanguageCodeForSteamLanguage(SteamApps()->GetCurrentGameLanguage(), language);
    }
    loadLocalization(language);
}

void PimLoxApp::completeSetup()
{
    // Read first, because later calls here depend on constants, such as the cursor switch and the
    // soak settings.
    loadConstants();
    applyWindowMode();
    setMouseCursorVisible(DEBUGGING_SHOW_MOUSE_CURSOR);
    wireframe = false;
    applyPolygonMode();
    ContentManager::getInstance().setRenderInterface(renderInterface);
    ContentManager::getInstance().init();
    Console::getInstance().init();
    Console::getInstance().show();
    TimerManager::getInstance().init();
    setCurrentTimerManager(&TimerManager::getInstance());
    setSoundManager(new SoundManager());
    saveServices().createLeaderboardManager();
    getServerServices().startUp();
    // Has to precede the client's init and createStates, which are both given the list it fills.
    createRenderDatabases();
    getLevelServices().startUpOrphanedChunkLoadThreads();
    getClientServices().init(renderDatabases, DRAW_ORDER_DEFAULT);
    InputManager::getInstance().init();
    StateManager::getInstance().init();
    GamepadManager::getInstance().init();
    PadInputManager::getInstance().init();
    // Needs the state manager initialised, since each state is registered with it.
    createStates();
    typedLevelCode = "";
    levelCodeTimer = std::make_unique<Timer>(1.0f, false);
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        InputManager::getInstance().resetPlayer(slot);
    }
    // Comes after the states are registered and the input slots reset, as it may start a game at
    // once.
    chooseFirstState();
    if (DEBUGGING_SOAK_TEST && DEBUGGING_SOAK_DYNAMIC_SPEED_CALCULATION && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        // Runs after loadConstants so that the computed speed replaces the one read from the file.
        computeSoakSpeed();
    }
    setSwapInterval(true);
}

// Shared by set-up and the U key, so changing wireframe has no visible effect until this is
// called.
void PimLoxApp::applyPolygonMode()
{
    if (renderInterface != nullptr) {
        static_cast<void>(renderInterface->setPolygonMode(wireframe ? kPolygonLines : kPolygonFilled));
    }
}

void PimLoxApp::applyWindowMode()
{
    Ruviv::FWWindow* window = getWindow();
    void* native = window != nullptr ? window->getNativeHandle() : nullptr;
    if (native == nullptr) {
        return;
    }
    if (UserSettingsManager::getInstance().getSettings().windowed != 0) {
        // A normal frame without a maximise box.
        Platform::setWindowBordered(native, true);
        Platform::setWindowResizable(native, true);
        Platform::restoreWindow(native);
        return;
    }
    // Full screen is a borderless window, not a change of display mode.
    Platform::setWindowBordered(native, false);
    Platform::setWindowResizable(native, false);
    Platform::maximizeWindow(native);
    Platform::WindowRect monitor;
    // The window is fitted to the whole display it is on: for a 1920 x 1080 monitor at x 1920, it
    // moves to 1920, 0 and takes that size. If the bounds cannot be had, it stays maximised.
    if (Platform::getWindowDisplayBounds(native, monitor)) {
        Platform::setWindowPosition(native, monitor.x, monitor.y);
        Platform::setWindowClientSize(native, monitor.width, monitor.height);
    }
}

void PimLoxApp::setMouseCursorVisible(bool visible)
{
    Platform::setCursorVisible(visible);
}

// The list is indexed by draw order, so every order adds exactly one entry, with the main database
// standing at DRAW_ORDER_DEFAULT.
void PimLoxApp::createRenderDatabases()
{
    renderDatabases.clear();
    for (int32_t order = 0; order < DRAW_ORDER_COUNT; ++order) {
        if (order == DRAW_ORDER_DEFAULT) {
            renderDatabases.push_back(mainRenderDatabase);
            continue;
        }
        std::string name = "renderlvl" + std::to_string(order) + ".ruvv";
        uint32_t id = 0;
        if (!createEmptyDatabase(name.c_str(), mediaDirectory, id)) {
            Log::write("PimLoxApp: the render database " + name + " cannot be created");
        }
        // Pushed even after a failure, so that the databases behind it keep their places.
        renderDatabases.push_back(id);
        if (order >= DRAW_ORDER_DECORATION_BUBBLE_START && order <= DRAW_ORDER_DECORATION_BUBBLE_END) {
            // A decoration bubble's database stays hidden until a bubble shows it.
            getClientServices().hideDatabase(id);
        }
    }
}

// The state manager gets a plain pointer while the states list keeps ownership, so the pointer
// must be taken before the move empties it. A null state is simply not registered, which
// chooseFirstState allows for with the splash state.
void PimLoxApp::registerState(int32_t id, std::unique_ptr<State> state)
{
    if (state == nullptr) {
        return;
    }
    StateManager::getInstance().registerState(id, state.get());
    states.push_back(std::move(state));
}

void PimLoxApp::createStates()
{
    // In this order: the in-game state 3 (given the render databases), 4, 1, 2, 6, 7, then 8.
    if (const InGameStateMaker& makeGame = getInGameStateMaker()) {
        registerState(kGameStateId, makeGame(renderDatabases));
    } else {
        // A missing maker is logged and set-up goes on with the other states.
        logEmptySeam("In-game state maker");
    }
    MenuServices& menus = getMenuServices();
    for (int32_t id : {kPausePopupId, kSplashStateId, kMenuStateId, kDialogPopupId, kLevelTransitionId}) {
        registerState(id, menus.createState(id));
    }
    registerState(kMultiplayerSetupStateId, getNetworkServices().createMultiplayerSetupState());
}

// With the debug tools on, going straight to the game wins over skipping the splash screens, which
// leads to the menu. With them off, both switches are ignored and the splash state comes first if
// it was registered.
void PimLoxApp::chooseFirstState()
{
    bool straight = (DEBUGGING_SKIP_SPLASH_SCREENS || DEBUGGING_GO_STRAIGHT_TO_GAME) &&
                    !DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    StateManager& stateManager = StateManager::getInstance();
    // The second test is needed because straight is also true when only the splash screens are
    // skipped.
    if (straight && DEBUGGING_GO_STRAIGHT_TO_GAME) {
        stateManager.startGame(goStraightOnline ? 1 : 0, LEVEL_LEVEL, 0, false);
        InputManager::getInstance().addDefaultDevices();
    } else if (straight || stateManager.getState(kSplashStateId) == nullptr) {
        // Without splash screens to show the front end comes first.
        stateManager.changeState(kMenuStateId);
    } else {
        stateManager.changeState(kSplashStateId);
    }
}

void PimLoxApp::setSwapInterval(bool on)
{
    const char* error = "";
    // A refusal is not fatal: the game runs on with the interval it had.
    if (Platform::setSwapInterval(on ? 1 : 0, error)) {
        return;
    }
    Log::write(std::string("PimLoxApp: the swap interval cannot be set: ") + error);
    // Nobody is there to close a box in a non-interactive run, so the log line is the only report.
    if (!Platform::isNonInteractive()) {
        Platform::MessageBoxRequest request;
        request.caption = "Missing OpenGL extensions";
        request.text =
            "We detected you might be using old video drivers, perhaps you should try updating them?";
        request.icon = Platform::MessageBoxIcon::Warning;
        Platform::showMessageBox(request);
    }
}
