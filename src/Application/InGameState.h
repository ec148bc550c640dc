#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LevelGameQueries;
class ObjectId;
class ScoreHelper;
class State;

// How the screen goes from one level to the next.
enum GamePhase : int32_t {
    kPhaseWaitingForRoom = 0,
    kPhaseNoLevel = 1,
    kPhaseFadingOut = 2,
    kPhaseLoading = 3,
    kPhaseWaitingForGuest = 4,
    kPhaseHeldBlack = 5,
    kPhaseFadingIn = 6,
    kPhasePlaying = 7,
};

// How a requested level is loaded.
enum StartKind : int32_t {
    kStartDeveloper = 0,
    kStartFromMenu = 1,
    kStartFromHub = 2,
    kStartBackFromSecret = 3,
    kStartIntoSecret = 4,
    kStartIntoSecretAlt = 5,
    kStartPlayground = 6,
};

// What the libraries below the in-game state ask of it: the level request and its start kind, the
// state's flags, the level objects and diamonds it keeps, and the peer's and the window's messages.
// The in-game state (src/Play) implements it; StateManager::getInGameState reaches it. Main thread
// only.
class InGameState
{
public:
    virtual ~InGameState() = default;

    // Acted on by the next update. Kind 3 always asks for "dummy" (the level comes from the secret
    // save); a name that is not a relative content name is logged and dropped.
    virtual void setLevel(const std::string& levelFile, int32_t kind) = 0;
    // The start kind of the running level (a StartKind).
    virtual int32_t getStartKind() const = 0;
    // The removed and respawned object records are forgotten (a new game begins).
    virtual void clearLevelLists() = 0;
    // Flow mode: the game runs with the wider speeds and the faster passages through the split.
    virtual bool isFlowMode() const = 0;
    virtual void setPlayMenuFlag(bool on) = 0;
    virtual bool getPlayMenuFlag() const = 0;
    virtual void setPacketFlag(bool on) = 0;
    virtual bool getPacketFlag() const = 0;
    // The diamonds collected and encountered per chunk; it lives as long as the state.
    virtual ScoreHelper& getScoreHelper() = 0;
    // A level object that must not come back when its chunk is made again.
    virtual void addRemovedObject(ObjectId id) = 0;
    virtual bool wasRespawned(const ObjectId& id) const = 0;
    // A level-select bubble's camera take-over began (true) or ended (false).
    virtual void setTeleportBubble(int32_t levelNumber, bool teleporting) = 0;
    // The peer's GameStateMessage and LoadingCompleteMessage.
    virtual void onGameStateMessage(int32_t remotePhase, int32_t collected, int32_t encountered) = 0;
    virtual void onLoadingComplete() = 0;
    // What the level the state plays asks of it; it lives as long as the state.
    virtual LevelGameQueries& getLevelQueries() = 0;
    // The window lost the keyboard focus.
    virtual void onFocusLost() = 0;
    // The developer keys: make the level ready for play, start the level delta places on in the level
    // list, switch the level's debug palette.
    virtual void preparePlay() = 0;
    virtual void skipLevels(int32_t delta) = 0;
    virtual void toggleLevelDebugView() = 0;
};

// Makes the in-game state, given the render databases it draws; the application's set-up calls it.
using InGameStateMaker = std::function<std::unique_ptr<State>(std::vector<uint32_t> databaseIds)>;
// Registered from main; while none is, the set-up logs once and registers no in-game state.
void setInGameStateMaker(InGameStateMaker maker);
const InGameStateMaker& getInGameStateMaker();
