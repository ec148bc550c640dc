/*
 * Drives a LevelTransition step by step and checks its grid of eye cells, its phases and its
 * random draws. enter() starts the burst, update() places eyes and later closes and frees them,
 * finish() stops new ones and leave() empties the grid. Grid size and burst count are program-wide
 * settings that tests overwrite, so the fixture saves them and writes them back. The random
 * generator is shared and seeded, so the order of draws matters. Two tests show the transition as
 * a popup, where close() takes effect at the next update of its owner.
 */
#include "Menus/LevelTransition.h"

#include "Application/PopupDisplayer.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include "MenuGLFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The transition's settings, restored after each test.
class LevelTransitionGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        // Seeding comes last, so numbers drawn during the base set-up cannot shift the sequence a
        // test sees.
        MenuGL::SetUp();
        seedRandom(7);
    }
    void TearDown() override
    {
        // The settings are globals that outlive the fixture object; without these lines a small
        // grid from one test would carry over into the next.
        TRANSITION_ROWS = rows;
        TRANSITION_COLUMNS = columns;
        TRANSITION_INITIAL_SPAWN_COUNT = burst;
        MenuGL::TearDown();
    }

    // The first argument goes to TRANSITION_ROWS, which holds the number of cells across, and the
    // second to TRANSITION_COLUMNS, the number up. Tests call this before enter(), because the
    // grid is built there from the current values.
    static void setGrid(int32_t across, int32_t up, int32_t burstCount)
    {
        TRANSITION_ROWS = across;
        TRANSITION_COLUMNS = up;
        TRANSITION_INITIAL_SPAWN_COUNT = burstCount;
    }

    // Updates until done answers true, at most limit times; the number of updates run.
    int runUntil(LevelTransition& transition, float dt, int limit, const std::function<bool()>& done)
    {
        int updates = 0;
        // The condition is asked before each update, so one that already holds costs no update and
        // returns 0. When the limit is reached it is not asked again, which is why callers check
        // the result themselves afterwards.
        while (updates < limit && !done()) {
            transition.update(dt);
            ++updates;
        }
        return updates;
    }

    // A closed eye stays in its cell until the following update frees it, so this counts the eyes
    // closed by the latest update rather than a running total.
    static int closedCount(const LevelTransition& transition)
    {
        int closed = 0;
        for (const EyeCell& cell : transition.getCells()) {
            closed += cell.closed ? 1 : 0;
        }
        return closed;
    }

    // These members are initialised when googletest constructs the fixture, before SetUp and the
    // test body, so they hold the values from before any change.
    const int32_t rows = TRANSITION_ROWS;
    const int32_t columns = TRANSITION_COLUMNS;
    const int32_t burst = TRANSITION_INITIAL_SPAWN_COUNT;
};

TEST_F(LevelTransitionGL, TheGridCountsCellsAcrossThenUpInsetOneStepFromEveryEdge)
{
    struct Case
    {
        int32_t across;
        int32_t up;
        float aspect;
        size_t index;
        float x;
        float y;
        size_t cells;
    };
    // Neighbours lie 2 * aspect / (across + 1) apart sideways and 2 / (up + 1) apart vertically,
    // and the index runs along y first. With 3 across and aspect 1 the step is 2 / 4 = 0.5, so
    // cell 2 lies at -1 + 3 * 0.5 = 0.5. In the 10 by 10 grid, cell 9 ends the first column and
    // cell 99 is the opposite corner of cell 0.
    const Case cases[] = {
        {10, 10, 1.6f, 0, -1.6f + 3.2f / 11, -1.0f + 2.0f / 11, 100},
        {10, 10, 1.6f, 9, -1.6f + 3.2f / 11, 1.0f - 2.0f / 11, 100},
        {10, 10, 1.6f, 99, 1.6f - 3.2f / 11, 1.0f - 2.0f / 11, 100},
        {3, 1, 1.0f, 2, 0.5f, 0.0f, 3},
        {1, 3, 1.0f, 2, 0.0f, 0.5f, 3},
        {0, 10, 1.0f, 0, 0.0f, 0.0f, 0},
        {10, 0, 1.0f, 0, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << " across, " << c.up << " up, cell " << c.index);
        TRANSITION_ROWS = c.across;
        TRANSITION_COLUMNS = c.up;
        LevelTransition transition;
        transition.buildGrid(c.aspect);
        ASSERT_EQ(transition.getCells().size(), c.cells);
        // A zero in either direction gives an empty grid, so there is no cell to look at.
        if (c.cells == 0) {
            continue;
        }
        const EyeCell& cell = transition.getCells()[c.index];
        EXPECT_NEAR(cell.position.x, c.x, 1e-5f);
        EXPECT_NEAR(cell.position.y, c.y, 1e-5f);
        EXPECT_EQ(cell.eye, nullptr);
        EXPECT_FALSE(cell.closed);
    }
}

TEST_F(LevelTransitionGL, ABurstOfEyesComesFirstThenTheyComeAndGoSteadily)
{
    LevelTransition transition;
    transition.enter();
    EXPECT_TRUE(transition.isActive());
    EXPECT_TRUE(transition.letsStateBelowUpdate());
    EXPECT_EQ(transition.getPhase(), LevelTransition::kBurst);
    // The burst places one eye at a time, every 0.03 to 0.1 s, and closes none.
    int32_t before = 0;
    // The checks sit inside the condition because it runs between updates: they see the count
    // after each step and catch two eyes placed at once.
    const int updates = runUntil(transition, 0.02f, 200, [&] {
        EXPECT_LE(transition.getPlaced() - before, 1);
        EXPECT_EQ(closedCount(transition), 0);
        before = transition.getPlaced();
        return transition.getPlaced() == TRANSITION_INITIAL_SPAWN_COUNT;
    });
    // The longest interval, 0.1 s, is five updates of 0.02 s, so 15 eyes need at most 75 updates.
    EXPECT_LE(updates, 15 * 5);
    EXPECT_EQ(transition.getPhase(), LevelTransition::kBurst);
    // Reaching the burst count does not change the phase by itself; the next update does, and it
    // places no further eye.
    transition.update(0.02f);
    EXPECT_EQ(transition.getPhase(), LevelTransition::kSteady);
    EXPECT_EQ(transition.getPlaced(), TRANSITION_INITIAL_SPAWN_COUNT);

    // Steady: within a minute eyes are both closed and placed, every 1 to 4 s.
    int closes = 0;
    int spawns = 0;
    // 600 updates of 0.1 s make 60 s. Intervals of 4 s and 1 s give 15 and 60 events, which are
    // the bounds checked below.
    for (int i = 0; i < 600; ++i) {
        const int32_t placedBefore = transition.getPlaced();
        const int closedBefore = closedCount(transition);
        transition.update(0.1f);
        // An update counts as a close when the number of closed eyes rises from zero, and as a
        // spawn when the placed count shows a net rise.
        closes += closedCount(transition) > 0 && closedBefore == 0 ? 1 : 0;
        spawns += transition.getPlaced() > placedBefore ? 1 : 0;
        ASSERT_EQ(transition.getPhase(), LevelTransition::kSteady);
    }
    EXPECT_GE(closes, 15);
    EXPECT_LE(closes, 60);
    EXPECT_GE(spawns, 15);
    EXPECT_LE(spawns, 60);
    transition.leave();
    EXPECT_TRUE(transition.getCells().empty());
}

TEST_F(LevelTransitionGL, FinishingStopsSpawningAndEndsOneUpdateAfterTheLastClose)
{
    LevelTransition transition;
    transition.enter();
    runUntil(transition, 0.02f, 200, [&] { return transition.getPlaced() == 5; });
    ASSERT_EQ(transition.getPlaced(), 5);
    transition.finish();
    EXPECT_FALSE(transition.isFinished());
    int updates = 0;
    bool lastClosed = false;
    while (!transition.isFinished() && updates < 500) {
        const int32_t placedBefore = transition.getPlaced();
        transition.update(0.02f);
        ++updates;
        // After finish() the placed count may stay or fall but must not rise, since a new eye
        // would put off the end.
        ASSERT_LE(transition.getPlaced(), placedBefore);
        lastClosed = transition.getPlaced() == 1 && closedCount(transition) == 1;
        if (lastClosed) {
            // The closed eye is still placed in the update that closed it.
            EXPECT_FALSE(transition.isFinished());
            // This update frees the last closed eye, and with no eye left in the grid the
            // transition reports that it is finished.
            transition.update(0.02f);
            EXPECT_TRUE(transition.isFinished());
            break;
        }
    }
    EXPECT_TRUE(lastClosed);
    EXPECT_TRUE(transition.isFinished());
    transition.leave();
}

TEST_F(LevelTransitionGL, ClosingAmongNoEyesDrawsNoNumberForTheChoice)
{
    LevelTransition transition;
    transition.enter();
    transition.finish();
    // No update has run since enter(), so no eye is placed and finish() leaves nothing to wait
    // for.
    EXPECT_TRUE(transition.isFinished());
    // Past any quick close interval: the interval is drawn twice, and no eye is chosen.
    transition.update(0.5f);
    EXPECT_TRUE(transition.isFinished());
    // This takes the fifth number after the seed. Choosing among zero eyes would have used up one
    // more draw, and the comparison below would then differ.
    const int32_t next = randomInt();
    // enter draws the two intervals, the update two more.
    seedRandom(7);
    for (int i = 0; i < 4; ++i) {
        (void)randomInt();
    }
    EXPECT_EQ(next, randomInt());
    transition.leave();
}

TEST_F(LevelTransitionGL, ABurstLargerThanTheGridNeverEndsByItself)
{
    // Four by three gives 12 cells, so the placed count stops at 12 and never reaches the 20 that
    // would end the burst. The 300 updates cover 15 s, and finish() still ends the transition from
    // this phase.
    setGrid(4, 3, 20);
    LevelTransition transition;
    transition.enter();
    for (int i = 0; i < 300; ++i) {
        transition.update(0.05f);
        ASSERT_EQ(transition.getPhase(), LevelTransition::kBurst);
        ASSERT_EQ(closedCount(transition), 0);
    }
    EXPECT_EQ(transition.getPlaced(), 12);
    transition.finish();
    runUntil(transition, 0.05f, 500, [&] { return transition.isFinished(); });
    EXPECT_TRUE(transition.isFinished());
    transition.leave();
}

TEST_F(LevelTransitionGL, AFreedCellTakesNewEyes)
{
    setGrid(1, 1, 1);
    LevelTransition transition;
    transition.enter();
    // The reference points into the transition's own grid and follows the cell as it changes. It
    // must not be used after leave(), which empties the grid.
    const EyeCell& cell = transition.getCells().front();
    runUntil(transition, 0.05f, 100, [&] { return cell.eye != nullptr; });
    ASSERT_NE(cell.eye, nullptr);
    runUntil(transition, 0.05f, 400, [&] { return cell.closed; });
    ASSERT_TRUE(cell.closed);
    // A cell closed in one update is freed in the next, and with a single cell the placed count
    // drops to 0.
    transition.update(0.05f);
    EXPECT_EQ(transition.getPlaced(), 0);
    runUntil(transition, 0.05f, 400, [&] { return cell.eye != nullptr; });
    EXPECT_NE(cell.eye, nullptr);
    EXPECT_FALSE(cell.closed);
    EXPECT_EQ(transition.getPlaced(), 1);
    transition.leave();
}

TEST_F(LevelTransitionGL, ClosingWithoutFinishingDropsThePopupAndEveryEye)
{
    LevelTransition transition;
    PopupDisplayer popups;
    popups.show(&transition);
    for (int i = 0; i < 40; ++i) {
        popups.update(0.05f);
    }
    ASSERT_GT(transition.getPlaced(), 0);
    transition.close();
    // close() only asks for the end; the displayer drops the popup and has it leave during this
    // update.
    popups.update(0.05f);
    EXPECT_FALSE(popups.contains(&transition));
    EXPECT_TRUE(transition.getCells().empty());
    EXPECT_EQ(transition.getPlaced(), 0);
    // Shown again it starts afresh, in the database of the first time.
    const std::vector<uint32_t> databases = transition.getDatabases();
    popups.show(&transition);
    EXPECT_EQ(transition.getDatabases(), databases);
    EXPECT_EQ(transition.getCells().size(), 100u);
    EXPECT_EQ(transition.getPhase(), LevelTransition::kBurst);
    transition.close();
    popups.update(0.05f);

    // Gone without leaving (the game quitting mid-load), it takes its eyes along.
    auto dropped = std::make_unique<LevelTransition>();
    dropped->enter();
    // More than three eyes must be placed before the object is destroyed, so that its destructor
    // has something to clean up without a preceding leave().
    runUntil(*dropped, 0.05f, 100, [&] { return dropped->getPlaced() > 3; });
    EXPECT_GT(dropped->getPlaced(), 3);
    dropped.reset();
}

TEST_F(LevelTransitionGL, TheStateBelowKeepsUpdating)
{
    struct CountingState final : State
    {
        void update(float) override { ++updates; }
        int updates = 0;
    } below;
    StateManager& states = StateManager::getInstance();
    states.registerState(kGameStateId, &below);
    enterState(kGameStateId);
    // enterState runs an update of the state machine itself, so the count starts again from zero
    // here.
    below.updates = 0;
    LevelTransition transition;
    states.showPopup(&transition);
    for (int i = 0; i < 5; ++i) {
        states.update(0.05f);
    }
    EXPECT_EQ(below.updates, 5);
    transition.close();
    states.update(0.05f);
    EXPECT_FALSE(states.isPopupShown(&transition));
    enterState(kMenuStateId);
    // The counting state is a local variable, so another state is entered first and the id is then
    // pointed back at the static one before the local goes away.
    states.registerState(kGameStateId, &MenusTest::otherState());
}

} // namespace
