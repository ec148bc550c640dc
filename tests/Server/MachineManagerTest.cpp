/*
 * Tests how machine parts and valves with the same tag act as one group: valves held down together
 * run a countdown with loops and a growing camera shake, and its end is announced as an explosion.
 * The scenes step the server in fixed frames, and the tests read the manager's state and the
 * messages of the latest frame. Those messages must therefore be checked after each single frame,
 * or an announcement is missed. Announcing a group and destroying it are separate steps: the
 * announcement only names the group, and destroyGroup removes its components.
 */
#include "Server/MachineManager.h"

#include "MachineTestSupport.h"

#include "Foundation/Constants.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/SFXFactory.h"
#include "Server/MachineGroup.h"
#include "Server/Server.h"
#include "Server/ServerMachine.h"
#include "Server/ServerValve.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Looked up on each call, so no test holds on to a manager from an earlier scene. The server must
// have one by then.
MachineManager& manager()
{
    return *Server::getInstance().getMachineManager();
}

// The "valves" shake strengths sent in the last frame.
std::vector<float> valveShakes()
{
    // Other shakes, such as the explosion's, which has no name, are skipped. The shared properties
    // are checked here, so callers compare strengths only; the list is empty when no valve shake
    // was sent.
    std::vector<float> strengths;
    for (const CameraShakePacket* shake : sentMessages<CameraShakePacket>()) {
        if (shake->name == "valves") {
            EXPECT_EQ(shake->duration, 0.0f);
            EXPECT_EQ(shake->attenuation, CAMERA_SHAKE_ATTENUATION);
            EXPECT_TRUE(shake->isForLocalClient());
            strengths.push_back(shake->strength);
        }
    }
    return strengths;
}

// A machine of tag 1: a part between two valves, Pim and Lox stepping onto the valves together.
struct TwoValveMachine : MachineScene
{
    // The base scene is built first, so the grid is ready here. The part is added before the
    // valves and so gets the lowest id of the group. Pim and Lox start above the centres of the
    // valves, whose top edges are at 9.
    TwoValveMachine()
    {
        part = addPart(Vector2(25.0f, 5.0f), Vector2(3.0f, 2.0f), 1);
        left = addValve(Vector2(20.0f, 10.0f), Vector2(4.0f, 2.0f), 1);
        right = addValve(Vector2(30.0f, 10.0f), Vector2(4.0f, 2.0f), 1);
        pim = addCharacter(grid.level(), Vector2(20.0f, 7.0f), 0);
        lox = addCharacter(grid.level(), Vector2(30.0f, 7.0f), 1);
    }
    // Frames of 0.05 s until the authority announces the explosion: the frame's number, or 0 when none
    // came within the frames.
    int framesUntilAnnounced(int limit)
    {
        // Checks after every frame because an announcement shows only in the frame that sent it.
        // The count starts at this call, not at the start of the scene.
        for (int frame = 1; frame <= limit; ++frame) {
            frames(1);
            if (!sentMessages<MachineDestroyedPacket>().empty()) {
                return frame;
            }
        }
        return 0;
    }

    ServerMachine* part;
    ServerValve* left;
    ServerValve* right;
    TouchingCharacter* pim;
    TouchingCharacter* lox;
};

TEST(MachineManager, TwoValvesHeldTogetherCountDownWithAGrowingShakeAndTheAuthorityAnnouncesTheExplosionOnce)
{
    // Declared before the scene, so the role is set while the scene is built and lasts until after
    // it is gone.
    TestNetworkRole role(1, false);
    TwoValveMachine scene;
    const MachineGroup* group = manager().findGroup(1);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getMachines().size(), 1u);
    EXPECT_EQ(group->getValves().size(), 2u);
    // This id matters beyond the lookup by tag: the announcement names the group by it, and
    // destroyGroup takes it.
    EXPECT_EQ(group->getLowestId(), scene.part->getRuntimeId());

    // 0.15 s: not yet fully pressed.
    scene.frames(3);
    EXPECT_TRUE(manager().isLoopOn(MachineManager::kAmbientLoop));
    EXPECT_FALSE(manager().isLoopOn(MachineManager::kAllValvesLoop));
    EXPECT_TRUE(valveShakes().empty());
    // 0.2 s: both valves are fully pressed and the countdown starts.
    scene.frames(1);
    EXPECT_TRUE(manager().isLoopOn(MachineManager::kAllValvesLoop));
    // The loop for a single valve stays on beside the one for all valves; the second does not
    // replace the first.
    EXPECT_TRUE(manager().isLoopOn(MachineManager::kOneValveLoop));
    EXPECT_TRUE(manager().isGroupValveFullyPressed(1));
    EXPECT_EQ(static_cast<const MachinePacket&>(*scene.part->makeStatePacket()).groupValveFullyPressed, 1);
    std::vector<float> strengths = valveShakes();
    ASSERT_EQ(strengths.size(), 1u);
    // The frame that completes the press already counts as one step of the countdown: 0.05 / 0.75
    // is 1/15, which gives 0.2 + 1.2 / 15 = 0.28.
    EXPECT_NEAR(strengths[0], 0.2f + 1.2f * 0.05f / 0.75f, 1e-5f);

    int announcedAt = 0;
    float lastStrength = strengths[0];
    // Starts at 5 because four frames have already run, so announcedAt counts from the start of
    // the scene.
    for (int frame = 5; frame <= 40 && announcedAt == 0; ++frame) {
        scene.frames(1);
        strengths = valveShakes();
        // Two valves are held, yet the group sends one shake per frame, the frame of the
        // announcement included.
        ASSERT_EQ(strengths.size(), 1u);
        EXPECT_GE(strengths[0], lastStrength);
        lastStrength = strengths[0];
        if (!sentMessages<MachineDestroyedPacket>().empty()) {
            announcedAt = frame;
        }
    }
    // 0.75 s of countdown after frame 4 (within a step of float rounding).
    EXPECT_GE(announcedAt, 18);
    // The countdown takes 0.75 / 0.05 = 15 steps and frame 4 was the first, so the last is frame
    // 18. Frame 19 is allowed because the summed steps may end just below the full time.
    EXPECT_LE(announcedAt, 19);
    // Full progress gives 0.2 + 1.2 = 1.4, reached in the frame of the announcement.
    EXPECT_FLOAT_EQ(lastStrength, 1.4f);
    const auto destroyed = sentMessages<MachineDestroyedPacket>();
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0]->group, scene.part->getRuntimeId());
    // The mean of the three components' centres, about 24.83. The part was asked for at 25 but
    // counts as 24.5.
    EXPECT_FLOAT_EQ(destroyed[0]->x, (24.5f + 20.0f + 30.0f) / 3.0f);
    EXPECT_FALSE(destroyed[0]->isForLocalClient());
    const auto shakes = sentMessages<CameraShakePacket>();
    // The last valve shake goes out in the same frame, so the explosion's shake is picked out by
    // its empty name.
    const auto explosion =
        std::find_if(shakes.begin(), shakes.end(), [](auto* s) { return s->name.empty(); });
    ASSERT_NE(explosion, shakes.end());
    EXPECT_EQ((*explosion)->strength, MACHINE_EXPLOSION_CAMERA_SHAKE);
    EXPECT_EQ((*explosion)->duration, MACHINE_EXPLOSION_CAMERA_SHAKE_TIME);
    EXPECT_EQ((*explosion)->attenuation, MACHINE_EXPLOSION_CAMERA_SHAKE_ATTENUATION);
    EXPECT_TRUE((*explosion)->isForLocalClient());

    // Until the message is applied the machine stands, dead, and is never announced again.
    EXPECT_EQ(scene.framesUntilAnnounced(20), 0);
    // A single remembered id confirms that the group was not announced a second time.
    EXPECT_EQ(manager().getDestroyedGroupIds().size(), 1u);
}

TEST(MachineManager, ReleasingAValveResetsTheCountdownAndTheNextHoldNeedsTheFullTime)
{
    TwoValveMachine scene;
    // Both fully pressed at frame 4, then 0.7 s of countdown.
    scene.frames(17);
    // Frames 4 to 17 are 14 of the 15 steps, so one more frame would bring the explosion. That
    // makes the release below the latest one that can still stop it.
    ASSERT_NEAR(manager().findGroup(1)->getDeathProgress(), 14.0f / 15.0f, 1e-4f);
    ASSERT_TRUE(sentMessages<MachineDestroyedPacket>().empty());
    // The right valve spans 28 to 32, so 45 is well clear of it.
    scene.lox->physics().teleport(45.0f, 7.0f);
    scene.frames(1);
    // One frame without all valves held drops the progress to zero at once; it does not run down
    // slowly.
    EXPECT_EQ(manager().findGroup(1)->getDeathProgress(), 0.0f);
    EXPECT_FALSE(manager().isLoopOn(MachineManager::kAllValvesLoop));
    // Pim still holds his valve: its shake goes on, from the weakest.
    EXPECT_EQ(valveShakes(), std::vector<float>{MACHINE_CAMERA_SHAKE_MIN});
    scene.lox->physics().teleport(30.0f, 7.0f);
    const int announcedAt = scene.framesUntilAnnounced(30);
    // Fully pressed again in the first frame, which starts the 15 frames of countdown.
    EXPECT_GE(announcedAt, 15);
    // The fresh count needs 15 frames again. Had any of the earlier 14 steps been kept, the
    // announcement would come sooner.
    EXPECT_LE(announcedAt, 16);
}

TEST(MachineManager, AValveShortOfFullyPressedCountsAsNotPressed)
{
    MachineScene scene;
    scene.addPart(Vector2(25.0f, 5.0f), Vector2(3.0f, 2.0f), 1);
    ServerValve* valve = scene.addValve(Vector2(20.0f, 10.0f), Vector2(4.0f, 2.0f), 1);
    addCharacter(scene.grid.level(), Vector2(20.0f, 7.0f), 0);
    // One long frame is enough: a full press takes 0.2 s, so 0.198 s gives 0.99, just under the
    // threshold.
    scene.frames(1, 0.198f);
    ASSERT_FLOAT_EQ(valve->getPressedAmount(), 0.99f);
    const MachineGroup* group = manager().findGroup(1);
    EXPECT_FALSE(group->anyValveFullyPressed());
    EXPECT_FALSE(group->allValvesFullyPressed());
    EXPECT_FALSE(manager().isLoopOn(MachineManager::kOneValveLoop));
    EXPECT_FALSE(manager().isLoopOn(MachineManager::kAllValvesLoop));
    EXPECT_TRUE(valveShakes().empty());
}

TEST(MachineManager, OnThePeerTheCountdownLoopsAndShakesRunButNothingIsAnnounced)
{
    TestNetworkRole role(1, true);
    TwoValveMachine scene;
    // Forty frames are 2 s, about twice the 0.9 s after which the authority announces.
    EXPECT_EQ(scene.framesUntilAnnounced(40), 0);
    // Nothing resets the progress here, so it may pass 1, while the shake stays at its maximum.
    EXPECT_GE(manager().findGroup(1)->getDeathProgress(), 1.0f);
    EXPECT_TRUE(manager().isLoopOn(MachineManager::kAllValvesLoop));
    const std::vector<float> strengths = valveShakes();
    ASSERT_EQ(strengths.size(), 1u);
    EXPECT_FLOAT_EQ(strengths[0], MACHINE_CAMERA_SHAKE_MAX);
    EXPECT_TRUE(manager().getDestroyedGroupIds().empty());
}

TEST(MachineManager, MachinesWithoutValvesExplodeOnTheirOwnAndTheOldestOfElevenAnnouncedIdsIsForgotten)
{
    MachineScene scene;
    std::vector<int32_t> ids;
    // The parts are 2 wide and stand 4 apart, so they do not touch, and each has a tag of its own
    // and so forms its own group.
    for (int32_t tag = 1; tag <= 11; ++tag) {
        ids.push_back(
            scene.addPart(Vector2(4.0f * float(tag), 5.0f), Vector2(2.0f, 2.0f), tag)->getRuntimeId());
    }
    // All eleven count down together and are announced in one frame, in tag order.
    std::vector<int32_t> announced;
    // Stops at the first frame with an announcement, so the comparison with all eleven ids holds
    // only if they came together.
    for (int frame = 0; frame < 30 && announced.empty(); ++frame) {
        scene.frames(1);
        for (const MachineDestroyedPacket* packet : sentMessages<MachineDestroyedPacket>()) {
            announced.push_back(packet->group);
        }
    }
    EXPECT_EQ(announced, ids);
    const std::deque<int32_t>& remembered = manager().getDestroyedGroupIds();
    // Ten ids are remembered. The eleventh pushes out the first, that of tag 1, and leaves those
    // of tags 2 to 11 in order.
    EXPECT_EQ(std::vector<int32_t>(remembered.begin(), remembered.end()),
              std::vector<int32_t>(ids.begin() + 1, ids.end()));
}

TEST(MachineManager, DestroyingAGroupKillsItsComponentsHereAndTheEmptyGroupGoesWithItsLoops)
{
    TestNetworkRole role(1, false);
    TwoValveMachine scene;
    scene.frames(4);
    ASSERT_TRUE(manager().isLoopOn(MachineManager::kOneValveLoop));
    // Read now because the part is gone after the destruction, and scene.part must not be followed
    // then.
    const int32_t partId = scene.part->getRuntimeId();
    // An id that belongs to no group has to leave the existing one alone.
    manager().destroyGroup(partId + 1000);
    scene.frames(1);
    ASSERT_NE(Server::getInstance().findObject(partId), nullptr);

    manager().destroyGroup(partId);
    scene.frames(1);
    EXPECT_EQ(Server::getInstance().findObject(partId), nullptr);
    // This cell lay under the part and the next one under the left valve; destroyed components
    // must clear the cells they filled.
    EXPECT_EQ(scene.cellKind(24, 4), 0);
    EXPECT_EQ(scene.cellKind(20, 9), 0);
    for (const DestructionPacket* removal : sentMessages<DestructionPacket>()) {
        EXPECT_TRUE(removal->isForLocalClient());
    }
    // The emptied group and its loops are checked one frame after its components have gone.
    scene.frames(1);
    EXPECT_EQ(manager().getGroupCount(), 0u);
    EXPECT_FALSE(manager().isLoopOn(MachineManager::kAmbientLoop));
    EXPECT_FALSE(manager().isLoopOn(MachineManager::kOneValveLoop));
    EXPECT_FALSE(manager().isLoopOn(MachineManager::kAllValvesLoop));
}

TEST(MachineManager, TheBuildSoundPlaysOncePerRowUntilCleared)
{
    MachineScene scene;
    // Drops what building the scene queued, so that only the sounds asked for below are compared.
    Server::getInstance().clearOutgoingMessages();
    manager().clearBuildSounds();
    manager().playBuildSound(3, 7);
    manager().playBuildSound(4, 7);
    manager().playBuildSound(3, 8);
    manager().clearBuildSounds();
    manager().playBuildSound(3, 7);
    // A step of no length runs the server without letting time pass.
    Server::getInstance().update(0.0f);
    const uint32_t build = uint32_t(SoundEffect::MachBuild);
    // Four requests give three sounds: one of the first three falls on a row already heard, while
    // the last repeats the first and plays because of the clearing.
    EXPECT_EQ(sentSounds(), (std::vector<uint32_t>{build, build, build}));
}

} // namespace
