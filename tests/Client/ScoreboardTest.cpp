#include "ScoreboardTestSupport.h"

#include "../support/ConstantOverride.h"

#include "Client/Client.h"
#include "Client/DiamondScoreBoard.h"
#include "Client/DiamondSection.h"
#include "Client/Scoreboard.h"
#include "Client/Sprite.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Presentation/Camera.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/TextSprite.h"

#include "render/PTexture.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ScoreboardTest::floatParameter;
using ScoreboardTest::RecordingCallback;
using TestSupport::ConstantOverride;
using Vectormath::Aos::Matrix4;

// Exact in binary, so the default stage times end on frame boundaries.
constexpr float kFrame = 0.25f;

// Width, band height and triangle height at the default scale.
constexpr float kW = 16.0f * 0.8f;
constexpr float kQ = 12.0f * 0.8f;
constexpr float kT = 8.0f * 0.8f;

// The states a sign passes through while it is updated frames times, each state once.
std::vector<int32_t> runStates(Scoreboard& board, int frames, float dt)
{
    std::vector<int32_t> states;
    for (int i = 0; i < frames; ++i) {
        board.update(dt);
        if (states.empty() || states.back() != board.getState()) {
            states.push_back(board.getState());
        }
    }
    return states;
}

// Updates the sign until it reaches the state; false when it does not within the frames.
bool runUntil(Scoreboard& board, int32_t state, float dt, int frames = 400)
{
    for (int i = 0; i < frames && board.getState() != state; ++i) {
        board.update(dt);
    }
    return board.getState() == state;
}

std::string textOf(const TextSprite* text)
{
    if (text == nullptr) {
        return "(none)";
    }
    const std::wstring wide = text->getText();
    return std::string(wide.begin(), wide.end());
}

using ScoreboardLogic = ScoreboardTest::ScoreboardWorld;

} // namespace

// With a fixed seed the sign runs through every state on the default timings, notifies its owner
// once it has opened and once it has gone, and lands where its offsets put it.
TEST_F(ScoreboardLogic, RunsItsTimelineAndNotifiesItsOwner)
{
    seedRandom(7);
    RecordingCallback owner;
    Scoreboard board(&owner);
    seedRandom(7);
    Scoreboard twin(nullptr);
    EXPECT_EQ(board.getBobDuration(), twin.getBobDuration()) << "one seed, one bob duration";
    EXPECT_GE(board.getBobDuration(), 2.0f);
    EXPECT_LE(board.getBobDuration(), 3.0f);

    board.setOwnerSize(Vector2(4.0f, 10.0f));
    board.show(10.0f, -20.0f, 1);
    EXPECT_EQ(board.getState(), Scoreboard::kFadingIn);
    EXPECT_EQ(board.getPosition(), Vector2(10.0f - kW / 2.0f, -20.0f - 26.0f));

    struct Step
    {
        int frames;
        int32_t state;
    };
    // Fade-in 1 s, opening 1.5 s, content 0.5 s, then one frame to tell the owner.
    const Step kSteps[] = {{3, 1}, {1, 2}, {5, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 5}};
    int frame = 0;
    bool checkedOpen = false;
    for (const Step& step : kSteps) {
        for (int i = 0; i < step.frames; ++i) {
            board.update(kFrame);
        }
        frame += step.frames;
        SCOPED_TRACE(testing::Message() << "after frame " << frame);
        EXPECT_EQ(board.getState(), step.state);
        if (step.state == 3 && !checkedOpen) {
            checkedOpen = true;
            // Opened: risen to the end position and pulled up by half the band.
            EXPECT_NEAR(board.getPosition().y, -20.0f - 14.0f - 5.0f - kT + kQ / 2.0f, 1e-4f);
            const Vectormath::Aos::Vector3 root = board.getRootNode()->getLocalMatrix().getTranslation();
            EXPECT_NEAR(root.getY(), -board.getPosition().y, 1e-6f);
            EXPECT_NEAR(board.getSection(0)->getPosition().y, -kQ / 2.0f, 1e-5f);
            EXPECT_NEAR(board.getSection(2)->getPosition().y, kQ / 2.0f, 1e-5f);
            EXPECT_NEAR(board.getSection(1)->getNode()->getLocalMatrix().getElem(1, 1), 0.0f, 1e-6f);
        }
    }
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], std::make_pair(&board, true));
    const Ruviv::PShaderInstance* piece = board.getSection(1)->getShaderInstance();
    EXPECT_FLOAT_EQ(floatParameter(piece, "alpha"), 1.0f);
    EXPECT_FLOAT_EQ(floatParameter(piece, "alpha2"), 1.0f);
    EXPECT_FLOAT_EQ(board.getIcon()->getTint().getW(), 1.0f);

    board.hide();
    EXPECT_EQ(runStates(board, 2, kFrame), (std::vector<int32_t>{Scoreboard::kHidden}));
    EXPECT_FALSE(board.isShown());
    ASSERT_EQ(owner.calls.size(), 2u);
    EXPECT_EQ(owner.calls[1], std::make_pair(&board, false));
    EXPECT_EQ(board.getSection(0)->getNode()->getParent(), nullptr) << "the pieces leave the scene";
    EXPECT_EQ(board.getIcon()->getNode()->getParent(), nullptr);
}

// Showing again releases the pieces, sprites and texts of the last show: the layer and the main render
// database hold as many nodes and shader instances as after one show, and none once the sign is gone.
TEST_F(ScoreboardLogic, AShowAgainLeavesNothingBehind)
{
    const size_t layerBefore = countObjects(particleLayer());
    const size_t mainBefore = countObjects(getMainRenderDatabase());
    {
        Scoreboard board(nullptr);
        board.setCounts(4, 12);
        board.show(0.0f, -10.0f, 1);
        ASSERT_NE(board.getSection(0)->getNode(), nullptr);
        ASSERT_NE(board.getIcon()->getNode(), nullptr);
        ASSERT_FALSE(board.getCollectedText()->getNodes().empty());
        const size_t layerShown = countObjects(particleLayer());
        const size_t mainShown = countObjects(getMainRenderDatabase());
        EXPECT_GT(layerShown, layerBefore);
        EXPECT_GE(mainShown, mainBefore + 3) << "each piece has an instance of its own";
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(runUntil(board, Scoreboard::kContentFadingIn, 0.1f));
            board.show(0.0f, -10.0f, i % 2);
            EXPECT_EQ(countObjects(particleLayer()), layerShown) << "show " << i + 2;
            EXPECT_EQ(countObjects(getMainRenderDatabase()), mainShown) << "show " << i + 2;
        }
    }
    EXPECT_EQ(countObjects(particleLayer()), layerBefore);
    EXPECT_EQ(countObjects(getMainRenderDatabase()), mainBefore);
}

// The counts are read when the content is built: a change while shown waits for the next show; no
// encountered diamonds read "?", none collected "0".
TEST_F(ScoreboardLogic, CountsReachTheSignAtTheNextShow)
{
    Scoreboard board(nullptr);
    board.setCounts(0, 0);
    board.show(0.0f, -10.0f, 1);
    EXPECT_EQ(textOf(board.getCollectedText()), "0");
    EXPECT_EQ(textOf(board.getEncounteredText()), "?");
    board.setCounts(5, 9);
    ASSERT_TRUE(runUntil(board, Scoreboard::kShown, 0.1f));
    EXPECT_EQ(textOf(board.getCollectedText()), "0");
    EXPECT_EQ(textOf(board.getEncounteredText()), "?");
    board.setEncounteredCount(31);
    board.show(0.0f, -10.0f, 1);
    EXPECT_EQ(textOf(board.getCollectedText()), "5");
    EXPECT_EQ(textOf(board.getEncounteredText()), "31");
}

// A trink sign builds only its icon, found or missing as the flag stood at the show, and fades it
// like the counts.
TEST_F(ScoreboardLogic, TrinkModeBuildsOnlyTheIcon)
{
    struct Case
    {
        bool found;
        const char* texture;
    };
    const Case kCases[] = {{true, "scoreboard_icon_secret_found.png"},
                           {false, "scoreboard_icon_secret_missing.png"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.texture);
        RecordingCallback owner;
        Scoreboard board(&owner);
        board.setTrinkMode();
        board.setTrinkCollected(c.found);
        board.show(0.0f, -10.0f, 1);
        ASSERT_NE(board.getIcon(), nullptr);
        ASSERT_NE(board.getIcon()->getTexture(), nullptr);
        EXPECT_STREQ(board.getIcon()->getTexture()->getName(), c.texture);
        EXPECT_EQ(board.getDivider(), nullptr);
        EXPECT_EQ(board.getCollectedText(), nullptr);
        EXPECT_EQ(board.getEncounteredText(), nullptr);
        EXPECT_EQ(board.getIcon()->getNode()->getParent(), board.getRootNode());
        EXPECT_FLOAT_EQ(board.getIcon()->getTint().getW(), 0.0f);
        ASSERT_TRUE(runUntil(board, Scoreboard::kShown, 0.1f));
        EXPECT_FLOAT_EQ(board.getIcon()->getTint().getW(), 1.0f);
        EXPECT_EQ(owner.calls.size(), 1u);
    }
}

// A hide before the sign has opened starts the fade-out at once from where the state's time stands;
// the owner hears only that the sign has gone.
TEST_F(ScoreboardLogic, AHideBeforeOpenSendsOnlyTheHiddenNotification)
{
    RecordingCallback owner;
    Scoreboard board(&owner);
    board.hide();
    EXPECT_EQ(board.getState(), Scoreboard::kHidden) << "a sign not shown ignores hide";
    board.show(0.0f, -10.0f, 1);
    board.update(0.05f);
    board.hide();
    EXPECT_EQ(board.getState(), Scoreboard::kFadingOut);
    board.update(0.01f);
    EXPECT_NEAR(floatParameter(board.getSection(0)->getShaderInstance(), "alpha"), 1.0f - 0.06f / 0.12f,
                1e-5f);
    EXPECT_NEAR(board.getIcon()->getTint().getW(), 0.5f, 1e-5f);
    EXPECT_EQ(runStates(board, 10, 0.01f).back(), Scoreboard::kHidden);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_FALSE(owner.calls[0].second);
}

// An alpha scale of 0 hides the sign but not its states: both notifications still come, and the
// opening's own parameter is not scaled.
TEST_F(ScoreboardLogic, AlphaScaleZeroStillRunsEveryState)
{
    RecordingCallback owner;
    Scoreboard board(&owner);
    board.setAlphaScale(0.0f);
    board.show(0.0f, -10.0f, 1);
    EXPECT_EQ(runStates(board, 40, kFrame), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    const Ruviv::PShaderInstance* piece = board.getSection(2)->getShaderInstance();
    EXPECT_EQ(floatParameter(piece, "alpha"), 0.0f);
    EXPECT_EQ(floatParameter(piece, "alpha2"), 1.0f);
    EXPECT_EQ(board.getIcon()->getTint().getW(), 0.0f);
    board.hide();
    board.update(kFrame);
    ASSERT_EQ(owner.calls.size(), 2u);
    EXPECT_TRUE(owner.calls[0].second);
    EXPECT_FALSE(owner.calls[1].second);
}

// Side 0 turns the root half round and offsets both positions by (W, T); side 1 leaves the root as it
// is and flips every vertical offset. A root turned by a side-0 show stays turned for a later side-1
// show.
TEST_F(ScoreboardLogic, TheSideSetsRotationAndOffsets)
{
    struct Case
    {
        int32_t side;
        Vector2 anchor;
        Vector2 start;
        // The position once opened: the end position and half the band towards the anchor's far side.
        float openY;
        float rootXX;
    };
    const Case kCases[] = {
        {0,
         {10.0f, 20.0f},
         {10.0f - kW / 2.0f + kW, 20.0f + 26.0f + kT},
         kT + 14.0f + 20.0f + 5.0f + kT - kQ / 2.0f,
         -1.0f},
        {1,
         {10.0f, -20.0f},
         {10.0f - kW / 2.0f, -20.0f - 26.0f},
         -20.0f - 14.0f - 5.0f - kT + kQ / 2.0f,
         1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side);
        Scoreboard board(nullptr);
        board.setOwnerSize(Vector2(3.0f, 10.0f));
        board.show(c.anchor.x, c.anchor.y, c.side);
        EXPECT_NEAR(board.getPosition().x, c.start.x, 1e-5f);
        EXPECT_NEAR(board.getPosition().y, c.start.y, 1e-5f);
        const Matrix4 root = board.getRootNode()->getLocalMatrix();
        EXPECT_NEAR(root.getElem(0, 0), c.rootXX, 1e-6f);
        EXPECT_NEAR(root.getElem(1, 1), c.rootXX, 1e-6f);
        ASSERT_TRUE(runUntil(board, Scoreboard::kContentFadingIn, kFrame));
        EXPECT_NEAR(board.getPosition().y, c.openY, 1e-4f);
        EXPECT_NEAR(board.getPosition().x, c.start.x, 1e-5f);
    }

    Scoreboard board(nullptr);
    board.show(0.0f, 10.0f, 0);
    board.show(0.0f, -10.0f, 1);
    const Matrix4 root = board.getRootNode()->getLocalMatrix();
    EXPECT_NEAR(root.getElem(0, 0), -1.0f, 1e-6f) << "the earlier turn is kept";
    EXPECT_NEAR(board.getPosition().x, -kW / 2.0f, 1e-5f) << "but not its offset";
}

// Once open the sign bobs: first by the scaled distance towards the side's up, then back and forth by
// the unscaled distance, between two heights that are not symmetric around its rest.
TEST_F(ScoreboardLogic, BobLegsAreFirstScaledThenUnscaled)
{
    for (int32_t side : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        seedRandom(3);
        Scoreboard board(nullptr);
        board.show(0.0f, side == 0 ? 10.0f : -10.0f, side);
        ASSERT_TRUE(runUntil(board, Scoreboard::kContentFadingIn, 0.01f));
        const float rest = board.getPosition().y;
        const float sign = side == 1 ? -1.0f : 1.0f;
        // The turning points of the height, in order.
        std::vector<float> turns;
        float last = rest;
        float direction = 0.0f;
        for (int i = 0; i < 1000; ++i) {
            board.update(0.01f);
            const float y = board.getPosition().y;
            const float d = y > last ? 1.0f : (y < last ? -1.0f : 0.0f);
            if (d != 0.0f && direction != 0.0f && d != direction) {
                turns.push_back(last);
            }
            if (d != 0.0f) {
                direction = d;
            }
            last = y;
        }
        ASSERT_GE(turns.size(), 3u);
        EXPECT_NEAR(turns[0], rest - sign * 1.6f, 2e-3f);
        EXPECT_NEAR(turns[1], turns[0] + sign * 2.0f, 2e-3f);
        EXPECT_NEAR(turns[2], turns[0], 2e-3f);
    }
}

// A move asked for before the sign has opened waits for the content's fade-in, then slides the sign
// by the offset over the movement duration and lets it bob again from there.
TEST_F(ScoreboardLogic, AMoveWaitsForTheContentAndSlidesByItsOffset)
{
    const ConstantOverride<float> still(SCOREMAN_SCOREBOARD_BOBBING_DISTANCE, 0.0f);
    Scoreboard board(nullptr);
    board.show(0.0f, -10.0f, 1);
    board.moveBy(Vector2(3.0f, 14.4f));
    ASSERT_TRUE(runUntil(board, Scoreboard::kContentFadingIn, kFrame));
    const Vector2 opened = board.getPosition();
    EXPECT_TRUE(board.isMoving());
    for (int i = 0; i < 4 && board.isMoving(); ++i) {
        board.update(kFrame / 2.0f);
    }
    EXPECT_FALSE(board.isMoving());
    EXPECT_NEAR(board.getPosition().x, opened.x + 3.0f, 1e-4f);
    EXPECT_NEAR(board.getPosition().y, opened.y + 14.4f, 1e-4f);
}

// Stages of no duration end in their first frame, and a fade-out of none ends at once, so zero
// times in the constants cannot hold a sign in one state.
TEST_F(ScoreboardLogic, StagesOfNoDurationEndInTheirFirstFrame)
{
    const ConstantOverride<float> instantMove(LEVELMAN_LIMBO_SCOREBOARD_MOVEMENT_DURATION, 0.0f);
    RecordingCallback owner;
    Scoreboard board(&owner);
    board.setTimings(0.0f, 0.0f, 0.0f, 0.0f);
    board.show(0.0f, -10.0f, 1);
    EXPECT_EQ(runStates(board, 4, 0.0f), (std::vector<int32_t>{2, 3, 4, 5}));
    const Vector2 open = board.getPosition();
    board.moveBy(Vector2(0.0f, 5.0f));
    board.update(0.0f);
    EXPECT_FALSE(board.isMoving());
    EXPECT_NEAR(board.getPosition().y, open.y + 5.0f, 1e-5f);
    board.hide();
    board.update(0.0f);
    EXPECT_EQ(board.getState(), Scoreboard::kHidden);
    EXPECT_EQ(owner.calls.size(), 2u);
}

// A level-select character's board fades with the camera's distance from its anchor, fully visible
// up to 60 units and gone from 85, and keeps running its states while invisible.
TEST_F(ScoreboardLogic, ADiamondBoardFadesWithTheCameraDistance)
{
    struct Case
    {
        float distance;
        float alpha;
    };
    const Case kCases[] = {{0.0f, 1.0f}, {60.0f, 1.0f}, {72.5f, 0.5f}, {85.0f, 0.0f}, {120.0f, 0.0f}};
    Camera& camera = *Client::getInstance().getCamera();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance);
        RecordingCallback owner;
        DiamondScoreBoard board(&owner);
        board.setAnchor(Vector2(5.0f, -3.0f));
        camera.setPosition(Vector2(5.0f + c.distance * 0.6f, -3.0f + c.distance * 0.8f));
        board.show(5.0f, -3.0f, 1);
        board.update(kFrame);
        EXPECT_NEAR(board.getAlphaScale(), c.alpha, 1e-5f);
        ASSERT_TRUE(runUntil(board, Scoreboard::kShown, kFrame));
        EXPECT_NEAR(floatParameter(board.getSection(0)->getShaderInstance(), "alpha"), c.alpha, 1e-5f);
        board.hide();
        board.update(kFrame);
        EXPECT_EQ(owner.calls.size(), 2u);
    }
}

namespace {

// An owner that shows its sign again as soon as it has gone.
class ShowAgainOwner final : public ScoreboardCallback
{
public:
    void onScoreboardShown(Scoreboard*) override {}
    void onScoreboardHidden(Scoreboard* board) override { board->show(0.0f, -10.0f, 1); }
};

} // namespace

// The fade-out takes the old content out of the scene before the owner hears of it, so content an
// owner builds again from the notification stays in the scene, and the new sign runs as a fresh one.
TEST_F(ScoreboardLogic, ContentShownAgainFromTheHiddenNotificationStays)
{
    ShowAgainOwner owner;
    Scoreboard board(&owner);
    board.show(0.0f, -10.0f, 1);
    board.hide();
    board.update(kFrame);
    EXPECT_EQ(board.getState(), Scoreboard::kFadingIn);
    EXPECT_TRUE(board.isShown());
    EXPECT_EQ(board.getSection(1)->getNode()->getParent(), board.getRootNode());
    EXPECT_EQ(board.getIcon()->getNode()->getParent(), board.getRootNode());
    ASSERT_TRUE(runUntil(board, Scoreboard::kContentFadingIn, kFrame));
    board.update(kFrame);
    EXPECT_NEAR(board.getPosition().y, -10.0f - 14.0f - kT + kQ / 2.0f, 0.1f)
        << "bobbing from where it opened";
}
