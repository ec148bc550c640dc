#include "ClientTestSupport.h"
#include "EyeTestSupport.h"

#include "Client/EyeBlinker.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/TransitionEye.h"

#include "Foundation/Random.h"
#include "Foundation/Timer.h"
#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using ClientTest::FakeEyeOwner;

constexpr float kFrame = 0.01f;
// One frame more than a phase may last: the timer finishes on the frame after it runs out.
constexpr float kSlack = 0.015f;

// A client world whose timers count down each frame, with eyes on a fake owner and a fixed seed.
class EyeBlinking : public ClientTest::ClientWorld
{
protected:
    void SetUp() override
    {
        ClientWorld::SetUp();
        setCurrentTimerManager(&TimerManager::getInstance());
        seedRandom(20261218);
        eyes = std::make_unique<Eyes>(&owner, EyeShape(), 1.0f, 1, -1, true, 0);
        owner.eyes = eyes.get();
    }
    void TearDown() override
    {
        owner.eyes = nullptr;
        eyes.reset();
        setCurrentTimerManager(nullptr);
        ClientWorld::TearDown();
    }

    // Phases of the shown eyes (closed or open) with their lengths, over seconds of frames; each
    // frame runs before, then the timers, then update.
    struct Phase
    {
        bool closed;
        float length;
    };
    std::vector<Phase> run(
        float seconds, const std::function<void(float)>& update, const std::function<void()>& before = [] {})
    {
        std::vector<Phase> phases{{eyes->isShownClosed(), 0.0f}};
        for (float t = 0.0f; t < seconds; t += kFrame) {
            before();
            TimerManager::getInstance().update(kFrame);
            update(kFrame);
            if (eyes->isShownClosed() != phases.back().closed) {
                phases.push_back({eyes->isShownClosed(), 0.0f});
            }
            phases.back().length += kFrame;
        }
        return phases;
    }

    // The phases of a second of a new eye state after half a second and the event.
    template <class State> std::vector<Phase> blinkAfterWarmUp(void (State::*event)())
    {
        State state(&owner);
        run(0.5f, [&](float dt) { state.update(dt); });
        (state.*event)();
        return run(1.0f, [&](float dt) { state.update(dt); });
    }

    FakeEyeOwner owner;
    std::unique_ptr<Eyes> eyes;
};

// The routine: a blink of 0.1 s at once, then open 3 to 8 s and closed 0.1 s; a double blink is
// closed, open and closed 0.1 s each before the long open phase. Over ten minutes with this seed at
// least one double blink happens and single blinks are the rule.
TEST_F(EyeBlinking, TheRoutineBlinksEveryThreeToEightSecondsSometimesTwice)
{
    EyeBlinker blinker(&owner);
    EXPECT_TRUE(eyes->isShownClosed());
    std::vector<Phase> phases = run(600.0f, [&](float dt) { blinker.update(dt); });
    phases.pop_back();
    ASSERT_GT(phases.size(), 100u);
    int doubles = 0;
    int singles = 0;
    for (size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "phase " << i);
        const Phase& p = phases[i];
        if (p.closed) {
            EXPECT_NEAR(p.length, 0.1f, kSlack);
            continue;
        }
        if (p.length < 1.0f) {
            // The pause of a double blink: its second closing follows, then a long open phase.
            EXPECT_NEAR(p.length, 0.1f, kSlack);
            ASSERT_LT(i + 2, phases.size());
            EXPECT_GE(phases[i + 2].length, 3.0f - kSlack);
            ++doubles;
        } else {
            EXPECT_GE(p.length, 3.0f - kSlack);
            EXPECT_LE(p.length, 8.0f + kSlack);
            ++singles;
        }
    }
    EXPECT_GE(doubles, 1);
    EXPECT_GT(singles, 5 * doubles);
}

// A forced blink while the eyes are closed restarts the closed phase with its own length, whether or
// not the routine may run; stopRoutine waits for the series to end.
TEST_F(EyeBlinking, AForcedBlinkWhileClosedRestartsTheClosedPhase)
{
    EyeBlinker blinker(&owner);
    blinker.setRoutineEnabled(false);
    std::vector<Phase> phases = run(0.05f, [&](float dt) { blinker.update(dt); });
    ASSERT_EQ(phases.size(), 1u);
    blinker.blink(1, 0.3f);
    blinker.stopRoutine();
    EXPECT_TRUE(eyes->isShownClosed());
    phases = run(4.0f, [&](float dt) { blinker.update(dt); });
    ASSERT_GE(phases.size(), 2u);
    EXPECT_TRUE(phases[0].closed);
    EXPECT_NEAR(phases[0].length, 0.3f, kSlack);
    EXPECT_FALSE(phases[1].closed);
    EXPECT_FALSE(blinker.isForced());
    // The routine is off again once the series ended: the eyes stay open.
    EXPECT_EQ(phases.size(), 2u);
}

// A player character: while input keeps coming the routine never closes the eyes, but events still
// blink; falling fast without fresh input shuts them and landing opens them; an animation with shut
// eyes keeps them shut until the character moves.
TEST_F(EyeBlinking, PlayerEyesFollowInputFallingAndEvents)
{
    PlayerEyeState state(&owner);
    // As the character does: the one-frame flags are cleared after each update.
    const auto frame = [&](float dt) {
        state.update(dt);
        state.setFlag1(false);
        state.setFlag3(false);
        state.setFlag2(false);
        state.setFlag4(false);
    };
    // Walking with input: the first blink is cut short and no routine blink follows.
    std::vector<Phase> phases = run(20.0f, frame, [&] {
        state.onPlayerInput();
        state.setFlag1(true);
    });
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_FALSE(phases[1].closed);
    state.onLandedUpon();
    phases = run(2.0f, frame, [&] {
        state.onPlayerInput();
        state.setFlag1(true);
    });
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_TRUE(phases[0].closed);
    EXPECT_NEAR(phases[0].length, 0.15f, kSlack);

    // Falling fast: open while the input is fresh, shut once it is older than 0.1 s.
    phases = run(1.0f, frame, [&] {
        state.setFlag2(true);
        state.setFlag3(true);
    });
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_FALSE(phases[0].closed);
    EXPECT_NEAR(phases[0].length, 0.1f, 2 * kSlack);
    EXPECT_TRUE(phases[1].closed);
    // Landing opens them.
    phases = run(0.5f, frame);
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0].length, 0.0f);
    EXPECT_FALSE(phases[1].closed);

    // Rising without falling fast keeps the eyes open.
    state.getBlinker().setIdleTime(10.0f);
    phases = run(1.0f, frame, [&] { state.setFlag2(true); });
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_FALSE(phases[0].closed);

    // Shut by an animation until the character moves.
    state.setFlag0(true);
    phases = run(5.0f, frame);
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_TRUE(phases[1].closed);
    phases = run(0.1f, frame, [&] { state.setFlag1(true); });
    EXPECT_FALSE(phases.back().closed);
}

// The events' blink lengths.
TEST_F(EyeBlinking, EachEventBlinksForItsOwnLength)
{
    const struct
    {
        const char* name;
        std::function<void(PlayerEyeState&)> event;
        float length;
    } cases[] = {
        {"jumped with burden", &PlayerEyeState::onJumpedWithBurden, 0.3f},
        {"landed upon", &PlayerEyeState::onLandedUpon, 0.15f},
        {"bumped head", &PlayerEyeState::onBumpedHead, 0.15f},
        {"headed fin", &PlayerEyeState::onHeadedFin, 0.1f},
        {"landed hard", &PlayerEyeState::onLandedHard, 0.3f},
        {"launched from tiktak", &PlayerEyeState::onLaunchedFromTikTak, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerEyeState state(&owner);
        run(0.5f, [&](float dt) { state.update(dt); });
        c.event(state);
        const std::vector<Phase> phases = run(
            1.0f, [&](float dt) { state.update(dt); }, [&] { state.onPlayerInput(); });
        ASSERT_EQ(phases.size(), 2u);
        EXPECT_NEAR(phases[0].length, c.length, kSlack);
    }
    const struct
    {
        const char* name;
        std::function<std::vector<Phase>()> blinkOnce;
        float length;
    } others[] = {
        {"inhabitant bumped",
         [&] { return blinkAfterWarmUp<InhabitantEyeState>(&InhabitantEyeState::onBumped); }, 0.15f},
        {"level man bounced on",
         [&] { return blinkAfterWarmUp<LevelManEyeState>(&LevelManEyeState::onBouncedFin); }, 0.2f},
        {"level man transforms",
         [&] { return blinkAfterWarmUp<LevelManEyeState>(&LevelManEyeState::onTransform); }, 0.75f},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.name);
        const std::vector<Phase> phases = c.blinkOnce();
        ASSERT_GE(phases.size(), 2u);
        EXPECT_TRUE(phases[0].closed);
        EXPECT_NEAR(phases[0].length, c.length, kSlack);
    }
}

// Transition eyes blink at once, move with their position and are each drawn at a size of their own.
TEST_F(EyeBlinking, TransitionEyesBlinkAndMoveAndDifferInSize)
{
    TransitionEye first;
    TransitionEye second;
    ASSERT_NE(first.getEyes(), nullptr);
    EXPECT_TRUE(first.getEyes()->isShownClosed());
    EXPECT_NE(first.getEyes()->getOpenGeometry().positions, second.getEyes()->getOpenGeometry().positions);
    first.setPosition(Vector2(4.0f, -2.0f));
    const auto translation = first.getEyes()->getNode()->renderNode->getLocalMatrix().getTranslation();
    EXPECT_FLOAT_EQ(translation.getX(), 4.0f);
    EXPECT_FLOAT_EQ(translation.getY(), 2.0f);
    EXPECT_FLOAT_EQ(translation.getZ(), 3.5f);
    for (int i = 0; i < 20; ++i) {
        TimerManager::getInstance().update(kFrame);
        first.update(kFrame);
    }
    EXPECT_FALSE(first.getEyes()->isShownClosed());
}

} // namespace
