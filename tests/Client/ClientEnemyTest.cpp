/*
 * Drives the client's enemies with network packets and checks what they would draw: models, souls,
 * eyes, wings, shaking and the respawn effect. A packet's apply creates or changes the object
 * stored under its runtimeId in the Client singleton, and Client's update then moves souls, eyes
 * and effects on by one frame. Particles have their own manager, which has to be updated beside
 * the client for a respawn to end. A new enemy starts hidden behind that effect, so tests of
 * visible bodies or eyes first let it run out or clear it. The two plain TEST cases call static
 * functions and need no client world.
 */
#include "ClientTestSupport.h"
#include "../support/ConstantOverride.h"

#include "Client/Client.h"
#include "Client/ClientBouncer.h"
#include "Client/ClientCrow.h"
#include "Client/ClientWalker.h"
#include "Client/EyeBlinker.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Networking/EnemyPackets.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleManager.h"
#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ClientTest::ClientWorld;
using TestSupport::ConstantOverride;

constexpr float kFrame = 1.0f / 60.0f;

BouncerPacket bouncerPacket(uint32_t runtimeId, int32_t sizeKind, Vector2 position, Vector2 soul = {},
                            bool soulVisible = false)
{
    BouncerPacket p;
    p.runtimeId = runtimeId;
    p.sizeKind = sizeKind;
    p.position = position;
    p.soulPosition = soul;
    p.soulVisible = soulVisible;
    p.facing = -1;
    p.size = 1.0f;
    return p;
}

// The centre is set equal to the position, so any lookup made at either point gives the same
// answer for these walkers.
WalkerPacket walkerPacket(uint32_t runtimeId, int32_t sizeKind, Vector2 position, int32_t direction = 1)
{
    WalkerPacket p;
    p.runtimeId = runtimeId;
    p.sizeKind = sizeKind;
    p.position = position;
    p.centre = position;
    p.facing = direction;
    return p;
}

// The side point goes into the packet's centre, apart from the position, so a test can put the two
// on different sides of the world. Left out, it is the default Vector2.
CrowPacket crowPacket(uint32_t runtimeId, Vector2 position, Vector2 sidePoint = {})
{
    CrowPacket p;
    p.runtimeId = runtimeId;
    p.position = position;
    p.centre = sidePoint;
    return p;
}

// Takes a temporary packet, applies it and looks the object up again by its id. The result is null
// when there is no such object or it is of another class, so callers assert on it before use. The
// pointer is borrowed: destroyObject on that id ends its use.
template <typename T> T* applied(StatePacket&& packet, float dt = kFrame)
{
    packet.apply(dt);
    return dynamic_cast<T*>(Client::getInstance().findObject(packet.runtimeId));
}

// Eyes count as shown when their render node hangs under a parent. Missing eyes, a missing node or
// a missing render node all give false, so a false result alone does not tell hidden eyes from
// absent ones.
bool eyesInScene(const Eyes* eyes)
{
    const SceneGeometryNode* node = eyes != nullptr ? eyes->getNode() : nullptr;
    return node != nullptr && node->renderNode != nullptr && node->renderNode->getParent() != nullptr;
}

// Frames of the world and its particles until the enemy's respawn effect has ended.
void runRespawn(const ClientEnemy& enemy)
{
    // The limit of 120 frames, two seconds at 1/60, keeps an effect that never ends from hanging
    // the test. The client is updated in the same loop because the enemy itself has to let go of
    // its emitter.
    for (int i = 0; i < 120 && enemy.getRespawnEmitter() != nullptr; ++i) {
        Client::getInstance().update(kFrame);
        Client::getInstance().getParticleManager()->update(kFrame);
    }
    // A fatal assertion in a helper returns from the helper alone; the calling test is marked
    // failed but carries on.
    ASSERT_EQ(enemy.getRespawnEmitter(), nullptr);
}

} // namespace

// Size kinds 2 and 7 stand for the values without a bouncer model of their own: both fall back to
// the small enemy, and their respawn kind becomes 0 instead of keeping the number sent.
TEST(ClientEnemySettings, BouncerSizeKindsChooseTheirModelsAndScales)
{
    const struct
    {
        int32_t sizeKind;
        const char* modelFile;
        float modelScale;
        float soulScale;
        int32_t respawnKind;
    } cases[] = {
        {1, "big_bouncer.ruvv", 0.5f, 0.95f, 1},
        {3, "enymormus_01.ruvv", 0.11f, 4.0f, 3},
        {2, "enemy.ruvv", 0.6f, 0.5f, 0},
        {7, "enemy.ruvv", 0.6f, 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeKind);
        BouncerPacket message;
        message.sizeKind = c.sizeKind;
        const EnemySettings s = ClientBouncer::makeSettings(message);
        EXPECT_EQ(s.modelFile, c.modelFile);
        EXPECT_EQ(s.soulModelFile, "spirit.ruvv");
        EXPECT_FLOAT_EQ(s.modelScale, c.modelScale);
        EXPECT_FLOAT_EQ(s.soulScale, c.soulScale);
        EXPECT_EQ(s.sizeKind, c.respawnKind);
        EXPECT_FALSE(s.animated);
    }
    const EnemySettings crow = ClientCrow::makeSettings();
    EXPECT_EQ(crow.modelFile, "crow.ruvv");
    EXPECT_EQ(crow.soulModelFile, "crow_spirit.ruvv");
    EXPECT_TRUE(crow.animated);
    EXPECT_EQ(crow.animationSet, "crow");
    // Walker size kinds; an unknown one is the crawler.
    const char* walkers[] = {"crawler.ruvv", "big_slider.ruvv", "huge_crawler.ruvv"};
    // 5 and -1 lie outside the table on either side, so they check that a kind is brought into 0
    // to 2 before it chooses a model.
    for (int32_t kind : {0, 1, 2, 5, -1}) {
        SCOPED_TRACE(kind);
        const EnemySettings s = ClientWalker::makeSettings(kind);
        const int32_t known = kind >= 0 && kind <= 2 ? kind : 0;
        EXPECT_EQ(s.modelFile, walkers[known]);
        EXPECT_EQ(s.soulModelFile, "crawler_spirit.ruvv");
        EXPECT_EQ(s.sizeKind, known);
    }
}

TEST_F(ClientWorld, AnEnemyIsHiddenWhileItsRespawnRunsAndItsSoulWaitsForTheNextMessage)
{
    ClientBouncer* bouncer = applied<ClientBouncer>(bouncerPacket(5, 1, {20.0f, 4.0f}, {20.0f, 30.0f}, true));
    ASSERT_NE(bouncer, nullptr);
    ParticleEmitter* respawn = bouncer->getRespawnEmitter();
    ASSERT_NE(respawn, nullptr);
    // The big class's count.
    EXPECT_EQ(respawn->getParticleCount(), 360u);
    EXPECT_FALSE(bouncer->isBodyShown());
    EXPECT_FALSE(bouncer->isSoulShown());
    EXPECT_FALSE(eyesInScene(bouncer->getEyes()));

    // The first update moves the effect onto the enemy.
    Client::getInstance().update(kFrame);
    // The message's y of 4 becomes -4 here because the scene's y axis points the other way from
    // the level's; x is unchanged.
    EXPECT_EQ(respawn->getTranslation().getX(), 20.0f);
    EXPECT_EQ(respawn->getTranslation().getY(), -4.0f);

    runRespawn(*bouncer);
    EXPECT_TRUE(bouncer->isBodyShown());
    EXPECT_TRUE(eyesInScene(bouncer->getEyes()));
    // One blink of the respawn's length.
    EXPECT_TRUE(bouncer->getBlinker()->isForced());
    EXPECT_TRUE(bouncer->getEyes()->isShownClosed());
    // The soul asked for during the effect stays hidden until the next message.
    EXPECT_FALSE(bouncer->isSoulShown());
    // Applying the message is enough to show or hide the soul; no client update is needed in
    // between.
    bouncerPacket(5, 1, {20.0f, 4.0f}, {20.0f, 30.0f}, true).apply(kFrame);
    EXPECT_TRUE(bouncer->isSoulShown());
    bouncerPacket(5, 1, {20.0f, 4.0f}, {20.0f, 30.0f}, false).apply(kFrame);
    EXPECT_FALSE(bouncer->isSoulShown());
}

// Each frame the soul covers the remaining distance divided by the smoothing. From x 10 towards 40
// with smoothing 4 it goes to 10 + 30/4 = 17.5, then 17.5 + 22.5/4 = 23.125; with smoothing 1 it
// arrives in one step. The soul is not visible in these messages, yet its position is still
// tracked.
TEST_F(ClientWorld, TheSoulStartsOnTheEnemyAndClosesOnItsTargetBySmoothing)
{
    const struct
    {
        float smoothing;
        float afterOne;
        float afterTwo;
    } cases[] = {
        {1.0f, 40.0f, 40.0f},
        {4.0f, 17.5f, 23.125f},
    };
    uint32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoothing);
        ConstantOverride<float> smoothing(ENEMY_SOUL_SMOOTHING, c.smoothing);
        // A fresh id for each case makes a new enemy, since only a new soul starts on its body.
        ClientBouncer* bouncer = applied<ClientBouncer>(bouncerPacket(++id, 0, {10.0f, 5.0f}, {40.0f, 5.0f}));
        ASSERT_NE(bouncer, nullptr);
        Client::getInstance().update(kFrame);
        // The first update just places the soul on the enemy; the smoothing begins with the
        // second.
        EXPECT_EQ(bouncer->getSoulPosition().x, 10.0f);
        Client::getInstance().update(kFrame);
        EXPECT_FLOAT_EQ(bouncer->getSoulPosition().x, c.afterOne);
        Client::getInstance().update(kFrame);
        EXPECT_FLOAT_EQ(bouncer->getSoulPosition().x, c.afterTwo);
        EXPECT_FLOAT_EQ(bouncer->getSoulModel()->getPosition().getX(), c.afterTwo);
        EXPECT_FLOAT_EQ(bouncer->getSoulModel()->getPosition().getZ(), Z_DEPTHS_ENEMY);
    }
}

// The eyes stand before every body, the bigger ones' further forward, and all of them before the camera,
// which looks from 20 units before the play plane.
TEST_F(ClientWorld, TheEyesStandBeforeEachBodyAndTrackingBouncersLookAtAnyDistance)
{
    ConstantOverride<float> depth(Z_DEPTHS_ENEMY, 6.0f);
    ClientBouncer* small = applied<ClientBouncer>(bouncerPacket(21, 0, {0.0f, 0.0f}));
    ClientBouncer* big = applied<ClientBouncer>(bouncerPacket(23, 1, {25.0f, 0.0f}));
    ClientBouncer* boss = applied<ClientBouncer>(bouncerPacket(22, 3, {50.0f, 0.0f}));
    ClientWalker* crawler = applied<ClientWalker>(walkerPacket(24, 0, {75.0f, 0.0f}));
    ClientWalker* huge = applied<ClientWalker>(walkerPacket(25, 2, {100.0f, 0.0f}));
    const std::vector<ClientEnemy*> enemies = {small, big, boss, crawler, huge};
    for (ClientEnemy* enemy : enemies) {
        ASSERT_NE(enemy, nullptr);
        EXPECT_FLOAT_EQ(enemy->getModelDepth(), 6.0f);
        EXPECT_GE(enemy->getEyes()->getDepth(), 6.0f + Eyes::kDepthInFront);
        EXPECT_LT(enemy->getEyes()->getDepth(), 20.0f);
    }
    EXPECT_LT(small->getEyes()->getDepth(), big->getEyes()->getDepth());
    EXPECT_LT(big->getEyes()->getDepth(), boss->getEyes()->getDepth());
    EXPECT_LT(crawler->getEyes()->getDepth(), huge->getEyes()->getDepth());

    EXPECT_FALSE(small->hasUnlimitedInterest());
    // Reusing id 21 changes the existing bouncer instead of making another, so the pointer taken
    // earlier shows the new state.
    BouncerPacket chasing = bouncerPacket(21, 0, {0.0f, 0.0f});
    chasing.chasing = true;
    chasing.disabled = true;
    chasing.facing = 1;
    chasing.apply(kFrame);
    EXPECT_TRUE(small->hasUnlimitedInterest());
    EXPECT_TRUE(small->isFlagSet());
    EXPECT_EQ(small->getFacing(), 1);
}

// Clearing the manager removes the emitters while both enemies are still waiting for them. The
// next update has to notice that and show body and eyes, or the enemies would stay hidden for
// good.
TEST_F(ClientWorld, AnEffectClearedBeforeTheFirstUpdateShowsTheEnemyAtOnce)
{
    ClientBouncer* bouncer = applied<ClientBouncer>(bouncerPacket(31, 0, {3.0f, 3.0f}));
    ClientWalker* walker = applied<ClientWalker>(walkerPacket(32, 1, {8.0f, 3.0f}));
    ASSERT_NE(bouncer, nullptr);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(Client::getInstance().getParticleManager()->getEmitters().size(), 2u);
    Client::getInstance().getParticleManager()->clear();
    Client::getInstance().update(kFrame);
    // The casts give both list entries one type, without which the braced list could not be
    // deduced.
    for (const ClientEnemy* enemy : {static_cast<ClientEnemy*>(bouncer), static_cast<ClientEnemy*>(walker)}) {
        EXPECT_EQ(enemy->getRespawnEmitter(), nullptr);
        EXPECT_TRUE(enemy->isBodyShown());
        EXPECT_TRUE(eyesInScene(enemy->getEyes()));
    }
    // Destroyed while its effect runs, the enemy takes the effect with it.
    ClientWalker* late = applied<ClientWalker>(walkerPacket(33, 2, {8.0f, 3.0f}));
    ASSERT_NE(late, nullptr);
    Client::getInstance().update(kFrame);
    EXPECT_EQ(Client::getInstance().getParticleManager()->getEmitters().size(), 1u);
    Client::getInstance().destroyObject(33);
    EXPECT_TRUE(Client::getInstance().getParticleManager()->getEmitters().empty());
}

TEST_F(ClientWorld, TheCrowsWingsFollowItsVerticalAccelerationAndItsSoulHangsTheOtherWayUp)
{
    ClientCrow* crow = applied<ClientCrow>(crowPacket(41, {0.0f, 0.0f}));
    ASSERT_NE(crow, nullptr);
    EXPECT_EQ(crow->getFacing(), -1);
    // Its eyes are there from the start.
    EXPECT_TRUE(eyesInScene(crow->getEyes()));

    // dt 0: moved, wings and speed left alone.
    const float speed = crow->getWingSpeed();
    const float vertical = crow->getLastVerticalSpeed();
    // No speed can be worked out over a time of zero, so the crow takes the new position as its
    // last one too and keeps its earlier speeds.
    crowPacket(41, {0.0f, 7.0f}).apply(0.0f);
    EXPECT_EQ(crow->getPosition().y, 7.0f);
    EXPECT_EQ(crow->getLastPosition().y, 7.0f);
    EXPECT_EQ(crow->getWingSpeed(), speed);
    EXPECT_EQ(crow->getLastVerticalSpeed(), vertical);

    // From rest at y 7, one second steps: v = Δy (upright), a = v − last v.
    const struct
    {
        const char* name;
        float y;
        float wingSpeed;
    } steps[] = {
        {"still", 7.0f, 4.5f - 4.0f * (250.0f / 350.0f)},
        {"climbing hard (y falls)", -293.0f, 4.5f},
        {"braking", -593.0f, 4.5f - 4.0f * (250.0f / 350.0f)},
        {"falling back", -493.0f, 0.5f},
    };
    // The last position is already y 7, so the first message gives a speed of 0 and clears the
    // stored one; from then on the acceleration is 0 as well.
    crowPacket(41, {0.0f, 7.0f}).apply(1.0f);
    crowPacket(41, {0.0f, 7.0f}).apply(1.0f);
    // Traced with up as positive: still has v 0 and a 0; the climb from 7 to -293 has v 300 and a
    // 300; the next 300 up keeps v, so a is 0 and the wing speed equals the still one; the fall of
    // 100 has v -100 and a -400, which gives the slowest beat.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        crowPacket(41, {0.0f, s.y}).apply(1.0f);
        EXPECT_NEAR(crow->getWingSpeed(), s.wingSpeed, 1e-4f);
    }
    EXPECT_EQ(crow->getFacing(), -1);

    const struct
    {
        int32_t side;
        int32_t body;
        int32_t soul;
    } sides[] = {{1, 1, 0}, {0, 0, 1}, {3, 3, 1}};
    for (const auto& c : sides) {
        SCOPED_TRACE(c.side);
        // The crow stays at x 0, where the kind is 1, while its centre at x 200 gets the case's
        // kind. The expected values therefore hold only if the side is read at the centre. The
        // body takes the kind as it is, 3 included; the soul is 0 for kind 1 and 1 for the other
        // two.
        level.tileKind = [&](float x, float) { return x > 100.0f ? c.side : 1; };
        crowPacket(41, {0.0f, 0.0f}, {200.0f, 0.0f}).apply(kFrame);
        EXPECT_EQ(crow->getModel()->isUpright(), c.body);
        EXPECT_EQ(crow->getSoulModel()->isUpright(), c.soul);
    }
}

// The growth is not linear: half way, at 0.6 of 1.2 seconds, the amplitude is a quarter of the
// full 2. A time below zero stays at 2.
TEST(ClientWalkerShake, TheAmplitudeGrowsAsTheDeathRunsOut)
{
    const struct
    {
        float timeLeft;
        float amplitude;
    } cases[] = {{1.2f, 0.0f}, {0.6f, 0.5f}, {0.0f, 2.0f}, {-1.0f, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeLeft);
        EXPECT_NEAR(ClientWalker::shakeAmplitude(c.timeLeft), c.amplitude, 1e-6f);
    }
}

TEST_F(ClientWorld, AWalkerFacesItsWayAndSlidesItsEyesOnlyOnLaterTurns)
{
    ClientWalker* walker = applied<ClientWalker>(walkerPacket(51, 0, {5.0f, 5.0f}, 1));
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->getFacing(), 1);
    // The first facing seen (lastFacing 0) starts no slide.
    Client::getInstance().update(kFrame);
    EXPECT_FALSE(walker->getEyes()->isPanning());

    // Direction 0 faces against the last direction that was not 0. After 1 it gives -1, and a
    // second 0 gives -1 again instead of flipping back; after -1 it gives 1.
    const struct
    {
        int32_t direction;
        int32_t facing;
    } steps[] = {{0, -1}, {0, -1}, {-1, -1}, {0, 1}};
    // No client update runs between these messages, so the eyes never see the turns in the middle,
    // just the facing that is left at the end.
    for (const auto& s : steps) {
        walkerPacket(51, 0, {5.0f, 5.0f}, s.direction).apply(kFrame);
        EXPECT_EQ(walker->getFacing(), s.facing) << "direction " << s.direction;
    }
    // Back at +1 where the eyes last were: nothing to slide.
    Client::getInstance().update(kFrame);
    EXPECT_FALSE(walker->getEyes()->isPanning());
    // A later turn slides them.
    walkerPacket(51, 0, {5.0f, 5.0f}, -1).apply(kFrame);
    Client::getInstance().update(kFrame);
    EXPECT_TRUE(walker->getEyes()->isPanning());
}

TEST_F(ClientWorld, ADyingWalkerShakesWithClosedEyesAndItsEyesOpenOnlyAfterItsRespawn)
{
    ClientWalker* walker = applied<ClientWalker>(walkerPacket(61, 5, {30.0f, 5.0f}, 1));
    ASSERT_NE(walker, nullptr);
    // An unknown size kind is drawn as the crawler, with eyes.
    EXPECT_EQ(walker->getSizeKind(), 0);
    ASSERT_NE(walker->getEyes(), nullptr);
    // The offset has to match the crawler that is drawn, not the unknown kind 5 that was sent.
    EXPECT_FLOAT_EQ(walker->getVerticalOffset(), ENEMY_SMALL_CRAWLER_MODEL_OFFSET_Y);
    EXPECT_FALSE(eyesInScene(walker->getEyes()));
    runRespawn(*walker);
    EXPECT_TRUE(eyesInScene(walker->getEyes()));
    EXPECT_TRUE(walker->getBlinker()->isForced());

    WalkerPacket dying = walkerPacket(61, 5, {30.0f, 5.0f}, -1);
    dying.dying = true;
    // No time left means the full amplitude of 2, which is the bound the loop checks around x 30.
    dying.dyingTimer = 0.0f;
    // One frame of the ten away from x 30 is enough, as a single frame's shake may leave the
    // walker where it was.
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        dying.apply(kFrame);
        Client::getInstance().update(kFrame);
        EXPECT_TRUE(walker->getEyes()->isShownClosed());
        EXPECT_LE(std::fabs(walker->getPosition().x - 30.0f), 2.0f);
        moved = moved || walker->getPosition().x != 30.0f;
    }
    EXPECT_TRUE(moved);
    // It turned while dying: no slide started.
    EXPECT_FALSE(walker->getEyes()->isPanning());
}
