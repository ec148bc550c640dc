#include "Application/PimLoxApp.h"

#include "Application/EventModeHelper.h"
#include "Application/GamepadManager.h"
#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/MenuInputManager.h"
#include "Application/Console.h"
#include "Application/NetworkServices.h"
#include "Application/PadInputManager.h"
#include "Application/PauseHelper.h"
#include "Application/SoundManager.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/Constants.h"
#include "core/PDatabaseRegistry.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/Timer.h"

#include "Presentation/ClientServices.h"
#include "Presentation/ContentManager.h"
#include "Presentation/LevelServices.h"
#include "Presentation/NodeDeconstructor.h"

#include "animation/PAnimationNetworkInstance.h"
#include "animation/PTimeController.h"
#include "base/PScratchHeap.h"
#include "framework/FWHeapCount.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PShaderGroupPass.h"
#include "steam/Steam.h"

#include <algorithm>
#include <exception>

namespace {

// The engine's blend factors source alpha and one minus source alpha.
constexpr uint32_t kBlendSourceAlpha = 6;
constexpr uint32_t kBlendOneMinusSourceAlpha = 7;
// The debug clear: colour, depth and stencil; the stencil cleared to 41.
constexpr uint32_t kDebugClearMask = Ruviv::PRenderInterface::kClearColour |
                                     Ruviv::PRenderInterface::kClearDepth |
                                     Ruviv::PRenderInterface::kClearStencil;
constexpr uint32_t kDebugClearStencil = 41;

} // namespace

void WindowFocusWatcher::update()
{
    bool focus = application->isWindowFocused();
    if (focus == hadFocus) {
        return;
    }
    hadFocus = focus;
    if (SoundManager* sound = getSoundManager()) {
        if (focus) {
            sound->unmuteAll();
        } else {
            sound->muteAll();
        }
    }
    // A level being played opens the pause popup for player 0.
    State* current = StateManager::getInstance().getCurrentState();
    InGameState* game = current != nullptr ? current->asInGameState() : nullptr;
    if (!focus && game != nullptr) {
        game->onFocusLost();
    }
}

bool PimLoxApp::Animate()
{
    const Ruviv::HeapFrameWatch heapWatch;
    try {
        if (!DEBUGGING_NO_STEAM_BUILD) {
            SteamAPI_RunCallbacks();
        }
        saveServices().updateSystem(frameTime);
        playtime += frameTime / 60.0;
        if (!setupDone) {
            runSetupStep();
            return true;
        }
        if (!isDebugSwitchOn(DEBUGGING_STREAMING_BUILD)) {
            focusWatcher.update();
        }
        // Behind the pause menu of a local game only the menu moves: few frames are needed.
        setLowFrameRate(PauseHelper::isLocalGamePaused());
        if (SoundManager* sound = getSoundManager()) {
            sound->update(static_cast<float>(frameTime));
        }
        GamepadManager::getInstance().update();
        getNetworkServices().update(0, frameTime);
        // Animation networks added since the last frame get the shared scratch they need.
        static_cast<void>(updateRenderBuffers());
        frameTimeAccumulator += frameTime;
        if (frameTimeAccumulator < 1.0 / GAME_MAXIMUM_FPS) {
            return true;
        }
        float dt = static_cast<float>(frameTimeAccumulator);
        frameTimeAccumulator = 0.0;
        tick(dt);
        return true;
    } catch (const std::exception& error) {
        Log::write(std::string("PimLoxApp::Animate: ") + error.what());
        return false;
    }
}

void PimLoxApp::tick(float dt)
{
    NodeDeconstructor::getInstance().update();
    Console::getInstance().update(dt);
    updateDebugValues();
    if (levelCodeTimer != nullptr && levelCodeTimer->isFinished() && !typedLevelCode.empty()) {
        submitLevelCode();
    }
    // While content is still preloading, long frames are not clamped.
    if (dt > 1.0f / GAME_MINIMUM_FPS && ContentManager::getInstance().isPreloadFinished()) {
        dt = 1.0f / GAME_MINIMUM_FPS;
    }
    animateDatabases(dt);
    PadInputManager::getInstance().update();
    InputManager::getInstance().update(dt);
    MenuInputManager::getInstance().update(dt);
    StateManager::getInstance().update(dt);
    CheatDetector::getInstance().update(dt);
    float timeScale = DEBUGGING_DISABLE_ALL_DEBUG_STUFF
                          ? 1.0f
                          : std::min(DEBUGGING_SERVER_TIME_MODIFIER, DEBUGGING_CLIENT_TIME_MODIFIER);
    saveServices().updateLeaderboards(dt);
    TimerManager::getInstance().update(dt * timeScale);
    getLevelServices().pollOrphanedChunkLoadThreads();
    getNetworkServices().update(1, frameTime);
    EventModeHelper::getInstance().update(dt);
    previousMouseButton = isGameMouseButtonDown();
    mousePressedSinceTick = false;
    mouseMotionX = mouseMotionY = 0;
    mouseWheel = 0;
}

void PimLoxApp::animateDatabases(float dt)
{
    static_cast<void>(Ruviv::PTimeController::advanceGlobalTime(dt));
    if (isDebugSwitchOn(DEBUGGING_DISABLE_ANIMATION)) {
        return;
    }
    ClientServices& client = getClientServices();
    StateManager::getInstance().getRenderLayers(renderLayers);
    for (const std::vector<uint32_t>& layer : renderLayers) {
        for (uint32_t id : layer) {
            if (client.isDatabaseHidden(id)) {
                continue;
            }
            // Engine loading threads may touch the same database. The hold lives on the stack for
            // the update alone, so the frame's locks take no heap blocks.
            const Ruviv::PDatabaseLock hold(id);
            if (Ruviv::PDatabase* database = hold.getDatabase()) {
                Ruviv::updateAnimationNetworks(database);
            }
        }
    }
}

bool PimLoxApp::Render()
{
    // The drawing ends the frame: the watch adds what the drawing allocated, then the frame closes.
    struct CloseHeapFrame
    {
        ~CloseHeapFrame() { Ruviv::closeHeapFrame(); }
    } closeAtEnd;
    const Ruviv::HeapFrameWatch heapWatch;
    if (!setupDone) {
        return true;
    }
    try {
        Ruviv::getGlobalScratchHeap().reset();
        if (renderInterface != nullptr) {
            if (isDebugSwitchOn(DEBUGGING_CLEAR_BACKGROUND)) {
                // Cleared with the colour of the previous frame's set-up (magenta), so what no
                // database covers shows.
                renderInterface->setClearStencil(kDebugClearStencil);
                renderInterface->beginScene(kDebugClearMask);
                renderInterface->endScene();
            }
            static_cast<void>(renderInterface->setColourTarget(0, nullptr, 0, 0, 0));
            static_cast<void>(renderInterface->setDepthStencilTarget(nullptr, 0, 0, 0));
            renderInterface->setClearStencil(0);
            renderInterface->setClearColour(1.0f, 0.0f, 1.0f, 1.0f);
            static_cast<void>(renderInterface->setBlendFunc(1, kBlendSourceAlpha, kBlendOneMinusSourceAlpha));
            static_cast<void>(renderInterface->setAlphaFunc(1, Ruviv::kCompareAlways, 0.0f));
        }
        // Each layer (the current state's databases, then each popup's) starts from a cleared depth
        // buffer, so a popup is drawn over the level beneath it instead of depth-tested against it;
        // the databases within one layer share their depth as before.
        ClientServices& client = getClientServices();
        StateManager::getInstance().getRenderLayers(renderLayers);
        for (const std::vector<uint32_t>& layer : renderLayers) {
            bool firstOfLayer = true;
            for (uint32_t id : layer) {
                if (!client.isDatabaseHidden(id)) {
                    renderDatabase(id, firstOfLayer);
                    firstOfLayer = false;
                }
            }
        }
        // The console over everything.
        if (DEBUGGING_ENABLE_CONSOLE && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF &&
            Console::getInstance().getDatabaseId() != 0) {
            renderDatabase(Console::getInstance().getDatabaseId(), true);
        }
        return true;
    } catch (const std::exception& error) {
        Log::write(std::string("PimLoxApp::Render: ") + error.what());
        return false;
    }
}

bool PimLoxApp::renderDatabase(uint32_t databaseId, bool clearDepth)
{
    if (renderInterface == nullptr) {
        return true;
    }
    renderInterface->beginScene(clearDepth ? Ruviv::PRenderInterface::kClearDepth : 0);
    // Without a context factory each walk's traversal context comes from the global scratch heap,
    // which the frame reset above. A database that cannot be drawn this frame (still loading) is
    // passed over.
    static_cast<void>(Ruviv::Extra::renderDatabase(databaseId, renderInterface, width, height, 0xFFFFFFFFu,
                                                   nullptr, nullptr));
    renderInterface->endScene();
    return true;
}
