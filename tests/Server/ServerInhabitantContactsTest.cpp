/*
 * Checks how an inhabitant, called a fin here, reacts to contacts and to states received from the
 * peer. The contact tests place another box by hand and call the fin's contact methods in the
 * order the physics needs: onContact while the boxes overlap, then onContactEnd, which applies
 * most of the outcome. The resulting velocity, state and mass are read at once, and a frame is run
 * when queued messages are to be checked. The peer tests build state packets, some of them sent
 * through the network encoding, and apply them to the fin.
 */
#include "Server/ServerInhabitant.h"

#include "BoxTestObjects.h"
#include "EnemyTestSupport.h"
#include "FinScene.h"
#include "TukScene.h"

#include "support/ConstantOverride.h"
#include "Foundation/Constants.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ServerInhabitantPacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using TestSupport::ConstantOverride;

// A fin standing on the ground at x 30 and a player character box kept out of the world, so only
// the contacts the test calls reach the fin.
struct ContactScene
{
    // Without settling the fin is still in the air, which the tests for landings and juggling
    // need.
    explicit ContactScene(bool settle = true)
    {
        fin = scene.addFin();
        if (settle) {
            scene.run(60);
        }
        // Fixes the fin's half width and half height at 1.2, the figure the offsets in these tests
        // are built on.
        fin->setSize(1.0f);
        // Drops what settling and resizing may have queued, so that counts of messages refer to
        // the test's own contacts.
        Server::getInstance().clearOutgoingMessages();
        player = scene.addBox(0, fin->getBox()->getPosition(), {1.0f, 1.0f}, false);
    }
    // The player's centre offset horizontally by ratio × (both half widths).
    void placePlayer(float ratio, float above)
    {
        const Vector2 own = fin->getBox()->getPosition();
        player->physics().teleport(own.x + ratio * (0.5f + 1.2f), own.y - above);
    }
    bool wasKilled() const { return fin->isKilled(); }

    FinScene scene;
    ServerInhabitant* fin;
    BoxObject* player;
};

// Axis 1 with a positive overlap is a player coming down from above. Offsets up to 0.29 of the
// combined half widths squash the fin and 0.5 squeezes it out to the opposite side.
TEST(ServerInhabitantContacts, APlayerLandingOnTheFinSquashesItNearTheCentreAndSqueezesItOutOtherwise)
{
    const struct
    {
        float ratio;
        bool squashed;
    } cases[] = {{0.0f, true}, {0.2f, true}, {-0.29f, true}, {0.5f, false}, {-0.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        ContactScene s;
        ASSERT_TRUE(s.fin->getBox()->isGrounded());
        const float startX = s.fin->getBox()->getPosition().x;
        s.placePlayer(c.ratio, 1.6f);
        s.player->physics().setVelocity(1, 20.0f);
        s.fin->onContact(s.player, 1, 0.1f, false);
        // The mass is zero between the two calls and comes back with onContactEnd. A caller that
        // leaves out the second call would leave the fin without mass.
        EXPECT_FLOAT_EQ(s.fin->getBox()->getMass(), 0.0f);
        s.fin->onContactEnd(s.player, 1, 0.1f, false);
        EXPECT_FLOAT_EQ(s.fin->getBox()->getMass(), 0.2f);
        EXPECT_EQ(s.wasKilled(), c.squashed);
        s.scene.run(1);
        const auto deaths = sentMessages<FinDeathPacket>();
        if (c.squashed) {
            ASSERT_EQ(deaths.size(), 1u);
            EXPECT_EQ(deaths[0]->reason, 1);
            // A squashed fin is dead, so the checks on its state and place below apply to a
            // survivor only.
            continue;
        }
        EXPECT_TRUE(deaths.empty());
        EXPECT_EQ(s.fin->getState(), ServerInhabitant::kNumbed);
        const float away = c.ratio > 0.0f ? -1.0f : 1.0f;
        // For a ratio of 0.5 the fin moves 0.85 to the left. The wide tolerance allows for the
        // frame already run, in which the thrown fin kept moving.
        EXPECT_NEAR(s.fin->getBox()->getPosition().x - startX, away * 0.5f * 1.7f, 0.5f);
    }
}

TEST(ServerInhabitantContacts, ASqueezedOutFinIsThrownAwayFromThePlayer)
{
    ContactScene s;
    s.placePlayer(0.5f, 1.6f);
    s.player->physics().setVelocity(1, 20.0f);
    const float startX = s.fin->getBox()->getPosition().x;
    // A squeeze acts already in this first call, and no frame runs, so the values are exact. The
    // player is on the right, hence the move and the speed to the left; the negative vertical
    // speed is upwards.
    s.fin->onContact(s.player, 1, 0.1f, false);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getPosition().x, startX - 0.5f * 1.7f);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getVelocity(0), -10.0f);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getVelocity(1), -7.0f);
    EXPECT_EQ(s.fin->getState(), ServerInhabitant::kNumbed);
}

TEST(ServerInhabitantContacts, APlayerLandingOnAFinInTheAirOnlyPushesIt)
{
    ContactScene s(false);
    ASSERT_FALSE(s.fin->getBox()->isGrounded());
    s.placePlayer(0.0f, 1.6f);
    s.player->physics().setVelocity(1, 20.0f);
    // The same central landing that squashes a grounded fin. With nothing underneath to press it
    // against, the fin is neither killed nor numbed, but its mass is still zeroed for the contact.
    s.fin->onContact(s.player, 1, 0.1f, false);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getMass(), 0.0f);
    s.fin->onContactEnd(s.player, 1, 0.1f, false);
    EXPECT_FALSE(s.wasKilled());
    EXPECT_EQ(s.fin->getState(), ServerInhabitant::kIdle);
}

TEST(ServerInhabitantContacts, AKickFollowsThePushAndACooldownHoldsTheNextOnes)
{
    ContactScene s;
    s.placePlayer(-1.0f, 0.0f);
    s.player->physics().setVelocity(0, 30.0f);
    // Gives the fin the speed that a push by this player would have left it with, because the kick
    // is worked out from it when the contact ends.
    s.fin->getBox()->setVelocity(0, 30.0f);
    s.fin->onContact(s.player, 0, 0.05f, false);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getMass(), 0.0f);
    // Taken between the two calls, since the step of 0.1 away from the player belongs to
    // onContactEnd.
    const float x = s.fin->getBox()->getPosition().x;
    s.fin->onContactEnd(s.player, 0, 0.05f, false);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getPosition().x, x + 0.1f);
    // 24 is 0.8 of the pushed speed of 30, and the upward 40.8 is 1.7 times that 24.
    EXPECT_FLOAT_EQ(s.fin->getBox()->getVelocity(0), 24.0f);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getVelocity(1), -40.8f);
    EXPECT_EQ(s.fin->getState(), ServerInhabitant::kNumbed);
    EXPECT_EQ(s.fin->getKickCooldown(), 5);
    s.scene.run(1);
    const auto hits = sentMessages<HitFinPacket>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->hitterId, uint32_t(s.player->getRuntimeId()));
    EXPECT_EQ(hits[0]->finId, uint32_t(s.fin->getRuntimeId()));
    EXPECT_FLOAT_EQ(hits[0]->force, 30.0f);
    EXPECT_FALSE(hits[0]->headed);
    EXPECT_TRUE(hits[0]->isForLocalClient());

    // A push within the cooldown does nothing and holds the block five more frames.
    s.scene.run(2);
    // One frame after the kick and two more have taken the counter from 5 to 2, one for each
    // frame.
    EXPECT_EQ(s.fin->getKickCooldown(), 2);
    s.fin->getBox()->setVelocity(Vector2(30.0f, 0.0f));
    s.fin->onContact(s.player, 0, 0.05f, false);
    s.fin->onContactEnd(s.player, 0, 0.05f, false);
    EXPECT_EQ(s.fin->getBox()->getVelocity(), Vector2(30.0f, 0.0f));
    EXPECT_EQ(s.fin->getKickCooldown(), 5);
}

// The sideways speed follows the fin and not the player: with the player at 30 in both cases, a
// fin at 30 leaves with 24 and one at 2 with 8.
TEST(ServerInhabitantContacts, AJumpingPlayerKicksHigherAndASlowPushIsNoKick)
{
    const struct
    {
        const char* name;
        float playerVx;
        float playerVy;
        float finVx;
        float vx;
        float vy;
    } cases[] = {
        {"jumping", 30.0f, -20.0f, 30.0f, 24.0f, -52.8f},
        {"slowly pushed fin", 30.0f, 0.0f, 2.0f, 8.0f, -13.6f},
        {"fast fin", 60.0f, 0.0f, 60.0f, 40.0f, -68.0f},
        {"slow player", 5.0f, 0.0f, 5.0f, 5.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactScene s;
        s.placePlayer(-1.0f, 0.0f);
        s.player->physics().setVelocity(Vector2(c.playerVx, c.playerVy));
        s.fin->getBox()->setVelocity(Vector2(c.finVx, 0.0f));
        s.fin->onContact(s.player, 0, 0.05f, false);
        s.fin->onContactEnd(s.player, 0, 0.05f, false);
        EXPECT_NEAR(s.fin->getBox()->getVelocity(0), c.vx, 0.001f);
        EXPECT_NEAR(s.fin->getBox()->getVelocity(1), c.vy, 0.001f);
    }
}

TEST(ServerInhabitantContacts, AKickAgainstAWallLaunchesTheFinOverThePlayer)
{
    ContactScene s;
    // The fin's right side against the wall of column 63.
    s.fin->getBox()->setPosition(63.0f - 1.2f - 0.001f, 28.8f);
    s.placePlayer(-1.0f, 0.0f);
    s.player->physics().setVelocity(0, 30.0f);
    s.fin->onContact(s.player, 0, 0.05f, false);
    s.fin->onContactEnd(s.player, 0, 0.05f, false);
    EXPECT_FALSE(s.wasKilled());
    EXPECT_FLOAT_EQ(s.fin->getBox()->getVelocity(1), -60.0f);
    // With the wall on its right the fin cannot fly off in the direction of the push. It goes
    // steeply up and back to the left, over the player, and is not crushed.
    EXPECT_FLOAT_EQ(s.fin->getBox()->getVelocity(0), -10.0f);
    EXPECT_EQ(s.fin->getState(), ServerInhabitant::kNumbed);
}

// The player is under the fin, so the overlap on axis 1 is negative. In the centred case the fin
// keeps 0.8 of its upward speed, 30 becoming 24, and sideways it gets 0.3 × 0.8 × 10 = 2.4 plus
// 0.6 of the player's 5, together 5.4.
TEST(ServerInhabitantContacts, AHeaderKeepsPartOfTheSpeedAndAddsThePlayers)
{
    const struct
    {
        const char* name;
        float ratio;
        float maxSpeed;
        Vector2 finVelocity;
        float playerVx;
        Vector2 velocity;
        float force;
    } cases[] = {
        {"centred", 0.0f, 0.0f, {10.0f, -30.0f}, 5.0f, {0.3f * 0.8f * 10.0f + 3.0f, -24.0f}, -24.0f},
        {"centred, player running left", 0.0f, 0.0f, {10.0f, -30.0f}, -5.0f, {2.4f - 3.0f, -24.0f}, 24.0f},
        // At the edge the fin leaves at the largest angle away from the player's centre.
        {"edge", 1.0f, 0.0f, {10.0f, -30.0f}, 0.0f, {-0.8f * 30.0f * 0.8391f, -24.0f}, -24.0f},
        {"capped", 0.0f, 10.0f, {0.0f, -30.0f}, 0.0f, {0.0f, -10.0f}, -10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A limit of zero means no limit: the first three cases reach 24 with it, and the last is
        // cut to 10.
        ConstantOverride<float> cap(INHABITANT_HEADBUTT_MAX_SPEED, c.maxSpeed);
        ContactScene s;
        s.placePlayer(c.ratio, -2.0f);
        s.player->physics().setVelocity(0, c.playerVx);
        s.fin->getBox()->setVelocity(c.finVelocity);
        s.fin->onContact(s.player, 1, -0.1f, false);
        s.fin->onContactEnd(s.player, 1, -0.1f, false);
        EXPECT_NEAR(s.fin->getBox()->getVelocity(0), c.velocity.x, 0.01f);
        EXPECT_NEAR(s.fin->getBox()->getVelocity(1), c.velocity.y, 0.01f);
        EXPECT_EQ(s.fin->getState(), ServerInhabitant::kNumbed);
        s.scene.run(1);
        const auto hits = sentMessages<HitFinPacket>();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_TRUE(hits[0]->headed);
        EXPECT_NEAR(hits[0]->force, c.force, 0.01f);
    }
}

// The upward speed of 10 is too low for a header, so the fin stays idle and is only moved off to
// the side. It goes away from the player's centre, at 6 for a ratio of 0.5 and at 3 for 0.1. A fin
// already moving at 15 keeps its speed, and one exactly over the centre loses the 4 it had.
TEST(ServerInhabitantContacts, ASlowFinRollsOffAPlayersHead)
{
    const struct
    {
        float ratio;
        float finVx;
        float vx;
    } cases[] = {{0.5f, 0.0f, -6.0f}, {-0.5f, 0.0f, 6.0f}, {0.1f, 0.0f, -3.0f}, {0.5f, 15.0f, 15.0f}, {0.0f, 4.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " " << c.finVx);
        ContactScene s;
        s.placePlayer(c.ratio, -2.0f);
        s.fin->getBox()->setVelocity(Vector2(c.finVx, -10.0f));
        s.fin->onContactEnd(s.player, 1, -0.1f, false);
        EXPECT_NEAR(s.fin->getBox()->getVelocity(0), c.vx, 0.001f);
        EXPECT_EQ(s.fin->getState(), ServerInhabitant::kIdle);
    }
}

// Ten hits in the air, each sending the fin up faster than the threshold.
TEST(ServerInhabitantContacts, AlternatingHeadersUnlockTheJugglingAchievementOnce)
{
    // Only a change of player raises the count: ten hits by the same one leave it at 1. The unlock
    // comes with the tenth alternating hit and is not repeated by the eleventh.
    const struct
    {
        const char* name;
        bool alternate;
        int hits;
        int count;
        size_t unlocks;
    } cases[] = {
        {"Pim and Lox, ten hits", true, 10, 10, 1},
        {"Pim and Lox, eleven hits", true, 11, 11, 1},
        {"Pim and Lox, nine hits", true, 9, 9, 0},
        {"Pim alone", false, 10, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No frame runs between the hits, so a cooldown would never run down and would hold back
        // those after the first.
        ConstantOverride<int32_t> noCooldown(INHABITANT_FRAMES_BETWEEN_HEADBUTT, 0);
        // Made before the scene, so that it is in place to record unlocks by the time the first
        // hit lands.
        RecordingRewards rewards;
        ContactScene s;
        BoxObject* lox = s.scene.addBox(0, s.fin->getBox()->getPosition(), {1.0f, 1.0f}, false);
        for (int hit = 0; hit < c.hits; ++hit) {
            BoxObject* hitter = c.alternate && hit % 2 == 1 ? lox : s.player;
            // Each hit changes the fin's velocity, so it is set again to give all hits the same
            // upward speed.
            s.fin->getBox()->setVelocity(Vector2(0.0f, -40.0f));
            s.fin->onContactEnd(hitter, 1, -0.1f, false);
        }
        EXPECT_EQ(s.fin->getJuggleCount(), c.count);
        EXPECT_EQ(rewards.unlocked.size(), c.unlocks);
        if (c.unlocks > 0) {
            EXPECT_EQ(rewards.unlocked[0], 8);
        }
    }
}

// Starts with a fin in the air, because touching the floor between the two hits would set the
// count back to zero.
TEST(ServerInhabitantContacts, LandingOnTheFloorEndsTheJuggling)
{
    RecordingRewards rewards;
    ContactScene s(false);
    BoxObject* lox = s.scene.addBox(0, s.fin->getBox()->getPosition(), {1.0f, 1.0f}, false);
    s.fin->getBox()->setVelocity(Vector2(0.0f, -40.0f));
    s.fin->onContactEnd(s.player, 1, -0.1f, false);
    // Lets the cooldown from the first hit, which is not overridden here, pass before Lox's turn.
    // The velocity is then set anew, as the flight has altered it.
    s.scene.run(6);
    s.fin->getBox()->setVelocity(Vector2(0.0f, -40.0f));
    s.fin->onContactEnd(lox, 1, -0.1f, false);
    EXPECT_EQ(s.fin->getJuggleCount(), 2);
    int frames = 0;
    // The number of frames until the landing is left open. The limit of 200 makes a fin that never
    // resets fail the check below instead of looping for ever.
    while (s.fin->getJuggleCount() != 0 && frames < 200) {
        s.scene.run(1);
        ++frames;
    }
    EXPECT_EQ(s.fin->getJuggleCount(), 0);
    // The last juggler is forgotten as well, so the same player can begin the next series.
    EXPECT_EQ(s.fin->getLastJugglerId(), -1);
}

// The contacts are called by hand, so what counts is the type and, for the walker, the place. Type
// 5 covers the fin completely and still leaves it alive.
TEST(ServerInhabitantContacts, EnemiesKillTheFinAndAWalkerOnlyNearItsSide)
{
    const struct
    {
        const char* name;
        int32_t type;
        // The enemy's box centre relative to the fin's.
        Vector2 offset;
        bool killed;
    } cases[] = {
        {"bouncer", 1, {2.0f, 0.0f}, true},
        {"crow", 3, {2.0f, -1.0f}, true},
        // The walker's lower side's middle lies 0.2 beside the fin's top right corner.
        {"walker near a corner", 2, {1.0f, -1.2f - 1.85f}, true},
        {"walker beside", 2, {5.0f, 0.0f}, false},
        {"diamond", 5, {0.0f, 0.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactScene s;
        // The walker gets its own size because its lower side is what is measured; the others
        // share a plain square.
        const Vector2 size = c.type == 2 ? Vector2(5.6f, 3.7f) : Vector2(2.0f, 2.0f);
        BoxObject* enemy = s.scene.addBox(c.type, s.fin->getBox()->getPosition() + c.offset, size, false);
        s.fin->onContact(enemy, 0, 0.1f, false);
        s.fin->onContactEnd(enemy, 0, 0.1f, false);
        EXPECT_EQ(s.wasKilled(), c.killed);
        s.scene.run(1);
        const auto deaths = sentMessages<FinDeathPacket>();
        EXPECT_EQ(deaths.size(), c.killed ? 1u : 0u);
        if (!deaths.empty()) {
            // Deaths by an enemy carry reason 0, while a squash by a player carries 1.
            EXPECT_EQ(deaths[0]->reason, 0);
        }
    }
}

// The sign of the overlap on axis 1 decides the role: negative means the tested fin lies on the
// other, positive means the other comes down on it.
TEST(ServerInhabitantContacts, AnotherFinMakesItSlideOffOrHopUnder)
{
    ContactScene s;
    FinSettings settings;
    settings.position = {31.0f, 26.0f};
    ServerInhabitant* other = s.scene.addFin(settings);
    // Lying on the other fin, right of its centre: it slides right.
    s.fin->getBox()->setVelocity(Vector2());
    other->getBox()->teleport(s.fin->getBox()->getPosition().x - 0.5f, 30.0f);
    s.fin->onContactEnd(other, 1, -0.1f, false);
    EXPECT_FLOAT_EQ(s.fin->getBox()->getVelocity(0), 5.0f);
    // Under a fin that lands softly: it hops.
    s.fin->getBox()->setVelocity(Vector2());
    other->getBox()->setVelocity(Vector2(0.0f, 10.0f));
    s.fin->onContactEnd(other, 1, 0.1f, false);
    // The speed is the square root of 2400, about 49 upwards. The other fin lands at 10 here, and
    // at 30 in the next step, where no hop follows.
    EXPECT_NEAR(s.fin->getBox()->getVelocity(1), -std::sqrt(2.0f * 150.0f * 8.0f), 0.01f);
    // Under a fin that lands hard: nothing.
    s.fin->getBox()->setVelocity(Vector2());
    other->getBox()->setVelocity(Vector2(0.0f, 30.0f));
    s.fin->onContactEnd(other, 1, 0.1f, false);
    EXPECT_EQ(s.fin->getBox()->getVelocity(), Vector2());
}

TEST(ServerInhabitantContacts, AFinStandsOnLevelMenButPassesThroughThemOtherwise)
{
    ContactScene s;
    // Unlike the player this box is also added to the world. It stands 10 to the side, so the
    // contacts come from the calls below.
    BoxObject* levelMan = s.scene.addBox(8, s.fin->getBox()->getPosition() + Vector2(10.0f, 0.0f), {3.0f, 3.0f});
    s.fin->getBox()->setVelocity(Vector2(0.0f, -40.0f));
    s.fin->onContactEnd(s.player, 1, -0.1f, false);
    // There must be a count to lose, or the reset to zero after the contact would prove nothing.
    ASSERT_EQ(s.fin->getJuggleCount(), 1);
    // Lying on it (pushed up out of it): the juggling ends.
    s.fin->onContact(levelMan, 1, -0.1f, false);
    EXPECT_EQ(s.fin->getJuggleCount(), 0);
    // Numbing takes away the ability to stand on level men. A contact at a sideways speed of 20
    // does not give it back, and one at 2 does.
    s.fin->setState(ServerInhabitant::kNumbed);
    EXPECT_FALSE(s.fin->canRideLevelMen());
    s.fin->getBox()->setVelocity(Vector2(20.0f, 0.0f));
    s.fin->onContactEnd(levelMan, 1, -0.1f, false);
    EXPECT_FALSE(s.fin->canRideLevelMen());
    s.fin->getBox()->setVelocity(Vector2(2.0f, 0.0f));
    s.fin->onContactEnd(levelMan, 1, -0.1f, false);
    EXPECT_TRUE(s.fin->canRideLevelMen());
}

// The peer's states. Sizes reach the fin as the wire carries them.
std::unique_ptr<ServerInhabitantPacket> throughWire(const ServerInhabitantPacket& packet)
{
    NetworkBuffer buffer(256);
    packet.write(buffer);
    NetworkBuffer received(buffer.getData(), buffer.size(), false);
    std::unique_ptr<NetworkMessage> read = createMessage(received);
    // The cast gives null for a message of another type. The message then still belongs to read
    // and is freed on return.
    auto* typed = dynamic_cast<ServerInhabitantPacket*>(read.get());
    if (typed == nullptr) {
        return nullptr;
    }
    // Ownership is given up only after the cast succeeded. Without the release both pointers would
    // delete the same packet.
    read.release();
    return std::unique_ptr<ServerInhabitantPacket>(typed);
}

// The movement in the packet is compared with the fin's own, which is zero here. A difference of 1
// sideways or 13 vertically is still accepted; 1.1 or 13.5 makes the fin take over the packet's
// place.
TEST(ServerInhabitantPeer, ANumbedStateCloseToTheLocalMotionNumbsWithoutMoving)
{
    const struct
    {
        const char* name;
        Vector2 movement;
        bool moved;
    } cases[] = {
        {"within the tolerance", {1.0f, -13.0f}, false},
        {"just outside in x", {1.1f, 0.0f}, true},
        {"just outside in y", {0.0f, 13.5f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactScene s;
        const Vector2 place = s.fin->getBox()->getPosition();
        s.fin->getBox()->setVelocity(Vector2());
        ServerInhabitantPacket packet;
        packet.size = 1.0f;
        // The place is 3 and 2 cells off, so a fin that follows the packet is clearly told apart
        // from one that stays. The packet is applied directly, without encoding, to keep the
        // values at the edge of the tolerance exact.
        packet.setNumbed(place + Vector2(3.0f, -2.0f), 0.9f, c.movement);
        s.fin->applyServerStatePacket(&packet);
        EXPECT_EQ(s.fin->getState(), ServerInhabitant::kNumbed);
        EXPECT_FLOAT_EQ(s.fin->getDecisionTimer().getDuration(), 0.9f);
        // The packet sets the length of the numbness but does not start the timer.
        EXPECT_FALSE(s.fin->getDecisionTimer().isRunning());
        EXPECT_EQ(s.fin->getBox()->getPosition() != place, c.moved);
        // Inside the tolerance the packet's movement is dropped together with its place, so the
        // fin is still at rest.
        if (!c.moved) {
            EXPECT_EQ(s.fin->getBox()->getVelocity(), Vector2());
        }
    }
}

// The size is taken over in all cases, the place only where the packet fits the local state. An
// idle packet moves an idle fin but not a hopping one, and an attracted packet moves an idle fin
// without changing its state.
TEST(ServerInhabitantPeer, OnlyTheStatesThatFitTheLocalOneChangeMoreThanTheSize)
{
    const struct
    {
        const char* name;
        int32_t localState;
        uint8_t mode;
        bool moved;
        int32_t stateAfter;
    } cases[] = {
        {"idle on idle", ServerInhabitant::kIdle, 1, true, ServerInhabitant::kIdle},
        {"idle while hopping", ServerInhabitant::kHopping, 1, false, ServerInhabitant::kHopping},
        {"hopping", ServerInhabitant::kIdle, 2, false, ServerInhabitant::kIdle},
        {"attracted on idle", ServerInhabitant::kIdle, 3, true, ServerInhabitant::kIdle},
        {"attracted on attracted", ServerInhabitant::kAttracted, 3, false, ServerInhabitant::kAttracted},
        {"an unknown mode", ServerInhabitant::kIdle, 7, false, ServerInhabitant::kIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactScene s;
        s.fin->setState(c.localState);
        const Vector2 place = s.fin->getBox()->getPosition();
        const int32_t seed = s.fin->getRandomSeed();
        ServerInhabitantPacket sent;
        sent.size = 1.4f;
        sent.setIdle(place + Vector2(3.0f, 0.0f), 1.5f, 99);
        // Replaces the mode that setIdle chose and leaves the other fields filled, so that a
        // wrongly accepted mode would show up as a changed place or seed.
        sent.mode = c.mode;
        auto packet = throughWire(sent);
        s.fin->applyServerStatePacket(packet.get());
        EXPECT_NEAR(s.fin->getSize(), 1.4f, 0.01f);
        EXPECT_EQ(s.fin->getState(), c.stateAfter);
        EXPECT_EQ(s.fin->getBox()->getPosition().x != place.x, c.moved);
        const bool idle = c.moved && c.mode == 1;
        // The seed belongs to the idle state. In the attracted case the fin moves and yet keeps
        // its own seed.
        EXPECT_EQ(s.fin->getRandomSeed(), idle ? 99 : seed);
        if (idle) {
            EXPECT_NEAR(s.fin->getDecisionTimer().getRemaining(), 1.5f, 0.02f);
            EXPECT_TRUE(s.fin->getDecisionTimer().isRunning());
        }
    }
}

// Sizes are held between 0.1 and 1.8. The lower bound matters as much as the upper: a size of zero
// would give an empty box and could make the size factor infinite.
TEST(ServerInhabitantPeer, SizesBeyondTheLargestArriveAsTheLargest)
{
    const struct
    {
        float sent;
        float arrived;
    } cases[] = {{1.9f, 1.8f}, {1.8f, 1.8f}, {2.5f, 1.8f}, {0.0f, 0.1f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ContactScene s;
        ServerInhabitantPacket sent;
        sent.size = c.sent;
        // A hopping state changes nothing but the size, so no other field can influence the
        // result.
        sent.setHopping();
        s.fin->applyServerStatePacket(throughWire(sent).get());
        EXPECT_NEAR(s.fin->getSize(), c.arrived, 0.01f);
        EXPECT_GT(s.fin->getBox()->getSize().x, 0.0f);
        EXPECT_TRUE(std::isfinite(s.fin->sizeFactor()));
    }
}

TEST(ServerInhabitantPeer, TheServerStateCarriesWhatEachStateNeeds)
{
    ContactScene s;
    const struct
    {
        int32_t state;
        uint8_t mode;
    } cases[] = {{ServerInhabitant::kNumbed, 0}, {ServerInhabitant::kIdle, 1}, {ServerInhabitant::kHopping, 2},
                 {ServerInhabitant::kAttracted, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        s.fin->setState(c.state);
        // The packet made here is a temporary that lives until the end of this statement, long
        // enough for throughWire to encode it. What is kept is the decoded copy.
        auto packet = throughWire(static_cast<ServerInhabitantPacket&>(*s.fin->makeServerStatePacket()));
        EXPECT_EQ(packet->getMode(), c.mode);
        EXPECT_NEAR(packet->size, 1.0f, 0.01f);
        // A hopping packet does not count on a position, so it is left out of this check.
        if (c.mode != 2) {
            EXPECT_EQ(packet->getPosition(), s.fin->getBox()->getPosition());
        }
        if (c.mode == 1) {
            EXPECT_EQ(int32_t(packet->getRandomSeed()), s.fin->getRandomSeed());
            EXPECT_NEAR(packet->getTimer(), s.fin->getDecisionTimer().getRemaining(), 0.02f);
        }
    }
}

// On the guest, a hit by its own player numbs the fin first: the state goes to the host at once,
// reliably, and the host's states are held off for a while. A long fall or a peer state sends
// nothing.
TEST(ServerInhabitantPeer, ANumbingOnTheGuestIsSentAtOnce)
{
    // Declared before the scene, so the fin is already created under the guest's role and has no
    // authority.
    TestNetworkRole guest(1, true);
    ContactScene s;
    ASSERT_FALSE(s.fin->hasAuthority());
    s.fin->setState(ServerInhabitant::kNumbed);
    EXPECT_TRUE(s.fin->isServerStateLocked());
    s.scene.run(1);
    int sent = 0;
    for (ServerStatePacket* packet : sentMessages<ServerStatePacket>()) {
        // Ordinary states may be sent in the same frame, so only reliable ones for this fin are
        // counted. Testing the id first also keeps the cast below to this fin's own packets.
        if (packet->runtimeId == uint32_t(s.fin->getRuntimeId()) && packet->isReliable()) {
            EXPECT_EQ(static_cast<ServerInhabitantPacket*>(packet)->getMode(), 0);
            EXPECT_FALSE(packet->isForLocalClient());
            ++sent;
        }
    }
    EXPECT_EQ(sent, 1);
    Server::getInstance().clearOutgoingMessages();
    // Returns to idle first; otherwise the packet would find the fin numbed already and show no
    // change.
    s.fin->setState(ServerInhabitant::kIdle);
    ServerInhabitantPacket numbed;
    numbed.size = 1.0f;
    numbed.setNumbed(s.fin->getBox()->getPosition(), 0.5f, Vector2());
    s.fin->applyServerStatePacket(&numbed);
    EXPECT_EQ(s.fin->getState(), ServerInhabitant::kNumbed);
    s.scene.run(1);
    // A numbing received from the peer is not sent back, in contrast to the one set locally above.
    EXPECT_TRUE(sentMessages<ServerInhabitantPacket>().empty());
}

} // namespace
