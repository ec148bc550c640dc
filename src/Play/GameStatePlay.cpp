/*
 * Runs one frame of play and keeps the per-level lists that go with it. playFrame steps the server
 * first, then hands its messages over, and only then updates the client, the level and the
 * effects. The exchange goes through two reused lists: frameStates holds the state packets until
 * they are deleted, while frameMessages only borrows pointers. An object id moves from removedIds
 * to respawnedIds when its object comes back, and clearLevelLists empties both along with the
 * checkpoints that evaluateCurve searches.
 */
#include "Play/GameState.h"

#include "Menus/FinalSequenceDirector.h"
#include "Menus/PopupServices.h"

#include "Client/Client.h"

#include "Levels/Level.h"

#include "Particles/ParticleManager.h"
#include "Particles/ParticleManagerServices.h"
#include "Particles/TrailManager.h"

#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/Vector2.h"

#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include <algorithm>

namespace {

constexpr char kFirstLevel[] = "w1_1.txt";

} // namespace

void GameState::playFrame(float dt)
{
    pauseHelper.update(dt);
    // Runs before the exchange, so an event the respawn helper queues is already on the server
    // when this frame's messages are gathered.
    if (getNetworkServices().isAuthority()) {
        respawnHelper.update(dt);
    }
    getServerServices().update(dt);
    exchangeMessages(dt);
    // Only the client world, the level and the particles see the debug time factor.
    float clientDt = dt * (DEBUGGING_DISABLE_ALL_DEBUG_STUFF ? 1.0f : DEBUGGING_CLIENT_TIME_MODIFIER);
    getClientServices().update(clientDt);
    LevelServices& level = getLevelServices();
    level.update(clientDt);
    // Particles, final sequence and trails are optional: each lookup may give null, and that step
    // is then skipped.
    if (ParticleManager* particles = getRegisteredParticleManager()) {
        particles->update(clientDt);
    }
    if (FinalSequenceDirector* director = findFinalSequenceDirector()) {
        director->update(dt);
    }
    if (TrailManager* trails = getRegisteredTrailManager()) {
        trails->update(dt);
    }
    // Both switches must be on, and the level is checked for null before it is asked anything. The
    // change of state is the last act of the frame, so no step above runs after it.
    if (isDebugSwitchOn(DEBUGGING_CONTINUOUS_RESTART) && isDebugSwitchOn(DEBUGGING_SOAK_TEST) &&
        level.getLevel() != nullptr && level.getLevel()->isLastLevelLoaded()) {
        StateManager::getInstance().changeState(kMenuStateId);
    }
}

// In modes other than 1 the server's messages are applied on this machine and nothing is sent.
// eventHandler is updated after either path, once the frame's messages have been applied.
void GameState::exchangeMessages(float dt)
{
    if (getNetworkServices().getMode() == 1) {
        exchangeMessagesOnline(dt);
    } else {
        ServerServices& server = getServerServices();
        NetworkServices& network = getNetworkServices();
        frameStates.clear();
        server.appendStatePackets(true, frameStates);
        frameMessages.assign(frameStates.begin(), frameStates.end());
        server.appendOutgoingMessages(true, frameMessages);
        network.applyMessages(frameMessages, dt);
        // Emptied before the packets are deleted, so the member list keeps no dangling pointers.
        // Its events belong to the server, which is why only frameStates goes to deleteMessages.
        frameMessages.clear();
        network.deleteMessages(frameStates);
        server.clearOutgoingMessages();
    }
    if (eventHandler != nullptr) {
        eventHandler->update(dt);
    }
}

void GameState::exchangeMessagesOnline(float dt)
{
    ServerServices& server = getServerServices();
    NetworkServices& network = getNetworkServices();
    MessageList received = network.takeReceivedMessages();
    // The received messages are used twice, here and in applyMessages below, so they are deleted
    // only after both.
    server.applyPeerMessages(received, dt);
    // The peer's messages first, then this machine's state, then its events.
    frameStates.clear();
    server.appendStatePackets(true, frameStates);
    frameMessages.assign(received.begin(), received.end());
    frameMessages.insert(frameMessages.end(), frameStates.begin(), frameStates.end());
    server.appendOutgoingMessages(true, frameMessages);
    network.applyMessages(frameMessages, dt);
    network.deleteMessages(frameStates);
    network.deleteMessages(received);
    // The second round: lists gathered with true are applied here, those gathered with false go to
    // the peer. frameStates is refilled without a clear(), so this relies on deleteMessages
    // leaving it empty.
    server.appendStatePackets(false, frameStates);
    frameMessages.assign(frameStates.begin(), frameStates.end());
    server.appendOutgoingMessages(false, frameMessages);
    network.sendMessages(frameMessages);
    frameMessages.clear();
    network.deleteMessages(frameStates);
    // The server deletes its queued events, those sent among them.
    server.clearOutgoingMessages();
}

void GameState::addRemovedObject(ObjectId id)
{
    if (!id.valid || containsObjectId(removedIds, id)) {
        return;
    }
    removedIds.push_back(std::move(id));
}

// Unlike onObjectSpawned, this lists the id as respawned even if it was not in removedIds.
void GameState::markRespawned(const ObjectId& id)
{
    if (!id.valid) {
        return;
    }
    std::erase_if(removedIds, [&id](const ObjectId& removed) { return removed == id; });
    if (!containsObjectId(respawnedIds, id)) {
        respawnedIds.push_back(id);
    }
}

void GameState::onObjectSpawned(const ObjectId& id)
{
    if (!id.valid) {
        return;
    }
    // The erased count tells a return from a first appearance: an id listed once gives 1 and goes
    // on to respawnedIds, an unknown one gives 0 and stays out.
    const size_t removed = std::erase_if(removedIds, [&id](const ObjectId& old) { return old == id; });
    if (removed > 0 && !containsObjectId(respawnedIds, id)) {
        respawnedIds.push_back(id);
    }
}

DemoDirectorControl* GameState::getDemoDirector()
{
    // The scripted intermezzo has no director in this game: the script areas that ask for one do
    // nothing.
    return nullptr;
}

bool GameState::wasRespawned(const ObjectId& id) const
{
    return containsObjectId(respawnedIds, id);
}

// Afterwards wasRespawned answers false for the chunk's objects. restoredRemovedIds is left as it
// is.
void GameState::forgetChunkObjects(const std::string& chunkName)
{
    auto inChunk = [&chunkName](const ObjectId& id) { return id.chunkName == chunkName; };
    std::erase_if(removedIds, inChunk);
    std::erase_if(respawnedIds, inChunk);
}

bool GameState::shouldSpawnChunkObjects() const
{
    bool playing = phase == kPhaseHeldBlack || phase == kPhaseFadingIn || phase == kPhasePlaying;
    return playing && getNetworkServices().isAuthority();
}

// Listing the ids in removedIds again lets a later onObjectSpawned recognise these objects as
// returning.
void GameState::removeRestoredObjects()
{
    ServerServices& server = getServerServices();
    for (const ObjectId& id : restoredRemovedIds) {
        server.removeById(id);
        removedIds.push_back(id);
    }
}

void GameState::clearLevelLists()
{
    restoredRemovedIds.clear();
    removedIds.clear();
    respawnedIds.clear();
    checkpoints.clear();
    packetFlag = false;
}

void GameState::addCurvePoint(const Vector2& position)
{
    checkpoints.push_back(position.x);
}

float GameState::evaluateCurve(float x) const
{
    float lower = getLevelServices().getBoundsLeftX();
    // The furthest checkpoint at or left of x: one the players have passed. The totems add their
    // points as they first show, so the list need not be in order along the level, and a checkpoint
    // right of x (the next level's totem streamed in ahead of the players) never counts.
    float result = 0.0f;
    bool found = false;
    for (const float checkpoint : checkpoints) {
        // found lets the first match replace the starting 0: a lone checkpoint at -50 with x at 10
        // gives -50, which the comparison alone would reject. With checkpoints 500, 1200 and 300
        // and x at 1000, the result is 500.
        if (checkpoint <= x && (!found || checkpoint > result)) {
            result = checkpoint;
            found = true;
        }
    }
    // Without a match this gives 0, or the left bound if that is greater.
    return std::max(result, lower);
}

void GameState::setRumbleEnabled(bool on)
{
    InputManager::getInstance().setRumbleEnabled(on);
}

bool GameState::isRumbleEnabled() const
{
    return InputManager::getInstance().isRumbleEnabled();
}

void GameState::setPlayersStencil(int32_t stencilReference, bool enable)
{
    Client::getInstance().setPlayersStencilTest(stencilReference, enable);
}

// The level number doubles as the reference value of the players' stencil test.
void GameState::setTeleportBubble(int32_t levelNumber, bool teleporting)
{
    bubbleTeleporting = teleporting;
    teleportLevelNumber = levelNumber;
    setPlayersStencil(levelNumber, teleporting);
}

void GameState::skipLevels(int32_t delta)
{
    const SaveServices& levels = saveServices();
    std::string name = getLevelServices().getChunkNameAtCamera();
    // An unlisted name leads to the first level itself: delta is zeroed, or a skip by 1 would land
    // on the second.
    if (levels.getLevelIndex(name) < 0) {
        name = kFirstLevel;
        delta = 0;
    }
    int32_t count = levels.getLevelCount();
    // std::clamp needs its lower limit no greater than the upper one; a count of 0 would give it 0
    // and -1.
    if (count <= 0) {
        Log::write("GameState: no level list to skip in");
        return;
    }
    // With 10 levels, index 8 and delta 5 make 13, which is held at 9. An index of -1, when the
    // fallback name is not listed either, becomes 0.
    int32_t index = std::clamp(levels.getLevelIndex(name) + delta, 0, count - 1);
    loadLevel(levels.getLevelName(index), kStartDeveloper);
}

void GameState::toggleLevelDebugView()
{
    debugView = !debugView;
    getLevelServices().applyTheme(debugView);
}
