/*
 * Replaces the services the game states talk to with doubles that do almost no work: a call is
 * either written as a line into one shared Calls log or answered from a public field the test sets
 * beforehand. Since the doubles append to the same log, the order of its lines is the order of the
 * calls across network, server, level, client, events and saves. Messages are made as FakeMessage
 * objects and travel behind NetworkMessage pointers. A test makes one Doubles object, sets fields,
 * runs a state and then searches the log. Whatever writes to the log holds a reference to it, so
 * the Calls object has to outlive the doubles and the event handlers they hand out.
 */
#pragma once

#include "Application/GameWorldServices.h"
#include "Application/NetworkServices.h"
#include "Application/ServerServices.h"
#include "Application/State.h"

#include "Foundation/SaveServices.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace GameStateTest {

// Stands for a message of the network library: the doubles make, apply, send and delete these
// through the opaque message pointers, so the sanitizers see a message deleted twice or never.
struct FakeMessage
{
    std::string name;
    // Also the default of makeMessage, so a message meant for the other machine has to say so, as
    // loadingComplete does by passing false.
    bool localOnly = true;
};

NetworkMessage* makeMessage(const std::string& name, bool localOnly = true);
const FakeMessage& fake(const NetworkMessage* message);
// The messages' names joined by spaces.
std::string names(const MessageList& messages);

// One log of "call" lines shared by every double.
struct Calls
{
    // Grows only at the end through add. A test can keep lines.size() before a step and pass it as
    // from to matching, which then reads only what that step logged.
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
    // The lines starting with prefix, joined by " | ".
    std::string of(const std::string& prefix) const;
    // The lines from index from on that start with any of the prefixes, in order, joined by " | ".
    std::string matching(std::initializer_list<const char*> prefixes, size_t from = 0) const;
    bool has(const std::string& line) const;
};

class FakeNetwork final : public NetworkServices
{
public:
    explicit FakeNetwork(Calls& calls) : calls(calls) {}
    void init(const std::vector<std::string>&) override {}
    void startUp() override {}
    void hostRoomByName(const std::string&) override {}
    void joinRoomByName(const std::string&) override {}
    void update(int32_t, double) override {}
    // Keeps the value without logging it, so a test checks a mode change through the mode field
    // and not through the calls.
    void setMode(int32_t value) override { mode = value; }
    std::unique_ptr<State> createMultiplayerSetupState() override { return nullptr; }

    int32_t getMode() const override { return mode; }
    bool isGuest() const override { return guest; }
    int32_t getState() const override { return state; }
    int32_t getGuestFlag() const override { return guest ? 1 : 0; }
    // Depends on guest alone: with guest false this side is the authority in whatever mode is set.
    bool isAuthority() const override { return !guest; }
    void handleLobbyJoinRequest() override {}
    int32_t getLastErrorCode() const override { return errorCode; }
    std::wstring getLastErrorText() const override { return errorText; }
    // Logs the call but leaves errorCode and errorText as they are, so the same error can be read
    // again after the clear.
    void clearError() override { calls.add("clearError"); }
    void queueDirectMessage(NetworkMessage* message) override;
    // Logs the names and does nothing else with the messages. Sending does not free them here;
    // deleteMessages is a separate call.
    void sendMessages(const MessageList& messages) override { calls.add("send " + names(messages)); }
    MessageList takeReceivedMessages() override;
    void applyMessages(const MessageList& messages, float) override { calls.add("apply " + names(messages)); }
    void deleteMessages(MessageList& messages) override;
    NetworkMessage* makeGameStateMessage(int32_t phase, int32_t collected, int32_t encountered) override;
    // Passes false for localOnly, against the default of makeMessage, because the other side has
    // to learn that loading is done.
    NetworkMessage* makeLoadingCompleteMessage() override { return makeMessage("loadingComplete", false); }
    NetworkMessage* makeRespawnPacket(const Vector2& first, const Vector2& second, int32_t firstId,
                                      int32_t secondId, int32_t spare, bool afterDeath) override;

    int32_t mode = 0;
    int32_t state = 0;
    bool guest = false;
    int32_t errorCode = 0;
    std::wstring errorText;
    // Names of the messages the next receive hands over.
    std::vector<std::string> incoming;

private:
    // A reference to the shared log, so the log must be made before this object and destroyed
    // after it.
    Calls& calls;
};

class FakeServer final : public ServerServices
{
public:
    explicit FakeServer(Calls& calls) : calls(calls) {}
    ~FakeServer() override;
    void startUp() override {}
    void clear() override { calls.add("server clear"); }
    // The time step is left out of the line, unlike the level and client updates, so a test can
    // compare it without knowing dt.
    void update(float) override { calls.add("server update"); }
    void appendStatePackets(bool forLocal, MessageList& into) override;
    void appendOutgoingMessages(bool forLocal, MessageList& into) override;
    void clearOutgoingMessages() override;
    void queueMessage(NetworkMessage* message) override;
    void applyPeerMessages(const MessageList& messages, float) override
    {
        calls.add("peer " + names(messages));
    }
    bool getPlayerPosition(int32_t slot, Vector2& position) override;
    // Slot 0 reads firstState and any other number reads secondState, so a wrong slot is not
    // noticed here.
    int32_t getPlayerState(int32_t slot) override { return slot == 0 ? firstState : secondState; }
    void killPlayer(int32_t slot) override { calls.add("kill " + std::to_string(slot)); }
    // Hands out a copy of the list the test set. Neither defeatObjectsForRespawn nor removeById
    // takes anything out of it; they only log, so the ids stay the same over a respawn.
    std::vector<ObjectId> getObjectIds() override { return objectIds; }
    void defeatObjectsForRespawn() override { calls.add("defeatObjects"); }
    // Counts up before returning: with runtimeId at 0 the first id is 1, the next 2. A test that
    // sets runtimeId to 40 gets 41 first.
    int32_t nextRuntimeId() override { return ++runtimeId; }
    void removeById(const ObjectId& id) override { calls.add("removeById " + id.describe()); }

    std::optional<Vector2> players[2];
    int32_t firstState = 0;
    int32_t secondState = 0;
    std::vector<ObjectId> objectIds;
    int32_t runtimeId = 0;
    // Events the next frame queues, with their local-only flag.
    std::vector<std::pair<std::string, bool>> events;

private:
    Calls& calls;
    MessageList queued;
};

class FakeLevel final : public LevelServices
{
public:
    explicit FakeLevel(Calls& calls) : calls(calls) {}
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    bool loadLevel(const std::string& file, bool noLimbo, bool preloadSecond) override;
    bool loadSavedLevel(const std::vector<std::string>& names, int32_t column, int32_t first,
                        int32_t last) override;
    // Works together with updateSlots. With loadingFrames at 2 the level is loading, still loading
    // after one updateSlots (1 left) and done after the second (0 left). At the default 0 it is
    // never loading.
    bool isLoading() override { return loadingFrames > 0; }
    bool hasLoadFailed() override { return loadFailed; }
    std::string getLoadFailure() override { return loadFailure; }
    // Keeps counting below zero when called after loading has ended; isLoading tests for more than
    // 0, so it stays false.
    void updateSlots(float) override { --loadingFrames; }
    void integrateLoadedChunks(float, bool all) override
    {
        // The space after the word stays when all is false, so the logged line is "integrate "
        // with a space at its end, and a comparison with the whole line has to include it.
        calls.add(std::string("integrate ") + (all ? "all" : ""));
    }
    void spawnObjects() override { calls.add("spawnObjects"); }
    void applyTheme(bool debug) override
    {
        calls.add(std::string("applyTheme ") + (debug ? "debug" : "level"));
    }
    // std::to_string writes a float with six decimals, so a step of 0.5 is logged as "level update
    // 0.500000". Expected lines must be built the same way.
    void update(float dt) override { calls.add("level update " + std::to_string(dt)); }
    std::string getChunkNameAtCamera() override { return cameraChunk; }
    float getBoundsLeftX() override { return boundsLeft; }
    Vector2 getRespawnPosition(const Vector2& position, int32_t side) override;
    Vector2 getNextStartPoint(const Vector2& position, int32_t side) override;
    // The pointer is only an address to pass around: no Level object lives there, so code under
    // test that reads through it would read the raw bytes of levelStandIn. Setting levelPresent to
    // false gives null instead.
    Level* getLevel() override { return levelPresent ? reinterpret_cast<Level*>(&levelStandIn) : nullptr; }
    // Ignores the level and the position, so the meaningless pointer from getLevel does no harm
    // here.
    int32_t getTileKindAt(const Level&, float, float) override { return tileKind; }
    void respawnObjectsFrom(float x, const std::vector<ObjectId>& existing) override;
    // The column and the two indices are fixed and differ from one another (12, 2 and 5), so a
    // test can tell which of them ended up where and notices two that were swapped.
    int32_t getFirstIntegratedColumn() override { return 12; }
    int32_t getFirstIntegratedIndex() override { return 2; }
    int32_t getLastIntegratedIndex() override { return 5; }
    std::vector<std::string> getLevelNames() override { return {"w1_1.txt", "w1_2.txt"}; }

    bool loads = true;
    bool loadFailed = false;
    std::string loadFailure;
    // Whether getLevel hands out the stand-in; a caller that works the level itself (its music,
    // say) needs none.
    bool levelPresent = true;
    int32_t loadingFrames = 0;
    std::string cameraChunk = "chunk_a";
    float boundsLeft = -100.0f;
    // The gravity side everywhere: 1 the down side, 0 the up side.
    int32_t tileKind = 0;
    // Respawn positions are the asked x snapped down to a multiple of this.
    float respawnGrid = 1.0f;

private:
    Calls& calls;
    // Storage whose address stands for the level: never read, only passed back.
    alignas(16) unsigned char levelStandIn[16] = {};
};

class FakeClient final : public ClientServices
{
public:
    explicit FakeClient(Calls& calls) : calls(calls) {}
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    // Reports no player and leaves the caller's position untouched.
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    void clearObjects() override { calls.add("client clear"); }
    // The step is written with six decimals, as in the level's update line.
    void update(float dt) override { calls.add("client update " + std::to_string(dt)); }
    bool hasFirstPlayer() override { return firstPlayer; }
    // Never null, whatever firstPlayer says. The camera belongs to this double, so a test can set
    // it up beforehand and look at it afterwards.
    Camera* getCamera() override { return &camera; }

    bool firstPlayer = false;
    Camera camera;

private:
    Calls& calls;
};

// An event handler that records its frames and its end.
class FakeEventHandler final : public EventHandler
{
public:
    FakeEventHandler(Calls& calls, int32_t number) : calls(calls), number(number) {}
    // The number tells a replaced handler from its successor: when a second one is made before the
    // first is dropped, the log reads "events made 2" and then "events deleted 1". This writes to
    // the log while the handler dies, so the log must still exist then.
    ~FakeEventHandler() override { calls.add("events deleted " + std::to_string(number)); }
    void update(float) override { calls.add("events update"); }

private:
    Calls& calls;
    int32_t number;
};

class FakeEvents final : public EventHandlerServices
{
public:
    explicit FakeEvents(Calls& calls) : calls(calls) {}
    // The handlers are numbered from 1 in the order they are made.
    std::unique_ptr<EventHandler> makeEventHandler() override
    {
        // The count goes up before it is logged and the same value goes to the handler, so the
        // first one is 1 in both its "made" and its "deleted" line.
        calls.add("events made " + std::to_string(++made));
        return std::make_unique<FakeEventHandler>(calls, made);
    }

private:
    Calls& calls;
    int32_t made = 0;
};

class FakeSaves final : public SaveServices
{
public:
    explicit FakeSaves(Calls& calls) : calls(calls) {}
    bool isSystemBusy() override { return false; }
    // Initialised and never busy from the first call, so code that waits for the platform service
    // goes on at once.
    bool isSystemInitialised() override { return true; }
    void initialiseSystem() override {}
    void startUpSystem() override {}
    void updateSystem(double) override {}
    void startUpRewards(int) override {}
    void updateLeaderboards(float) override {}
    void reloadAll() override {}
    std::string getLevelName(int32_t index) const override;
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback*,
                        const std::string& id) override;
    int32_t getLevelIndex(const std::string& name) const override;
    // Follows the levels vector, so a test that changes the list changes the count with it.
    int32_t getLevelCount() const override { return static_cast<int32_t>(levels.size()); }
    bool hasUnlockedLaterLevel() override { return laterLevel; }
    // Only the id is logged. The listener is not kept, so no system event ever reaches it through
    // this double; a test sees that listen and unlisten come in pairs with the same id.
    void listen(SystemListener*, int32_t id) override { calls.add("listen " + std::to_string(id)); }
    void unlisten(SystemListener*, int32_t id) override { calls.add("unlisten " + std::to_string(id)); }

    std::vector<std::string> levels{"w1_1.txt", "w1_2.txt", "w1_3.txt"};
    bool laterLevel = false;

private:
    Calls& calls;
};

// Every double registered for the life of the object, and removed again afterwards; the state machine
// is made anew on both ends.
struct Doubles
{
    Doubles();
    ~Doubles();
    // A copy would hold doubles whose references still lead to the log of the original, and the
    // services are registered for one object only, so copying is ruled out.
    Doubles(const Doubles&) = delete;
    Doubles& operator=(const Doubles&) = delete;

    // Must stay the first member. Members are built in the order they are declared and destroyed
    // in reverse, so the log exists before a double takes its reference and is still there while
    // the doubles are torn down.
    Calls calls;
    FakeNetwork network{calls};
    FakeServer server{calls};
    FakeLevel level{calls};
    FakeClient client{calls};
    FakeEvents events{calls};
    FakeSaves saves{calls};
};

} // namespace GameStateTest
