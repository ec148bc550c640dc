/*
 * Checks how a character driven by another machine follows the states received for it. A state
 * first updates a shadow box, which is brought forward by the state's age; the character's own box
 * then takes over the motion and, if it has strayed too far, the position. Most tests freeze the
 * network clock, build a packet of known age and hand it to the character. The last one records
 * states as bytes in one run, replays them in two further runs and requires both to give the same
 * trace.
 */
#include "Server/ServerTuk.h"

#include "BoxTestObjects.h"
#include "DeterminismHarness.h"
#include "TukScene.h"

#include "Foundation/Constants.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerTukPacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Only the TestClock constructor sets this, so time stands still within a test and a packet keeps
// exactly the age it was given.
double clockNow = 0.0;
double testClock()
{
    return clockNow;
}

// The network clock at 100 s while it lives.
struct TestClock
{
    TestClock()
    {
        clockNow = 100.0;
        NetworkMessage::setClockSource(testClock);
    }
    // Takes the frozen clock out again, so that later tests do not run on it.
    ~TestClock() { NetworkMessage::setClockSource(nullptr); }
};

// A state in the air, moving, sent age seconds ago.
ServerTukPacket peerState(const Vector2& position, float age)
{
    ServerTukPacket packet;
    packet.position = position;
    packet.velocity = Vector2(12.0f, -20.0f);
    packet.accelerationX = 420.0f;
    packet.maxSpeedX = 30.0f;
    packet.frictionOn = true;
    // Stands for no held jump in progress; smaller values make the receiver resume one.
    packet.jumpCancel = 1.0f;
    // At clock 100 an age of 0.05 gives a sending time of 99.95. A TestClock must exist before the
    // packet is built, or the time is taken from a stale clock value.
    packet.setTime(clockNow - double(age));
    return packet;
}

// A box of the shadow's size and settings, at the packet's state, stepped by hand.
std::unique_ptr<PhysicsBox> twinOf(const ServerTuk& character, const ServerTukPacket& packet)
{
    const PhysicsBox& shadow = character.getShadowBox();
    auto twin = std::make_unique<PhysicsBox>(shadow.getLevel(), packet.position, shadow.getSize(), nullptr);
    // Mass, size, passer class and gravity come from the shadow, while the motion comes from the
    // packet. A setting that differs from the shadow's could make the two boxes drift apart as
    // soon as they are stepped.
    twin->setMass(shadow.getMass());
    twin->setBounce(0.0f);
    twin->setPasserClass(shadow.getPasserClass());
    twin->setTikTakRole(0);
    twin->setGravity(shadow.getGravity());
    twin->setTerminalVelocity(TUKPHYSICS_TERMINAL_VELOCITY);
    twin->setVelocity(packet.velocity);
    twin->setAccelerationX(packet.accelerationX);
    twin->setMaxSpeedX(packet.maxSpeedX);
    twin->setFriction(0, TUKPHYSICS_FRICTION_X);
    twin->setFriction(1, TUKPHYSICS_AIR_FRICTION_X);
    return twin;
}

// The shadow is brought forward by the packet's age: steps of 1/60 s, the last one shorter than two.
TEST(ServerTuk, ThePeersStateIsCaughtUpByItsAge)
{
    // An age of 0.05 is three whole frames. 0.02 is longer than one frame but shorter than two, so
    // it stays a single step. 0.04 takes one frame and leaves 0.0233, again less than two frames,
    // as the last step.
    const struct
    {
        float age;
        std::vector<float> steps;
    } cases[] = {
        {0.0f, {}},
        {0.05f, {kFrame, kFrame, kFrame}},
        {0.02f, {0.02f}},
        {0.04f, {kFrame, 0.04f - kFrame}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        TukScene scene;
        TestClock clock;
        ServerTuk* lox = scene.spawn(1, 100.0f, false);
        ServerTukPacket packet = peerState(Vector2(300.0f, 20.0f), c.age);
        auto twin = twinOf(*lox, packet);
        for (float step : c.steps) {
            twin->update(step);
        }
        lox->applyServerStatePacket(&packet);
        EXPECT_NEAR(lox->getShadowBox().getPosition().x, twin->getPosition().x, 1e-4f);
        EXPECT_NEAR(lox->getShadowBox().getPosition().y, twin->getPosition().y, 1e-4f);
        EXPECT_NEAR(lox->getShadowBox().getVelocity(1), twin->getVelocity(1), 1e-4f);
    }
}

// States travel unsequenced (a forced one reliably, behind resends): one sent before the newest the
// shadow took is dropped instead of pulling the shadow back; a state of the same time or later is
// taken.
TEST(ServerTuk, AStateSentBeforeTheNewestTakenIsDropped)
{
    TukScene scene;
    TestClock clock;
    ServerTuk* lox = scene.spawn(1, 100.0f, false);
    // With the clock at 100 the sending times are 99.8, 99.5, 99.8 and 99.9. The second is older
    // than the first and leaves the shadow at 300; the third has the same time as the newest taken
    // and is accepted, as is the later fourth.
    const struct
    {
        float x;
        float age;
        float shadowX;
    } steps[] = {{300.0f, 0.2f, 300.0f}, {200.0f, 0.5f, 300.0f}, {310.0f, 0.2f, 310.0f}, {320.0f, 0.1f, 320.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.x);
        ServerTukPacket packet = peerState(Vector2(step.x, 20.0f), step.age);
        // Without sideways motion the catch-up over the packet's age hardly changes x, so x shows
        // which packet was taken. The height still falls and is not compared.
        packet.velocity = Vector2(0.0f, 0.0f);
        packet.accelerationX = 0.0f;
        lox->applyServerStatePacket(&packet);
        EXPECT_NEAR(lox->getShadowBox().getPosition().x, step.shadowX, 0.5f);
    }
}

TEST(ServerTuk, OnlyADriftOfOneOrMoreMovesTheCharacter)
{
    for (float drift : {0.5f, 3.0f}) {
        SCOPED_TRACE(drift);
        TukScene scene;
        TestClock clock;
        ServerTuk* lox = scene.spawn(1, 100.0f, false);
        // Puts the character at the packet's height, so that the drift is purely horizontal.
        lox->getBox()->setPosition(100.0f, 20.0f);
        ServerTukPacket packet = peerState(Vector2(100.0f + drift, 20.0f), 0.0f);
        lox->applyServerStatePacket(&packet);
        const PhysicsBox& box = *lox->getBox();
        // A drift of 0.5 leaves the character at 100, and a drift of 3 moves it to 103.
        EXPECT_FLOAT_EQ(box.getPosition().x, drift < 1.0f ? 100.0f : 100.0f + drift);
        EXPECT_FLOAT_EQ(box.getPosition().y, 20.0f);
        EXPECT_EQ(lox->isCloseToShadow(), true);
        // Speed, acceleration, friction and gravity are taken over in both cases, even when the
        // position is left alone.
        EXPECT_FLOAT_EQ(box.getVelocity(0), 12.0f);
        EXPECT_FLOAT_EQ(box.getVelocity(1), -20.0f);
        EXPECT_FLOAT_EQ(box.getAcceleration(0), 420.0f);
        EXPECT_FLOAT_EQ(box.getMaxSpeedX(), 30.0f);
        EXPECT_FLOAT_EQ(box.getFriction(0), TUKPHYSICS_FRICTION_X);
        EXPECT_FLOAT_EQ(box.getFriction(1), TUKPHYSICS_AIR_FRICTION_X);
        EXPECT_FLOAT_EQ(box.getGravity(), lox->getShadowBox().getGravity());
    }
}

TEST(ServerTuk, ASnapIntoThePartnerPushesOnlyThePeersCharacter)
{
    TukScene scene;
    TestClock clock;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    ServerTuk* lox = scene.spawn(1, 120.0f, false);
    const Vector2 pimAt = pim->getBox()->getPosition();
    // Pim's box reaches from 97.6 to 102.4, so a Lox centred at 102 lands inside it and has to be
    // pushed out to the right.
    ServerTukPacket packet = peerState(Vector2(102.0f, lox->getBox()->getPosition().y), 0.0f);
    packet.velocity = Vector2();
    lox->applyServerStatePacket(&packet);
    EXPECT_FLOAT_EQ(pim->getBox()->getPosition().x, pimAt.x);
    EXPECT_FLOAT_EQ(pim->getBox()->getPosition().y, pimAt.y);
    // Pim must be an ordinary movable box again once the overlap has been resolved.
    EXPECT_FALSE(pim->getBox()->isImmovable());
    EXPECT_GE(lox->getBox()->getLeft(), pim->getBox()->getRight());
}

TEST(ServerTuk, AStateOnThePartnersHeadStandsTheCharacterThere)
{
    TukScene scene;
    TestClock clock;
    ServerTuk* pim = scene.spawn(0, 100.0f);
    ServerTuk* lox = scene.spawn(1, 140.0f, false);
    // With onMount set the position is relative to the mount: 0.5 beside Pim at 100 gives 100.5.
    ServerTukPacket packet = peerState(Vector2(0.5f, -7.0f), 0.0f);
    packet.onMount = true;
    packet.mountId = uint32_t(pim->getRuntimeId());
    lox->applyServerStatePacket(&packet);
    // As y grows downwards, the difference is positive when Lox is above Pim. The boxes stand
    // 0.001 apart, whatever height the packet named.
    const float gap = pim->getBox()->getTop() - lox->getBox()->getBottom();
    EXPECT_NEAR(gap, 0.001f, 1e-4f);
    EXPECT_NEAR(lox->getBox()->getPosition().x, 100.5f, 1e-4f);
    EXPECT_EQ(lox->getRidden(), pim);
    EXPECT_EQ(pim->getRiders(), std::vector<ServerObject*>{lox});
    // The packet carried -20, but standing on the partner ends the vertical motion.
    EXPECT_FLOAT_EQ(lox->getVelocity().y, 0.0f);
}

TEST(ServerTuk, AStateNamingAnImpossibleMountIsDropped)
{
    // Standing on one's own rider would close a circle of mounts, and 99999 belongs to no object
    // in the scene.
    const struct
    {
        const char* name;
        bool riderAsMount;
    } cases[] = {{"the mount stands on the character", true}, {"no such mount", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StackScene scene;
        TestClock clock;
        ASSERT_EQ(scene.lox->getRidden(), scene.pim);
        const Vector2 at = scene.pim->getBox()->getPosition();
        const Vector2 velocity = scene.pim->getVelocity();
        ServerTukPacket packet = peerState(Vector2(0.0f, -7.0f), 0.0f);
        packet.onMount = true;
        packet.mountId = c.riderAsMount ? uint32_t(scene.lox->getRuntimeId()) : 99999u;
        // Taken on its own this would start a jump, so the check that Pim is not jumping shows
        // that the whole packet was dropped and not just its mount.
        packet.jumpCancel = 0.5f;
        scene.pim->applyServerStatePacket(&packet);
        EXPECT_FLOAT_EQ(scene.pim->getBox()->getPosition().x, at.x);
        EXPECT_FLOAT_EQ(scene.pim->getBox()->getPosition().y, at.y);
        EXPECT_FLOAT_EQ(scene.pim->getVelocity().x, velocity.x);
        EXPECT_FALSE(scene.pim->isJumping());
        EXPECT_FALSE(scene.pim->isRiding());
    }
}

TEST(ServerTuk, TheJumpProgressRestartsTheHeldPhase)
{
    // Progress is a share of a held phase of 0.1 s: 0.5 resumes at 0.05 s and 0.0 at its start. At
    // 1.0 the phase is over, so there is no jump and the time in that row is not compared.
    const struct
    {
        float jumpCancel;
        bool jumping;
        float jumpTime;
    } cases[] = {{0.5f, true, 0.05f}, {0.0f, true, 0.0f}, {1.0f, false, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jumpCancel);
        TukScene scene;
        TestClock clock;
        ServerTuk* lox = scene.spawn(1, 100.0f, false);
        ServerTukPacket packet = peerState(lox->getBox()->getPosition() + Vector2(0.0f, -5.0f), 0.0f);
        packet.jumpCancel = c.jumpCancel;
        lox->applyServerStatePacket(&packet);
        EXPECT_EQ(lox->isJumping(), c.jumping);
        if (c.jumping) {
            EXPECT_NEAR(lox->getJumpTime(), c.jumpTime, 1e-6f);
            // The jump goes on with the packet's own upward speed.
            EXPECT_FLOAT_EQ(lox->getJumpVelocity(), -20.0f);
        }
    }
}

TEST(ServerTuk, AServerStateOfTheCharacterRoundTripsThroughTheServer)
{
    // The server hands the peer's state to the character of its runtime id.
    TukScene scene;
    TestClock clock;
    ServerTuk* lox = scene.spawn(1, 100.0f, false);
    ServerTukPacket packet = peerState(Vector2(200.0f, 20.0f), 0.0f);
    packet.runtimeId = uint32_t(lox->getRuntimeId());
    // Takes the route through the server, which finds Lox by runtime id, where the other tests
    // call the character directly. The jump from 100 to 200 is far above the drift limit, so the
    // character itself moves.
    Server::getInstance().applyPeerMessage(&packet, kFrame);
    EXPECT_FLOAT_EQ(lox->getBox()->getPosition().x, 200.0f);
}

// Determinism with a peer: Lox's server states recorded from a run where this machine drove it are
// replayed, as received bytes, to a Lox the peer drives, while Pim runs, warps through the gate
// at its start and meets an enemy on the other side.
constexpr int32_t kPimId = 5000;
// Chosen by hand because the recorded states name Lox by id, and the replay must contain an object
// with the same one.
constexpr int32_t kLoxId = 5001;
constexpr int kStateEvery = 4;

// Depends on the frame number alone, so every run sees the same input. At frame 75, 75 / 70 is 1,
// an odd number, so Lox runs left; 75 % 45 is 30, so the jump is not held.
void scriptPim(int frame, std::array<PlayerInputState, 3>& input)
{
    PlayerInputState& pim = input[0];
    PlayerInputState& lox = input[1];
    pim.moveX = frame >= 30 && frame < 200 ? 0.5f : 0.0f;
    lox.moveX = (frame / 70) % 2 == 0 ? 0.8f : -1.0f;
    lox.jumpUp = frame % 45 < 8;
}

// The callback keeps a reference to the list and fills it while the run goes on, so the list must
// outlive the run.
ScriptedRun recordingRun(std::vector<std::vector<uint8_t>>& recorded)
{
    ScriptedRun run;
    run.frames = 600;
    run.seed = 11;
    run.build = [](GridLevel& grid) {
        joinWorld(std::make_unique<ServerTuk>(grid.level(), 1, 40.0f, 8.8f, kLoxId, true));
    };
    run.script = scriptPim;
    run.beforeFrame = [&recorded](int frame) {
        ServerObject* lox = Server::getInstance().findObject(kLoxId);
        if (frame % kStateEvery != 0 || lox == nullptr) {
            return;
        }
        NetworkBuffer buffer(256);
        lox->collectServerStatePacket()->write(buffer);
        // Copies the bytes out, since the buffer ends with this call.
        recorded.emplace_back(buffer.getData(), buffer.getData() + buffer.size());
    };
    return run;
}

ScriptedRun replayRun(const std::vector<std::vector<uint8_t>>& recorded)
{
    ScriptedRun run;
    run.frames = 600;
    run.seed = 11;
    run.build = [](GridLevel& grid) {
        // The two regions meet at y 20, and the gate from y 19 to 21 lies across that border, so
        // falling through it takes Pim from one region to the other.
        grid.addRegion(Rectanglei(0, 0, 64, 20));
        grid.addRegion(Rectanglei(0, 20, 64, 20));
        // A gate wide enough for Pim under its start: it falls through at once.
        grid.fillKind(7, 19, 13, 21, 4);
        // Spans x 7 to 13 and y 19 to 21, the same bounds as the fill above.
        grid.addSplitRect(Rectanglei(7, 19, 6, 2));
        joinWorld(std::make_unique<ServerTuk>(grid.level(), 0, 10.0f, 15.8f, kPimId, true));
        joinWorld(std::make_unique<ServerTuk>(grid.level(), 1, 40.0f, 8.8f, kLoxId, false));
        joinWorld(std::make_unique<BoxObject>(grid.level(), Vector2(45.0f, 23.0f), Vector2(3.0f, 3.0f),
                                              int32_t(ObjectType::Bouncer), true));
    };
    run.script = scriptPim;
    // Captures its own copy of the bytes, so one run object can be played more than once.
    run.beforeFrame = [recorded](int frame) {
        // Frame 8 gets state 2, the one collected before frame 8 of the recording. Frames between
        // states, or past the end of the list, deliver nothing.
        const size_t index = size_t(frame / kStateEvery);
        if (frame % kStateEvery != 0 || index >= recorded.size()) {
            return;
        }
        NetworkBuffer received(recorded[index].data(), recorded[index].size(), false);
        // Rebuilds the message from bytes, so writing and reading the packet are part of what is
        // tested.
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        ASSERT_NE(message, nullptr);
        Server::getInstance().applyPeerMessage(message.get(), kFrame);
    };
    return run;
}

// An id absent from a frame's trace means the object was not in the world then; the test uses this
// to see Pim die.
bool holds(const FrameTrace& frame, int32_t runtimeId)
{
    for (const ObjectTrace& object : frame.objects) {
        if (object.runtimeId == runtimeId) {
            return true;
        }
    }
    return false;
}

TEST(ServerTukDeterminism, APeerDrivenRunWithAWarpAndADeathRunsAlike)
{
    std::vector<std::vector<uint8_t>> recorded;
    const Trace original = runScripted(recordingRun(recorded));
    // 600 frames with a state every 4 make 150. A shorter list would mean that Lox had left the
    // recorded run early.
    ASSERT_EQ(recorded.size(), size_t(600 / kStateEvery));
    // Built after the recording has finished, because the run copies the list as it stands now.
    const ScriptedRun run = replayRun(recorded);
    const Trace first = runScriptedInChild(run);
    const Trace second = runScriptedInChild(run);
    ASSERT_EQ(first.size(), size_t(run.frames));
    EXPECT_EQ(firstMismatch(first, second), "");
    // Pim dies on the far side of the gate; Lox follows its recorded run.
    EXPECT_TRUE(holds(first[100], kPimId));
    EXPECT_FALSE(holds(first.back(), kPimId));
    ASSERT_TRUE(holds(first.back(), kLoxId));
    // The trace keeps coordinates as raw bits, which memcpy turns back into a float. An id that is
    // not found gives 0, so the presence checks have to come first.
    const auto coordinateOf = [](const FrameTrace& frame, int32_t runtimeId, size_t axis) {
        float value = 0.0f;
        for (const ObjectTrace& object : frame.objects) {
            if (object.runtimeId == runtimeId) {
                std::memcpy(&value, &object.motion[axis], sizeof(value));
            }
        }
        return value;
    };
    // Through the gate: Pim hangs below the split band.
    EXPECT_GT(coordinateOf(first[100], kPimId, 1), 21.0f);
    // Drifts below one are left uncorrected, so the replayed Lox is expected near its recorded
    // position and not exactly on it.
    EXPECT_NEAR(coordinateOf(first.back(), kLoxId, 0), coordinateOf(original.back(), kLoxId, 0), 1.0f);
}

} // namespace
