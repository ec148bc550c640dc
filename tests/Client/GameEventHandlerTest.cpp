#include "Client/GameEventHandler.h"

#include "../Networking/RecordingNetClient.h"
#include "../Server/ServerTestObjects.h"

#include "Application/GameState.h"
#include "Application/InputManager.h"
#include "Application/StateManager.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Foundation/ObjectId.h"
#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Presentation/LevelServices.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/SFXFactory.h"
#include "Networking/SoundPackets.h"
#include "Server/Server.h"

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

} // namespace

namespace {

// The level list as the handler asks it: overall numbers 1 and 12, the furthest level and the three
// chunks of level 1.
class ListedLevels final : public ForwardingSaveServices
{
public:
    ListedLevels() : ForwardingSaveServices(saveServices()) { setSaveServices(this); }
    ~ListedLevels() override { setSaveServices(nullptr); }
    std::string getLevelNameOfNumber(int32_t number) const override
    {
        return number == 1 ? "w1_1.txt" : number == 12 ? "secret/s1.txt" : "";
    }
    std::string getFurthestLevel() const override { return "w1_3.txt"; }
    std::vector<std::string> getLevelChunks(const std::string& levelName) override
    {
        return levelName == "w1_1.txt" ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{};
    }
};

// A handler world with the in-game state registered for it to reach.
class LevelFlowWorld : public HandlerWorld
{
public:
    explicit LevelFlowWorld(int32_t mode) : HandlerWorld(mode), game({})
    {
        StateManager::getInstance().registerState(kGameStateId, &game);
    }
    ~LevelFlowWorld() { StateManager::getInstance().registerState(kGameStateId, nullptr); }

    ListedLevels levels;
    GameState game;
};

TEST(GameEventHandler, ABubbleEnteredAsksTheGameStateForItsLevel)
{
    const struct {
        const char* name;
        int32_t levelNumber;
        uint8_t kind;
        bool fromPeer;
        // "" when the message changes nothing.
        const char* requested;
    } cases[] = {
        {"a level man's bubble", 1, 2, false, "w1_1.txt"},
        {"the peer's level man's bubble", 1, 2, true, "w1_1.txt"},
        {"a secret man sends back", -1, 3, true, "dummy"},
        {"into a secret level", 12, 4, true, "secret/s1.txt"},
        {"into a secret level, unlocking it", 12, 5, false, "secret/s1.txt"},
        {"the peer's unknown level", 999, 2, true, ""},
        {"the peer's unknown start kind", 1, 7, true, ""},
        {"the peer's menu start kind", 1, 1, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelFlowWorld world(1);
        InputManager& input = InputManager::getInstance();
        input.releaseControl();
        LevelMenBubbleEnteredMessage entered;
        entered.levelNumber = c.levelNumber;
        entered.kind = c.kind;
        std::unique_ptr<LevelMenBubbleEnteredMessage> received = fromPeer(entered);
        world.handler->handleLevelMenBubbleEntered(c.fromPeer ? *received : entered);
        EXPECT_EQ(world.game.getRequestedLevel(), c.requested);
        EXPECT_EQ(input.isInputBlocked(), std::string(c.requested) != "");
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
}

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

TEST(GameEventHandler, OnlyThePeersLoadedChunksOfTheLevelAreConfirmed)
{
    LevelFlowWorld world(1);
    ThreeChunkLevel current(world.game);
    ASSERT_EQ(current.level.getSlots().size(), 3u);
    for (int32_t chunk : {2, 50, -1, 3, 0}) {
        ChunkLoadedMessage loaded;
        loaded.chunk = chunk;
        world.handler->handleChunkLoaded(*fromPeer(loaded));
    }
    ChunkLoadedMessage madeHere;
    madeHere.chunk = 1;
    world.handler->handleChunkLoaded(madeHere);
    EXPECT_EQ(current.level.getConfirmedChunks(), (std::vector<int32_t>{2, 0}));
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
