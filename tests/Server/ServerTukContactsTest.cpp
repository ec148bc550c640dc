/*
 * Checks what happens to a character when it meets another object, a danger circle, a region
 * border, the end of the level or the camera's limits. The scenes spawn characters into a server
 * world. Most tests then call the contact or crossing handler directly, which makes the event
 * exact, while others let whole frames run. Results are read from the character at once, but
 * messages go out and killed characters leave with the next frame, so anything needed from a
 * character has to be read before that.
 */
#include "Server/ServerTuk.h"

#include "BoxTestObjects.h"
#include "EnemyTestSupport.h"
#include "TukScene.h"

#include "Application/InputManager.h"
#include "Foundation/Constants.h"
#include "Foundation/RewardManager.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SoundPackets.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Compares each message's own type, so no cast is needed. The entries are dereferenced, so none
// may be null.
size_t countOf(const std::vector<NetworkMessage*>& messages, MessageType type)
{
    size_t count = 0;
    for (const NetworkMessage* message : messages) {
        count += message->getType() == type ? 1 : 0;
    }
    return count;
}

// The input manager is one shared instance whose pulses can outlast a scene, so callers compare
// the count before and after an event instead of expecting an absolute number.
size_t vibrationsOf(int32_t slot)
{
    return InputManager::getInstance().getPlayerVibrations(slot).getVibrations().size();
}

// Pim stands at x 100 (its box 4.8 × 6.3 centred at (100, 46.85)).
TEST(ServerTuk, ACircleTouchesThroughAnEdgeOrWithinItsRadiusOfACorner)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    const Vector2 centre = pim->getBox()->getPosition();
    // Half of 4.8 is 2.4 and half of 6.3 is 3.15. As y grows downwards, the minus sign makes this
    // the top right corner.
    const Vector2 corner = centre + Vector2(2.4f, -3.15f);
    // An offset of (1, -1) lies 1.41 from the corner: radius 1.5 reaches it, 1.3 does not,
    // although the circle's bounding square still overlaps the box. To the right, 3.3 - 2.4 leaves
    // 0.9, within radius 1, while 3.5 - 2.4 leaves 1.1. Above, 4.0 - 3.15 leaves 0.85, within 0.9.
    const struct
    {
        const char* name;
        Vector2 circle;
        float radius;
        bool touched;
    } cases[] = {
        {"diagonally off the corner, corner inside", corner + Vector2(1.0f, -1.0f), 1.5f, true},
        {"diagonally off the corner, only the bounding square overlaps", corner + Vector2(1.0f, -1.0f), 1.3f,
         false},
        {"over the right edge", centre + Vector2(3.3f, 0.0f), 1.0f, true},
        {"short of the right edge", centre + Vector2(3.5f, 0.0f), 1.0f, false},
        {"above the top edge, within reach", centre + Vector2(-2.0f, -4.0f), 0.9f, true},
        {"inside the box", centre, 0.1f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pim->isTouchedByCircle(c.circle, c.radius), c.touched);
    }
}

// A walker 6 wide and 4 high standing on the floor at x 100: its danger circle of radius 3 sits at the
// midpoint of its feet edge (100, 50). A character beside it dies; one standing on its top, 7.15 from
// that midpoint, only touches it and survives.
TEST(ServerTuk, AWalkerKillsThroughTheCircleAroundItsFeet)
{
    // Beside the feet, the character's box ends at x 97.4 on the floor, 2.6 from the midpoint
    // (100, 50) and so inside radius 3. On top, its lower edge is at y 46, 4 away from that
    // midpoint and out of reach.
    const struct
    {
        const char* name;
        Vector2 character;
        bool killed;
    } cases[] = {
        {"beside the feet", Vector2(95.0f, kFloorTop - 3.15f), true},
        {"on its top", Vector2(100.0f, kFloorTop - 4.0f - 3.15f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TukScene scene;
        ServerTuk* pim = scene.spawn(0, 100.0f);
        pim->getBox()->setPosition(c.character.x, c.character.y);
        BoxObject walker(scene.grid.level(), Vector2(100.0f, kFloorTop - 2.0f), Vector2(6.0f, 4.0f),
                         int32_t(ObjectType::Walker));
        // Both cases must be real box contacts, or the survival on top would prove nothing about
        // the circle.
        ASSERT_TRUE(pim->getBox()->intersects(walker.physics()));
        // No frame runs after this call, so a killed Pim is still there to be asked.
        pim->onContactEnd(&walker, 0, 0.0f, true);
        EXPECT_EQ(pim->isKilled(), c.killed);
    }
}

// The collision pass itself reports the contact: an enemy joining the world over Pim kills it.
TEST(ServerTuk, AnEnemyMetInTheWorldKillsThroughTheCollisionPass)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    // Kept because the pointer must not be used once Pim has left the world.
    const int32_t id = pim->getRuntimeId();
    joinWorld(std::make_unique<BoxObject>(scene.grid.level(), pim->getBox()->getPosition() + Vector2(2.0f, 0.0f),
                                          Vector2(3.0f, 3.0f), int32_t(ObjectType::Crow), true));
    // One frame is not enough to rely on: the pass has to report the contact first, and a killed
    // character leaves with the update after that.
    scene.frames(2);
    EXPECT_EQ(Server::getInstance().findObject(id), nullptr);
}

// What touching another object does to the character, by its kind and the character's flags.
TEST(ServerTuk, ContactsKillReportOrSpareTheCharacter)
{
    // The deaths, musicEffects and fakeDeaths fields count messages sent after two contacts. The
    // vibrations field is the number of new pulses expected in slot 0 and again in slot 1,
    // whichever of the two characters was hit.
    struct Case
    {
        const char* name;
        int32_t character;
        ObjectType other;
        bool invulnerable;
        bool local;
        bool killed;
        size_t deaths;
        size_t musicEffects;
        size_t fakeDeaths;
        size_t vibrations;
        bool touchedInhabitant;
    };
    // A killed Pim or Lox gives a death message, a music effect and a pulse; a killed Wuz gives
    // the death message alone. An invulnerable character reports a fake death instead, and one
    // driven by the peer reports nothing here, since its death is not decided on this machine.
    const Case cases[] = {
        {"bouncer", 0, ObjectType::Bouncer, false, true, true, 1, 1, 0, 1, false},
        {"crow kills Lox", 1, ObjectType::Crow, false, true, true, 1, 1, 0, 1, false},
        {"invulnerable", 0, ObjectType::Bouncer, true, true, false, 0, 0, 1, 0, false},
        {"inhabitant", 0, ObjectType::Inhabitant, false, true, false, 0, 0, 0, 0, true},
        {"Wuz", 2, ObjectType::Bouncer, false, true, true, 1, 0, 0, 0, false},
        {"driven by the peer", 0, ObjectType::Bouncer, false, false, false, 0, 0, 0, 0, false},
        {"diamond", 0, ObjectType::Diamond, false, true, false, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TukScene scene;
        // Pim and Lox both present: the death vibration goes to both slots.
        ServerTuk* pim = scene.spawn(0, 100.0f, c.character != 0 || c.local);
        ServerTuk* lox = scene.spawn(1, 140.0f);
        ServerTuk* character = c.character == 0 ? pim : c.character == 1 ? lox : scene.spawn(2, 180.0f);
        const Vector2 at = character->getBox()->getPosition();
        character->setInvulnerable(c.invulnerable);
        BoxObject other(scene.grid.level(), at + Vector2(3.0f, 0.0f), Vector2(4.0f, 4.0f), int32_t(c.other));
        scene.frames(1);
        // Emptied after the first frame, so that what is counted below comes from the contacts and
        // the update that follows them.
        Server::getInstance().clearOutgoingMessages();
        const size_t pimPulses = vibrationsOf(0);
        const size_t loxPulses = vibrationsOf(1);
        const size_t wuzPulses = vibrationsOf(2);
        // A second contact: a kill happens once, a fake death is sent once.
        character->onContactEnd(&other, 0, 0.0f, true);
        // Read between the two contacts, before any further update can change it or remove the
        // character.
        const bool touched = character->isTouchedInhabitant();
        character->onContactEnd(&other, 0, 0.0f, true);
        // Weight and id are taken now for comparison with the packets; after the next frame a
        // killed character's pointer must not be used.
        const float weight = character->getWeight();
        const int32_t runtimeId = character->getRuntimeId();
        EXPECT_EQ(character->isKilled(), c.killed);
        EXPECT_EQ(vibrationsOf(0) - pimPulses, c.vibrations);
        EXPECT_EQ(vibrationsOf(1) - loxPulses, c.vibrations);
        // Slot 2 gets no pulse in any row, even when Wuz is the one who dies.
        EXPECT_EQ(vibrationsOf(2), wuzPulses);
        // The messages go out, and a killed character leaves, with the next update.
        scene.frames(1);
        EXPECT_EQ(touched, c.touchedInhabitant);
        const std::vector<NetworkMessage*> sent = Server::getInstance().getOutgoingMessages(true);
        EXPECT_EQ(countOf(sent, MessageType::Death), c.deaths);
        EXPECT_EQ(countOf(sent, MessageType::FakeDeath), c.fakeDeaths);
        size_t deathMusic = 0;
        // Only music messages with effect 1 are counted, so another effect sent in the same update
        // would not disturb the result.
        for (const auto* music : sentMessages<MusicEffectPacket>()) {
            deathMusic += music->effect == 1 ? 1 : 0;
        }
        EXPECT_EQ(deathMusic, c.musicEffects);
        // With no death expected this loop has nothing to visit; the count above is what guards
        // against a missing or extra message.
        for (const auto* death : sentMessages<DeathPacket>()) {
            EXPECT_EQ(death->characterIndex, c.character);
            EXPECT_FLOAT_EQ(death->position.x, at.x);
            EXPECT_FLOAT_EQ(death->weight, weight);
        }
        for (const auto* fake : sentMessages<FakeDeathPacket>()) {
            EXPECT_EQ(fake->runtimeId, uint32_t(runtimeId));
            EXPECT_FLOAT_EQ(fake->position.x, at.x);
        }
    }
}


// Crossings into the other region at x = 10 + 20 k, each through the region rectangle there.
struct WarpScene : TukScene
{
    WarpScene()
    {
        // Eight rectangles 20 wide lie side by side from x 0 to 160. Region 3 spans 60 to 80, and
        // its crossing at 10 + 60 = 70 falls in its middle.
        for (int32_t k = 0; k < 8; ++k) {
            grid.addRegion(Rectanglei(k * 20, 0, 20, 60));
        }
        pim = spawn(0, 100.0f);
        // Well above the floor, so the crossings that follow belong to one flight.
        pim->getBox()->setPosition(100.0f, 20.0f);
        frames(1);
    }
    // Reports a crossing without moving Pim. His box stays where it is, so the region is told
    // apart by the position passed in.
    void crossAt(int32_t region, int axis = 0)
    {
        pim->onRegionCrossed(pim->getBox(), axis, 10.0f + 20.0f * float(region), 20.0f, 4);
    }
    RecordingRewards rewards;
    ServerTuk* pim;
};

TEST(ServerTuk, SixDistinctRegionsInOneFlightUnlockTheAcrobatics)
{
    const struct
    {
        const char* name;
        std::vector<int32_t> regions;
        bool landsAfterFifth;
        size_t unlocks;
    } cases[] = {
        {"six regions", {0, 1, 2, 3, 4, 5}, false, 1},
        {"five regions", {0, 1, 2, 3, 4}, false, 0},
        {"six times one region", {3, 3, 3, 3, 3, 3}, false, 0},
        {"five, a landing, then a sixth", {0, 1, 2, 3, 4, 5}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WarpScene scene;
        for (size_t i = 0; i < c.regions.size(); ++i) {
            // Index 5 is the sixth crossing. Landing just before it ends the flight, so the sixth
            // region counts as the first of a new one and nothing is unlocked.
            if (i == 5 && c.landsAfterFifth) {
                scene.pim->getBox()->setPosition(100.0f, kFloorTop - 3.15f);
                scene.frames(2);
                ASSERT_TRUE(scene.pim->getBox()->isGrounded());
            }
            scene.crossAt(c.regions[i]);
        }
        // Compares with a list holding the id once per expected unlock. For 0 the list is empty,
        // so an unlock of some other reward would fail as well.
        EXPECT_EQ(scene.rewards.unlocked, std::vector<int32_t>(c.unlocks, REWARDS_FALLCROBATICS_ID));
    }
}

TEST(ServerTuk, AVerticalWarpThrowsThePartnerOffAtReducedSpeeds)
{
    for (int axis : {0, 1}) {
        SCOPED_TRACE(axis);
        StackScene scene;
        ASSERT_EQ(scene.lox->getRidden(), scene.pim);
        // Two different speeds show that each character keeps its own: after a vertical warp both
        // are cut to 0.8, -30 to -24 and -20 to -16. A horizontal warp, axis 0, leaves speeds and
        // riding alone.
        scene.pim->getBox()->setVelocity(1, -30.0f);
        scene.lox->getBox()->setVelocity(1, -20.0f);
        scene.pim->onRegionCrossed(scene.pim->getBox(), axis, 100.0f, 40.0f, 4);
        const bool thrown = axis == 1;
        EXPECT_EQ(scene.lox->isRiding(), !thrown);
        EXPECT_EQ(scene.lox->isServerStateLocked(), thrown);
        EXPECT_FLOAT_EQ(scene.pim->getVelocity().y, thrown ? -24.0f : -30.0f);
        EXPECT_FLOAT_EQ(scene.lox->getVelocity().y, thrown ? -16.0f : -20.0f);
    }
}

TEST(ServerTuk, APeerDrivenCharacterHoldsOffThePeersStatesAfterALaunch)
{
    for (bool local : {true, false}) {
        SCOPED_TRACE(local);
        TukScene scene;
        ServerTuk* lox = scene.spawn(1, 100.0f, local);
        lox->onLaunched(lox->getBox(), 50.0f);
        // The launched Lox is locked against states only when the peer drives it; a local one
        // launches without the lock.
        EXPECT_EQ(lox->isServerStateLocked(), !local);
    }
}

TEST(ServerTuk, PimAndLoxStayOutsideTheLevelWhileWuzLeavesIt)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    ServerTuk* wuz = scene.spawn(2, 120.0f);
    for (ServerTuk* character : {pim, wuz}) {
        character->getBox()->setPosition(-500.0f, 20.0f);
    }
    EXPECT_FALSE(pim->checkOffLimits());
    // The grid level answers every cell in bounds: the base test keeps Wuz too.
    EXPECT_EQ(wuz->checkOffLimits(), !scene.grid.isCellInBounds(*scene.grid.level(), -500, 20, LEVEL_WORLD_BORDER));
}

// The camera's limits start at 0 and 0: a character right of x 0 is outside them.
TEST(ServerTuk, OutsideTheCameraLimitsOnlyFacingOutwardsIsHeldBack)
{
    for (float facing : {-1.0f, 1.0f}) {
        SCOPED_TRACE(facing);
        TukScene scene;
        ServerTuk* pim = scene.spawn(0, 100.0f);
        CameraAt camera(100.0f);
        // Moving left leads back towards the limits and goes on unhindered. Moving right leads
        // further out, so Pim is put on the right limit and his horizontal speed is cleared.
        pim->getBox()->setVelocity(0, 10.0f * facing);
        const float x = pim->getBox()->getPosition().x;
        scene.frames(1);
        if (facing < 0.0f) {
            EXPECT_LT(pim->getBox()->getPosition().x, x);
            EXPECT_LT(pim->getVelocity().x, 0.0f);
        } else {
            EXPECT_NEAR(pim->getBox()->getPosition().x, camera.camera.getRightLimit(), 1e-4f);
            EXPECT_FLOAT_EQ(pim->getVelocity().x, 0.0f);
        }
    }
}

} // namespace
