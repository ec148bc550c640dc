#include "Client/GameEventHandler.h"

#include "../Networking/RecordingNetClient.h"
#include "../Server/ServerTestObjects.h"

#include "Play/GameState.h"
#include "Application/GameWorldServices.h"
#include "Application/InputManager.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/ObjectId.h"
#include "Foundation/RewardManager.h"
#include "Foundation/Timer.h"
#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Presentation/LevelServices.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Networking/SoundPackets.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A handler registered as this machine's event receiver over an empty server world, with a
// network manager whose client reports the round trip time.
class HandlerWorld
{
public:
    explicit HandlerWorld(int32_t mode, bool guest = false, float roundTrip = 0.2f) : role(mode, guest)
    {
        auto client = std::make_unique<RecordingNetClient>();
        client->roundTripTime = roundTrip;
        network = std::make_unique<NetworkManager>(std::move(client));
        handler = std::make_unique<GameEventHandler>(*network);
        GameEventReceiver::registerReceiver(handler.get());
    }
    ~HandlerWorld() { GameEventReceiver::registerReceiver(nullptr); }

    // One frame: the handler's waiting messages, then the server's, so what they queued comes out;
    // the previous frame's outgoing messages are dropped first.
    void frame(float dt)
    {
        Server::getInstance().clearOutgoingMessages();
        handler->update(dt);
        server.frame(dt);
    }
    std::vector<NetworkMessage*> outgoing() const { return Server::getInstance().getOutgoingMessages(true); }

    ServerWorld server;
    TestNetworkRole role;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<GameEventHandler> handler;
};

// The message as the peer's copy arrives: written and rebuilt from the bytes.
template <class P> std::unique_ptr<P> fromPeer(const P& made)
{
    NetworkBuffer sent(256);
    made.write(sent);
    NetworkBuffer received(sent.getData(), sent.size(), false);
    std::unique_ptr<NetworkMessage> rebuilt = createMessage(received);
    EXPECT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getType(), made.getType());
    return std::unique_ptr<P>(static_cast<P*>(rebuilt.release()));
}

std::vector<uint32_t> soundsOf(const std::vector<NetworkMessage*>& messages)
{
    std::vector<uint32_t> sounds;
    for (NetworkMessage* message : messages) {
        if (message->getType() == MessageType::PlaySound) {
            sounds.push_back(static_cast<SoundPacket*>(message)->sound);
        }
    }
    return sounds;
}

std::vector<uint8_t> acknowledgementsOf(const std::vector<NetworkMessage*>& messages)
{
    std::vector<uint8_t> sequences;
    for (NetworkMessage* message : messages) {
        if (message->getType() == MessageType::TiktakReceived) {
            EXPECT_FALSE(message->isForLocalClient());
            sequences.push_back(static_cast<TiktakReceivedPacket*>(message)->sequence);
        }
    }
    return sequences;
}

TikTakPacket emptyTikTak()
{
    TikTakPacket tiktak;
    tiktak.y = 40.0f;
    tiktak.leftX = 10.0f;
    tiktak.rightX = 14.0f;
    tiktak.force = 120.0f;
    tiktak.sequence = 7;
    return tiktak;
}

// Nothing stands on these tiktaks, so each one that takes effect here plays the empty sound. The
// frames last 0.05, 0.04 and 0.02 s: half of a 0.2 s round trip is reached in the third.
TEST(GameEventHandler, TikTakTakesEffectAtOnceOrHalfARoundTripLater)
{
    const struct {
        const char* name;
        int32_t mode;
        bool fromPeer;
        float roundTrip;
        // The frame (1 is the message's own) whose outgoing messages hold the empty sound.
        int soundFrame;
        std::vector<uint8_t> acknowledged;
    } cases[] = {
        {"online, made here", 1, false, 0.2f, 3, {}},
        {"online, from the peer", 1, true, 0.2f, 1, {7}},
        {"local play", 0, false, 0.2f, 1, {}},
        {"online, made here, no round trip measured", 1, false, 0.0f, 1, {}},
    };
    const float frames[] = {0.05f, 0.04f, 0.02f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerWorld world(c.mode, false, c.roundTrip);
        const TikTakPacket made = emptyTikTak();
        std::unique_ptr<TikTakPacket> received = fromPeer(made);
        world.handler->handleTikTak(c.fromPeer ? *received : made);
        int soundFrame = 0;
        std::vector<uint8_t> acknowledged;
        for (int frame = 1; frame <= 3; ++frame) {
            world.frame(frames[frame - 1]);
            const std::vector<uint8_t> sent = acknowledgementsOf(world.outgoing());
            acknowledged.insert(acknowledged.end(), sent.begin(), sent.end());
            const std::vector<uint32_t> sounds = soundsOf(world.outgoing());
            if (!sounds.empty()) {
                EXPECT_EQ(sounds, std::vector<uint32_t>{uint32_t(SoundEffect::TiktakLand)});
                EXPECT_EQ(soundFrame, 0);
                soundFrame = frame;
            }
        }
        EXPECT_EQ(soundFrame, c.soundFrame);
        EXPECT_EQ(acknowledged, c.acknowledged);
        EXPECT_EQ(world.handler->getDelayedCount(), 0u);
    }
}

TEST(GameEventHandler, EmptyTikTakSoundCarriesItsForceAsParameter)
{
    HandlerWorld world(0);
    TikTakPacket tiktak = emptyTikTak();
    tiktak.force = 1.0e6f;
    world.handler->handleTikTak(tiktak);
    world.frame(0.0f);
    const std::vector<NetworkMessage*> out = world.outgoing();
    ASSERT_EQ(soundsOf(out).size(), 1u);
    const auto* sound = static_cast<StandardSoundPacket*>(out.front());
    EXPECT_TRUE(sound->hasParameter);
    EXPECT_FLOAT_EQ(sound->parameter, 1.0f);
    EXPECT_FLOAT_EQ(sound->position.x, 12.0f);
    EXPECT_FLOAT_EQ(sound->position.y, 40.0f);
}

TEST(GameEventHandler, DelayedMessagesFallDueTogetherInListOrder)
{
    // Waits of 1/16 s, reached exactly by two frames of 1/32 s.
    HandlerWorld world(1, false, 0.125f);
    TikTakPacket first = emptyTikTak();
    TikTakPacket second = emptyTikTak();
    second.force = 0.0f;
    world.handler->handleTikTak(first);
    world.handler->handleTikTak(second);
    EXPECT_EQ(world.handler->getDelayedCount(), 2u);
    world.frame(0.03125f);
    EXPECT_TRUE(soundsOf(world.outgoing()).empty());
    EXPECT_EQ(world.handler->getDelayedCount(), 2u);
    world.frame(0.03125f);
    const std::vector<NetworkMessage*> out = world.outgoing();
    ASSERT_EQ(soundsOf(out).size(), 2u);
    EXPECT_GT(static_cast<StandardSoundPacket*>(out[0])->parameter,
              static_cast<StandardSoundPacket*>(out[1])->parameter);
    EXPECT_EQ(world.handler->getDelayedCount(), 0u);
}

TEST(GameEventHandler, MessagesStillWaitingAreFreedWithTheHandler)
{
    HandlerWorld world(1, false, 10.0f);
    world.handler->handleTikTak(emptyTikTak());
    world.frame(0.5f);
    EXPECT_EQ(world.handler->getDelayedCount(), 1u);
    EXPECT_TRUE(soundsOf(world.outgoing()).empty());
}

// A gravity leak spawner that writes the leaks it is asked for.
class RecordingSpawner final : public TestObject
{
public:
    RecordingSpawner(int32_t runtimeId, std::vector<int32_t>& leaks)
        : TestObject(nullptr, int32_t(ObjectType::GravityLeakSpawner), runtimeId), leaks(leaks)
    {
    }
    void spawnLeak(int32_t runtimeId) override { leaks.push_back(runtimeId); }

private:
    std::vector<int32_t>& leaks;
};

SpawnBubblePacket bubbleSpawn(uint32_t spawner, uint32_t leak)
{
    SpawnBubblePacket spawn;
    spawn.spawnerId = spawner;
    spawn.leakId = leak;
    return spawn;
}

void addToServer(std::unique_ptr<ServerObject> object)
{
    ServerObjectCollection& collection = *Server::getInstance().getCollection();
    collection.add(std::move(object));
    collection.flushPending();
}

// The peer's bubble is spawned at once when its spawner exists here, else in the first frame after
// the spawner joins, in the order the bubbles came; a bubble made here, or one naming an object that
// spawns nothing, waits for nothing.
TEST(GameEventHandler, ThePeersBubbleSpawnsWaitForTheirSpawner)
{
    HandlerWorld world(1, true);
    std::vector<int32_t> leaks;
    addToServer(std::make_unique<RecordingSpawner>(500, leaks));
    addToServer(std::make_unique<TestObject>(nullptr, int32_t(ObjectType::Walker), 510));

    world.handler->handleSpawnBubble(*fromPeer(bubbleSpawn(500, 601)));
    world.handler->handleSpawnBubble(bubbleSpawn(500, 602));
    world.handler->handleSpawnBubble(*fromPeer(bubbleSpawn(510, 603)));
    EXPECT_EQ(leaks, std::vector<int32_t>{601});
    EXPECT_EQ(world.handler->getPendingBubbleCount(), 0u);

    world.handler->handleSpawnBubble(*fromPeer(bubbleSpawn(520, 604)));
    world.handler->handleSpawnBubble(*fromPeer(bubbleSpawn(530, 605)));
    world.handler->handleSpawnBubble(*fromPeer(bubbleSpawn(520, 606)));
    world.frame(0.1f);
    EXPECT_EQ(world.handler->getPendingBubbleCount(), 3u);
    addToServer(std::make_unique<RecordingSpawner>(520, leaks));
    EXPECT_EQ(leaks.size(), 1u) << "spawned by the next frame, not on joining";
    world.frame(0.1f);
    EXPECT_EQ(leaks, (std::vector<int32_t>{601, 604, 606}));
    EXPECT_EQ(world.handler->getPendingBubbleCount(), 1u);
    world.frame(0.1f);
    EXPECT_EQ(leaks.size(), 3u) << "each waiting bubble spawns once";
}

// A spawner that never joins keeps at most the newest 51 of its bubbles; those left at the end are
// freed with the handler (ASan).
TEST(GameEventHandler, AtMostFiftyOneBubbleSpawnsWaitTheOldestDropped)
{
    HandlerWorld world(1, true);
    for (uint32_t leak = 1; leak <= 52; ++leak) {
        world.handler->handleSpawnBubble(*fromPeer(bubbleSpawn(700, leak)));
    }
    EXPECT_EQ(world.handler->getPendingBubbleCount(), GameEventHandler::kMaxPendingBubbleSpawns);
    std::vector<int32_t> leaks;
    addToServer(std::make_unique<RecordingSpawner>(700, leaks));
    world.frame(0.0f);
    ASSERT_EQ(leaks.size(), 51u);
    EXPECT_EQ(leaks.front(), 2);
    EXPECT_EQ(leaks.back(), 52);

    for (uint32_t leak = 1; leak <= 3; ++leak) {
        world.handler->handleSpawnBubble(*fromPeer(bubbleSpawn(701, leak)));
    }
    EXPECT_EQ(world.handler->getPendingBubbleCount(), 3u);
}

// The handler the in-game state makes through the registered services is the receiver of the
// applied event messages until the state is left; then it goes with what still waits in it, and
// the messages of the next stay meet a new one.
TEST(GameEventHandler, TheGameStatesHandlerReceivesMessagesOnlyWhileTheStateIsEntered)
{
    ServerWorld server;
    TestNetworkRole role(1, false);
    registerGameEventHandler();
    {
        GameState game({});
        game.enter();
        auto* handler = dynamic_cast<GameEventHandler*>(game.getGameEventHandler());
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(GameEventReceiver::get(MessageType::TikTak), handler);
        emptyTikTak().apply(0.0f);
        EXPECT_EQ(handler->getDelayedCount(), 1u) << "an online tiktak made here waits";
        game.leave();
        EXPECT_EQ(game.getGameEventHandler(), nullptr);
        EXPECT_EQ(GameEventReceiver::get(MessageType::TikTak), nullptr);

        game.enter();
        handler = dynamic_cast<GameEventHandler*>(game.getGameEventHandler());
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getDelayedCount(), 0u);
        EXPECT_EQ(GameEventReceiver::get(MessageType::TikTak), handler);
    }
    EXPECT_EQ(GameEventReceiver::get(MessageType::TikTak), nullptr) << "deleted with the state";
    setEventHandlerServices(nullptr);
}

} // namespace

namespace {

// The level list as the handler asks it: overall numbers 1 and 12, the furthest level and the three
// chunks of level 1; the players' progress records what is unlocked and saved.
class ListedLevels final : public ForwardingSaveServices
{
public:
    ListedLevels() : ForwardingSaveServices(saveServices()) { setSaveServices(this); }
    ~ListedLevels() override { setSaveServices(nullptr); }
    void unlockLevelForAllPlayers(const std::string& levelName) override { progress += "unlock " + levelName + " "; }
    bool allLevelsUnlocked() const override { return everyLevelUnlocked; }
    void saveAll() override { progress += "save"; }
    std::string getLevelNameOfNumber(int32_t number) const override
    {
        return number == 1 ? "w1_1.txt" : number == 12 ? "secret/s1.txt" : "";
    }
    std::string getFurthestLevel() const override { return "w1_3.txt"; }
    std::vector<std::string> getLevelChunks(const std::string& levelName) override
    {
        return levelName == "w1_1.txt" ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{};
    }

    std::string progress;
    bool everyLevelUnlocked = false;
};

class RecordingRewards final : public RewardManager
{
public:
    RecordingRewards() { setInstance(this); }
    ~RecordingRewards() override { setInstance(nullptr); }
    bool unlockReward(int32_t id) override
    {
        unlocked.push_back(id);
        return true;
    }
    void beginStartup() override {}
    void finishStartup() override {}

    std::vector<int32_t> unlocked;
};

class CountingLeaderboard final : public LeaderboardManager
{
public:
    explicit CountingLeaderboard(int& uploads) : uploads(uploads) {}
    void uploadScore() override { ++uploads; }
    void requestEntries(LeaderboardCallback*, int, int) override {}
    bool isBusy() const override { return false; }

private:
    int& uploads;
};

// A handler world with the in-game state registered for it to reach.
class LevelFlowWorld : public HandlerWorld
{
public:
    explicit LevelFlowWorld(int32_t mode) : HandlerWorld(mode), game({})
    {
        StateManager::getInstance().registerState(kGameStateId, &game);
        LeaderboardManager::setInstance(new CountingLeaderboard(uploads));
    }
    ~LevelFlowWorld()
    {
        LeaderboardManager::destroyInstance();
        StateManager::getInstance().registerState(kGameStateId, nullptr);
    }

    ListedLevels levels;
    RecordingRewards rewards;
    int uploads = 0;
    GameState game;
};

// The in-game state's level: level 1's three chunks, none loaded.
class ThreeChunkLevel final : public LevelServices
{
public:
    explicit ThreeChunkLevel(GameState& game) : level(game)
    {
        level.appendLevel("w1_1.txt");
        setLevelServices(this);
    }
    ~ThreeChunkLevel() override { setLevelServices(nullptr); }
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    Level* getLevel() override { return &level; }

    Level level;
};

// A bubble that leads somewhere blocks the input, ends the level with its exit fade and asks for the
// next level; only the secret man's own level (kind 5) is unlocked for every player, saved and
// uploaded, with the collection reward once every level is unlocked.
TEST(GameEventHandler, ABubbleEnteredAsksTheGameStateForItsLevel)
{
    const struct {
        const char* name;
        int32_t levelNumber;
        uint8_t kind;
        bool fromPeer;
        bool everyLevelUnlocked;
        // "" when the message changes nothing.
        const char* requested;
        const char* progress;
        int uploads;
        std::vector<int32_t> rewards;
    } cases[] = {
        {"a level man's bubble", 1, 2, false, true, "w1_1.txt", "", 0, {}},
        {"the peer's level man's bubble", 1, 2, true, false, "w1_1.txt", "", 0, {}},
        {"a secret man sends back", -1, 3, true, true, "dummy", "", 0, {}},
        {"into a secret level", 12, 4, true, true, "secret/s1.txt", "", 0, {}},
        {"into a secret level, unlocking it", 12, 5, false, false, "secret/s1.txt", "unlock secret/s1.txt save", 1,
         {}},
        {"the peer's way into a secret level, unlocking the last", 12, 5, true, true, "secret/s1.txt",
         "unlock secret/s1.txt save", 1, {REWARDS_COLLECTION_COMPLETE_ID}},
        {"the peer's unknown level", 999, 2, true, true, "", "", 0, {}},
        {"the peer's unknown secret level", 999, 5, true, true, "", "", 0, {}},
        {"the peer's unknown start kind", 1, 7, true, true, "", "", 0, {}},
        {"the peer's menu start kind", 1, 1, true, true, "", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelFlowWorld world(1);
        world.levels.everyLevelUnlocked = c.everyLevelUnlocked;
        ThreeChunkLevel current(world.game);
        InputManager& input = InputManager::getInstance();
        input.releaseControl();
        LevelMenBubbleEnteredMessage entered;
        entered.levelNumber = c.levelNumber;
        entered.kind = c.kind;
        std::unique_ptr<LevelMenBubbleEnteredMessage> received = fromPeer(entered);
        world.handler->handleLevelMenBubbleEntered(c.fromPeer ? *received : entered);
        const bool leads = std::string(c.requested) != "";
        EXPECT_EQ(world.game.getRequestedLevel(), c.requested);
        if (leads) {
            EXPECT_EQ(world.game.getRequestedKind(), c.kind);
        }
        EXPECT_EQ(input.isInputBlocked(), leads);
        EXPECT_EQ(current.level.isExiting(), leads);
        if (leads) {
            ASSERT_NE(current.level.getExitTimer(), nullptr);
            EXPECT_TRUE(current.level.getExitTimer()->isRunning());
            EXPECT_FLOAT_EQ(current.level.getExitTimer()->getDuration(), LEVEL_FADE_TIME);
        }
        EXPECT_EQ(world.levels.progress, c.progress);
        EXPECT_EQ(world.uploads, c.uploads);
        EXPECT_EQ(world.rewards.unlocked, c.rewards);
    }
}

TEST(GameEventHandler, BackToLimboForgetsTheLevelAndAsksForTheFurthestLevelFromTheMenu)
{
    LevelFlowWorld world(0);
    world.game.addRemovedObject(ObjectId("w1_3_a", 4));
    ASSERT_FALSE(world.game.getRemovedIds().empty());
    world.handler->handleBackToLimbo(BackToLimboMessage());
    EXPECT_TRUE(world.game.getRemovedIds().empty());
    EXPECT_EQ(world.game.getRequestedLevel(), "w1_3.txt");
    EXPECT_EQ(world.game.getRequestedKind(), kStartFromMenu);
    EXPECT_EQ(world.levels.progress, "");
}

// The peer's chunks of the level, and of the next level it may have appended first, are confirmed
// (once each); no other number is.
TEST(GameEventHandler, OnlyThePeersLoadedChunksOfTheLevelAndTheNextAreConfirmed)
{
    LevelFlowWorld world(1);
    ThreeChunkLevel current(world.game);
    ASSERT_EQ(current.level.getSlots().size(), 3u);
    for (int32_t chunk : {2, 50, -1, 3, 0, 3 + Level::kConfirmationsAhead, 2 + Level::kConfirmationsAhead, 2}) {
        ChunkLoadedMessage loaded;
        loaded.chunk = chunk;
        world.handler->handleChunkLoaded(*fromPeer(loaded));
    }
    ChunkLoadedMessage madeHere;
    madeHere.chunk = 1;
    world.handler->handleChunkLoaded(madeHere);
    EXPECT_EQ(current.level.getConfirmedChunks(),
              (std::vector<int32_t>{2, 50, 3, 0, 2 + Level::kConfirmationsAhead}));
}

TEST(GameEventHandler, OnlyThePeersGameStateReachesTheGameState)
{
    for (bool peer : {false, true}) {
        SCOPED_TRACE(peer);
        LevelFlowWorld world(1);
        GameStateMessage state;
        state.phase = 5;
        state.collected = 3;
        state.total = 9;
        std::unique_ptr<GameStateMessage> received = fromPeer(state);
        world.handler->handleGameState(peer ? *received : state);
        EXPECT_EQ(world.game.getRemoteState().getPhase(), peer ? 5 : 0);
    }
}

} // namespace
