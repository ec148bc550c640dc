#include "Play/GameState.h"
#include "Play/RespawnHelper.h"

#include "Foundation/Vector2.h"

#include "../Application/GameStateDoubles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using GameStateTest::Doubles;

// One update: the characters present (with their x), the time, and what follows.
struct Step
{
    std::optional<float> first;
    std::optional<float> second;
    float dt;
    int32_t state;
    float respawnX;
    // Calls of this update, joined by " | "; only those named by the prefixes below.
    std::string calls;
};

void runSteps(Doubles& doubles, RespawnHelper& helper, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(testing::Message() << "update " << i);
        doubles.server.players[0] =
            step.first ? std::optional<Vector2>(Vector2(*step.first, 0)) : std::nullopt;
        doubles.server.players[1] =
            step.second ? std::optional<Vector2>(Vector2(*step.second, 0)) : std::nullopt;
        size_t from = doubles.calls.lines.size();
        helper.update(step.dt);
        EXPECT_EQ(helper.getRespawnState(), step.state);
        EXPECT_FLOAT_EQ(helper.getRespawnX(), step.respawnX);
        EXPECT_EQ(doubles.calls.matching({"kill", "defeatObjects", "queue", "respawnObjectsFrom"}, from),
                  step.calls);
    }
}

TEST(RespawnHelper, PlayersLiveAndDieTogether)
{
    Doubles doubles;
    doubles.server.objectIds = {ObjectId("c", 1), ObjectId("c", 2)};
    GameState game({});
    RespawnHelper& helper = game.getRespawnHelper();
    const std::vector<Step> steps = {
        // Follows the slower player, never back.
        {40.0f, 55.0f, 0.1f, 1, 40.0f, ""},
        {35.0f, 60.0f, 0.1f, 1, 40.0f, ""},
        {70.0f, 65.0f, 0.1f, 1, 65.0f, ""},
        // One gone: the other dies a second later.
        {70.0f, std::nullopt, 0.1f, 2, 65.0f, ""},
        {70.0f, std::nullopt, 0.5f, 2, 65.0f, ""},
        {70.0f, std::nullopt, 0.5f, 2, 65.0f, "kill 0"},
        // Both gone: half a second for the enemies, then half a second less the overshoot.
        {std::nullopt, std::nullopt, 0.1f, 3, 65.0f, ""},
        {std::nullopt, std::nullopt, 0.3f, 3, 65.0f, ""},
        {std::nullopt, std::nullopt, 0.3f, 4, 65.0f, "defeatObjects"},
        {std::nullopt, std::nullopt, 0.35f, 4, 65.0f, ""},
        {std::nullopt, std::nullopt, 0.1f, 0, 65.0f,
         "queue respawn (65,110) (65,120) 1 2 0 afterDeath | respawnObjectsFrom 65, 2 ids"},
        {std::nullopt, 66.0f, 0.1f, 0, 65.0f, ""},
        {66.0f, 66.0f, 0.1f, 1, 65.0f, ""},
    };
    runSteps(doubles, helper, steps);
}

TEST(RespawnHelper, BothGoneAtOnceSkipsTheDeathTimer)
{
    Doubles doubles;
    GameState game({});
    RespawnHelper& helper = game.getRespawnHelper();
    const std::vector<Step> steps = {
        {10.0f, 20.0f, 0.1f, 1, 10.0f, ""},
        {std::nullopt, std::nullopt, 0.1f, 2, 10.0f, ""},
        {std::nullopt, std::nullopt, 0.1f, 3, 10.0f, ""},
    };
    runSteps(doubles, helper, steps);
}

TEST(RespawnHelper, DyingCharacterIsNotKilledAgain)
{
    Doubles doubles;
    GameState game({});
    RespawnHelper& helper = game.getRespawnHelper();
    doubles.server.firstState = 2;
    const std::vector<Step> steps = {
        {10.0f, 20.0f, 0.1f, 1, 10.0f, ""},
        {10.0f, std::nullopt, 1.5f, 2, 10.0f, ""},
        {10.0f, std::nullopt, 0.1f, 2, 10.0f, ""},
    };
    runSteps(doubles, helper, steps);
}

TEST(RespawnHelper, PlaygroundRespawnsOneCharacterOnTheNextUpdate)
{
    Doubles doubles;
    GameState game({});
    game.setLevel("chunks/w0_playground.tmx", kStartPlayground);
    game.update(0.0f);
    ASSERT_EQ(game.getStartKind(), kStartPlayground);
    RespawnHelper& helper = game.getRespawnHelper();
    doubles.calls.lines.clear();
    const std::vector<Step> steps = {
        {5.0f, std::nullopt, 0.1f, 1, 0.0f, ""},
        {std::nullopt, std::nullopt, 0.1f, 4, 0.0f, ""},
        {std::nullopt, std::nullopt, 0.1f, 0, 0.0f, "queue respawn (0,110) (0,120) 1 -1 0 afterDeath"},
    };
    runSteps(doubles, helper, steps);
}

TEST(RespawnHelper, StartPositionsByStartKind)
{
    Doubles doubles;
    GameState game({});
    RespawnHelper& helper = game.getRespawnHelper();
    doubles.level.respawnGrid = 10.0f;
    // The hub's first respawn position is 0; the next one from 0.01 is 10.
    helper.startAtHub();
    EXPECT_FLOAT_EQ(helper.getRespawnX(), 10.0f);
    helper.startAt(37.0f);
    EXPECT_FLOAT_EQ(helper.getRespawnX(), 30.0f);
    helper.resetRespawnX();
    EXPECT_FLOAT_EQ(helper.getRespawnX(), 0.0f);
}

// The characters fall in from beyond their floor: from above on the down side (y grows downwards),
// from below on the up side.
TEST(RespawnHelper, SpawnPointsLieBeyondTheFloorOfTheirGravitySide)
{
    struct Case
    {
        int32_t tileKind;
        const char* packet;
    };
    const Case cases[] = {
        {0, "queue respawn (0,110) (0,120) 1 2 0 fresh"},
        {1, "queue respawn (0,-90) (0,-80) 1 2 0 fresh"},
        {3, "queue respawn (0,10) (0,20) 1 2 0 fresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tileKind);
        Doubles doubles;
        GameState game({});
        doubles.level.tileKind = c.tileKind;
        // Still in state 1 from construction: not after a death.
        game.getRespawnHelper().respawnPlayers();
        EXPECT_EQ(doubles.calls.of("queue"), c.packet);
        EXPECT_EQ(game.getRespawnHelper().getRespawnState(), 0);
    }
}

} // namespace
