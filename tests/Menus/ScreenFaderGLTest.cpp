/*
 * Steps screen faders through fades, a hold, a reset and idle showing, and checks opacity, state
 * and callbacks after the updates without reading back a picture. The fade table runs through a
 * popup displayer, which updates the fader and drops it once it is idle; other tests call the
 * fader's update directly. A finished fade takes two updates to leave: the first reaches the final
 * opacity with the fader still active, the next finds it idle.
 */
#include "Menus/ScreenFader.h"
#include "Menus/ScreenFaderCallback.h"

#include "Application/PopupDisplayer.h"

#include "MenuGLFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Joins the callbacks into one string, so a single comparison checks their kind, order and number:
// a callback fired twice would read "covered covered ".
class RecordingCallback final : public ScreenFaderCallback
{
public:
    void onCleared() override { calls += "cleared "; }
    void onCovered() override { calls += "covered "; }
    std::string calls;
};

// Opacity, state and active flag after one update.
struct Step
{
    float opacity;
    ScreenFader::FadeState state;
    bool active;
};

// One row of the fade table. The length of steps also sets how many updates run, so a row ending
// in an inactive step includes the update that drops the fader.
struct FadeCase
{
    const char* name;
    bool toColor;
    float duration;
    float dt;
    std::vector<Step> steps;
    const char* calls;
    // A fade from the colour whose first update keeps the screen covered.
    bool coverFirst = false;
};

using ScreenFaderGL = MenusTest::MenuGL;

TEST_F(ScreenFaderGL, FadesRunLinearlyEndOnceAndThenLeaveTheStack)
{
    using S = ScreenFader;
    // With duration 1 and steps of 0.25 the opacity moves by 0.25 an update. Two steps of 0.75 add
    // up to 1.5, past the end, and the opacity stops at 1. Zero and negative durations end in the
    // first update, even one of zero length.
    const FadeCase cases[] = {
        {"to colour in quarters",
         true,
         1.0f,
         0.25f,
         {{0.25f, S::FADING_TO_COLOR, true},
          {0.5f, S::FADING_TO_COLOR, true},
          {0.75f, S::FADING_TO_COLOR, true},
          {1.0f, S::COVERED, true},
          {1.0f, S::COVERED, false}},
         "covered "},
        {"from colour in quarters",
         false,
         1.0f,
         0.25f,
         {{0.75f, S::FADING_FROM_COLOR, true},
          {0.5f, S::FADING_FROM_COLOR, true},
          {0.25f, S::FADING_FROM_COLOR, true},
          {0.0f, S::CLEAR, true},
          {0.0f, S::CLEAR, false}},
         "cleared "},
        {"overlong step to colour",
         true,
         1.0f,
         0.75f,
         {{0.75f, S::FADING_TO_COLOR, true}, {1.0f, S::COVERED, true}, {1.0f, S::COVERED, false}},
         "covered "},
        {"overlong step from colour",
         false,
         0.5f,
         2.0f,
         {{0.0f, S::CLEAR, true}, {0.0f, S::CLEAR, false}},
         "cleared "},
        {"zero to colour",
         true,
         0.0f,
         0.25f,
         {{1.0f, S::COVERED, true}, {1.0f, S::COVERED, false}},
         "covered "},
        {"negative to colour", true, -1.0f, 0.25f, {{1.0f, S::COVERED, true}}, "covered "},
        {"zero from colour",
         false,
         0.0f,
         0.25f,
         {{0.0f, S::CLEAR, true}, {0.0f, S::CLEAR, false}},
         "cleared "},
        {"negative from colour", false, -1.0f, 0.0f, {{0.0f, S::CLEAR, true}}, "cleared "},
        // Covered through the first update, then on the schedule the fade had anyway: it ends when
        // it would have.
        {"from colour covering the first frame",
         false,
         1.0f,
         0.25f,
         {{1.0f, S::FADING_FROM_COLOR, true},
          {0.5f, S::FADING_FROM_COLOR, true},
          {0.25f, S::FADING_FROM_COLOR, true},
          {0.0f, S::CLEAR, true},
          {0.0f, S::CLEAR, false}},
         "cleared ",
         true},
        // A fade that ends within the first update keeps its end.
        {"covering an overlong step",
         false,
         0.5f,
         2.0f,
         {{0.0f, S::CLEAR, true}, {0.0f, S::CLEAR, false}},
         "cleared ",
         true},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCallback callback;
        ScreenFader fader(&callback);
        PopupDisplayer popups;
        popups.show(&fader);
        if (c.toColor) {
            fader.fadeToColor(c.duration);
        } else if (c.coverFirst) {
            // With duration 1 and steps of 0.25 the first update reads 1 instead of 0.75, and the
            // second reads 0.5, as in the plain fade.
            fader.fadeFromColorCoveringFirstFrame(c.duration);
        } else {
            fader.fadeFromColor(c.duration);
        }
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "update " << i + 1);
            popups.update(c.dt);
            const Step& step = c.steps[i];
            EXPECT_FLOAT_EQ(fader.getOpacity(), step.opacity);
            EXPECT_EQ(fader.getState(), step.state);
            EXPECT_EQ(fader.isActive(), step.active);
            // The idle fader is dropped at the end of the update that found it idle.
            EXPECT_EQ(popups.contains(&fader), step.active);
        }
        // Compared after the last update, so in rows that run past the end a callback repeated by
        // the idle update would show here.
        EXPECT_EQ(callback.calls, c.calls);
    }
}

// Ten updates of half a second pass five seconds without ending the hold. Holding is a state apart
// from covered: the fader is not idle, so it stays active.
TEST_F(ScreenFaderGL, HoldKeepsTheScreenCoveredWithoutCallbacks)
{
    RecordingCallback callback;
    ScreenFader fader(&callback);
    fader.hold();
    for (int i = 0; i < 10; ++i) {
        fader.update(0.5f);
    }
    EXPECT_FLOAT_EQ(fader.getOpacity(), 1.0f);
    EXPECT_EQ(fader.getState(), ScreenFader::HOLDING);
    EXPECT_FALSE(fader.isIdle());
    EXPECT_TRUE(fader.isActive());
    EXPECT_EQ(callback.calls, "");
}

// Showing an idle fader makes it active, but the first update takes it off again.
TEST_F(ScreenFaderGL, ShownWithoutAFadeOrMerelyCoveredItDrawsNothingAndLeaves)
{
    for (bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "set covered" : "no fade");
        ScreenFader fader;
        EXPECT_FALSE(fader.isActive());
        EXPECT_TRUE(fader.letsStateBelowUpdate());
        if (covered) {
            fader.setCovered();
        }
        EXPECT_EQ(fader.isCovered(), covered);
        EXPECT_TRUE(fader.isIdle());
        PopupDisplayer popups;
        popups.show(&fader);
        EXPECT_TRUE(fader.isActive());
        popups.update(0.25f);
        // The opacity reads 0 even after setCovered, while isCovered keeps its answer: being
        // covered is remembered apart from the opacity.
        EXPECT_FLOAT_EQ(fader.getOpacity(), 0.0f);
        EXPECT_FALSE(popups.contains(&fader));
        EXPECT_EQ(fader.isCovered(), covered);
    }
}

TEST_F(ScreenFaderGL, ResetStopsARunningFade)
{
    RecordingCallback callback;
    ScreenFader fader(&callback);
    fader.fadeToColor(1.0f);
    fader.update(0.5f);
    fader.reset();
    EXPECT_EQ(fader.getState(), ScreenFader::NONE);
    EXPECT_FALSE(fader.isActive());
    // Half of the fade had run, so this second would carry it past its end; the empty record
    // proves that the reset dropped it without a callback.
    fader.update(1.0f);
    EXPECT_EQ(callback.calls, "");
}

TEST_F(ScreenFaderGL, TwoFadersShareTheirDatabaseButNotTheirQuads)
{
    ScreenFader first;
    ScreenFader second;
    ASSERT_EQ(first.getDatabases().size(), 1u);
    EXPECT_EQ(first.getDatabases(), second.getDatabases());
    first.fadeToColor(1.0f);
    second.fadeFromColor(1.0f);
    first.update(0.25f);
    second.update(0.25f);
    // Both are read only after both updates, so an opacity shared by the two faders would fail the
    // first check: 0.25 has run towards the colour, and 0.75 is left of the fade from it.
    EXPECT_FLOAT_EQ(first.getOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(second.getOpacity(), 0.75f);
}

} // namespace
