/*
 * Checks how a countdown timer moves between idle, running and finished, and how a manager drives
 * the timers built while it is current. A timer joins that manager's list when constructed and
 * leaves it when destroyed, so the tests follow lifetimes through the list's length. Time reaches
 * a timer through its own update or through the manager's. The manager is one shared instance, so
 * the fixture expects an empty list before and after each test.
 */
#include "Foundation/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Each test makes the one manager current with an empty list and leaves none current.
class TimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // An entry left by an earlier test would falsify the counts; a fatal failure here also
        // skips the test body.
        ASSERT_EQ(manager.getTimerCount(), 0u);
        setCurrentTimerManager(&manager);
    }
    void TearDown() override
    {
        setCurrentTimerManager(nullptr);
        EXPECT_EQ(manager.getTimerCount(), 0u) << "every timer left the list it joined";
    }

    TimerManager& manager = TimerManager::getInstance();
};

struct TimerState
{
    bool running;
    float remaining;
    bool finished;
};

void expectState(const Timer& timer, const TimerState& expected)
{
    EXPECT_EQ(timer.isRunning(), expected.running);
    EXPECT_FLOAT_EQ(timer.getRemaining(), expected.remaining);
    EXPECT_EQ(timer.isFinished(), expected.finished);
}

// State carries over from row to row, so no row can be moved or dropped alone. Reaching exactly
// zero leaves the timer running; only a step below zero finishes it, with the rest held at 0.
// Starting again does not refill it, while reset and restart do.
TEST_F(TimerTest, StepsOfOneTimer)
{
    struct Step
    {
        const char* name;
        std::function<void(Timer&)> apply;
        TimerState after;
    };
    // One timer of duration 1 goes through the steps in order.
    const Step steps[] = {
        {"built idle", [](Timer&) {}, {false, 1.0f, false}},
        {"idle does not count", [](Timer& t) { t.update(0.5f); }, {false, 1.0f, false}},
        {"start", [](Timer& t) { t.start(); }, {true, 1.0f, false}},
        {"half", [](Timer& t) { t.update(0.5f); }, {true, 0.5f, false}},
        {"to exactly zero still runs", [](Timer& t) { t.update(0.5f); }, {true, 0.0f, false}},
        {"past the end finishes", [](Timer& t) { t.update(0.001f); }, {false, 0.0f, true}},
        {"reset refills and keeps it idle", [](Timer& t) { t.reset(); }, {false, 1.0f, false}},
        {"restart", [](Timer& t) { t.update(0.2f), t.restart(); }, {true, 1.0f, false}},
        {"far past the end", [](Timer& t) { t.update(100.0f); }, {false, 0.0f, true}},
        {"start after finishing has no time", [](Timer& t) { t.start(); }, {true, 0.0f, false}},
        {"mark finished keeps running", [](Timer& t) { t.markFinished(); }, {true, 0.0f, true}},
        {"stop", [](Timer& t) { t.stop(); }, {false, 0.0f, false}},
        {"duration changes what reset restores",
         [](Timer& t) { t.setDuration(3.0f), t.reset(); },
         {false, 3.0f, false}},
    };
    Timer timer(1.0f, false);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(timer);
        expectState(timer, step.after);
    }
}

TEST_F(TimerTest, ProgressIsTheElapsedFractionClamped)
{
    struct Case
    {
        float duration;
        float remaining;
        float expected;
    };
    const Case cases[] = {
        {2.0f, 0.5f, 0.75f}, {2.0f, 2.0f, 0.0f}, {2.0f, 0.0f, 1.0f}, {1.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " " << c.remaining);
        // The wanted remaining time goes in as the first duration, and setDuration must leave it
        // untouched. With 0.5 left of 2 the progress is 1 - 0.5 / 2 = 0.75; 5 left of 1 would give
        // -4 and is held at 0.
        Timer timer(c.remaining, false);
        timer.setDuration(c.duration);
        EXPECT_FLOAT_EQ(timer.getProgress(), c.expected);
    }
}

TEST_F(TimerTest, TheManagerCountsDownWhatRegistered)
{
    Timer registered(1.0f, true);
    setCurrentTimerManager(nullptr);
    Timer own(1.0f, true);
    setCurrentTimerManager(&manager);
    Timer twice(1.0f, true);
    manager.addTimer(&twice);

    manager.update(0.25f);
    EXPECT_FLOAT_EQ(registered.getRemaining(), 0.75f);
    EXPECT_FLOAT_EQ(own.getRemaining(), 1.0f) << "built while no manager was current";
    EXPECT_FLOAT_EQ(twice.getRemaining(), 0.5f) << "listed twice, counted twice";
    own.update(0.5f);
    EXPECT_FLOAT_EQ(own.getRemaining(), 0.5f);

    {
        Timer shortLived(1.0f, true);
        EXPECT_EQ(manager.getTimerCount(), 4u);
    }
    EXPECT_EQ(manager.getTimerCount(), 3u);
    // The three entries are registered once and twice two times; one call drops both of the
    // latter.
    manager.removeTimer(&twice);
    EXPECT_EQ(manager.getTimerCount(), 1u) << "every entry of the timer goes";
    manager.update(0.25f);
    EXPECT_FLOAT_EQ(twice.getRemaining(), 0.5f);
    EXPECT_FLOAT_EQ(registered.getRemaining(), 0.5f);
}

// A timer leaves the manager it joined, also when that manager is no longer current at its end (an
// owner outliving the frame loop's set-up), so the manager never counts down a destroyed timer.
TEST_F(TimerTest, ATimerLeavesItsOwnManagerWhateverIsCurrentWhenItEnds)
{
    auto joined = std::make_unique<Timer>(1.0f, true);
    Timer kept(1.0f, true);
    setCurrentTimerManager(nullptr);
    // This is the pointer's reset: it destroys the timer and does not refill it.
    joined.reset();
    EXPECT_EQ(manager.getTimerCount(), 1u);
    manager.update(0.25f);
    EXPECT_FLOAT_EQ(kept.getRemaining(), 0.75f);
    setCurrentTimerManager(&manager);
}

TEST_F(TimerTest, CopiedAndMovedTimersKeepCounting)
{
    std::vector<Timer> timers;
    for (int i = 0; i < 20; ++i) {
        // Growing the vector copies and moves every timer into new storage.
        timers.emplace_back(1.0f + static_cast<float>(i), true);
    }
    Timer original(2.0f, true);
    Timer copy(original);
    Timer moved(std::move(original));
    Timer assigned(9.0f, false);
    assigned = copy;
    // The 20 in the vector plus the four locals: being moved from does not unlist original, and
    // assigned is listed though built idle.
    EXPECT_EQ(manager.getTimerCount(), 24u);

    manager.update(0.5f);
    for (size_t i = 0; i < timers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(timers[i].getRemaining(), 0.5f + static_cast<float>(i));
    }
    EXPECT_FLOAT_EQ(copy.getRemaining(), 1.5f);
    EXPECT_FLOAT_EQ(moved.getRemaining(), 1.5f);
    EXPECT_FLOAT_EQ(assigned.getRemaining(), 1.5f) << "assignment takes the values, the registration stays";
    EXPECT_TRUE(assigned.isRunning());

    // Erasing the front shifts the values one place down and destroys the last object, so one
    // registration goes. The new first timer began at 2 and loses 0.5 twice.
    timers.erase(timers.begin());
    EXPECT_EQ(manager.getTimerCount(), 23u);
    manager.update(0.5f);
    EXPECT_FLOAT_EQ(timers[0].getRemaining(), 1.0f);
}

} // namespace
