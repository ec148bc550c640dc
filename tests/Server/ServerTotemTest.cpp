/*
 * Checks when a ServerTotem sends its one score message and what that message holds. TotemScene
 * builds a world with a score count, and its frame method steps the server once, returns that
 * step's score packets and clears the list. The tests place players 0 and 1 and some level men
 * around the totem at x 100. Both players must be in range for a score, and the nearest scoreman
 * becomes its keeper.
 */
#include "Server/ServerTotem.h"

#include "EnemyTestSupport.h"
#include "LevelCharacterTestSupport.h"
#include "ScriptTestObjects.h"

#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerLevelMan.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A totem at (100, 30) in the grid's one chunk "grid", with 8 of its 10 diamonds collected (step 5).
struct TotemScene
{
    TotemScene() : grid(400, 60), game(kStartFromMenu), record(Vector2(100.0f, 30.0f), 0.0f)
    {
        grid.fillKind(0, 40, 400, 60, 1);
        client.addRecord("family_1", "levelman_1_1", Vector2(4.0f, 6.0f));
        // The total comes before the collected count: the score message later reports 10 and 8.
        game.game.getScoreHelper().setCounts("grid", 10, 8);
        totem = joinWorld(std::make_unique<ServerTotem>(grid.level(), &record));
    }
    ServerLevelMan* addLevelMan(float x, bool scoreman)
    {
        LevelManSetup setup;
        setup.position = Vector2(x, 40.0f);
        setup.scoreman = scoreman;
        // The man is given a bare pointer to his record, so the scene keeps it. Each record has
        // its own allocation and stays in place when the vector grows.
        men.push_back(levelManRecord(setup));
        return joinWorld(std::make_unique<ServerLevelMan>(grid.level(), men.back().get(), -1));
    }
    TestPlayer* addPlayer(int32_t index, const Vector2& at)
    {
        return joinWorld(std::make_unique<TestPlayer>(grid.level(), at, index));
    }
    // The score messages of the frame, which are then cleared.
    std::vector<TotemScorePacket> frame()
    {
        world.frame(kFrame);
        std::vector<TotemScorePacket> sent;
        for (TotemScorePacket* packet : sentMessages<TotemScorePacket>()) {
            // The packets are copied, because the pointers lead to messages the server owns and is
            // about to clear.
            sent.push_back(*packet);
        }
        Server::getInstance().clearOutgoingMessages();
        return sent;
    }

    ServerWorld world;
    GridLevel grid;
    LevelManClient client;
    LevelListDouble levels;
    StartedGame game;
    TotemData record;
    ServerTotem* totem;
    std::vector<std::unique_ptr<LevelManData>> men;
};

TEST(ServerTotem, ItsBoxMeetsNothingAndItsMessageCarriesTheStepOfTheCollectedShare)
{
    TotemScene scene;
    EXPECT_EQ(scene.totem->getBox()->getSize(), Vector2(TOTEM_MON_SIZE_X, TOTEM_MON_SIZE_Y));
    EXPECT_FLOAT_EQ(scene.totem->getBox()->getMass(), TOTEM_MASS);
    for (int32_t type = 0; type < 16; ++type) {
        EXPECT_FALSE(scene.totem->isSolidAgainst(type));
        EXPECT_FALSE(scene.totem->touches(type));
    }
    EXPECT_TRUE(scene.frame().empty());
    EXPECT_EQ(scene.totem->getDanceStep(), 5);
    // The step follows the share until the score.
    scene.game.game.getScoreHelper().setCounts("grid", 10, 10);
    // The totem takes up the new count in its update, so the step moves from 5 to 9 only after
    // this frame.
    scene.frame();
    auto packet = scene.totem->makeStatePacket();
    const auto& state = dynamic_cast<const TotemPacket&>(*packet);
    EXPECT_EQ(state.danceStep, 9);
    EXPECT_EQ(state.position, scene.totem->getBox()->getPosition());
}

TEST(ServerTotem, PimAndLoxBothInRangeAtAnyHeightsSendOneScoreThroughTheNearestScoreman)
{
    TotemScene scene;
    scene.levels.addLevel("grid", "11", 1);
    // This man stands at distance 0 but is passed over, as he is no scoreman. The scoremen stand
    // 30, 20 and 25 away, and the nearest is neither the first nor the last added, so the order of
    // adding cannot give the right answer by chance.
    scene.addLevelMan(100.0f, false);
    scene.addLevelMan(130.0f, true);
    ServerLevelMan* nearest = scene.addLevelMan(80.0f, true);
    scene.addLevelMan(125.0f, true);
    TestPlayer* pim = scene.addPlayer(0, Vector2(150.0f, 35.0f));
    EXPECT_TRUE(scene.frame().empty());
    // Lox at exactly the radius is not in range.
    TestPlayer* lox = scene.addPlayer(1, Vector2(100.0f + float(TOTEM_XRADIUS), 5.0f));
    EXPECT_TRUE(scene.frame().empty());
    // Half a unit nearer is enough. The height of 5 against the totem's 30 plays no part, since
    // only the distance in x counts.
    lox->getBox()->setPosition(100.0f + float(TOTEM_XRADIUS) - 0.5f, 5.0f);
    const auto sent = scene.frame();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].scoreKeeperId, uint32_t(nearest->getRuntimeId()));
    EXPECT_EQ(sent[0].done, 8);
    EXPECT_EQ(sent[0].total, 10);
    EXPECT_EQ(sent[0].danceStep, 5);
    EXPECT_EQ(sent[0].levelNumber, 1);
    EXPECT_FALSE(sent[0].isForLocalClient());
    EXPECT_TRUE(scene.totem->hasScored());
    EXPECT_EQ(scene.totem->getScoreKeeper(), nearest);
    // Never a second one, and the step stays.
    scene.game.game.getScoreHelper().setCounts("grid", 10, 10);
    // Player 0 walks about within range for 30 frames and the count is now full, yet no message
    // follows and the step stays at the 5 that was sent.
    for (int i = 0; i < 30; ++i) {
        pim->getBox()->setPosition(100.0f + float(i), 35.0f);
        EXPECT_TRUE(scene.frame().empty());
    }
    EXPECT_EQ(scene.totem->getDanceStep(), 5);
}

TEST(ServerTotem, WithoutAScoremanOrAListedChunkTheScoreNamesNoKeeperAndNoLevel)
{
    TotemScene scene;
    // The only level man is no scoreman and no addLevel call lists the chunk, so both look-ups
    // come up empty while the score is still sent.
    scene.addLevelMan(100.0f, false);
    scene.addPlayer(0, Vector2(90.0f, 35.0f));
    scene.addPlayer(1, Vector2(110.0f, 35.0f));
    const auto sent = scene.frame();
    ASSERT_EQ(sent.size(), 1u);
    // The id is unsigned, so the -1 of a missing keeper arrives as the largest 32-bit value.
    EXPECT_EQ(sent[0].scoreKeeperId, uint32_t(-1));
    EXPECT_EQ(sent[0].levelNumber, -1);
    EXPECT_EQ(scene.totem->getScoreKeeper(), nullptr);
}

TEST(ServerTotem, OfTwoScoremenAtOneDistanceTheEarlierKeepsTheScore)
{
    TotemScene scene;
    ServerLevelMan* left = scene.addLevelMan(80.0f, true);
    // Both stand 20 away from the totem, at 80 and 120. The tie goes to the one added first, so a
    // later scoreman must be strictly nearer to take over.
    scene.addLevelMan(120.0f, true);
    scene.addPlayer(0, Vector2(90.0f, 35.0f));
    scene.addPlayer(1, Vector2(110.0f, 35.0f));
    const auto sent = scene.frame();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].scoreKeeperId, uint32_t(left->getRuntimeId()));
}

} // namespace
