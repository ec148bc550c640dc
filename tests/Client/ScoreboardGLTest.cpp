#include "ScoreboardTestSupport.h"

#include "Client/LimboScoreboard.h"
#include "Client/Scoreboard.h"
#include "Client/SpeechBubble.h"
#include "Client/TTFText.h"
#include "Client/TrinkScoreBoard.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Foundation/StringUtils.h"
#include "Foundation/Timer.h"

#include "../support/ConstantOverride.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TestSupport::ConstantOverride;

// Per channel: room for rounding differences between Mesa versions, far below what a misplaced piece
// or a wrong alpha gives.
constexpr int kTolerance = 6;

class ScoreboardPictures : public ScoreboardTest::ScoreboardWorld
{
protected:
    void expectGolden(const std::string& name, const GLTest::RgbImage& image)
    {
        const std::string verdict = GLTest::compareWithGolden(name, image, kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
    }

    // The shipped colours of the frame and the players.
    const ConstantOverride<std::string> frameColour{SCOREMAN_SCOREBOARD_COLOR, "2e2a5c"};
    const ConstantOverride<std::string> pimColour{LEVELMAN_LIMBO_SCOREBOARD_PIM_COLOR, "f2826b"};
    const ConstantOverride<std::string> loxColour{LEVELMAN_LIMBO_SCOREBOARD_LOX_COLOR, "3fb8ad"};
};

bool runUntil(Scoreboard& board, int32_t state, float dt)
{
    for (int i = 0; i < 400 && board.getState() != state; ++i) {
        board.update(dt);
    }
    return board.getState() == state;
}

} // namespace

// A diamond board of each side through its stages: rising and fading in, opening (the triangles
// closing on the band), the counts fading in, shown, and fading out. The side-1 board stands on the
// left, the mirrored side-0 board upside down on the right.
TEST_F(ScoreboardPictures, ADiamondBoardOnBothSides)
{
    seedRandom(5);
    Scoreboard upright(nullptr);
    Scoreboard mirrored(nullptr);
    for (Scoreboard* board : {&upright, &mirrored}) {
        board->setCounts(12, 30);
        board->setContentColour(Vectormath::Aos::Vector3(1.0f, 1.0f, 1.0f));
        board->setOwnerSize(Vector2(4.0f, 10.0f));
    }
    upright.show(-8.0f, 30.0f, 1);
    mirrored.show(8.0f, -30.0f, 0);
    struct Stage
    {
        const char* golden;
        // Seconds after the show, in frames of 0.05 s.
        int frames;
        int32_t state;
    };
    const Stage kStages[] = {
        {"scoreboard_rising", 10, Scoreboard::kFadingIn},
        {"scoreboard_opening", 35, Scoreboard::kOpening},
        {"scoreboard_content", 54, Scoreboard::kContentFadingIn},
        {"scoreboard_shown", 70, Scoreboard::kShown},
    };
    int done = 0;
    for (const Stage& stage : kStages) {
        SCOPED_TRACE(stage.golden);
        for (; done < stage.frames; ++done) {
            upright.update(0.05f);
            mirrored.update(0.05f);
        }
        ASSERT_EQ(upright.getState(), stage.state);
        ASSERT_EQ(mirrored.getState(), stage.state);
        expectGolden(stage.golden, frame(Vector2(0.0f, 3.0f), 32.0f));
    }
    upright.hide();
    mirrored.hide();
    upright.update(0.06f);
    mirrored.update(0.06f);
    ASSERT_EQ(upright.getState(), Scoreboard::kFadingOut);
    expectGolden("scoreboard_fading", frame(Vector2(0.0f, 3.0f), 32.0f));
}

// Trink boards show the found drop filled and the missing one dashed, each in its player's colour.
TEST_F(ScoreboardPictures, TrinkBoardsFoundAndMissing)
{
    seedRandom(5);
    Scoreboard found(nullptr);
    Scoreboard missing(nullptr);
    found.setTrinkMode();
    found.setTrinkCollected(true);
    found.setContentColour(hexToColor("f2826b"));
    missing.setTrinkMode();
    missing.setContentColour(hexToColor("3fb8ad"));
    found.show(-8.0f, 30.0f, 1);
    missing.show(8.0f, 30.0f, 1);
    ASSERT_TRUE(runUntil(found, Scoreboard::kShown, 0.05f));
    ASSERT_TRUE(runUntil(missing, Scoreboard::kShown, 0.05f));
    expectGolden("scoreboard_trink", frame(Vector2(0.0f, 9.4f), 32.0f));
}

// Both players beside a level-select character: Pim's board at the base, Lox's stacked above it.
TEST_F(ScoreboardPictures, AStackedLimboPair)
{
    seedRandom(5);
    LimboScoreboard pair(0.0f, -10.0f, 1);
    pair.setCollectedCount(0, 4);
    pair.setCollectedCount(1, 9);
    pair.setEncounteredCount(0);
    placePlayer(0, {1.0f, -10.0f});
    placePlayer(1, {-1.0f, -10.0f});
    for (int i = 0; i < 40; ++i) {
        pair.update(0.05f);
    }
    ASSERT_EQ(pair.getBoardState(1), PlayerScoreboards::kBoardShown);
    expectGolden("scoreboard_limbo_pair", frame(Vector2(0.0f, -30.0f), 32.0f));
}

// TrueType texts anchored at their left, centre and right edge under one another, each centred
// vertically on its line.
TEST_F(ScoreboardPictures, TrueTypeTextAtThreeAlignments)
{
    TTFText left(MENU_DEFAULTS_FONT, L"Left", Vector2(0.0f, -0.5f), 5.0f, hexToColor("f2826b"));
    TTFText centre(MENU_DEFAULTS_FONT, L"Mid", Vector2(0.0f, 0.0f), 5.0f, hexToColor("ffffff"));
    TTFText right(MENU_DEFAULTS_FONT, L"Right", Vector2(0.0f, 0.5f), 5.0f, hexToColor("3fb8ad"));
    left.setAlignment(0, 1);
    centre.setAlignment(1, 1);
    right.setAlignment(2, 1);
    expectGolden("ttftext_alignments", frame(Vector2(0.0f, 0.0f), 32.0f, 1));
}

// A line of Lox's halfway through its fade-in.
TEST_F(ScoreboardPictures, ASpeechBubbleHalfwayThroughItsFade)
{
    const ConstantOverride<std::string> speech(DEMO_SPEECH_COLOR_2, "86d8cf");
    SpeechBubble bubble;
    bubble.setSpeaker(1);
    bubble.say(L"Over here!", Vector2(7.0f, 27.0f), true);
    TimerManager::getInstance().update(0.5f);
    bubble.update();
    expectGolden("speech_bubble_fading", frame(Vector2(0.0f, 0.0f), 32.0f));
}
