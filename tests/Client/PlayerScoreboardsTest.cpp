#include "ScoreboardTestSupport.h"

#include "../support/ConstantOverride.h"

#include "Client/LimboScoreboard.h"
#include "Client/Scoreboard.h"
#include "Client/Sprite.h"
#include "Client/TrinkScoreBoard.h"

#include "Foundation/Constants.h"
#include "Foundation/ProfileManager.h"
#include "Presentation/TextSprite.h"

#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using TestSupport::ConstantOverride;

constexpr float kFrame = 0.02f;
// The stack step with the default constants: 2 × 0.8 + 2 × 8 × 0.8.
constexpr float kStep = 14.4f;

class ScoreboardPairs : public ScoreboardTest::ScoreboardWorld
{
protected:
    // Updates the pair until both boards are in the state; false when they are not within the frames.
    static bool runUntilBoth(PlayerScoreboards& pair, int32_t state, int frames = 200)
    {
        for (int i = 0; i < frames && (pair.getBoardState(0) != state || pair.getBoardState(1) != state);
             ++i) {
            pair.update(kFrame);
        }
        return pair.getBoardState(0) == state && pair.getBoardState(1) == state;
    }

    // The boards hold still once open, so positions compare exactly.
    const ConstantOverride<float> still{SCOREMAN_SCOREBOARD_BOBBING_DISTANCE, 0.0f};
};

} // namespace

// Both players near in one frame: the first player's board shows at the base, the second's stacked a
// step above it at once, each in its player's colour with the first player's own count.
TEST_F(ScoreboardPairs, BothPlayersNearInOneFrameShowBaseThenStacked)
{
    LimboScoreboard pair(0.0f, -10.0f, 1);
    pair.setCollectedCount(0, 7);
    pair.setCollectedCount(1, 3);
    pair.setCollectedCount(2, 99);
    pair.setEncounteredCount(20);
    placePlayer(0, {1.0f, -10.0f});
    placePlayer(1, {-2.0f, -10.0f});
    pair.update(kFrame);
    EXPECT_EQ(pair.getBoardState(0), PlayerScoreboards::kBoardShowing);
    EXPECT_EQ(pair.getBoardState(1), PlayerScoreboards::kBoardShowing);
    EXPECT_TRUE(pair.isAtBase(0));
    EXPECT_FALSE(pair.isAtBase(1));
    EXPECT_FLOAT_EQ(pair.getStackStep(), kStep);
    EXPECT_NEAR(pair.getBoard(1).getPosition().y - pair.getBoard(0).getPosition().y, -kStep, 1e-4f);
    EXPECT_EQ(pair.getBoard(0).getCollectedText()->getText(), L"7");
    EXPECT_EQ(pair.getBoard(1).getCollectedText()->getText(), L"3");
    EXPECT_EQ(pair.getBoard(1).getEncounteredText()->getText(), L"20");
    EXPECT_NE(pair.getBoard(0).getIcon()->getTint().getX(), pair.getBoard(1).getIcon()->getTint().getX())
        << "each player's colour";
    ASSERT_TRUE(runUntilBoth(pair, PlayerScoreboards::kBoardShown));
}

// The base board going slides the stacked one down by the step into the base place; the stacked
// board going moves nothing.
TEST_F(ScoreboardPairs, TheStackedBoardSlidesIntoTheBaseWhenTheBaseGoes)
{
    struct Case
    {
        int32_t leaving;
        float slide;
    };
    const Case kCases[] = {{0, kStep}, {1, 0.0f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "player " << c.leaving << " leaves");
        LimboScoreboard pair(0.0f, -10.0f, 1);
        placePlayer(0, {1.0f, -10.0f});
        placePlayer(1, {-2.0f, -10.0f});
        ASSERT_TRUE(runUntilBoth(pair, PlayerScoreboards::kBoardShown));
        const int32_t staying = 1 - c.leaving;
        const float before = pair.getBoard(staying).getPosition().y;
        placePlayer(c.leaving, {30.0f, -10.0f});
        for (int i = 0; i < 100; ++i) {
            pair.update(kFrame);
        }
        EXPECT_EQ(pair.getBoardState(c.leaving), PlayerScoreboards::kBoardHidden);
        EXPECT_EQ(pair.getBoardState(staying), PlayerScoreboards::kBoardShown);
        EXPECT_TRUE(pair.isAtBase(staying));
        EXPECT_FALSE(pair.getBoard(staying).isMoving());
        EXPECT_NEAR(pair.getBoard(staying).getPosition().y - before, c.slide, 1e-4f);
    }
}

// A player whose slot holds a guest's profile or none gets no board, near or not: the board is not
// even updated.
TEST_F(ScoreboardPairs, AGuestOrASlotWithoutProfileGetsNoBoard)
{
    ProfileManager& profiles = ProfileManager::getInstance();
    for (PlayerProfile* profile :
         {profiles.getFirstProfileOfType(PlayerProfileType::Guest), static_cast<PlayerProfile*>(nullptr)}) {
        SCOPED_TRACE(profile != nullptr ? "guest" : "no profile");
        profiles.setPlayerProfile(1, profile);
        LimboScoreboard pair(0.0f, -10.0f, 1);
        placePlayer(0, {1.0f, -10.0f});
        placePlayer(1, {-2.0f, -10.0f});
        pair.getBoard(1).show(0.0f, -10.0f, 1);
        for (int i = 0; i < 50; ++i) {
            pair.update(kFrame);
        }
        EXPECT_EQ(pair.getBoardState(1), PlayerScoreboards::kBoardHidden);
        EXPECT_EQ(pair.getBoard(1).getState(), Scoreboard::kFadingIn) << "never updated";
        EXPECT_EQ(pair.getBoardState(0), PlayerScoreboards::kBoardShown);
    }
}

// Near means strictly within the display range horizontally, whatever the height, on the pair's world
// side.
TEST_F(ScoreboardPairs, NearIsStrictlyInRangeOnTheSameSide)
{
    struct Case
    {
        const char* name;
        Vector2 player;
        bool near;
    };
    const Case kCases[] = {
        {"inside the range", {6.49f, -10.0f}, true},
        {"far above, inside the range", {-6.0f, -200.0f}, true},
        {"exactly at the range", {6.5f, -10.0f}, false},
        {"exactly at the range on the left", {-6.5f, -10.0f}, false},
        {"on the other side", {1.0f, 10.0f}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LimboScoreboard pair(0.0f, -10.0f, 1);
        placePlayer(0, c.player);
        placePlayer(1, {50.0f, -10.0f});
        pair.update(kFrame);
        EXPECT_EQ(pair.getBoardState(0),
                  c.near ? PlayerScoreboards::kBoardShowing : PlayerScoreboards::kBoardHidden);
        EXPECT_EQ(pair.getBoardState(1), PlayerScoreboards::kBoardHidden);
    }
}

// A player leaving while the board still shows has it hidden in the frame it becomes shown; a board
// that is fading out is not shown again before it has gone.
TEST_F(ScoreboardPairs, ABoardRunsItsCycleBeforeShowingAgain)
{
    LimboScoreboard pair(0.0f, -10.0f, 1);
    placePlayer(0, {0.0f, -10.0f});
    placePlayer(1, {50.0f, -10.0f});
    pair.update(kFrame);
    placePlayer(0, {20.0f, -10.0f});
    int frames = 0;
    while (pair.getBoardState(0) == PlayerScoreboards::kBoardShowing && frames < 200) {
        pair.update(kFrame);
        ++frames;
    }
    EXPECT_EQ(pair.getBoardState(0), PlayerScoreboards::kBoardHiding);
    EXPECT_EQ(pair.getBoard(0).getState(), Scoreboard::kFadingOut) << "hidden in the frame it opened";
    placePlayer(0, {0.0f, -10.0f});
    pair.update(kFrame / 4.0f);
    EXPECT_EQ(pair.getBoardState(0), PlayerScoreboards::kBoardHiding);
    for (int i = 0; i < 20 && pair.getBoardState(0) != PlayerScoreboards::kBoardShowing; ++i) {
        pair.update(kFrame);
    }
    EXPECT_EQ(pair.getBoardState(0), PlayerScoreboards::kBoardShowing) << "shown again once gone";
}

// Trink boards stack away from the split: above the base on side 1, below it on side 0, and slide back
// by the step; limbo boards stack above on both sides.
TEST_F(ScoreboardPairs, StackingFollowsTheKindAndTheSide)
{
    struct Case
    {
        const char* name;
        bool trink;
        int32_t side;
        // The stacked board's offset from the base board, level coordinates.
        float stack;
    };
    const Case kCases[] = {
        {"trink, side 1", true, 1, -kStep},
        {"trink, side 0", true, 0, kStep},
        {"limbo, side 1", false, 1, -kStep},
        {"limbo, side 0", false, 0, -kStep},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const float y = c.side == 1 ? -10.0f : 10.0f;
        std::unique_ptr<PlayerScoreboards> pair;
        if (c.trink) {
            auto trink = std::make_unique<TrinkScoreBoard>(0.0f, y, c.side);
            trink->setTrinkCollected(0, true);
            trink->setTrinkCollected(7, true);
            pair = std::move(trink);
        } else {
            pair = std::make_unique<LimboScoreboard>(0.0f, y, c.side);
        }
        placePlayer(0, {1.0f, y});
        placePlayer(1, {-1.0f, y});
        pair->update(kFrame);
        EXPECT_NEAR(pair->getBoard(1).getPosition().y - pair->getBoard(0).getPosition().y, c.stack, 1e-4f);
        EXPECT_EQ(pair->getBoard(1).getDivider() == nullptr, c.trink);
        ASSERT_TRUE(runUntilBoth(*pair, PlayerScoreboards::kBoardShown));
        const float stacked = pair->getBoard(1).getPosition().y;
        const float base = pair->getBoard(0).getPosition().y;
        placePlayer(0, {40.0f, y});
        for (int i = 0; i < 100; ++i) {
            pair->update(kFrame);
        }
        EXPECT_NEAR(pair->getBoard(1).getPosition().y - stacked, -c.stack, 1e-4f);
        EXPECT_NEAR(pair->getBoard(1).getPosition().y, base, 1e-4f) << "in the base place";
        if (c.trink) {
            EXPECT_STREQ(pair->getBoard(0).getIcon()->getTexture()->getName(),
                         "scoreboard_icon_secret_found.png");
            EXPECT_STREQ(pair->getBoard(1).getIcon()->getTexture()->getName(),
                         "scoreboard_icon_secret_missing.png");
        }
    }
}
