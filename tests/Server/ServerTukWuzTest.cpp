/*
 * Drives the character with index 2, the wuz, through dormant, active and crowned by feeding pad
 * input and frames to a TukScene, then reads its state back through the character, the grid's
 * music counters and the sent sound packets. Waking needs the camera to show the wuz and its own
 * pad to give input. Crowning ends the active state for good, and the music is stopped once, by
 * the crowning or by the removal, whichever comes first.
 */
#include "Server/ServerTuk.h"

#include "EnemyTestSupport.h"
#include "TukScene.h"

#include "Foundation/Constants.h"
#include "Networking/SoundPackets.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(ServerTuk, WuzWakesOnItsPlayersFirstInputOnScreen)
{
    TukScene scene;
    CameraAt camera(500.0f);
    ServerTuk* wuz = scene.spawn(2, 100.0f);
    ASSERT_LT(100.0f, camera.camera.getVisibleRect().getLeft());
    scene.pad(2).jumpUp = 1;
    scene.frames(3);
    EXPECT_FALSE(wuz->isWuzActive());
    EXPECT_EQ(scene.grid.getWuzMusicStarts(), 0);

    scene.pad(2).jumpUp = 0;
    camera.camera.setPosition(Vector2(100.0f, 0.0f));
    scene.frames(3);
    EXPECT_FALSE(wuz->isWuzActive());
    const struct
    {
        const char* name;
        float moveX;
        uint8_t jumpDown;
    } inputs[] = {{"down jump", 0.0f, 1}, {"stick", 0.5f, 0}};
    // Both inputs go to the same wuz, so the first wakes it and the second checks that more input
    // does not start the music again.
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        scene.pad(2).moveX = input.moveX;
        scene.pad(2).jumpDown = input.jumpDown;
        scene.frames(3);
        EXPECT_TRUE(wuz->isWuzActive());
        EXPECT_EQ(scene.grid.getWuzMusicStarts(), 1);
    }
    // Once awake it runs.
    EXPECT_GT(wuz->getVelocity().x, 0.0f);
}

TEST(ServerTuk, WuzIsCrownedOnceAndThenStandsApart)
{
    TukScene scene;
    RecordingRewards rewards;
    CameraAt camera(100.0f);
    ServerTuk* wuz = scene.spawn(2, 100.0f);
    scene.pad(2).moveX = 1.0f;
    scene.frames(2);
    ASSERT_TRUE(wuz->isWuzActive());
    // Drops what spawning and waking sent, so the count below covers the crowning alone.
    Server::getInstance().clearOutgoingMessages();
    wuz->crownWuz();
    // The second call must add nothing: one sound, one reward, one music stop.
    wuz->crownWuz();
    scene.frames(1);
    size_t crownSounds = 0;
    for (const auto* sound : sentMessages<StandardSoundPacket>()) {
        crownSounds += sound->sound == 40 ? 1 : 0;
    }
    EXPECT_EQ(crownSounds, 1u);
    EXPECT_EQ(rewards.unlocked, std::vector<int32_t>{REWARDS_KING_WUZ_ID});
    EXPECT_TRUE(wuz->isWuzCrowned());
    EXPECT_FALSE(wuz->isWuzActive());
    EXPECT_EQ(scene.grid.getWuzMusicStops(), 1);
    for (int32_t type = 0; type < 16; ++type) {
        EXPECT_FALSE(wuz->isSolidAgainst(type)) << type;
        EXPECT_FALSE(wuz->touches(type)) << type;
    }
    // Its player no longer moves it: held full right, it only brakes.
    const float crownedSpeed = wuz->getVelocity().x;
    scene.frames(30);
    EXPECT_FLOAT_EQ(wuz->getBox()->getAcceleration(0), 0.0f);
    EXPECT_LT(wuz->getVelocity().x, crownedSpeed * 0.01f);
    EXPECT_FALSE(wuz->isWuzActive());
}

TEST(ServerTuk, OnlyAnActiveWuzStopsItsMusicWhenItGoes)
{
    const struct
    {
        const char* name;
        bool wake;
        bool crown;
        int32_t stops;
    } cases[] = {
        {"dormant", false, false, 0},
        {"active", true, false, 1},
        {"crowned", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TukScene scene;
        CameraAt camera(100.0f);
        ServerTuk* wuz = scene.spawn(2, 100.0f);
        scene.pad(2).moveX = c.wake ? 1.0f : 0.0f;
        scene.frames(1);
        if (c.crown) {
            wuz->crownWuz();
        }
        // In the crowned case the one stop already came from crownWuz, so the removal must not add
        // another.
        Server::getInstance().getCollection()->remove(wuz);
        scene.frames(1);
        EXPECT_EQ(scene.grid.getWuzMusicStops(), c.stops);
    }
}

TEST(ServerTuk, OnlineWuzLeavesInTheFirstFrame)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        TukScene scene;
        TestNetworkRole role(mode, false);
        // Built by hand because TukScene::spawn runs a frame itself and returns a pointer, which
        // would be no use once the wuz has left.
        auto made = std::make_unique<ServerTuk>(scene.grid.level(), 2, 100.0f, 20.0f, -1, true);
        // Read before ownership moves to the world; afterwards the object is looked up by id,
        // since in mode 1 it is gone.
        const int32_t id = made->getRuntimeId();
        joinWorld(std::move(made));
        scene.frames(2);
        EXPECT_EQ(Server::getInstance().findObject(id) == nullptr, mode == 1);
    }
}


} // namespace
