#pragma once

#include "Play/RemoteGameState.h"
#include "Play/RespawnHelper.h"
#include "Play/SecretLevelRecord.h"

#include "Application/GameWorldServices.h"
#include "Application/InGameState.h"
#include "Application/LevelGameQueries.h"
#include "Application/PauseHelper.h"
#include "Application/ScoreHelper.h"
#include "Application/State.h"

#include "Foundation/ObjectId.h"

#include "Presentation/CameraQueries.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkMessage;
class ScreenFader;
class TextSprite;

namespace Ruviv {
class PNode;
}

class Vector2;

// The in-game state (id 3): takes level requests, loads a level in one of the start kinds, keeps the
// two machines of online play in step while loading, fades out and in, runs the play frame with its
// message exchange, and keeps the level objects that must not come back. It owns its screen fader
// and calls the menus' level transition and end-sequence director and the particle and trail
// managers; the level, server, client, network and event handler are reached through their
// services. It answers the camera's questions for as long as it lives and what the libraries below
// ask of it (InGameState). Main thread only.
class GameState : public State, public InGameState, public CameraGameQueries, public LevelGameQueries
{
public:
    explicit GameState(std::vector<uint32_t> databaseIds);
    ~GameState() override;

    void enter() override;
    void leave() override;
    void update(float dt) override;
    InGameState* asInGameState() override { return this; }
    LevelGameQueries& getLevelQueries() override { return *this; }

    // Acted on by the next update. Kind 3 always asks for "dummy" (the level comes from the secret
    // save); a name that is not a relative content name is logged and dropped.
    void setLevel(const std::string& levelFile, int32_t kind) override;
    int32_t getStartKind() const override { return startKind; }
    int32_t getPhase() const { return phase; }
    const std::string& getRequestedLevel() const { return requestedLevel; }
    int32_t getRequestedKind() const { return requestedKind; }
    // A LoadingCompleteMessage arrived: the host waiting for its guest starts play.
    void onLoadingComplete() override;
    // The window lost the keyboard focus: a level being played pauses for player 0.
    void onFocusLost() override;
    // The peer's GameStateMessage.
    void onGameStateMessage(int32_t remotePhase, int32_t collected, int32_t encountered) override;
    const RemoteGameState& getRemoteState() const { return remoteState; }

    // Level objects.
    void addRemovedObject(ObjectId id) override;
    void markRespawned(const ObjectId& id);
    // A valid id leaves the removed objects; when it was among them it joins the respawned ones.
    void onObjectSpawned(const ObjectId& id) override;
    bool wasRespawned(const ObjectId& id) const override;
    void forgetChunkObjects(const std::string& chunkName) override;
    // Whether a chunk added to the level map now creates its objects (chunks added during loading
    // get theirs when play starts).
    bool shouldSpawnChunkObjects() const override;
    void removeRestoredObjects();
    void clearLevelLists() override;
    const std::vector<ObjectId>& getRemovedIds() const { return removedIds; }
    const std::vector<ObjectId>& getRespawnedIds() const { return respawnedIds; }

    // Checkpoints: only x is kept.
    void addCurvePoint(const Vector2& position) override;
    // The camera's and the respawn's lower bound at x.
    float evaluateCurve(float x) const override;

    // The pads' vibration switch, which the input manager keeps.
    void setRumbleEnabled(bool on);
    bool isRumbleEnabled() const;
    void setPlayMenuFlag(bool on) override { playMenuFlag = on; }
    bool getPlayMenuFlag() const override { return playMenuFlag; }
    void setPacketFlag(bool on) override { packetFlag = on; }
    bool getPacketFlag() const override { return packetFlag; }
    void setPlayersStencil(int32_t stencilReference, bool enable);
    // A level-select bubble's camera take-over began (true) or ended (false). While it runs the player
    // characters draw only inside the bubble of that level number, so they vanish into it as it
    // shrinks.
    void setTeleportBubble(int32_t levelNumber, bool teleporting) override;
    bool isBubbleTeleporting() const { return bubbleTeleporting; }
    int32_t getTeleportLevelNumber() const { return teleportLevelNumber; }
    bool isDebugView() const override { return debugView; }
    DemoDirectorControl* getDemoDirector() override;
    // Flow mode: the game runs with the wider speeds and the faster passages through the split.
    bool isFlowMode() const override { return flowMode; }
    void setFlowMode(bool on) { flowMode = on; }

    // Developer operations: start the level delta places on in the level list at once, and switch
    // the level's debug palette.
    void skipLevels(int32_t delta) override;
    void toggleLevelDebugView() override;
    // Makes the level ready for play: the camera free again, the objects spawned and the players
    // placed (on the authority), the theme and the trails; the start of play runs it, and so does
    // the developer's key.
    void preparePlay() override;

    // The event handler made on entering the state and deleted on leaving it, with the messages still
    // waiting in it; null outside the state or while the event-handler services are empty.
    EventHandler* getGameEventHandler() const { return eventHandler.get(); }
    ScoreHelper& getScoreHelper() override { return scoreHelper; }
    RespawnHelper& getRespawnHelper() { return respawnHelper; }
    // The state's screen fader, made on first use: it fades out before a level change, covers the
    // screen while the level loads and fades in when play starts.
    ScreenFader& getScreenFader();
    // The playground message and whether it is on screen.
    const std::wstring& getPlaygroundText() const { return playgroundText; }
    bool isPlaygroundTextShown() const { return playgroundTextShown; }
    // The sprite that shows it; null while the scenes give it nothing to build in.
    const TextSprite* getPlaygroundSprite() const { return playgroundSprite.get(); }

private:
    void fadeOutThenLoad();
    // file by value: the request it often comes from is cleared here.
    void loadLevel(std::string file, int32_t kind);
    bool startLoad(const std::string& file, int32_t kind);
    void updateLoading(float dt);
    // A level that cannot run: logged, the transition closed, back to the menus.
    void abandonLevel(const std::string& reason);
    // A level whose load failed (failure names the chunk's map and the reason): the error dialog says
    // so, then the level is abandoned.
    void failLevel(const std::string& failure);
    void waitForPeer();
    void finishLoading();
    void startPlay();
    void checkFadeInDone();
    void sendGameState(float dt);
    void checkNetworkError();
    void saveSecretLevelRecord();
    // The playground message off the screen (its parent kept), or back on it.
    void hidePlaygroundText();
    void showPlaygroundText();

    void playFrame(float dt);
    void exchangeMessages(float dt);
    void exchangeMessagesOnline(float dt);

    int32_t startKind = kStartDeveloper;
    int32_t phase = kPhaseNoLevel;
    // The frame's state messages and everything it applies or sends: lists that keep their room from
    // frame to frame, so the exchange takes no allocation. Empty between frames.
    std::vector<NetworkMessage*> frameStates;
    std::vector<NetworkMessage*> frameMessages;
    std::vector<ObjectId> restoredRemovedIds;
    std::vector<ObjectId> removedIds;
    std::vector<ObjectId> respawnedIds;
    std::string requestedLevel;
    int32_t requestedKind = kStartDeveloper;
    std::unique_ptr<SecretLevelRecord> secretRecord;
    PauseHelper pauseHelper;
    RespawnHelper respawnHelper;
    ScoreHelper scoreHelper;
    bool debugView = false;
    std::vector<float> checkpoints;
    RemoteGameState remoteState;
    std::unique_ptr<EventHandler> eventHandler;
    float gameStateTimer = 0.0f;
    bool loadStarted = false;
    bool loadingCompleteSent = false;
    bool packetFlag = false;
    bool playMenuFlag = false;
    std::wstring playgroundText;
    bool playgroundTextShown = false;
    std::unique_ptr<TextSprite> playgroundSprite;
    std::unique_ptr<ScreenFader> screenFader;
    // Where the message goes back when it is shown; null while it is.
    Ruviv::PNode* playgroundTextParent = nullptr;
    bool flowMode = false;
    bool bubbleTeleporting = false;
    int32_t teleportLevelNumber = 0;
};

// The in-game state over the render databases, as the application's set-up asks for it.
std::unique_ptr<State> makeGameState(std::vector<uint32_t> databaseIds);
