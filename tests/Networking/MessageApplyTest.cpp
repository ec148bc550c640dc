#include "Networking/CharacterEventPackets.h"
#include "Networking/ClientObjectStore.h"
#include "Networking/CollectablePackets.h"
#include "Networking/GameEventReceiver.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ParticlePacketReceiver.h"
#include "Networking/ParticlePackets.h"

#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records which operation each applied event message reached, and the message it was given.
class RecordingEvents : public GameEventReceiver
{
public:
    void handleTrail(const TrailPacket& m) override { record("handleTrail", m); }
    void handleHardLanding(const HardLandingPacket& m) override { record("handleHardLanding", m); }
    void handleLandedUpon(const LandedUponPacket& m) override { record("handleLandedUpon", m); }
    void handleLaunchedFromTiktak(const LaunchedFromTiktakPacket& m) override
    {
        record("handleLaunchedFromTiktak", m);
    }
    void handleMovement(const MovementPacket& m) override { record("handleMovement", m); }
    void handleJumpedWithBurden(const JumpedWithBurdenPacket& m) override
    {
        record("handleJumpedWithBurden", m);
    }
    void handleBumped(const BumpedPacket& m) override { record("handleBumped", m); }
    void handleHitFin(const HitFinPacket& m) override { record("handleHitFin", m); }
    void handleDeath(const DeathPacket& m) override { record("handleDeath", m); }
    void handleEnemyDeath(const EnemyDeathPacket& m) override { record("handleEnemyDeath", m); }
    void handleHugeCrawlerPopped(const HugeCrawlerPoppedPacket& m) override
    {
        record("handleHugeCrawlerPopped", m);
    }
    void handleRespawn(const RespawnPacket& m) override { record("handleRespawn", m); }
    void handleAwaitingDeath(const AwaitingDeathPacket& m) override { record("handleAwaitingDeath", m); }
    void handleCollectedDiamondRain(const CollectedDiamondRainPacket& m) override
    {
        record("handleCollectedDiamondRain", m);
    }
    void handleCollectedSecretDiamond(const CollectedSecretDiamondPacket& m) override
    {
        record("handleCollectedSecretDiamond", m);
    }
    void handleCameraShake(const CameraShakePacket& m) override { record("handleCameraShake", m); }
    void handleMachineDestroyed(const MachineDestroyedPacket& m) override
    {
        record("handleMachineDestroyed", m);
    }
    void handleTotemScore(const TotemScorePacket& m) override { record("handleTotemScore", m); }
    void handleDance(const DancePacket& m) override { record("handleDance", m); }
    void handleTikTak(const TikTakPacket& m) override { record("handleTikTak", m); }
    void handleGameState(const GameStateMessage& m) override { record("handleGameState", m); }
    void handleSpawnBubble(const SpawnBubblePacket& m) override { record("handleSpawnBubble", m); }
    void handlePopBubble(const PopBubblePacket& m) override { record("handlePopBubble", m); }
    void handleFinDeath(const FinDeathPacket& m) override { record("handleFinDeath", m); }
    void handleDiamondCollected(const DiamondCollectedPacket& m) override
    {
        record("handleDiamondCollected", m);
    }
    void handleLevelMenBubbleEntered(const LevelMenBubbleEnteredMessage& m) override
    {
        record("handleLevelMenBubbleEntered", m);
    }
    void handleBackToLimbo(const BackToLimboMessage& m) override { record("handleBackToLimbo", m); }
    void handleCrowAttack(const CrowAttackMessage& m) override { record("handleCrowAttack", m); }
    void handleAttemptJumpTikTak(const AttemptJumpTikTakPacket& m) override
    {
        record("handleAttemptJumpTikTak", m);
    }
    void handleFakeDeath(const FakeDeathPacket& m) override { record("handleFakeDeath", m); }
    void handleStartFinalSequence(const StartFinalSequencePacket& m) override
    {
        record("handleStartFinalSequence", m);
    }
    void handleChunkLoaded(const ChunkLoadedMessage& m) override { record("handleChunkLoaded", m); }
    void handleObjectEnabledChanged(const ObjectEnabledChangedPacket& m) override
    {
        record("handleObjectEnabledChanged", m);
    }

    // Runs in step with messages: entry i of both belongs to the same call. A test that clears one
    // must clear the other.
    std::vector<std::string> calls;
    std::vector<const NetworkMessage*> messages;

private:
    void record(const char* operation, const NetworkMessage& message)
    {
        calls.push_back(operation);
        // Keeps the address and no copy, so a test can check that the very same object was handed
        // on. It may be used only while the test still holds that message.
        messages.push_back(&message);
    }
};

// Notes each request as a short text, a removal with its id, so that one string comparison checks
// both the operation and its target: DestructionPacket(77) leaves "remove 77". findObject reports
// every id as unknown; no test here applies a state packet.
class RecordingStore : public ClientObjectStore
{
public:
    ClientObject* findObject(uint32_t) override { return nullptr; }
    void createObjectFromState(const StatePacket&, float) override { calls.push_back("create"); }
    void removeObject(uint32_t runtimeId) override { calls.push_back("remove " + std::to_string(runtimeId)); }
    void applyState(ClientObject&, const StatePacket&, float) override { calls.push_back("apply"); }

    std::vector<std::string> calls;
};

class RecordingParticles : public ParticlePacketReceiver
{
public:
    // Stores the address in order of arrival, so both the identity and the sequence of the packets
    // can be compared.
    void createFromPacket(const ParticlePacket& packet) override { packets.push_back(&packet); }

    std::vector<const ParticlePacket*> packets;
};

class MessageApply : public testing::Test
{
protected:
    // The receivers are registered globally but live in this fixture, and googletest makes a new
    // fixture for each test. Every test therefore starts with empty records and registers its own
    // three objects.
    void SetUp() override
    {
        GameEventReceiver::registerReceiver(&events);
        ClientObjectStore::registerStore(&store);
        ParticlePacketReceiver::registerReceiver(&particles);
    }
    void TearDown() override
    {
        // Must happen before the members below are destroyed; otherwise the registrations would
        // point at dead objects and the next message applied elsewhere would reach them.
        GameEventReceiver::registerReceiver(nullptr);
        ClientObjectStore::registerStore(nullptr);
        ParticlePacketReceiver::registerReceiver(nullptr);
    }

    RecordingEvents events;
    RecordingStore store;
    RecordingParticles particles;
};

TEST_F(MessageApply, EveryEventTypeReachesItsOwnOperationOnce)
{
    struct Case
    {
        std::unique_ptr<NetworkMessage> message;
        const char* operation;
    };
    // One row per handler of RecordingEvents, each with a message as its default constructor
    // leaves it, since only the routing matters here and not the field values. A new event type
    // needs both a recording override above and a row here.
    const Case cases[] = {
        {std::make_unique<TrailPacket>(), "handleTrail"},
        {std::make_unique<HardLandingPacket>(), "handleHardLanding"},
        {std::make_unique<LandedUponPacket>(), "handleLandedUpon"},
        {std::make_unique<LaunchedFromTiktakPacket>(), "handleLaunchedFromTiktak"},
        {std::make_unique<MovementPacket>(), "handleMovement"},
        {std::make_unique<JumpedWithBurdenPacket>(), "handleJumpedWithBurden"},
        {std::make_unique<BumpedPacket>(), "handleBumped"},
        {std::make_unique<HitFinPacket>(), "handleHitFin"},
        {std::make_unique<DeathPacket>(), "handleDeath"},
        {std::make_unique<EnemyDeathPacket>(), "handleEnemyDeath"},
        {std::make_unique<HugeCrawlerPoppedPacket>(), "handleHugeCrawlerPopped"},
        {std::make_unique<RespawnPacket>(), "handleRespawn"},
        {std::make_unique<AwaitingDeathPacket>(), "handleAwaitingDeath"},
        {std::make_unique<CollectedDiamondRainPacket>(), "handleCollectedDiamondRain"},
        {std::make_unique<CollectedSecretDiamondPacket>(), "handleCollectedSecretDiamond"},
        {std::make_unique<CameraShakePacket>(), "handleCameraShake"},
        {std::make_unique<MachineDestroyedPacket>(), "handleMachineDestroyed"},
        {std::make_unique<TotemScorePacket>(), "handleTotemScore"},
        {std::make_unique<DancePacket>(), "handleDance"},
        {std::make_unique<TikTakPacket>(), "handleTikTak"},
        {std::make_unique<GameStateMessage>(), "handleGameState"},
        {std::make_unique<SpawnBubblePacket>(), "handleSpawnBubble"},
        {std::make_unique<PopBubblePacket>(), "handlePopBubble"},
        {std::make_unique<FinDeathPacket>(), "handleFinDeath"},
        {std::make_unique<DiamondCollectedPacket>(), "handleDiamondCollected"},
        {std::make_unique<LevelMenBubbleEnteredMessage>(), "handleLevelMenBubbleEntered"},
        {std::make_unique<BackToLimboMessage>(), "handleBackToLimbo"},
        {std::make_unique<CrowAttackMessage>(), "handleCrowAttack"},
        {std::make_unique<AttemptJumpTikTakPacket>(), "handleAttemptJumpTikTak"},
        {std::make_unique<FakeDeathPacket>(), "handleFakeDeath"},
        {std::make_unique<StartFinalSequencePacket>(), "handleStartFinalSequence"},
        {std::make_unique<ChunkLoadedMessage>(), "handleChunkLoaded"},
        {std::make_unique<ObjectEnabledChangedPacket>(), "handleObjectEnabledChanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Clearing before each apply makes the comparison below cover this message alone, so a
        // type that reaches two operations, or the wrong one, fails under its own trace.
        events.calls.clear();
        events.messages.clear();
        c.message->apply(0.016f);
        // Comparing the whole list checks name and count together: the expected vector has exactly
        // one entry. ASSERT also guards the next line, which reads messages[0] and needs that
        // entry to exist.
        ASSERT_EQ(events.calls, std::vector<std::string>{c.operation});
        EXPECT_EQ(events.messages[0], c.message.get());
    }
    // Checked once after the loop, as these two records are not cleared in between: a stray call
    // from any row would still be there.
    EXPECT_TRUE(store.calls.empty());
    EXPECT_TRUE(particles.packets.empty());
}

// Destruction goes to the client object store; construction and the tiktak acknowledgement do nothing
// when applied; particle messages go to the particle receiver.
TEST_F(MessageApply, LifecycleAndParticleMessagesGoToTheirReceivers)
{
    DestructionPacket destruction(321);
    ConstructionPacket construction;
    TiktakReceivedPacket received;
    WarpTileParticlePacket tile;
    DeathParticlePacket death;
    // The five messages go in as one batch. Only destruction leaves a trace in the store, and the
    // two particle packets must arrive in the order given, tile before death, with the silent
    // messages in front of them skipped.
    applyMessages({&destruction, &construction, &received, &tile, &death}, 0.5f);
    EXPECT_EQ(store.calls, std::vector<std::string>{"remove 321"});
    const std::vector<const ParticlePacket*> expected = {&tile, &death};
    EXPECT_EQ(particles.packets, expected);
    EXPECT_TRUE(events.calls.empty());
}

// Counts the lines of the log file that contain the text. Each comparison adds 0 or 1, so a line
// that holds the text twice still counts once. If the file cannot be opened the loop does not run
// and the result is 0, which fails the callers that expect 1. Lines must already have reached the
// file when this is called.
int logLinesWith(const std::string& text)
{
    std::ifstream log(Log::getInstance().getPath());
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        count += line.find(text) != std::string::npos;
    }
    return count;
}

// Without receivers nothing happens; each event type is logged once, however often it comes.
TEST_F(MessageApply, EmptyReceiversChangeNothingAndLogEachEventTypeOnce)
{
    // Undoes what SetUp registered, so the recorders below must stay empty although they still
    // exist.
    GameEventReceiver::registerReceiver(nullptr);
    ClientObjectStore::registerStore(nullptr);
    ParticlePacketReceiver::registerReceiver(nullptr);
    DeathPacket death;
    DancePacket dance;
    DestructionPacket destruction(5);
    SmokeParticlePacket smoke;
    // Death, dance and smoke each come twice, so a log line per message would give a count of 2
    // below. Interleaving death and dance also shows that the once-only rule is kept per type and
    // not just against the previous message.
    applyMessages({&death, &dance, &death, &dance, &destruction, &smoke, &smoke}, 0.0f);
    EXPECT_TRUE(events.calls.empty());
    EXPECT_TRUE(store.calls.empty());
    EXPECT_TRUE(particles.packets.empty());
    // The count covers the whole log file and not only this test, so the exact 1 holds only while
    // nothing else has added the same line to that file. Death and dance are counted apart because
    // the text ends with the type.
    EXPECT_EQ(logLinesWith("No game event receiver is registered: Death messages"), 1);
    EXPECT_EQ(logLinesWith("No game event receiver is registered: Dance messages"), 1);
    // Particle messages have a line of their own, without a type in the searched text; two smoke
    // packets must still give one.
    EXPECT_EQ(logLinesWith("No particle packet receiver"), 1);
}

// A message rebuilt from the peer's bytes applies like one made here.
TEST_F(MessageApply, RebuiltMessagesReachTheSameOperations)
{
    // Both messages are written back to back into one buffer, as a peer may send them, each with
    // its own length in front. A diamond message and a destruction are used because they end at
    // different receivers.
    NetworkBuffer sent(0x7FFF);
    DiamondCollectedPacket diamonds;
    diamonds.amount = 3;
    diamonds.write(sent);
    DestructionPacket(77).write(sent);
    NetworkBuffer received(sent.getData(), sent.size(), false);
    // Each createMessage call consumes one message and leaves the buffer at the next, so the order
    // of these two calls must match the order of writing.
    std::unique_ptr<NetworkMessage> first = createMessage(received);
    std::unique_ptr<NetworkMessage> second = createMessage(received);
    // These stop the test before a null pointer could be put into the batch.
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    applyMessages({first.get(), second.get()}, 0.0f);
    EXPECT_EQ(events.calls, std::vector<std::string>{"handleDiamondCollected"});
    EXPECT_EQ(store.calls, std::vector<std::string>{"remove 77"});
}

} // namespace
