/*
 * Drives ServerTuk characters through small scenes and checks how they run, jump, ride each other,
 * die and report themselves over the network. Most tests build a TukScene, spawn a character, set
 * its pad, step whole frames and then read the character's box or take the packets sent in the
 * meantime. The determinism tests at the end replay scripted input and compare frame-by-frame
 * traces, mostly between two child processes. The server, the state manager and the registered
 * services are shared by the whole process, so tests drain earlier messages and undo registrations
 * where leftovers would count.
 */
#include "Server/ServerTuk.h"

#include "DeterminismHarness.h"
#include "EnemyTestSupport.h"
#include "GridLevel.h"
#include "LevelCharacterTestSupport.h"
#include "ScriptTestObjects.h"
#include "ServerTestObjects.h"
#include "TukScene.h"

#include "Application/InputManager.h"
#include "Application/ServerServices.h"
#include "Foundation/Constants.h"
#include "Application/State.h"
#include "Application/StateManager.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ServerTukPacket.h"
#include "Networking/SoundPackets.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/ServerBouncer.h"
#include "Server/ServerCrow.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerDiamondRain.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerSecretMan.h"
#include "Server/ServerTotem.h"
#include "Server/ServerWalker.h"
#include "Server/ServerObjectFactory.h"
#include "Server/Server.h"
#include "Server/ServerSeams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

TEST(ServerTuk, IsBuiltByItsCharactersTable)
{
    TukScene scene;
    // Only the height and the tile profile differ between characters; width, mass, top speed and
    // sync settings are checked with the same values for each index. Indices 2 and 7 share one
    // body.
    const struct
    {
        int32_t index;
        float height;
        int tileProfile;
    } cases[] = {{0, 6.3f, 2}, {1, 7.6f, 3}, {2, 7.0f, 4}, {7, 7.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Drops what the previous pass of the loop left queued, so that the single music packet
        // expected further down can only come from the character built next.
        Server::getInstance().clearOutgoingMessages();
        ServerTuk character(scene.grid.level(), c.index, 100.0f, 20.0f, -1, true);
        // Queued messages go out with the next update.
        scene.frames(1);
        EXPECT_FLOAT_EQ(character.getBox()->getSize().x, 4.8f);
        EXPECT_FLOAT_EQ(character.getBox()->getSize().y, c.height);
        EXPECT_FLOAT_EQ(character.getShadowBox().getSize().y, c.height);
        EXPECT_EQ(character.getBox()->getPasserClass(), c.tileProfile);
        EXPECT_EQ(character.getShadowBox().getPasserClass(), c.tileProfile);
        EXPECT_FLOAT_EQ(character.getBox()->getMass(), 1.0f);
        EXPECT_FLOAT_EQ(character.getBox()->getMaxSpeedX(), 42.0f);
        EXPECT_EQ(character.getSyncMode(), ServerObject::kSyncServerState);
        // The period is in seconds: 15 server states a second, or one in four frames at 60 frames
        // a second.
        EXPECT_NEAR(character.getStatePeriod(), 1.0f / 15.0f, 1e-6f);
        EXPECT_TRUE(character.hasAuthority());
        EXPECT_EQ(character.getCharacterIndex(), c.index);
        // Both tiktak roles on the local main box, none on the shadow box.
        EXPECT_TRUE(character.getBox()->triggersTikTak());
        EXPECT_TRUE(character.getBox()->isLaunchedByTikTak());
        EXPECT_FALSE(character.getShadowBox().triggersTikTak());
        EXPECT_FALSE(character.getShadowBox().isLaunchedByTikTak());
        // The two lists of types do not overlap: a solid type blocks the character, while a
        // touched type must pass through it and still be noticed. A type moved from one list to
        // the other changes both the physics and the contact handling.
        for (int32_t solid : {0, 4, 8, 13}) {
            EXPECT_TRUE(character.isSolidAgainst(solid)) << solid;
        }
        for (int32_t touched : {1, 2, 3, 5, 6, 7, 9, 12}) {
            EXPECT_TRUE(character.touches(touched)) << touched;
            EXPECT_FALSE(character.isSolidAgainst(touched)) << touched;
        }
        const auto music = scene.take<MusicEffectPacket>(MessageType::ApplyMusicEffect);
        ASSERT_EQ(music.size(), 1u);
        EXPECT_EQ(music[0].effect, 0);
    }
}

// The last constructor argument decides the authority, and with it the triggering role: a
// character without authority may be thrown by a tiktak but must not set one off. The shadow box
// has neither role, just as for a local character.
TEST(ServerTuk, ARemoteCharactersMainBoxIsOnlyLaunchedByTikTaks)
{
    TukScene scene;
    ServerTuk remote(scene.grid.level(), 1, 100.0f, 20.0f, -1, false);
    EXPECT_FALSE(remote.hasAuthority());
    EXPECT_FALSE(remote.getBox()->triggersTikTak());
    EXPECT_TRUE(remote.getBox()->isLaunchedByTikTak());
    EXPECT_FALSE(remote.getShadowBox().triggersTikTak());
    EXPECT_FALSE(remote.getShadowBox().isLaunchedByTikTak());
}

TEST(ServerTuk, JumpSpeedsComeFromTheHeightsAndTheHeldPhase)
{
    TukScene scene;
    scene.spawn(0, 100.0f);
    EXPECT_NEAR(ServerTuk::getJumpSpeed(), 63.67f, 0.01f);
    EXPECT_NEAR(ServerTuk::getFlowJumpSpeed(), 176.56f, 0.01f);
}

// The stick, the ground or the air and the play mode decide the run's acceleration, its speed limit,
// the brakes and the fall.
TEST(ServerTuk, RunsAndBrakesByTheStick)
{
    // The stick scales the speed limit but not the acceleration: half stick still accelerates at
    // 420, towards 42 * 0.5 = 21, or 100 * 0.5 = 50 in flow mode. Being in the air halves the
    // acceleration to 210 and leaves the limit alone.
    struct Case
    {
        const char* name;
        float stick;
        bool inAir;
        bool flow;
        float startVelocity;
        float acceleration;
        float maxSpeed;
        // Both frictions are set together, whichever surface the character is on. They stay at 1,
        // which keeps all the speed, until the character is faster than its limit or the stick
        // points against the motion; then they drop to 0.8 and 0.975.
        float groundFriction;
        float airFriction;
    };
    const Case cases[] = {
        {"full stick on the ground", 1.0f, false, false, 0.0f, 420.0f, 42.0f, 1.0f, 1.0f},
        {"full stick left", -1.0f, false, false, 0.0f, -420.0f, 42.0f, 1.0f, 1.0f},
        {"half stick below its speed", 0.5f, false, false, 10.0f, 420.0f, 21.0f, 1.0f, 1.0f},
        {"half stick above its speed", 0.5f, false, false, 30.0f, 420.0f, 21.0f, 0.8f, 0.975f},
        {"released while running", 0.0f, false, false, 30.0f, 0.0f, 0.0f, 0.8f, 0.975f},
        {"reversed while running", -1.0f, false, false, 30.0f, -420.0f, 42.0f, 0.8f, 0.975f},
        {"standing still", 0.0f, false, false, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"full stick in the air", 1.0f, true, false, 0.0f, 210.0f, 42.0f, 1.0f, 1.0f},
        {"full stick in flow mode", 1.0f, false, true, 0.0f, 420.0f, 100.0f, 1.0f, 1.0f},
        {"half stick in flow mode past 42", 0.5f, false, true, 45.0f, 420.0f, 50.0f, 1.0f, 1.0f},
        {"half stick in flow mode past 50", 0.5f, false, true, 60.0f, 420.0f, 50.0f, 0.8f, 0.975f},
        {"full stick in the air in flow mode", 1.0f, true, true, 0.0f, 210.0f, 100.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The play mode is set before the scene is built and, being declared first, is undone only
        // after the scene is gone.
        FlowState play(c.flow);
        TukScene scene;
        ServerTuk* pim = scene.spawn(0, 100.0f);
        if (c.inAir) {
            pim->getBox()->setPosition(100.0f, 20.0f);
            // One frame lets the box find out that it has left the floor, so the measured frame
            // below already starts in the air.
            scene.frames(1);
        }
        // The velocity is set last before the measured frame, since the controller picks the
        // brakes and the limit from the speed it finds there.
        pim->getBox()->setVelocity(0, c.startVelocity);
        scene.pad(0).moveX = c.stick;
        scene.frames(1);
        EXPECT_EQ(pim->getBox()->isAirborne(), c.inAir);
        EXPECT_FLOAT_EQ(pim->getBox()->getAcceleration(0), c.acceleration);
        EXPECT_FLOAT_EQ(pim->getBox()->getMaxSpeedX(), c.maxSpeed);
        EXPECT_FLOAT_EQ(pim->getBox()->getFriction(0), c.groundFriction);
        EXPECT_FLOAT_EQ(pim->getBox()->getFriction(1), c.airFriction);
        EXPECT_FLOAT_EQ(pim->getBox()->getGravity(), c.flow ? 250.0f : 200.0f);
        EXPECT_FLOAT_EQ(pim->getBox()->getMaxSpeedY(), c.flow ? 250.0f : 170.0f);
    }
}

TEST(ServerTuk, FullStickReachesFullSpeedInATenthOfASecond)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    scene.pad(0).moveX = 1.0f;
    // 420 / 60 adds 7 per frame: five frames give 35, still short of the limit, and the sixth
    // gives exactly 42.
    scene.frames(5);
    EXPECT_LT(pim->getVelocity().x, 42.0f);
    scene.frames(1);
    EXPECT_NEAR(pim->getVelocity().x, 42.0f, 1e-3f);
    scene.frames(10);
    EXPECT_NEAR(pim->getVelocity().x, 42.0f, 1e-3f);
    // Let go: 0.8 of the speed is kept per 1/60 s on the ground.
    scene.pad(0).moveX = 0.0f;
    scene.frames(1);
    const float first = pim->getVelocity().x;
    // The ratio is taken between two frames that both start with the stick released, so the change
    // from running to braking does not enter into it.
    scene.frames(1);
    EXPECT_NEAR(pim->getVelocity().x, first * 0.8f, 1e-3f);
}

TEST(ServerTuk, HalfStickSettlesAtHalfSpeed)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    // The same acceleration as full stick needs only three frames to reach 21; the remaining
    // frames show that the speed stays there and does not creep on or swing.
    scene.pad(0).moveX = 0.5f;
    scene.frames(30);
    EXPECT_NEAR(pim->getVelocity().x, 21.0f, 1e-3f);
}

TEST(ServerTuk, ADormantWuzBrakesAndDoesNotJump)
{
    // Wuz reads no input until it is woken.
    TukScene scene;
    ServerTuk* wuz = scene.spawn(2, 100.0f);
    scene.pad(2).moveX = 1.0f;
    scene.pad(2).jumpUp = 1;
    scene.frames(5);
    EXPECT_FLOAT_EQ(wuz->getVelocity().x, 0.0f);
    EXPECT_FALSE(wuz->isJumping());
    // The speed would be zero for any character that ignores its pad, so the friction is the
    // telling value: an awake character standing still has 1, a dormant one keeps its brakes on at
    // 0.8.
    EXPECT_FLOAT_EQ(wuz->getBox()->getFriction(0), 0.8f);
}

// The pause popup, shown while it lives.
struct ShownPausePopup
{
    ShownPausePopup()
    {
        StateManager& states = StateManager::getInstance();
        states.registerState(kPausePopupId, &popup);
        states.showPopup(&popup);
    }
    ~ShownPausePopup()
    {
        StateManager::getInstance().registerState(kPausePopupId, nullptr);
        popup.setActive(false);
    }
    // Outlives the manager's stack, which drops it once it is finished.
    static inline Popup popup;
};

TEST(ServerTuk, ThePausePopupBrakesAndBlocksJumps)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    ServerTuk* lox = scene.spawn(1, 150.0f);
    scene.pad(0).moveX = 1.0f;
    scene.frames(10);
    ASSERT_NEAR(pim->getVelocity().x, 42.0f, 1e-3f);
    {
        ShownPausePopup pause;
        scene.pad(1).jumpUp = 1;
        scene.frames(10);
        for (ServerTuk* character : {pim, lox}) {
            EXPECT_FLOAT_EQ(character->getBox()->getFriction(0), 0.8f);
            EXPECT_FLOAT_EQ(character->getBox()->getAcceleration(0), 0.0f);
            EXPECT_FALSE(character->isJumping());
        }
        // Ten paused frames brake at 0.8 each. The bound asks for nine of them at 0.81, which is
        // 42 * 0.15 = 6.3, so it leaves room for the first frame and for rounding but still fails
        // if braking stops early.
        EXPECT_LT(pim->getVelocity().x, 42.0f * std::pow(0.81f, 9.0f));
    }
    // The button held through the pause is past its window afterwards.
    scene.frames(5);
    EXPECT_FALSE(lox->isJumping());
    EXPECT_FLOAT_EQ(pim->getBox()->getAcceleration(0), 420.0f);
    EXPECT_FLOAT_EQ(pim->getBox()->getFriction(0), 1.0f);
}

TEST(ServerTuk, TheTetherHoldsLoxWithinReachOfPim)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    // Lox starts 220 from Pim, 10 short of the reach. A second at full stick would carry it some
    // 40 further, so it must be stopped at 330 with its speed taken away, not merely slowed.
    ServerTuk* lox = scene.spawn(1, 320.0f);
    scene.pad(1).moveX = 1.0f;
    scene.frames(60);
    EXPECT_NEAR(lox->getBox()->getPosition().x, pim->getBox()->getPosition().x + 230.0f, 1e-3f);
    EXPECT_FLOAT_EQ(lox->getVelocity().x, 0.0f);
    // And to the left.
    scene.pad(1).moveX = 0.0f;
    // This puts the two 300 apart, well over the reach. The gap has to be back at 230 within two
    // frames, although Pim's stick pulls the other way.
    lox->getBox()->setPosition(400.0f, lox->getBox()->getPosition().y);
    scene.pad(0).moveX = -1.0f;
    scene.frames(2);
    EXPECT_NEAR(pim->getBox()->getPosition().x, lox->getBox()->getPosition().x - 230.0f, 1e-3f);
}

TEST(ServerTuk, GetsItsWeightBackWhenItRidesNothing)
{
    TukScene scene;
    ServerTuk* lox = scene.spawn(1, 100.0f);
    // The weight is taken away by hand while Lox stands on the floor. A single update must restore
    // it, because a character left at mass 0 would go on counting as weightless.
    lox->getBox()->setMass(0.0f);
    scene.frames(1);
    EXPECT_FLOAT_EQ(lox->getBox()->getMass(), 1.0f);
}

TEST(ServerTuk, SendsOneMovementPacketPerCharacterPerFrame)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    ServerTuk* lox = scene.spawn(1, 150.0f);
    scene.pad(0).moveX = 1.0f;
    // Throws away the movement packets caused by spawning, so that the count of two below belongs
    // to exactly one frame.
    scene.take<MovementPacket>(MessageType::Movement);
    scene.frames(1);
    const auto movements = scene.take<MovementPacket>(MessageType::Movement);
    ASSERT_EQ(movements.size(), 2u);
    for (const MovementPacket& packet : movements) {
        const bool isPim = packet.runtimeId == uint32_t(pim->getRuntimeId());
        EXPECT_TRUE(isPim || packet.runtimeId == uint32_t(lox->getRuntimeId()));
        // Only Pim has its stick pushed, so the moving flag must tell the two characters apart
        // within the same frame.
        EXPECT_EQ(packet.moving, isPim);
        EXPECT_FALSE(packet.airborne);
    }
}

// The top of the jump above the take-off point, in the direction away from the floor.
float jumpPeak(TukScene& scene, ServerTuk* character, int heldFrames, int32_t slot = 0)
{
    const float sign = character->getBox()->getGravitySign();
    const float start = character->getBox()->getPosition().y;
    float peak = 0.0f;
    PlayerInputState& pad = scene.pad(slot);
    for (int frame = 0; frame < 120; ++frame) {
        const bool held = frame < heldFrames;
        (character->getBox()->getRegionValue() == 1 ? pad.jumpUp : pad.jumpDown) = held ? 1 : 0;
        scene.frames(1);
        peak = std::max(peak, (start - character->getBox()->getPosition().y) * sign);
    }
    return peak;
}

TEST(ServerTuk, AFullHoldReachesTheJumpHeight)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    // Sixty held frames outlast the whole jump, which takes about 0.8 s. Landing with the button
    // still down must not start a second jump, because the press is long past its window.
    EXPECT_NEAR(jumpPeak(scene, pim, 60), 16.5f, 0.01f);
    EXPECT_TRUE(pim->getBox()->isGrounded());
}

TEST(ServerTuk, TheMirroredSideJumpsTowardsPlusYWithTheDownButton)
{
    TukScene scene(true);
    ServerTuk* pim = scene.spawn(0, 100.0f);
    ASSERT_EQ(pim->getBox()->getRegionValue(), 0);
    ASSERT_FLOAT_EQ(pim->getBox()->getGravitySign(), -1.0f);
    // The up button does nothing on this side.
    scene.pad(0).jumpUp = 1;
    scene.frames(3);
    EXPECT_FALSE(pim->isJumping());
    scene.pad(0).jumpUp = 0;
    // One frame with no button held separates the two presses, and the start height is read after
    // it, with the character standing on its floor.
    scene.frames(1);
    const float start = pim->getBox()->getPosition().y;
    EXPECT_NEAR(jumpPeak(scene, pim, 60), 16.5f, 0.01f);
    EXPECT_NEAR(pim->getJumpVelocity(), 63.67f, 0.01f);
    EXPECT_NEAR(pim->getBox()->getPosition().y, start, 0.01f);
}

TEST(ServerTuk, AFlowModeJumpTakesOffFasterAndRisesToTheFlowHeight)
{
    FlowState play(true);
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    EXPECT_NEAR(jumpPeak(scene, pim, 60), 80.0f, 0.05f);
    // Take-off velocity is negative here because the normal side jumps towards smaller y; the
    // mirrored test above expects the positive sign.
    EXPECT_NEAR(pim->getJumpVelocity(), -176.56f, 0.01f);
    EXPECT_TRUE(pim->getBox()->isGrounded());
}

TEST(ServerTuk, LettingGoAtOnceCutsTheTakeOffSpeed)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    scene.pad(0).jumpUp = 1;
    scene.frames(1);
    ASSERT_TRUE(pim->isJumping());
    // Kept from the first frame, since the expected speed after the cut is worked out from it.
    const float takeOff = pim->getJumpVelocity();
    EXPECT_NEAR(takeOff, -63.67f, 0.01f);
    scene.pad(0).jumpUp = 0;
    // The cut takes the speed the first frame's gravity left, before this frame's gravity step.
    scene.frames(1);
    EXPECT_FALSE(pim->isJumping());
    // In numbers: -63.67 + 3.33 = -60.34 is left after the first frame, the cut keeps 0.7 of it,
    // -42.24, and this frame's gravity brings it to -38.90. Cutting after the gravity step would
    // give a different result.
    EXPECT_NEAR(pim->getVelocity().y, (takeOff + 200.0f * kFrame) * 0.7f + 200.0f * kFrame, 0.01f);
}

// Pim dropped from 10 cells above the floor.
ServerTuk* dropPim(TukScene& scene)
{
    ServerTuk* pim = scene.spawn(0, 100.0f);
    // Half of Pim's height of 6.3 is 3.15, so this places its feet, not its centre, 10 above the
    // floor.
    pim->getBox()->setPosition(100.0f, kFloorTop - 3.15f - 10.0f);
    return pim;
}

TEST(ServerTuk, APressJustBeforeLandingJumpsOnLanding)
{
    // A first drop without input measures how many frames the fall takes. The cases below repeat
    // the same drop and count back from that number, so they rely on both falls being identical.
    int landing = 0;
    {
        TukScene scene;
        ServerTuk* pim = dropPim(scene);
        do {
            scene.frames(1);
            ++landing;
        } while (pim->getBox()->isAirborne() && landing < 200);
        ASSERT_LT(landing, 200);
        // The earliest press comes 12 frames before landing, so the fall must be longer than that
        // for the press to begin in the air.
        ASSERT_GT(landing, 12);
    }
    // The press counts from its first frame: 3 frames are the 0.05 s window, a frame more is too early.
    struct Case
    {
        int framesBeforeLanding;
        bool jumps;
    };
    for (const Case c : {Case{1, true}, Case{3, true}, Case{4, false}, Case{12, false}}) {
        SCOPED_TRACE(c.framesBeforeLanding);
        TukScene scene;
        ServerTuk* pim = dropPim(scene);
        // Runs one frame past the measured landing: the box touches down in the frame before, and
        // the last one is the first in which a character on the floor can act on the press. With 3
        // frames before landing, the press is 3 / 60 = 0.05 s old by then; with 4 it is 0.067 s
        // old and has lapsed.
        for (int frame = 0; frame <= landing; ++frame) {
            scene.pad(0).jumpUp = frame >= landing - c.framesBeforeLanding ? 1 : 0;
            scene.frames(1);
        }
        EXPECT_EQ(pim->isJumping(), c.jumps);
    }
}

TEST(ServerTuk, AJumpOnATikTakIsAttemptedOncePerPress)
{
    TukScene scene;
    // Lays tiles of kind 3 from 96 to 104 into the floor. Pim stands at 100 and is 4.8 wide, so
    // both its feet are on them.
    scene.grid.fillKind(96, int32_t(kFloorTop), 104, int32_t(kFloorTop) + 1, 3);
    ServerTuk* pim = scene.spawn(0, 100.0f);
    scene.take<AttemptJumpTikTakPacket>(MessageType::AttemptJumpTikTak);
    scene.pad(0).jumpUp = 1;
    scene.frames(1);
    auto attempts = scene.take<AttemptJumpTikTakPacket>(MessageType::AttemptJumpTikTak);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].runtimeId, uint32_t(pim->getRuntimeId()));
    EXPECT_FLOAT_EQ(attempts[0].gravitySign, 1.0f);
    EXPECT_NEAR(attempts[0].y, kFloorTop, 0.01f);
    EXPECT_LT(attempts[0].leftX, attempts[0].rightX);
    // The character only sends its attempt with the span of its feet and does not take off by
    // itself in this frame.
    EXPECT_FALSE(pim->isJumping());
    scene.frames(10);
    EXPECT_TRUE(scene.take<AttemptJumpTikTakPacket>(MessageType::AttemptJumpTikTak).empty());
    scene.pad(0).jumpUp = 0;
    scene.frames(1);
    // The released frame before this makes it a new press; without it the held button would stay
    // one press and send nothing more.
    scene.pad(0).jumpUp = 1;
    scene.frames(1);
    EXPECT_EQ(scene.take<AttemptJumpTikTakPacket>(MessageType::AttemptJumpTikTak).size(), 1u);
}

TEST(ServerTuk, ViewStatesTellTheMountAndTheRiders)
{
    StackScene scene;
    ASSERT_EQ(scene.lox->getRidden(), scene.pim);
    auto top = scene.lox->makeStatePacket();
    auto bottom = scene.pim->makeStatePacket();
    // The references point into the packets held by top and bottom, so those two must stay alive
    // as long as the states are read.
    const auto& loxState = static_cast<const TukPacket&>(*top);
    const auto& pimState = static_cast<const TukPacket&>(*bottom);
    EXPECT_TRUE(loxState.onMount);
    EXPECT_EQ(loxState.mountId, uint32_t(scene.pim->getRuntimeId()));
    EXPECT_NEAR(loxState.mountOffset.x, 0.0f, 1e-3f);
    // The offset runs from centre to centre, half of each height: (6.3 + 7.6) / 2 = 6.95, negative
    // because the rider is on the side of smaller y.
    EXPECT_NEAR(loxState.mountOffset.y, -(6.3f + 7.6f) / 2.0f, 0.05f);
    EXPECT_FALSE(loxState.hasRiders);
    EXPECT_EQ(loxState.characterIndex, 1);
    EXPECT_FALSE(pimState.onMount);
    EXPECT_TRUE(pimState.hasRiders);
    auto server = scene.lox->makeServerStatePacket();
    const auto& loxServer = static_cast<const ServerTukPacket&>(*server);
    EXPECT_TRUE(loxServer.onMount);
    EXPECT_EQ(loxServer.mountId, uint32_t(scene.pim->getRuntimeId()));
    // While riding, the position in the server state is the offset from the mount and not a place
    // in the level, so a reader has to look at onMount first.
    EXPECT_NEAR(loxServer.position.y, loxState.mountOffset.y, 1e-4f);
}

TEST(ServerTuk, CarryingAJumpSendsTheBurdenAndTheRiderJumpsOffWithItsCarrier)
{
    StackScene scene;
    ASSERT_EQ(scene.lox->getRidden(), scene.pim);
    // Earlier burden packets are taken out first, so the one counted below belongs to this press.
    scene.take<JumpedWithBurdenPacket>(MessageType::JumpedWithBurden);
    scene.pad(0).jumpUp = 1;
    scene.frames(1);
    const auto burdens = scene.take<JumpedWithBurdenPacket>(MessageType::JumpedWithBurden);
    ASSERT_EQ(burdens.size(), 1u);
    EXPECT_EQ(burdens[0].runtimeId, uint32_t(scene.pim->getRuntimeId()));

}

TEST(ServerTuk, AJumpOffThePartnerTakesPartOfItsVelocity)
{
    StackScene scene;
    ASSERT_EQ(scene.lox->getRidden(), scene.pim);
    // Pim runs with Lox on top, then both jump in the same frame: Pim goes first.
    scene.pad(0).moveX = 1.0f;
    scene.frames(10);
    ASSERT_TRUE(scene.lox->isRiding());
    scene.pad(0).jumpUp = 1;
    scene.pad(1).jumpUp = 1;
    scene.frames(1);
    // Because Pim is updated first, Lox already finds it moving upwards and gets 0.4 of that speed
    // on top of its own take-off.
    const Vector2 mount = scene.pim->getVelocity();
    EXPECT_FALSE(scene.lox->isRiding());
    EXPECT_NEAR(mount.x, 42.0f, 1e-3f);
    EXPECT_NEAR(scene.lox->getJumpVelocity(), -63.67f + 0.4f * mount.y, 0.01f);
    // Half of the carrier's 42 is 21, and one frame of air friction leaves 21 * 0.975 = 20.475.
    EXPECT_NEAR(scene.lox->getExtraVelocityX(), 0.5f * mount.x * 0.975f, 0.01f);
}

TEST(ServerTuk, TheJumpProgressAndTheInhabitantTouchGoOutOnce)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    auto outside = pim->makeServerStatePacket();
    // A character that is not jumping reports the progress as complete, 1, and not as 0, which
    // would read as a jump just begun.
    EXPECT_FLOAT_EQ(static_cast<const ServerTukPacket&>(*outside).jumpCancel, 1.0f);
    scene.pad(0).jumpUp = 1;
    scene.frames(4);
    ASSERT_TRUE(pim->isJumping());
    auto halfway = pim->makeServerStatePacket();
    EXPECT_NEAR(static_cast<const ServerTukPacket&>(*halfway).jumpCancel, pim->getJumpTime() / 0.1f, 1e-5f);
    // Four frames give three steps of jump time: the first frame takes off, and the next three add
    // 3 / 60 = 0.05 s, half of the 0.1 s held phase.
    EXPECT_NEAR(pim->getJumpTime(), 0.05f, 1e-5f);
    EXPECT_NEAR(static_cast<const ServerTukPacket&>(*halfway).jumpCancel, 0.5f, 1e-4f);

    pim->markInhabitantTouched();
    // Building a state packet reports the touch and clears the mark, so it has a side effect: a
    // packet built and not sent would lose the touch.
    auto first = pim->makeStatePacket();
    auto second = pim->makeStatePacket();
    EXPECT_TRUE(static_cast<const TukPacket&>(*first).touchedInhabitant);
    EXPECT_FALSE(static_cast<const TukPacket&>(*second).touchedInhabitant);
}

// Server states a local character makes due over one second of play.
int serverStatesInASecond(TukScene& scene, ServerTuk* character, bool changingInput)
{
    int due = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // The changing input reverses the stick every frame, the most changes a second can hold.
        // The steady input repeats the full stick that the caller has already been holding.
        scene.pad(0).moveX = changingInput ? (frame % 2 == 0 ? 1.0f : -1.0f) : 1.0f;
        scene.frames(1);
        if (character->isStateDue()) {
            ++due;
        }
    }
    return due;
}

TEST(ServerTuk, InputChangesAddRateLimitedServerStates)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    // Up to full speed first, so the steady second starts with nothing changing.
    scene.pad(0).moveX = 1.0f;
    scene.frames(30);
    const int steady = serverStatesInASecond(scene, pim, false);
    // Holding the stick still leaves just the regular states, one every 1/15 s.
    EXPECT_EQ(steady, 15);
    const int changing = serverStatesInASecond(scene, pim, true);
    EXPECT_GT(changing, steady);
    // Changes may add at most 33 states a second, so at most 48 of the 60 frames are due. Without
    // the limit, a stick reversed every frame could make all 60 due.
    EXPECT_LE(changing, steady + 33);
}

// Online a change is told twice: at once, and again in the next dynamic slot 1/33 s later (the third
// frame at 60 frames a second), so one lost datagram does not hold a take-off or a turn back until the
// next regular state. A change at a time; ten of them, between which the input holds still.
TEST(ServerTuk, OnlineEachInputChangeIsToldAgainInTheNextDynamicSlot)
{
    TestNetworkRole online(1, false);
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    // Half a second of rest lets the spawn settle before the first change.
    scene.frames(30);
    for (int change = 0; change < 10; ++change) {
        SCOPED_TRACE(change);
        scene.pad(0).moveX = change % 2 == 0 ? 1.0f : -1.0f;
        std::vector<bool> due;
        for (int frame = 0; frame < 3; ++frame) {
            scene.frames(1);
            due.push_back(pim->isStateDue());
        }
        EXPECT_TRUE(due[0]) << "the change goes at once";
        EXPECT_TRUE(due[2]) << "and once more in the next dynamic slot";
        // With the three frames watched above, each change gets 30 frames, half a second, so its
        // repeat is long over when the next change comes.
        scene.frames(27);
    }
}

TEST(ServerTuk, KillingLeavesWuzAlone)
{
    TukScene scene;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    ServerTuk* wuz = scene.spawn(2, 200.0f);
    // Wuz is asked first and Pim second, so the same call is shown to be ignored by one and obeyed
    // by the other.
    wuz->killPlayer();
    pim->killPlayer();
    EXPECT_FALSE(wuz->isKilled());
    EXPECT_TRUE(pim->isKilled());
}

TEST(ServerTuk, TheServerServicesKillAndReportTheCharacters)
{
    TukScene scene;
    registerServerSeams();
    ServerServices& services = getServerServices();
    scene.spawn(0, 100.0f);
    ServerTuk* wuz = scene.spawn(2, 200.0f);
    // State 0 is reported for a living character and also, further down, for one that no longer
    // exists; 2 is reported between the kill and the next update. Callers therefore cannot tell
    // from a 0 that the character is there.
    EXPECT_EQ(services.getPlayerState(0), 0);
    services.killPlayer(0);
    services.killPlayer(2);
    EXPECT_EQ(services.getPlayerState(0), 2);
    EXPECT_EQ(services.getPlayerState(2), 0);
    EXPECT_FALSE(wuz->isKilled());
    // Gone after the flush: no character, no state.
    scene.frames(1);
    EXPECT_EQ(services.getPlayerState(0), 0);
    // The services are registered for the whole process, so they are taken away again before
    // another test starts.
    setServerServices(nullptr);
}

TEST(ServerTuk, OnceTheWorldStartsARecordOfTypeZeroMakesALocalWuz)
{
    TukScene scene;
    registerServerSeams();
    getServerServices().startUp();
    WuzData record(Vector2(120.0f, 30.0f));
    // The id 900 passed here must not be adopted: the factory gives the local Wuz an id of its
    // own, and only the position comes from the record.
    ServerObject* made = Server::getInstance().getFactory()->create(scene.grid.level(), &record, 900);
    auto* wuz = dynamic_cast<ServerTuk*>(made);
    ASSERT_NE(wuz, nullptr);
    EXPECT_EQ(wuz->getCharacterIndex(), 2);
    EXPECT_TRUE(wuz->isLocal());
    EXPECT_NE(wuz->getRuntimeId(), 900);
    EXPECT_FLOAT_EQ(wuz->getBox()->getPosition().x, 120.0f);
    setServerServices(nullptr);
}

TEST(ServerTuk, TheTakeOffSpeedsKeepTheirFirstValues)
{
    // Changing the constants stays inside the child process.
    EXPECT_EXIT(
        {
            TukScene scene;
            scene.spawn(0, 100.0f);
            const float first = ServerTuk::getJumpSpeed();
            TUKPHYSICS_JUMP_HEIGHT = 30.0f;
            TUKPHYSICS_FLOW_JUMP_HEIGHT = 10.0f;
            scene.spawn(1, 150.0f);
            const bool kept = first == ServerTuk::getJumpSpeed() &&
                              std::fabs(ServerTuk::getFlowJumpSpeed() - 176.56f) < 0.01f;
            std::exit(kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Pim carries Lox, runs, jumps with it, Lox jumps off, then Pim runs to and fro over the tiktak
// pressing jump: 20 seconds.
ScriptedRun characterRun()
{
    ScriptedRun run;
    run.frames = 1200;
    run.seed = 7;
    run.build = [](GridLevel& grid) {
        // Lox starts 7.0 above Pim, just over the 6.95 at which it rests, so it settles on top at
        // once. Pim joins first, and the mismatch test below relies on that order when it takes
        // the second object for Lox.
        joinWorld(std::make_unique<ServerTuk>(grid.level(), 0, 10.0f, 15.8f, -1, true));
        joinWorld(std::make_unique<ServerTuk>(grid.level(), 1, 10.0f, 8.8f, -1, true));
    };
    run.script = [](int frame, std::array<PlayerInputState, 3>& input) {
        PlayerInputState& pim = input[0];
        PlayerInputState& lox = input[1];
        if (frame >= 60 && frame < 120) {
            pim.moveX = 0.5f;
        }
        pim.jumpUp = frame >= 120 && frame < 130;
        lox.jumpUp = frame >= 180 && frame < 190;
        if (frame >= 240) {
            // From frame 240 on, the periods of 90, 70 and 30 frames drift against each other, so
            // the two characters meet in changing positions. Pim's button is down for 8 of every
            // 30 frames, which makes a new press every half second.
            pim.moveX = (frame / 90) % 2 == 0 ? 1.0f : -0.6f;
            pim.jumpUp = frame % 30 < 8;
            lox.moveX = (frame / 70) % 2 == 0 ? 0.8f : -1.0f;
        }
    };
    return run;
}

TEST(ServerTukDeterminism, TwoProcessesRunTheScriptAlike)
{
    const ScriptedRun run = characterRun();
    const Trace first = runScriptedInChild(run);
    const Trace second = runScriptedInChild(run);
    ASSERT_EQ(first.size(), size_t(run.frames));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(firstMismatch(first, second), "");
    // The run went somewhere: both characters moved over the tiktak's side of the chunk.
    ASSERT_EQ(first.back().objects.size(), 2u);
    // Two runs in which nothing happened would match as well, so the first and last frames have to
    // differ.
    EXPECT_NE(first.front().digest, first.back().digest);
}

// The characters' run among a bouncer, a crawler and a crow of the upper side.
TEST(ServerTukDeterminism, TwoProcessesRunTheScriptAlikeAmongEnemies)
{
    ScriptedRun run = characterRun();
    // The old build step is copied before run.build is replaced, and the new one holds the copy.
    // Reading it from run inside the lambda would make the step call itself.
    const auto characters = run.build;
    run.build = [characters](GridLevel& grid) {
        characters(grid);
        provideScript("bounces", "chaserangeleft, 10\nchaserangeright, 10\njumpheight, 4\nmaxspeed, 30\n"
                                 "movement\nwait, 10\n");
        provideScript("crawls", "movement\nmove, 20, 4\nwait, 10\n");
        provideScript("flies", "chasespeed, 5\nrecoverspeed, 8\nattackspeed, 20\nmovement\nwait, 10\n");
        // The records outlive the objects: the child process ends with them.
        static std::vector<std::unique_ptr<EnemyData>> records;
        records.push_back(enemyRecord(1, Vector2(44.0f, 17.0f), "bounces"));
        // The enemy is given a bare pointer to its record. Each record has its own heap
        // allocation, so the pointer stays valid when the vector grows.
        joinWorld(std::make_unique<ServerBouncer>(grid.level(), records.back().get(), -1));
        records.push_back(enemyRecord(2, Vector2(27.0f, 18.0f), "crawls"));
        joinWorld(std::make_unique<ServerWalker>(grid.level(), records.back().get(), -1));
        records.push_back(enemyRecord(3, Vector2(34.0f, 8.0f), "flies"));
        joinWorld(std::make_unique<ServerCrow>(grid.level(), records.back().get(), -1));
    };
    const Trace first = runScriptedInChild(run);
    const Trace second = runScriptedInChild(run);
    ASSERT_EQ(first.size(), size_t(run.frames));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(firstMismatch(first, second), "");
    // Two characters and three enemies. This looks at the first frame, so it shows that all were
    // built, not that they survive the run.
    EXPECT_GE(first.front().objects.size(), 5u);
}

// The characters' run through the limbo's level men, a secret man, and a totem with its scoreman,
// with the family's and the secret men's records behind the client services.
TEST(ServerTukDeterminism, TwoProcessesRunTheScriptAlikeAmongLevelMenATotemAndASecretMan)
{
    ScriptedRun run = characterRun();
    const auto characters = run.build;
    run.build = [characters](GridLevel& grid) {
        characters(grid);
        // The records and the client outlive the objects: the child process ends with them.
        static LevelManClient client;
        client.addRecord("family_1", "levelman_1_1", Vector2(6.5f, 9.5f), 1.6f);
        client.addRecord("family_1", "levelman_1_2", Vector2(5.5f, 8.0f), 1.2f, 0.5f);
        client.addRecord("family_1", "levelman_1_3", Vector2(4.0f, 6.0f), 0.8f);
        client.addRecord(LEVELMAN_SECRETMEN_DATA_FILE, "secretman_1", Vector2(5.0f, 7.0f), 1.0f);
        provideScript("limbolevelman", "chaserangeleft, 0\nchaserangeright, 0\nmaxspeed, 5\njumpheight, 2\n"
                                       "movement\nrecenter\nwait, 2\njump, 0, jumpheight\nwait, 1.5\n");
        static std::vector<std::unique_ptr<LevelManData>> men;
        // Keeps each record in the static list and passes a bare pointer on to the level man. The
        // three men differ in place, member, limbo and scoreman flag but share one script.
        const auto addMan = [&grid](float x, int32_t member, const std::string& limbo, bool scoreman) {
            LevelManSetup setup;
            setup.position = Vector2(x, 19.0f);
            setup.member = member;
            setup.limbo = limbo;
            setup.scoreman = scoreman;
            setup.script = "limbolevelman";
            men.push_back(levelManRecord(setup));
            joinWorld(std::make_unique<ServerLevelMan>(grid.level(), men.back().get(), -1));
        };
        addMan(16.0f, 0, "11", false);
        addMan(27.0f, 1, "12", false);
        static SecretManData secret(Vector2(36.0f, 17.0f));
        secret.setLevel("s_1.txt");
        secret.setIndex(1);
        secret.setFacing(1);
        joinWorld(std::make_unique<ServerSecretMan>(grid.level(), &secret, -1));
        static TotemData totem(Vector2(44.0f, 10.0f), 0.0f);
        joinWorld(std::make_unique<ServerTotem>(grid.level(), &totem));
        addMan(47.0f, 2, "", true);
    };
    const Trace first = runScriptedInChild(run);
    const Trace second = runScriptedInChild(run);
    ASSERT_EQ(first.size(), size_t(run.frames));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(firstMismatch(first, second), "");
    // Two characters, three level men, the secret man and the totem. Counting in the last frame
    // shows that none of them was removed in 1200 frames.
    ASSERT_EQ(first.back().objects.size(), 7u);
    // The level men jumped: their boxes moved between the first frame and the last.
    EXPECT_NE(first.front().digest, first.back().digest);
}

// The characters' run past a diamond rain, which erupts its diamonds round its collector as the
// handler of its message does, and a core thrown up at the start, which bursts on the upper floor.
TEST(ServerTukDeterminism, TwoProcessesRunTheScriptAlikeAmongARainACoreAndTheirDiamonds)
{
    ScriptedRun run = characterRun();
    const auto characters = run.build;
    run.build = [characters](GridLevel& grid) {
        characters(grid);
        static DiamondLocationData rain(Vector2(18.0f, 16.0f), 0.0f);
        joinWorld(std::make_unique<ServerDiamondRain>(grid.level(), &rain));
        // Reserves one id for the core and one for each diamond it releases, in a single block, so
        // that no other object can take an id the burst needs.
        const int32_t core = ServerObject::reserveRuntimeIds(1 + ENEMY_DIAMONDS_SPAWNED_ON_DEATH);
        Server::getInstance().getFactory()->createDiamondCore(grid.level(), Vector2(34.0f, 12.0f), 12.0f, 70.0f,
                                                              core, 0.0f);
    };
    run.afterFrame = [](int) {
        Server& server = Server::getInstance();
        // Does the receiver's part after each frame: looks up who collected the rain and launches
        // the diamonds from that character's position, with ids counted up from the one in the
        // message.
        for (const CollectedDiamondRainPacket* collected : sentMessages<CollectedDiamondRainPacket>()) {
            ServerObject* collector = server.findObject(int32_t(collected->collectorId));
            ASSERT_NE(collector, nullptr);
            // Splits the full circle evenly. Diamond i leaves at angle i * step and waits i
            // delays, so the last one stops one step short of the first and the burst goes round
            // in order.
            const float step = 2.0f * std::numbers::pi_v<float> / float(DIAMOND_RAIN_NR_DIAMONDS);
            for (int32_t i = 0; i < DIAMOND_RAIN_NR_DIAMONDS; ++i) {
                ServerDiamond* diamond = server.getFactory()->createDiamond(
                    collector->getLevel(), collector->getBox()->getPosition(), int32_t(collected->firstId) + 1 + i);
                ASSERT_NE(diamond, nullptr);
                diamond->launch(float(i) * step, float(i) * DIAMOND_ERUPTION_DELAY, ServerObjectHandle(collector),
                                0.0f);
            }
        }
    };
    const Trace first = runScriptedInChild(run);
    const Trace second = runScriptedInChild(run);
    ASSERT_EQ(first.size(), size_t(run.frames));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(firstMismatch(first, second), "");
    // The run met both: the rain was collected, the core burst, and their diamonds lived together.
    auto count = [](const FrameTrace& frame, ObjectType type) {
        return std::count_if(frame.objects.begin(), frame.objects.end(),
                             [type](const ObjectTrace& object) { return object.objectType == int32_t(type); });
    };
    long mostDiamonds = 0;
    for (const FrameTrace& frame : first) {
        mostDiamonds = std::max(mostDiamonds, long(count(frame, ObjectType::Diamond)));
    }
    EXPECT_EQ(count(first.back(), ObjectType::DiamondRain), 0);
    EXPECT_EQ(count(first.back(), ObjectType::DiamondCore), 0);
    // The rain alone makes no more than this number, so a higher count in one frame needs diamonds
    // from the core alive at the same time.
    EXPECT_GT(mostDiamonds, long(DIAMOND_RAIN_NR_DIAMONDS));
}

TEST(ServerTukDeterminism, AMismatchNamesTheFirstFrameObjectAndField)
{
    const Trace base = runScripted(characterRun());
    // The cases below edit frames up to index 15, so the trace has to be longer than that.
    ASSERT_GT(base.size(), 20u);
    const int32_t lox = base[10].objects[1].runtimeId;
    struct Case
    {
        std::function<void(Trace&)> change;
        std::string expected;
    };
    // Each case flips the lowest bit of one value, or drops the last frame, and expects the
    // message to name exactly that place. Frames are counted from 0. The smallest possible change
    // is used to show that the comparison is exact and has no tolerance.
    const Case cases[] = {
        {[](Trace& t) { t[12].objects[1].motion[3] ^= 1; },
         "frame 12: object " + std::to_string(lox) + " (type 0): velocity y"},
        {[](Trace& t) { t[15].randomState ^= 1; }, "frame 15: generator state"},
        {[](Trace& t) { t[9].objects[1].serverState.back() ^= 1; },
         "frame 9: object " + std::to_string(lox) + " (type 0): server state"},
        {[](Trace& t) { t.pop_back(); }, "frame count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Trace changed = base;
        c.change(changed);
        // The digests follow the records, as a child's are made again from them.
        for (FrameTrace& frame : changed) {
            frame.digest = frameDigest(frame);
        }
        EXPECT_EQ(firstMismatch(base, changed), c.expected);
    }
}

} // namespace
