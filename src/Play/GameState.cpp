/*
 * Carries a level from request to play. setLevel only stores a request; the next update loads it
 * at once or fades out first, then phase moves on through loading, a wait for the peer on an
 * online host, a held black screen and the fade in. phase decides what an update does, while
 * startKind picks how the level is loaded and how the players and score begin. A return from a
 * secret level also uses secretRecord, read when the load starts and dropped at the end of
 * startPlay.
 */
#include "Play/GameState.h"

#include "Menus/FinalSequenceDirector.h"
#include "Menus/LevelTransition.h"
#include "Menus/PopupServices.h"
#include "Menus/ScreenFader.h"

#include "Particles/ParticleManagerServices.h"
#include "Particles/TrailManager.h"

#include "Application/GameWorldServices.h"
#include "Application/InputManager.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Localization.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/StringUtils.h"
#include "Foundation/SaveServices.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/ContentManager.h"
#include "Presentation/ContentManifest.h"
#include "Presentation/LevelServices.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "render/PRenderNode.h"

#include <memory>
#include <utility>

namespace {

constexpr int32_t kOnlineMode = 1;
constexpr int32_t kRoomComplete = 1;
constexpr int32_t kRoomReadyForPlayground = 4;
constexpr int32_t kNetworkFailed = 7;
constexpr int32_t kPeerLeftCategory = 3;
constexpr int32_t kErrorDialogType = 8;
constexpr char kSecretLevelName[] = "dummy";

bool isOnline()
{
    return getNetworkServices().getMode() == kOnlineMode;
}

// The popup registered under the level transition's id, shown while a level loads.
Popup* transitionPopup()
{
    return dynamic_cast<Popup*>(StateManager::getInstance().getState(kLevelTransitionId));
}

// The level transition registered under its id; null while there is none, which counts as a
// transition already finished.
LevelTransition* levelTransition()
{
    return dynamic_cast<LevelTransition*>(StateManager::getInstance().getState(kLevelTransitionId));
}

void closeTransition()
{
    if (LevelTransition* transition = levelTransition()) {
        transition->close();
    }
}

void resetFinalSequence()
{
    if (FinalSequenceDirector* director = findFinalSequenceDirector()) {
        director->resetForLevel();
    }
}

void showPopup(Popup* popup)
{
    if (popup != nullptr) {
        StateManager::getInstance().showPopup(popup);
    }
}

} // namespace

std::unique_ptr<State> makeGameState(std::vector<uint32_t> databaseIds)
{
    return std::make_unique<GameState>(std::move(databaseIds));
}

GameState::GameState(std::vector<uint32_t> databaseIds) : respawnHelper(*this)
{
    for (uint32_t id : databaseIds) {
        addDatabase(id);
    }
    playgroundText = localize("playground message") + L"\n" + localize("trailpointer hint PC");
    // The message lives in the game scene's particle layer; a scene on top without that layer (a state
    // made over the menus alone) gets no message rather than one in a layer that is not there.
    const Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr || scene->hasLayer(DRAW_ORDER_PARTICLES)) {
        playgroundSprite = std::make_unique<TextSprite>(MENU_DEFAULTS_FONT, playgroundText, 0.0f, 1, 0,
                                                        DRAW_ORDER_PARTICLES);
        playgroundSprite->setScale(PLAYGROUND_TEXT_SCALE);
        playgroundSprite->setPosition(PLAYGROUND_TEXT_X, PLAYGROUND_TEXT_Y);
        const Vectormath::Aos::Vector3 colour = hexToColor(PLAYGROUND_TEXT_COLOR);
        playgroundSprite->setColor(colour);
        playgroundSprite->setDepth(Z_DEPTHS_DECORATION_START);
    } else {
        Log::write("GameState: the scene on top has no particle layer; the playground message is not made");
    }
    // The message starts hidden.
    hidePlaygroundText();
    setCameraGameQueries(this);
}

void GameState::hidePlaygroundText()
{
    playgroundTextShown = false;
    // A parent already kept means the sprite is already detached. Going on would read the parent
    // of a detached node and overwrite the place showPlaygroundText needs, so a second call only
    // clears the flag.
    if (playgroundSprite == nullptr || playgroundTextParent != nullptr ||
        playgroundSprite->getNodes().empty()) {
        return;
    }
    const SceneGeometryNode* first = playgroundSprite->getNodes().front();
    playgroundTextParent = first->renderNode != nullptr ? first->renderNode->getParent() : nullptr;
    playgroundSprite->detach();
}

void GameState::showPlaygroundText()
{
    playgroundTextShown = true;
    if (playgroundSprite != nullptr && playgroundTextParent != nullptr) {
        playgroundSprite->attachTo(playgroundTextParent);
        playgroundTextParent = nullptr;
    }
}

ScreenFader& GameState::getScreenFader()
{
    // Made once the engine runs: the first level change asks for it.
    if (screenFader == nullptr) {
        screenFader = std::make_unique<ScreenFader>();
    }
    return *screenFader;
}

GameState::~GameState()
{
    // The member is tested directly because getScreenFader would make a fader just to drop it. The
    // state manager was given a raw pointer by showPopup, and it has to forget it before the fader
    // is freed with the members after this body.
    if (screenFader != nullptr) {
        StateManager::getInstance().forgetPopup(screenFader.get());
    }
    // A state built later may have registered itself in its constructor by now, so only this
    // state's own registration is cleared.
    if (getCameraGameQueries() == this) {
        setCameraGameQueries(nullptr);
    }
}

void GameState::enter()
{
    NetworkServices& network = getNetworkServices();
    // Online without a complete room, update stops after the error check and the join requests
    // until the room is complete. Otherwise phase keeps the value it had.
    if (network.getMode() == kOnlineMode && network.getState() != kRoomComplete) {
        phase = kPhaseWaitingForRoom;
    }
    getServerServices().clear();
    getClientServices().clearObjects();
    clearLevelLists();
    // Entered again without leaving: the new handler takes the messages over before the old one goes.
    eventHandler = getEventHandlerServices().makeEventHandler();
}

void GameState::leave()
{
    // Waiting messages belong to the play that ends here; none is applied to the next one.
    eventHandler.reset();
    getServerServices().clear();
    getClientServices().clearObjects();
    closeTransition();
    resetFinalSequence();
    if (screenFader != nullptr) {
        screenFader->reset();
    }
    hidePlaygroundText();
}

void GameState::setLevel(const std::string& levelFile, int32_t kind)
{
    // A return from a secret level takes its levels from the saved record, so the caller's name is
    // ignored. The fixed name still has to be non-empty, because update reads an empty
    // requestedLevel as no request.
    std::string name = kind == kStartBackFromSecret ? std::string(kSecretLevelName) : levelFile;
    // Level names also come from the peer's and the level's messages, and they become paths.
    if (!isSafeContentName(name)) {
        Log::write("GameState: level request for an unusable name dropped: \"" + name + "\"");
        return;
    }
    // An accepted request replaces one not yet loaded, so the last one before the load wins; a
    // refused name leaves the earlier request standing.
    requestedLevel = std::move(name);
    requestedKind = kind;
}

void GameState::update(float dt)
{
    checkNetworkError();
    NetworkServices& network = getNetworkServices();
    network.handleLobbyJoinRequest();
    if (phase == kPhaseWaitingForRoom) {
        if (network.getState() != kRoomComplete) {
            return;
        }
        phase = kPhaseNoLevel;
    }
    // Requests of the three kinds below load in this very update, behind a screen covered at once.
    // The others stay stored and set the fading phase again each frame, until fadeOutThenLoad sees
    // full cover and loadLevel clears the name.
    if (!requestedLevel.empty()) {
        if (requestedKind == kStartDeveloper || requestedKind == kStartFromMenu ||
            requestedKind == kStartPlayground) {
            getScreenFader().setCovered();
            loadLevel(requestedLevel, requestedKind);
        } else {
            phase = kPhaseFadingOut;
        }
    }
    switch (phase) {
    case kPhaseFadingOut:
        playFrame(dt);
        fadeOutThenLoad();
        break;
    case kPhaseLoading:
        updateLoading(dt);
        break;
    case kPhaseWaitingForGuest:
        waitForPeer();
        break;
    case kPhaseHeldBlack:
        playFrame(dt);
        // Only the authority places the players in preparePlay, so a guest may stay black for some
        // frames until its client world holds the first player.
        if (getClientServices().hasFirstPlayer()) {
            // The fade's first frame would show the level as it stands before its client world's
            // first update: the background without its colours, the enemies' effects unstarted.
            getScreenFader().fadeFromColorCoveringFirstFrame(LEVEL_FADE_TIME);
            phase = kPhaseFadingIn;
        }
        break;
    case kPhaseFadingIn:
        playFrame(dt);
        checkFadeInDone();
        break;
    case kPhasePlaying:
        playFrame(dt);
        if (getLevelServices().hasLoadFailed()) {
            failLevel(getLevelServices().getLoadFailure());
        }
        break;
    default:
        break;
    }
    if (isOnline()) {
        sendGameState(dt);
    }
    if (startKind == kStartPlayground && network.getState() == kRoomComplete) {
        StateManager::getInstance().changeState(kMultiplayerSetupStateId);
    }
}

// Runs once per frame while fading out: an idle fader is shown and started, a running one is left
// alone, and a covered one lets the load begin, which moves phase on and so ends these calls.
void GameState::fadeOutThenLoad()
{
    ScreenFader& fader = getScreenFader();
    if (fader.isCovered()) {
        loadLevel(requestedLevel, requestedKind);
        InputManager::getInstance().releaseControl();
    } else if (fader.isIdle()) {
        showPopup(&fader);
        fader.fadeToColor(LEVEL_FADE_TIME);
    }
}

void GameState::loadLevel(std::string file, int32_t kind)
{
    resetFinalSequence();
    requestedLevel.clear();
    showPopup(transitionPopup());
    loadStarted = true;
    loadingCompleteSent = false;
    phase = kPhaseLoading;
    startKind = kind;
    Log::write("GameState: loading \"" + file + "\" with start kind " + std::to_string(kind));
    if (kind != kStartPlayground) {
        // The playground message is only shown in the playground.
        hidePlaygroundText();
    }
    // On false, abandonLevel has already undone the phase and the flag set above, so the method
    // must end before the playground message is shown.
    if (!startLoad(file, kind)) {
        abandonLevel("GameState: the level \"" + file + "\" did not start loading; no level runs");
        return;
    }
    if (kind == kStartPlayground) {
        showPlaygroundText();
    }
}

bool GameState::startLoad(const std::string& file, int32_t kind)
{
    LevelServices& level = getLevelServices();
    switch (kind) {
    case kStartFromMenu: {
        bool laterLevel = saveServices().hasUnlockedLaterLevel();
        return level.loadLevel(file, !laterLevel, false);
    }
    case kStartFromHub:
        return level.loadLevel(file, false, true);
    case kStartBackFromSecret:
        // The file argument is not used here. The record stays in secretRecord after the load
        // begins, because startPlay still needs its ids, camera position and counts.
        secretRecord = SecretLevelRecord::read(LEVEL_SECRETMAN_SAVE_FILE);
        return level.loadSavedLevel(secretRecord->levelFiles, secretRecord->firstChunkX,
                                    secretRecord->firstActiveChunk, secretRecord->lastActiveChunk);
    case kStartIntoSecret:
    case kStartIntoSecretAlt:
        // Taken before loadLevel, while the level services still describe the level being left and
        // its chunks.
        saveSecretLevelRecord();
        return level.loadLevel(file, true, false);
    default:
        return level.loadLevel(file, true, false);
    }
}

// Takes the load one stage further per frame: preload steps first, then the level's slots, then
// the failure check, and only then the waits on the network. A level whose load failed therefore
// does not reach startPlay from here, and a host does not wait for its guest over a level it
// cannot run.
void GameState::updateLoading(float dt)
{
    ContentManager& content = ContentManager::getInstance();
    if (!content.isPreloadFinished()) {
        content.preloadStep();
        return;
    }
    LevelServices& level = getLevelServices();
    if (level.isLoading()) {
        level.updateSlots(dt);
        return;
    }
    if (level.hasLoadFailed()) {
        failLevel(level.getLoadFailure());
        return;
    }
    NetworkServices& network = getNetworkServices();
    bool waitForRoom = startKind == kStartPlayground && network.getState() != kRoomReadyForPlayground;
    if (isOnline() && !network.isGuest()) {
        phase = kPhaseWaitingForGuest;
        return;
    }
    if (!loadStarted || waitForRoom) {
        return;
    }
    if (network.isGuest() && !loadingCompleteSent) {
        // The host is told once, however long the transition takes to finish.
        loadingCompleteSent = true;
        if (NetworkMessage* message = network.makeLoadingCompleteMessage()) {
            network.queueDirectMessage(message);
        }
    }
    finishLoading();
}

void GameState::failLevel(const std::string& failure)
{
    // The player is told why, in the error dialog over the menus, instead of playing a level that
    // lacks its floor or its chunks.
    const std::string reason =
        failure.empty() ? std::string("a chunk of the level could not be loaded") : failure;
    saveServices().showDialogText(L"This level cannot be played: " + fromUtf8(reason), kErrorDialogType,
                                  nullptr, "levelerror");
    abandonLevel("GameState: " + reason + "; no level runs");
}

void GameState::abandonLevel(const std::string& reason)
{
    Log::write(reason);
    closeTransition();
    loadStarted = false;
    phase = kPhaseNoLevel;
    StateManager::getInstance().changeState(kMenuStateId);
}

// May take several calls: finish is asked for each time, and play starts on the call that finds
// the transition finished, or at once when there is none. updateLoading repeats it every frame, as
// phase stays at loading until startPlay changes it.
void GameState::finishLoading()
{
    LevelTransition* transition = levelTransition();
    if (transition != nullptr) {
        transition->finish();
    }
    if (transition == nullptr || transition->isFinished()) {
        startPlay();
    }
}

// Backs up onLoadingComplete, which calls finishLoading just once per message. If the transition
// was not finished by then, the host is still waiting and tries again here each frame while the
// peer reports the held black phase.
void GameState::waitForPeer()
{
    if (remoteState.getPhase() == kPhaseHeldBlack) {
        finishLoading();
    }
}

void GameState::onLoadingComplete()
{
    if (phase == kPhaseWaitingForGuest) {
        finishLoading();
    }
}

void GameState::onFocusLost()
{
    if (phase == kPhasePlaying) {
        pauseHelper.openPause(0);
    }
}

// The order matters: the chunks are integrated before objects are spawned, and the respawn helper
// gets its start position before preparePlay places the players through it.
void GameState::startPlay()
{
    closeTransition();
    // The level's objects draw their random numbers (a crow's wave, an enemy's step) from a fresh
    // seed, not from whatever the loading frames left: how many frames a load takes depends on the
    // machine, and with a fixed seed every run must play the level alike.
    reseedRandom();
    checkpoints.clear();
    getLevelServices().integrateLoadedChunks(1.0f / 60.0f, true);
    if (startKind == kStartBackFromSecret && secretRecord != nullptr) {
        respawnedIds = secretRecord->respawnedIds;
        restoredRemovedIds = secretRecord->removedIds;
        respawnHelper.startAt(secretRecord->cameraX);
    } else if (startKind == kStartFromHub) {
        respawnHelper.startAtHub();
        scoreHelper.reset();
    } else {
        respawnHelper.resetRespawnX();
        scoreHelper.reset();
    }
    preparePlay();
    phase = kPhaseHeldBlack;
    ScreenFader& fader = getScreenFader();
    showPopup(&fader);
    fader.hold();
    // Unlike the other two starts, this one has not reset the score helper; it puts back the
    // counts of the chunk the camera was in on leaving. This is the record's last use, so it is
    // freed here.
    if (startKind == kStartBackFromSecret && secretRecord != nullptr) {
        scoreHelper.setCounts(secretRecord->cameraChunk, secretRecord->encounteredCount,
                              secretRecord->collectedCount);
        secretRecord.reset();
    }
}

void GameState::preparePlay()
{
    if (Camera* camera = getClientServices().getCamera()) {
        camera->setFrozen(false);
        camera->resetFurthest();
    }
    LevelServices& level = getLevelServices();
    // Only the authority creates objects and places players. Restored objects are removed after
    // the spawn, since before it there is nothing to remove.
    if (getNetworkServices().isAuthority()) {
        level.spawnObjects();
        removeRestoredObjects();
        respawnHelper.respawnPlayers();
    }
    level.applyTheme(false);
    if (TrailManager* trails = getRegisteredTrailManager()) {
        trails->recreateTrails();
    }
}

void GameState::checkFadeInDone()
{
    if (getScreenFader().isClear()) {
        phase = kPhasePlaying;
    }
}

void GameState::sendGameState(float dt)
{
    // The timer carries its remainder, so the average rate holds. With a rate of 10 and the timer
    // at 0.01, a dt of 0.03 gives -0.02, which sends and leaves 0.08. After one long frame it can
    // stay below zero, and then the next frames each send a message until it has caught up.
    gameStateTimer -= dt;
    if (gameStateTimer >= 0.0f) {
        return;
    }
    gameStateTimer += 1.0f / NETWORK_GAMESTATE_UPDATE_RATE;
    std::string chunk = getLevelServices().getChunkNameAtCamera();
    NetworkServices& network = getNetworkServices();
    NetworkMessage* message = network.makeGameStateMessage(phase, scoreHelper.getCollected(chunk),
                                                           scoreHelper.getEncountered(chunk));
    if (message != nullptr) {
        network.queueDirectMessage(message);
    }
}

void GameState::onGameStateMessage(int32_t remotePhase, int32_t collected, int32_t encountered)
{
    remoteState.setFromMessage(remotePhase);
    if (getNetworkServices().isGuest()) {
        // The guest shows the host's counts.
        scoreHelper.setCounts(getLevelServices().getChunkNameAtCamera(), encountered, collected);
    }
}

void GameState::checkNetworkError()
{
    NetworkServices& network = getNetworkServices();
    if ((!isOnline() && startKind != kStartPlayground) || network.getState() != kNetworkFailed) {
        return;
    }
    // Error code 3 leads back to the menus without a dialog; other codes show their text first,
    // which is read before clearError.
    if (network.getLastErrorCode() != kPeerLeftCategory) {
        saveServices().showDialogText(network.getLastErrorText(), kErrorDialogType, nullptr, "networkerror");
    }
    network.clearError();
    StateManager::getInstance().changeState(kMenuStateId);
}

void GameState::saveSecretLevelRecord()
{
    const std::string& fileName = LEVEL_SECRETMAN_SAVE_FILE;
    // The record needs a plain file name, so a slash is refused here even if isSafeContentName
    // would accept a relative path. Nothing is written then, and the load into the secret level
    // still goes ahead.
    if (fileName.find('/') != std::string::npos || !isSafeContentName(fileName)) {
        Log::write("GameState: the secret-level save name \"" + fileName + "\" is not a file name");
        return;
    }
    LevelServices& level = getLevelServices();
    SecretLevelRecord record;
    record.removedIds = removedIds;
    record.respawnedIds = respawnedIds;
    record.firstActiveChunk = level.getFirstIntegratedIndex();
    record.lastActiveChunk = level.getLastIntegratedIndex();
    record.firstChunkX = level.getFirstIntegratedColumn();
    std::string chunk = level.getChunkNameAtCamera();
    record.collectedCount = scoreHelper.getCollected(chunk);
    record.encounteredCount = scoreHelper.getEncountered(chunk);
    record.levelFiles = level.getLevelNames();
    record.cameraChunk = chunk;
    const Camera* camera = getClientServices().getCamera();
    record.cameraX = camera != nullptr ? camera->getPosition().x : 0.0f;
    static_cast<void>(record.write(fileName));
}
