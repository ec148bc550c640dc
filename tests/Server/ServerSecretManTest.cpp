/*
 * Steps a ServerSecretMan through a small world and checks its box, its floating, the packet it
 * makes and when it leaves. SecretManScene supplies what the man reads: a grid that gives one
 * chunk name for every column, a client record with size and offset, and a list holding one level.
 * Each test builds its own scenes, so each starts from a cleared server.
 */
#include "Server/ServerSecretMan.h"

#include "GridLevel.h"
#include "LevelCharacterTestSupport.h"
#include "ScriptTestObjects.h"
#include "ServerTestObjects.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A grid whose columns all belong to one chunk map.
class ChunkGrid : public GridLevel
{
public:
    ChunkGrid(int32_t width, int32_t height, std::string chunk)
        : GridLevel(width, height), chunk(std::move(chunk))
    {
    }
    std::string getChunkProperty(const Level&, int32_t) override { return chunk; }

private:
    std::string chunk;
};

// A secret man leading to "s_1.txt" (code "s1"), its record 6 × 4 with an offset of 2.
struct SecretManScene
{
    explicit SecretManScene(const std::string& chunk = "chunks/w1_1_b") : grid(100, 60, chunk)
    {
        // The 2 in the name matches the index that add gives the record, and s1 below is the code
        // a test puts into unlocked to open the level.
        client.addRecord(LEVELMAN_SECRETMEN_DATA_FILE, "secretman_2", Vector2(6.0f, 4.0f), 1.0f, 2.0f);
        levels.addLevel("s_1.txt", "s1", 3);
    }
    ServerSecretMan* add(const std::string& level = "s_1.txt", int32_t facing = 1)
    {
        record = std::make_unique<SecretManData>(Vector2(50.0f, 30.0f));
        record->setLevel(level);
        record->setIndex(2);
        record->setFacing(facing);
        return joinWorld(std::make_unique<ServerSecretMan>(grid.level(), record.get(), -1));
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            world.frame(kFrame);
        }
    }

    ServerWorld world;
    ChunkGrid grid;
    LevelManClient client;
    LevelListDouble levels;
    std::unique_ptr<SecretManData> record;
};

TEST(ServerSecretMan, ItsBoxStandsBesideItsAnchorMirroredWithItAndNeverFalls)
{
    for (int32_t facing : {1, -1}) {
        SCOPED_TRACE(facing);
        SecretManScene scene;
        ServerSecretMan* man = scene.add("s_1.txt", facing);
        // The offset of 2 is mirrored by the facing, so x is 52 or 48. The box stands on its
        // anchor, so y is 30 less half its height of 4.
        EXPECT_EQ(man->getBox()->getPosition(), Vector2(50.0f + 2.0f * float(facing), 28.0f));
        EXPECT_EQ(man->getBox()->getSize(), Vector2(6.0f, 4.0f));
        EXPECT_FALSE(man->getBox()->isGravityEnabled());
        EXPECT_TRUE(man->getBox()->isImmovable());
        EXPECT_EQ(man->getSyncMode(), ServerObject::kSyncConstructed);
        auto packet = man->makeStatePacket();
        // The cast to a reference throws on any other packet type, so a wrong packet fails here.
        const auto& state = dynamic_cast<const SecretManPacket&>(*packet);
        EXPECT_EQ(state.flip, facing);
        EXPECT_EQ(state.index, 2);
        EXPECT_EQ(state.levelName, "s_1.txt");
        EXPECT_FALSE(state.limbo);
        EXPECT_NE(man->makeServerStatePacket(), nullptr);
    }
}

TEST(ServerSecretMan, ItFloatsWithinTheAmplitudeOfItsBaseAtAPeriodWithinTheBounds)
{
    for (int run = 0; run < 5; ++run) {
        SecretManScene scene;
        ServerSecretMan* man = scene.add();
        EXPECT_GE(man->getFloatPeriod(), 0.5f);
        EXPECT_LE(man->getFloatPeriod(), 3.0f);
        // Both extremes start at the base, so a man that hangs still has a swing of 0 and fails
        // the last check.
        float lowest = man->getBaseY();
        float highest = man->getBaseY();
        for (int frame = 0; frame < 600; ++frame) {
            scene.frames(1);
            const float y = man->getBox()->getPosition().y;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
        EXPECT_GE(lowest, man->getBaseY() - LEVELMAN_SECRETMAN_FLOAT_AMPLITUDE - 1e-4f);
        EXPECT_LE(highest, man->getBaseY() + LEVELMAN_SECRETMAN_FLOAT_AMPLITUDE + 1e-4f);
        // Ten seconds cover at least 3.3 radians of the wave.
        EXPECT_GT(highest - lowest, 0.9f);
    }
}

TEST(ServerSecretMan, ALevelTheListDoesNotHoldReportsNoNameAndNoRiders)
{
    SecretManScene scene;
    ServerSecretMan* man = scene.add("s_9.txt");
    auto* player = joinWorld(std::make_unique<TestPlayer>(scene.grid.level(), Vector2(50.0f, 25.0f), 0));
    man->addRider(player);
    auto packet = man->makeStatePacket();
    const auto& state = dynamic_cast<const SecretManPacket&>(*packet);
    // The player was added as a rider, yet the packet denies it, because s_9.txt is not among the
    // scene's levels.
    EXPECT_EQ(state.levelName, "");
    EXPECT_FALSE(state.hasRiders);

    // The way back is always named.
    ServerSecretMan* back = scene.add("back");
    back->addRider(player);
    auto backPacket = back->makeStatePacket();
    const auto& backState = dynamic_cast<const SecretManPacket&>(*backPacket);
    EXPECT_EQ(backState.levelName, "back");
    EXPECT_TRUE(backState.hasRiders);
}

struct LimboCase
{
    const char* name;
    const char* chunk;
    int32_t startKind;
    bool unlocked;
    bool stays;
};

TEST(ServerSecretMan, InTheLimboItGoesWhenItsLevelIsLockedUnlessTheLevelStartedFromTheStart)
{
    // The man goes only when three things meet: the chunk is the limbo, the level is locked and
    // the start kind is not kStartDeveloper. The first two rows meet them all; each of the other
    // three breaks just one.
    const LimboCase cases[] = {
        {"limbo, locked, from the hub", "chunks/w0_limbo", kStartFromHub, false, false},
        {"limbo, locked, from the menu", "chunks/w0_limbo", kStartFromMenu, false, false},
        {"limbo, locked, start kind 0", "chunks/w0_limbo", kStartDeveloper, false, true},
        {"limbo, unlocked", "chunks/w0_limbo", kStartFromMenu, true, true},
        {"another chunk, locked", "chunks/w1_1_b", kStartFromMenu, false, true},
    };
    for (const LimboCase& c : cases) {
        SCOPED_TRACE(c.name);
        SecretManScene scene(c.chunk);
        if (c.unlocked) {
            scene.levels.unlocked.insert("s1");
        }
        // The game must exist before the man is added and stepped, since its start kind decides
        // the outcome.
        StartedGame started(c.startKind);
        ASSERT_EQ(started.game.getStartKind(), c.startKind);
        ServerSecretMan* man = scene.add();
        EXPECT_EQ(man->isInLimbo(), std::string(c.chunk) == LEVEL_LIMBO);
        // The id is read before the frame, because the man may be deleted in it and the pointer
        // would then dangle.
        const int32_t id = man->getRuntimeId();
        scene.frames(1);
        EXPECT_EQ(Server::getInstance().findObject(id) != nullptr, c.stays);
    }
}

TEST(ServerSecretMan, AMissingRecordGivesAUnitBox)
{
    SecretManScene scene;
    scene.client.records.clear();
    ServerSecretMan* man = scene.add();
    EXPECT_EQ(man->getBox()->getSize(), Vector2(1.0f, 1.0f));
    // With no record the offset is 0 and the height 1, so y is 30 - 0.5 = 29.5.
    EXPECT_EQ(man->getBox()->getPosition(), Vector2(50.0f, 29.5f));
}

} // namespace
