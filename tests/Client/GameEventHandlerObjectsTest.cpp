/*
 * Checks what GameEventHandler does to the server objects, sounds, camera and level of this
 * machine when an object event reaches it. Each test puts objects with known runtime ids into the
 * shared server collection, hands packets to the handler, and then looks at what is left, what was
 * played and what is sent out. A packet that goes through fromPeer makes the round trip through
 * bytes first, and one passed directly skips it. Sounds can be checked at once, while removals and
 * outgoing messages are checked after step(). The server is a singleton, so the fixture clears it
 * before and after each test.
 */
#include "Client/GameEventHandler.h"

#include "ClientTestSupport.h"

#include "../Networking/RecordingNetClient.h"

#include "Application/SFXSystem.h"
#include "Client/Client.h"
#include "Foundation/Constants.h"
#include "Foundation/Timer.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ParticlePackets.h"
#include "Networking/SFXFactory.h"
#include "Networking/SoundPackets.h"
#include "Presentation/Camera.h"
#include "Server/MachineManager.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerCrow.h"
#include "Server/ServerGravityLeak.h"
#include "Server/ServerMachine.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The message as the peer's copy arrives: written and rebuilt from the bytes.
template <class P> std::unique_ptr<P> fromPeer(const P& made)
{
    // The round trip does more than test the format: a rebuilt message can be treated differently
    // from one built here, as the switched-off object test shows.
    NetworkBuffer sent(256);
    made.write(sent);
    NetworkBuffer received(sent.getData(), sent.size(), false);
    std::unique_ptr<NetworkMessage> rebuilt = createMessage(received);
    EXPECT_NE(rebuilt, nullptr);
    // Ownership passes from the base pointer to one of the packet's own type. The cast is
    // unchecked, so it relies on createMessage rebuilding the same type that was written.
    return std::unique_ptr<P>(static_cast<P*>(rebuilt.release()));
}

class GameEventHandlerObjects : public ClientTest::ClientWorld
{
protected:
    void SetUp() override
    {
        ClientTest::ClientWorld::SetUp();
        setCurrentTimerManager(&TimerManager::getInstance());
        // Objects left by an earlier test would share the singleton collection and could take the
        // same runtime ids.
        Server::getInstance().clear();
        manager = std::make_unique<NetworkManager>(std::make_unique<RecordingNetClient>());
        handler = std::make_unique<GameEventHandler>(*manager);
        sounds().clearPlayedThisFrame();
    }
    void TearDown() override
    {
        // The handler was built on *manager, so it goes first; the manager lives until the fixture
        // itself is destroyed.
        handler.reset();
        Server::getInstance().clear();
        ClientTest::ClientWorld::TearDown();
    }

    static SFXSystem& sounds() { return *Client::getInstance().getSFXSystem(); }
    // A server object of the type under the runtime id, in the world at once.
    static ServerObject* addObject(int32_t type, int32_t runtimeId)
    {
        // The null first argument is the journal, so these objects are made without one; a test
        // that counts updates builds its object itself and passes the fixture's journal.
        auto object = std::make_unique<TestObject>(nullptr, type, runtimeId);
        // The raw pointer is taken before the move, because the collection owns the object
        // afterwards.
        ServerObject* made = object.get();
        Server::getInstance().getCollection()->add(std::move(object));
        Server::getInstance().getCollection()->flushPending();
        return made;
    }
    // The server's step, which hands on what the handler queued and carries out its removals.
    static void step()
    {
        // Messages of an earlier step are dropped first, so a look at the outgoing list afterwards
        // sees this step's messages alone. The update runs with a time step of zero, so no time
        // passes for the objects.
        Server::getInstance().clearOutgoingMessages();
        Server::getInstance().update(0.0f);
    }
    static std::vector<int32_t> idsOfType(ObjectType type)
    {
        std::vector<int32_t> ids;
        for (ServerObject* object : Server::getInstance().getCollection()->getObjects()) {
            if (object->getObjectType() == int32_t(type)) {
                ids.push_back(object->getRuntimeId());
            }
        }
        // Sorting lets the tests compare against a fixed list whatever order the collection keeps.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // How many sound and particle messages the last step sent.
    static size_t effectCount()
    {
        size_t count = 0;
        for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
            if (dynamic_cast<SoundPacket*>(message) != nullptr ||
                dynamic_cast<ParticlePacket*>(message) != nullptr) {
                ++count;
            }
        }
        return count;
    }

    std::unique_ptr<NetworkManager> manager;
    std::unique_ptr<GameEventHandler> handler;
    // What the test objects write, outliving them.
    Journal journal;
};

// Builds a death whose positions are fixed, so that the tests vary just the id, the multiplier and
// the two flags.
EnemyDeathPacket enemyDeath(uint32_t id, int32_t multiplier, bool releaseDiamonds, bool rememberRemoval)
{
    EnemyDeathPacket death;
    death.id = id;
    death.diamondMultiplier = multiplier;
    death.releaseDiamonds = releaseDiamonds;
    death.rememberRemoval = rememberRemoval;
    death.position = Vector2(40.0f, 10.0f);
    death.soulAnchor = Vector2(40.0f, 12.0f);
    death.soulPosition = Vector2(40.0f, 14.0f);
    return death;
}

// For enemy 500 the first core takes id 501 and its diamonds 502 to 511, so the second core is 512
// and the third 523. A multiplier of 0 or 4 releases no core, though the enemy is removed all the
// same.
TEST_F(GameEventHandlerObjects, APeersEnemyDeathReleasesCoresThatFillTheBlockAfterTheEnemysId)
{
    struct Case
    {
        int32_t multiplier;
        std::vector<int32_t> cores;
    };
    // N = 10: each core is followed by its ten diamonds' ids.
    const Case cases[] = {{0, {}}, {1, {501}}, {2, {501, 512}}, {3, {501, 512, 523}}, {4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiplier);
        addObject(int32_t(ObjectType::Bouncer), 500);
        const auto message = fromPeer(enemyDeath(500, c.multiplier, true, false));
        // Shows that the multiplier survived the bytes, so the empty result for 4 comes from the
        // handler and not from a value lost on the way.
        ASSERT_EQ(message->diamondMultiplier, c.multiplier);
        handler->handleEnemyDeath(*message);
        step();
        EXPECT_TRUE(idsOfType(ObjectType::Bouncer).empty());
        EXPECT_EQ(idsOfType(ObjectType::DiamondCore), c.cores);
        // The next case uses id 500 again and must not find this case's cores.
        Server::getInstance().clear();
    }
}

// The multiplier is 2 here, yet no core may appear, because releaseDiamonds is false and decides
// first. The pop is played locally while the packet is handled, before any step.
TEST_F(GameEventHandlerObjects, AnEnemyClearedByARespawnPopsOnceAndReleasesNothing)
{
    addObject(int32_t(ObjectType::Walker), 300);
    handler->handleEnemyDeath(enemyDeath(300, 2, false, false));
    EXPECT_TRUE(sounds().wasPlayedThisFrame(SFX_AUTO_POP));
    step();
    EXPECT_TRUE(idsOfType(ObjectType::Walker).empty());
    EXPECT_TRUE(idsOfType(ObjectType::DiamondCore).empty());
    const std::vector<NetworkMessage*> sent = Server::getInstance().getOutgoingMessages(true);
    // Neither of the two enemy death sounds may go out as a message, since the pop replaces them.
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](NetworkMessage* m) {
        auto* sound = dynamic_cast<SoundPacket*>(m);
        return sound != nullptr && (sound->sound == uint32_t(SoundEffect::EnemyDeath) ||
                                    sound->sound == uint32_t(SoundEffect::EnemyDeathEmpty));
    }));
}

TEST_F(GameEventHandlerObjects, APeersDeathOfAnEnemyThisMachineDoesNotKnowChangesNothing)
{
    // Id 600 is no object here; id 601 is a player character, which no enemy death removes.
    addObject(int32_t(ObjectType::Tuk), 601);
    // One id finds no object and the other finds one of the wrong type. Both must end the same
    // way: no core, no effect message, no pop, and the character still in place.
    for (const uint32_t id : {600u, 601u}) {
        handler->handleEnemyDeath(*fromPeer(enemyDeath(id, 2, true, false)));
    }
    step();
    EXPECT_EQ(effectCount(), 0u);
    EXPECT_FALSE(sounds().wasPlayedThisFrame(SFX_AUTO_POP));
    EXPECT_TRUE(idsOfType(ObjectType::DiamondCore).empty());
    EXPECT_EQ(idsOfType(ObjectType::Tuk), std::vector<int32_t>{601});
}

TEST_F(GameEventHandlerObjects, AFinDeathOfAnUnknownKindRemovesTheFinWithoutEffects)
{
    struct Case
    {
        int32_t reason;
        size_t effects;
    };
    // Reasons 0 and 1 each send two effect messages. Reason 2 sends none, but the fin must still
    // go, or it would stay here after it died elsewhere.
    for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 0}}) {
        SCOPED_TRACE(c.reason);
        addObject(int32_t(ObjectType::Inhabitant), 77);
        FinDeathPacket death;
        death.reason = c.reason;
        death.id = 77;
        death.position = Vector2(5.0f, 5.0f);
        handler->handleFinDeath(death);
        step();
        EXPECT_TRUE(idsOfType(ObjectType::Inhabitant).empty());
        EXPECT_EQ(effectCount(), c.effects);
    }
}

TEST_F(GameEventHandlerObjects, AHugeCrawlersPopEndsItsDyingWithThePeersAnimation)
{
    // The variable is static so that the lambda can read it without a capture.
    static double now = 0.0;
    NetworkMessage::setClockSource([] { return now; });
    now = 100.0;
    EnemyData record(int32_t(ObjectType::Walker), Vector2(20.0f, 10.0f), 0.0f, "",
                     EnemyData::ScriptParameters(), 2, 0.0f, false, false);
    auto walker = std::make_unique<ServerWalker>(level.level, &record, 700);
    ServerWalker* crawler = walker.get();
    Server::getInstance().getCollection()->add(std::move(walker));
    Server::getInstance().getCollection()->flushPending();
    HugeCrawlerPoppedPacket popped;
    popped.runtimeId = 700;
    // The packet is stamped 99.8 while the clock reads 100.0, so it counts as 0.2 seconds old. The
    // crawler's dying timer therefore starts 0.2 short of the full animation time and ends
    // together with the peer's.
    popped.setTime(now - 0.2);
    handler->handleHugeCrawlerPopped(popped);
    // The clock source is shared by all messages, so the test's own one is taken away again before
    // the test ends.
    NetworkMessage::setClockSource(nullptr);
    EXPECT_NEAR(crawler->getDyingTimer(), ENEMY_DEATH_ANIMATION_TIME - 0.2f, 1e-4f);
}

TEST_F(GameEventHandlerObjects, APeersCrowAttackSquawksAndDivesOnlyItsCrow)
{
    EnemyData record(int32_t(ObjectType::Crow), Vector2(20.0f, 5.0f), 0.0f, "", EnemyData::ScriptParameters(),
                     0, 0.0f, false, false);
    auto made = std::make_unique<ServerCrow>(level.level, &record, 720);
    ServerCrow* crow = made.get();
    Server::getInstance().getCollection()->add(std::move(made));
    // The flush inside addObject also brings in the crow added just before, which has no flush of
    // its own.
    addObject(int32_t(ObjectType::Bouncer), 721);
    CrowAttackMessage attack;
    // The first attack names the bouncer, which must give no squawk. The second names the crow, so
    // the sound and the dive can be put down to that packet alone.
    attack.runtimeId = 721;
    attack.home = Vector2(20.0f, 5.0f);
    handler->handleCrowAttack(*fromPeer(attack));
    EXPECT_FALSE(sounds().wasPlayedThisFrame(SFX_BRD_SQWK));
    attack.runtimeId = 720;
    handler->handleCrowAttack(*fromPeer(attack));
    EXPECT_TRUE(sounds().wasPlayedThisFrame(SFX_BRD_SQWK));
    EXPECT_EQ(crow->getState(), ServerCrow::kDive);
}

TEST_F(GameEventHandlerObjects, APeersPopBurstsOnlyItsGravityLeakAndSendsNothingBack)
{
    addObject(int32_t(ObjectType::Bouncer), 801);
    ServerGravityLeak* leak = Server::getInstance().getFactory()->createGravityLeak(
        level.level, Vector2(10.0f, 10.0f), 3.0f, 0.0f, Vector2(), Vector2(), false, 800);
    ASSERT_NE(leak, nullptr);
    // The factory returns the leak at once, but it still has to be flushed into the collection
    // before a packet can find it by id.
    Server::getInstance().getCollection()->flushPending();
    for (const uint32_t id : {800u, 801u}) {
        PopBubblePacket pop;
        pop.runtimeId = id;
        handler->handlePopBubble(*fromPeer(pop));
    }
    step();
    EXPECT_TRUE(idsOfType(ObjectType::GravityLeak).empty());
    EXPECT_EQ(idsOfType(ObjectType::Bouncer), std::vector<int32_t>{801});
    const std::vector<NetworkMessage*> sent = Server::getInstance().getOutgoingMessages(true);
    // A pop that came from a peer must not be sent out again, or the machines would answer each
    // other's message.
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(),
                             [](NetworkMessage* m) { return m->getType() == MessageType::PopBubble; }));
}

TEST_F(GameEventHandlerObjects, TheHostsSwitchedOffObjectsStopUpdatingHere)
{
    // Mode 1 with the guest flag makes this machine the guest of an online game, so the peer's
    // packets are the host's.
    network.mode = 1;
    network.guest = true;
    auto object = std::make_unique<TestObject>(&journal, int32_t(ObjectType::Bouncer), 900);
    Server::getInstance().getCollection()->add(std::move(object));
    Server::getInstance().getCollection()->flushPending();
    step();
    // The journal gains one "update 900" per step while the object is enabled. The count is 1
    // here, stays 1 through the step after the host's switch-off, and reaches 2 once the host
    // switches it on again.
    ASSERT_EQ(std::count(journal.begin(), journal.end(), "update 900"), 1);
    handler->handleObjectEnabledChanged(*fromPeer(ObjectEnabledChangedPacket(900, false)));
    // This machine's own announcement changes nothing here.
    handler->handleObjectEnabledChanged(ObjectEnabledChangedPacket(900, true));
    step();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "update 900"), 1);
    handler->handleObjectEnabledChanged(*fromPeer(ObjectEnabledChangedPacket(900, true)));
    step();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "update 900"), 2);
}

TEST_F(GameEventHandlerObjects, ANamedShakeReplacesItsNamesakeAndAnUnnamedOneAdds)
{
    Camera& camera = *Client::getInstance().getCamera();
    // Counted relative to the start. Two shakes named "valves" add one, and two unnamed ones add
    // two more, which makes three in all.
    const size_t before = camera.getShakeCount();
    CameraShakePacket shake(1.0f);
    shake.name = "valves";
    handler->handleCameraShake(shake);
    handler->handleCameraShake(shake);
    EXPECT_EQ(camera.getShakeCount(), before + 1);
    CameraShakePacket unnamed(6.0f);
    unnamed.duration = 0.5f;
    handler->handleCameraShake(unnamed);
    handler->handleCameraShake(unnamed);
    EXPECT_EQ(camera.getShakeCount(), before + 3);
}

TEST_F(GameEventHandlerObjects, AMachineExplosionDestroysItsGroupHereAndIsHeardAtTheCamera)
{
    // The colour shift before the machine takes the palette of the one after it.
    played.addColorShift(800.0f, "dusk", 1.0f);
    played.addColorShift(1000.0f, "night", 7.0f);
    // The explosion is 900 to the right of the camera and must still count as played.
    Client::getInstance().getCamera()->setPosition(Vector2(0.0f, 0.0f));
    MachineData record("part", Vector2(900.0f, 5.0f), Vector2(2.0f, 2.0f), 4, false, Vector2(), 0.0f, 0,
                       false, 0.0f);
    auto part = std::make_unique<ServerMachine>(level.level, &record, 950);
    Server::getInstance().getCollection()->add(std::move(part));
    Server::getInstance().getCollection()->flushPending();
    MachineDestroyedPacket destroyed;
    destroyed.x = 900.0f;
    // The group is named by the lone part's own runtime id, which is enough to have it removed.
    destroyed.group = 950;
    handler->handleMachineDestroyed(*fromPeer(destroyed));
    EXPECT_TRUE(sounds().wasPlayedThisFrame(SFX_MACHINE_EXPLOSION));
    // The shift at 800 keeps its position but now carries the theme and range of the one at 1000.
    // This is checked before the step, because the palette changes while the packet is handled and
    // the part's removal is checked after it.
    const ColorShift* before = played.level.findColorShifts(900.0f).previous;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->position.x, 800.0f);
    EXPECT_EQ(before->theme, "night");
    EXPECT_EQ(before->range, 7.0f);
    step();
    EXPECT_TRUE(idsOfType(ObjectType::Machine).empty());
}

} // namespace
