/*
 * Checks a MenuDude's walking, floating, falling and looking by stepping it with update() and
 * reading its state, position and mirror. A figure normally waits beyond a corner, walks in,
 * stops, and walks out to idle again; floating and falling are started by separate calls and go
 * through states of their own. The fixture's application size gives the aspect that places the
 * corners. Waits and start corners come from the seeded random generator. World lengths turn into
 * menu units by the factor 2 / 70, and y grows downwards.
 */
#include "Menus/MenuDude.h"

#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/Random.h"

#include "framework/PApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

// An application whose drawing size the test sets; the game context hands its aspect to the figures.
class SizedApplication : public Ruviv::PApplication
{
public:
    // The constructor writes the size fields of the base class directly, so no window is opened.
    SizedApplication(uint32_t drawingWidth, uint32_t drawingHeight)
    {
        width = drawingWidth;
        height = drawingHeight;
    }
};

// The figures of a 16:9 display without a scene: their models have no nodes, so the behaviour and
// the placements run alone.
class MenuDudeTest : public testing::Test
{
protected:
    void SetUp() override { seedRandom(7); }

    // The application is declared before the context because the context is built with its
    // address, and members are constructed in declaration order.
    SizedApplication application{1280, 720};
    GameContext context{&application, 0, nullptr, "file:/nowhere"};
};

// 1280 / 720 is about 1.778, the horizontal distance from the middle of the screen to a side edge
// in menu units.
constexpr float kAspect = 1280.0f / 720.0f;
constexpr float kFrame = 0.016f;

// Updates until the figure reaches the state; false when it does not within a minute of frames.
bool runUntil(MenuDude& dude, int32_t state)
{
    // 4000 frames of 0.016 s cover 64 s. The state is read before each update, so a figure already
    // there is not moved on, and it is read once more after the last update.
    for (int frame = 0; frame < 4000; ++frame) {
        if (dude.getState() == state) {
            return true;
        }
        dude.update(kFrame);
    }
    return dude.getState() == state;
}

// Brings a new figure into the state through the operations the menu state uses.
void reach(MenuDude& dude, int32_t state)
{
    switch (state) {
    case MenuDude::kIdle:
        break;
    case MenuDude::kWaiting:
        dude.enterFromCorner(1);
        break;
    case MenuDude::kWalkingIn:
        dude.enterFromCorner(1);
        // A single update of 6 s outlasts the waiting time drawn for the figure and leaves it
        // walking in.
        dude.update(6.0f);
        break;
    // These states follow by themselves after walking in, in an order the random numbers decide,
    // so the figure simply runs until the wanted one turns up.
    case MenuDude::kWalkingOut:
    case MenuDude::kStanding:
    case MenuDude::kLookingUp:
        dude.enterFromCorner(0);
        ASSERT_TRUE(runUntil(dude, state));
        break;
    // The floating states differ by one update: startFloating alone leaves the figure starting to
    // float, and the next update makes it float.
    case MenuDude::kStartingToFloat:
        dude.startFloating(Vector2(0.5f, 0.0f));
        break;
    case MenuDude::kFloating:
        dude.startFloating(Vector2(0.5f, 0.0f));
        dude.update(kFrame);
        break;
    case MenuDude::kLanding:
        dude.startFloating(Vector2(0.5f, 0.0f));
        dude.stopFloating();
        break;
    case MenuDude::kFalling:
        dude.startFalling();
        break;
    default:
        FAIL() << state;
    }
    // A failed assertion in this helper returns from the helper alone, and the calling test
    // carries on with its own checks.
    ASSERT_EQ(dude.getState(), state);
}

TEST_F(MenuDudeTest, WalkingAwayGoesIdleFromWaitingAndOutFromEveryStateOnScreen)
{
    const struct
    {
        int32_t from;
        int32_t to;
    } cases[] = {
        {MenuDude::kIdle, MenuDude::kIdle},
        {MenuDude::kWaiting, MenuDude::kIdle},
        {MenuDude::kWalkingIn, MenuDude::kWalkingOut},
        {MenuDude::kWalkingOut, MenuDude::kWalkingOut},
        {MenuDude::kStanding, MenuDude::kWalkingOut},
        {MenuDude::kLookingUp, MenuDude::kWalkingOut},
        {MenuDude::kStartingToFloat, MenuDude::kWalkingOut},
        {MenuDude::kFloating, MenuDude::kWalkingOut},
        {MenuDude::kLanding, MenuDude::kWalkingOut},
        {MenuDude::kFalling, MenuDude::kWalkingOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        MenuDude dude(0);
        reach(dude, c.from);
        // The facing is read before walkAway() because a new walk out reverses its sign.
        const int32_t facing = dude.getFacing();
        dude.walkAway();
        EXPECT_EQ(dude.getState(), c.to);
        // Only a new walk out turns round; one already under way keeps its direction.
        const bool turned = c.to == MenuDude::kWalkingOut && c.from != MenuDude::kWalkingOut;
        EXPECT_EQ(dude.getFacing(), turned ? -facing : facing);
    }
}

TEST_F(MenuDudeTest, CornersLieBeyondTheSideEdgesInTheLowerOrUpperHalf)
{
    for (int32_t player : {0, 1}) {
        MenuDude dude(player);
        // The corner height follows from the figure's own height, so it differs by player. For
        // player 0 the height is 6.3 * 2 / 70 = 0.18, which gives y = 0.6 - 0.09 = 0.51.
        const float y = 0.6f - dude.getHeight() / 2.0f;
        const struct
        {
            int32_t corner;
            Vector2 at;
        } cases[] = {
            {0, Vector2(-kAspect - 0.3f, -y)}, {1, Vector2(kAspect + 0.3f, -y)},
            {2, Vector2(kAspect + 0.3f, y)},   {3, Vector2(-kAspect - 0.3f, y)},
            {7, Vector2(kAspect + 0.3f, y)},
        };
        // Corner 7 lies outside 0 to 3 and gives the same place as corner 2.
        for (const auto& c : cases) {
            const Vector2 p = dude.getCornerPosition(c.corner);
            EXPECT_NEAR(p.x, c.at.x, 1e-5f) << c.corner;
            EXPECT_NEAR(p.y, c.at.y, 1e-5f) << c.corner;
        }
        // Half the width plus the margin is 1.778 + 0.3 = 2.078, so a waiting figure stands beyond
        // the visible edge.
        EXPECT_NEAR(std::fabs(dude.getCornerPosition(0).x), 2.078f, 1e-3f);
    }
    EXPECT_NEAR(MenuDude(0).getHeight(), 6.3f * 2.0f / 70.0f, 1e-6f);
    EXPECT_NEAR(MenuDude(1).getHeight(), 7.6f * 2.0f / 70.0f, 1e-6f);
}

TEST_F(MenuDudeTest, AFigureWalksInFromItsCornerStopsOnScreenAndWalksOutToIdle)
{
    for (int32_t corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        MenuDude dude(corner % 2);
        dude.enterFromCorner(corner);
        EXPECT_EQ(dude.getCorner(), corner);
        ASSERT_TRUE(runUntil(dude, MenuDude::kWalkingIn));
        const Vector2 start = dude.getCornerPosition(corner);
        // Upper corners hang the figure upside down; walking goes towards the middle.
        EXPECT_EQ(dude.isUpright(), start.y > 0.0f ? 1 : 0);
        // The facing is the sign of the walking direction along x: 1 from the left side, -1 from
        // the right.
        EXPECT_EQ(dude.getFacing(), start.x < 0.0f ? 1 : -1);
        while (dude.getState() == MenuDude::kWalkingIn) {
            dude.update(kFrame);
        }
        EXPECT_TRUE(dude.getState() == MenuDude::kStanding || dude.getState() == MenuDude::kLookingUp);
        EXPECT_LT(std::fabs(dude.getPosition().x), 1.0f);
        // A frame moves the figure about 0.571 * 0.016 = 0.009, so stopping at the first positions
        // inside 1.0 leaves it well above 0.95.
        EXPECT_GT(std::fabs(dude.getPosition().x), 0.95f);
        EXPECT_FLOAT_EQ(dude.getPosition().y, start.y);

        dude.walkAway();
        while (dude.getState() == MenuDude::kWalkingOut) {
            // The figure becomes idle in the update that carries it past the corner distance, so
            // while it still walks out it has not passed that distance.
            EXPECT_LE(std::fabs(dude.getPosition().x), kAspect + 0.3f);
            dude.update(kFrame);
        }
        EXPECT_EQ(dude.getState(), MenuDude::kIdle);
        EXPECT_GT(std::fabs(dude.getPosition().x), kAspect + 0.3f);
    }
}

TEST_F(MenuDudeTest, WalkingMovesTwentyWorldUnitsASecond)
{
    MenuDude dude(0);
    reach(dude, MenuDude::kWalkingIn);
    const float x = dude.getPosition().x;
    dude.update(0.1f);
    // 20 * 2 / 70 is about 0.571 menu units a second, so a step of 0.1 s moves the figure 0.057 in
    // the direction it faces.
    EXPECT_NEAR(dude.getPosition().x - x, 20.0f * 2.0f / 70.0f * 0.1f * static_cast<float>(dude.getFacing()),
                1e-5f);
}

TEST_F(MenuDudeTest, AFloatStartedInsideTheSquareHoldsAndOneOutsideCanRestart)
{
    // The square reaches from -1 to 1 on both axes with its border included: (-1, 1) holds its
    // float, while (0, -1.01) lies outside and lets a second call replace the centre.
    const struct
    {
        Vector2 first;
        bool restarts;
    } cases[] = {
        {Vector2(0.5f, -0.5f), false},
        {Vector2(-1.0f, 1.0f), false},
        {Vector2(1.5f, 0.0f), true},
        {Vector2(0.0f, -1.01f), true},
    };
    for (const auto& c : cases) {
        MenuDude dude(1);
        dude.startFloating(c.first);
        EXPECT_EQ(dude.getState(), MenuDude::kStartingToFloat);
        // The mirror is hidden as soon as the float starts, before any update.
        EXPECT_FALSE(dude.isMirrorShown());
        EXPECT_EQ(dude.getPosition(), c.first);
        EXPECT_EQ(dude.getFloatCentre(), c.first);
        EXPECT_EQ(dude.getFloatTarget(), c.first);
        dude.update(kFrame);
        EXPECT_EQ(dude.getState(), MenuDude::kFloating);
        const Vector2 second(0.2f, 0.3f);
        dude.startFloating(second);
        EXPECT_EQ(dude.getFloatCentre(), c.restarts ? second : c.first) << c.first.x << "," << c.first.y;
    }
}

TEST_F(MenuDudeTest, FloatingEasesToTargetsNearTheCentre)
{
    MenuDude dude(0);
    const Vector2 centre(0.3f, -0.4f);
    dude.startFloating(centre);
    for (int frame = 0; frame < 2000; ++frame) {
        dude.update(kFrame);
        const Vector2 p = dude.getPosition();
        // Targets lie within 0.1 of the centre on each axis, and easing towards them does not
        // overshoot, so the position stays in the same box. The small addition allows for float
        // rounding.
        ASSERT_LE(std::fabs(p.x - centre.x), 0.1f + 1e-5f);
        ASSERT_LE(std::fabs(p.y - centre.y), 0.1f + 1e-5f);
        EXPECT_EQ(dude.isUpright(), 1);
    }
    EXPECT_NE(dude.getFloatTarget(), centre);
}

TEST_F(MenuDudeTest, LandingPutsTheFigureInItsCornerAndTheNextUpdateIdlesWithItsMirror)
{
    MenuDude dude(0);
    dude.enterFromCorner(2);
    dude.startFloating(Vector2(0.0f, 0.0f));
    dude.update(kFrame);
    dude.stopFloating();
    EXPECT_EQ(dude.getState(), MenuDude::kLanding);
    // The corner given to enterFromCorner is remembered through the float, and stopFloating puts
    // the figure there at once.
    EXPECT_EQ(dude.getPosition(), dude.getCornerPosition(2));
    EXPECT_FALSE(dude.isMirrorShown());
    dude.update(kFrame);
    EXPECT_TRUE(dude.isIdle());
    EXPECT_TRUE(dude.isMirrorShown());
    // Idle again, so a float may start anew.
    dude.startFloating(Vector2(0.1f, 0.1f));
    EXPECT_EQ(dude.getPosition(), Vector2(0.1f, 0.1f));
}

TEST_F(MenuDudeTest, TheMirrorKeepsOneHeightAwayTheOtherWayUp)
{
    MenuDude dude(1);
    reach(dude, MenuDude::kWalkingIn);
    dude.update(kFrame);
    const Vector2 p = dude.getPosition();
    // The mirror lies one height towards greater y for an upright figure and towards smaller y for
    // one upside down. Here the figure comes from corner 1 with y about -0.491, so its mirror is
    // at about -0.491 - 0.217 = -0.709.
    const float u = dude.isUpright() == 1 ? 1.0f : -1.0f;
    EXPECT_NEAR(dude.getMirror()->getPositionXY().x, p.x, 1e-6f);
    EXPECT_NEAR(dude.getMirror()->getPositionXY().y, p.y + u * dude.getHeight(), 1e-6f);
    EXPECT_NE(dude.getMirror()->isUpright(), dude.isUpright());
    EXPECT_NEAR(dude.getMirror()->getPosition().getZ(), -5.0f * 2.0f / 70.0f, 1e-6f);
}

TEST_F(MenuDudeTest, FallingAcceleratesDownAndIsOutOnlyBeyondOnePointTwo)
{
    MenuDude dude(0);
    // The limit itself does not count as fallen out; y must be greater than 1.2.
    dude.moveTo(Vector2(0.0f, 1.2f));
    EXPECT_FALSE(dude.hasFallenOut());
    dude.moveTo(Vector2(0.0f, 1.2001f));
    EXPECT_TRUE(dude.hasFallenOut());

    dude.moveTo(Vector2(0.0f, 0.0f));
    dude.startFalling();
    EXPECT_TRUE(dude.isFalling());
    const float g = 200.0f * 2.0f / 70.0f;
    dude.update(0.1f);
    // Speed grows before the position moves. With g about 5.714, the first 0.1 s gives speed 0.571
    // and y 0.057, the second gives speed 1.143 and y 0.171. In the opposite order the first step
    // would not move the figure at all.
    EXPECT_NEAR(dude.getPosition().y, 0.1f * (0.1f * g), 1e-5f);
    dude.update(0.1f);
    EXPECT_NEAR(dude.getPosition().y, 0.1f * (0.1f * g) + 0.1f * (0.2f * g), 1e-5f);
}

TEST_F(MenuDudeTest, TheLookMovesAFifthOfTheWayEachFrameWhateverTheFrameTime)
{
    for (float dt : {0.001f, 0.016f, 0.5f}) {
        MenuDude dude(0);
        dude.setLookTarget(Vector2(1.0f, -0.5f));
        dude.update(dt);
        // A fifth of the remaining way is covered per update: from 0 to 0.2, then 0.2 + 0.2 * 0.8
        // = 0.36. The frame time plays no part, so more updates a second make the look settle
        // faster.
        EXPECT_NEAR(dude.getLookPosition().x, 0.2f, 1e-6f) << dt;
        EXPECT_NEAR(dude.getLookPosition().y, -0.1f, 1e-6f) << dt;
        dude.update(dt);
        EXPECT_NEAR(dude.getLookPosition().x, 0.36f, 1e-6f) << dt;
    }
}

TEST_F(MenuDudeTest, TheSeedDecidesTheStartCornerAndTheWaits)
{
    const auto firstWalk = [](uint32_t seed) {
        // Seeding comes before the figure is made, because its constructor already draws the start
        // corner.
        seedRandom(seed);
        MenuDude dude(0);
        dude.enterFromCorner(dude.getCorner());
        int frames = 0;
        while (dude.getState() == MenuDude::kWaiting && frames < 1000) {
            dude.update(kFrame);
            ++frames;
        }
        // Corner and number of waiting frames are joined into one string, so a single comparison
        // covers both draws.
        return std::to_string(dude.getCorner()) + "/" + std::to_string(frames);
    };
    EXPECT_EQ(firstWalk(7), firstWalk(7));
    // The corner is the figure's only draw while it is made.
    seedRandom(7);
    // The same draw is repeated by hand from the same seed; an earlier draw in the constructor
    // would make the two corners differ.
    const int32_t corner = randomBelow(4);
    seedRandom(7);
    EXPECT_EQ(MenuDude(0).getCorner(), corner);
}

} // namespace
