/*
 * Steps vibration pulses through time by hand and checks their phase and the level of each motor.
 * A Vibration is tested alone first, then PlayerVibrations, which gathers the pulses of one slot.
 * The fixture supplies the character positions and the network role that decide whether a slot
 * vibrates and how strongly.
 */
#include "Application/PlayerVibrations.h"
#include "Application/Vibration.h"

#include "Foundation/Constants.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using VibrationTest = InputFixture;

struct Step
{
    // Seconds passed to one update; the phase and levels beside it are those expected right after
    // it.
    float dt;
    Vibration::Phase phase;
    float left;
    float right;
};

struct PulseCase
{
    const char* name;
    float fadeIn, full, fadeOut, leftAmplitude, rightAmplitude;
    std::vector<Step> steps;
};

// A step that crosses into a fade already counts in full for that fade: after 0.1 s of full
// strength at 0.8 with a 3 s fade, the second 0.05 s step gives 0.8 - 0.8 × 0.05 / 3, about 0.787.
// In the row without a full phase the fade-in climbs 0.6 in 0.5 s, so the step of 0.25 s that
// enters the fade-out takes off 0.3 and lands on 0 at once.
const PulseCase kPulseCases[] = {
    {"full for 0.3 s, then off",
     0.0f,
     0.3f,
     0.0f,
     0.0f,
     0.7f,
     {{0.15f, Vibration::Full, 0.0f, 0.7f},
      {0.15f, Vibration::Done, 0.0f, 0.0f},
      {1.0f, Vibration::Done, 0.0f, 0.0f}}},
    {"full for 0.1 s, then a 3 s fade",
     0.0f,
     0.1f,
     3.0f,
     0.8f,
     0.0f,
     {{0.05f, Vibration::Full, 0.8f, 0.0f},
      {0.05f, Vibration::FadeOut, 0.8f - 0.8f * 0.05f / 3.0f, 0.0f},
      {0.05f, Vibration::FadeOut, 0.8f - 2.0f * 0.8f * 0.05f / 3.0f, 0.0f},
      {3.0f, Vibration::Done, 0.0f, 0.0f}}},
    {"a 0.5 s fade-in reaches full amplitude as it ends",
     0.5f,
     1.0f,
     0.0f,
     0.6f,
     0.2f,
     {{0.125f, Vibration::FadeIn, 0.15f, 0.05f},
      {0.125f, Vibration::FadeIn, 0.3f, 0.1f},
      {0.25f, Vibration::Full, 0.6f, 0.2f},
      {1.0f, Vibration::Done, 0.0f, 0.0f}}},
    {"a fade-in straight into the fade-out falls at the fade-in's pace",
     0.5f,
     0.0f,
     1.0f,
     0.6f,
     0.0f,
     {{0.25f, Vibration::FadeIn, 0.3f, 0.0f}, {0.25f, Vibration::FadeOut, 0.0f, 0.0f}}},
    {"no phase at all", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, {{0.01f, Vibration::Done, 0.0f, 0.0f}}},
};

TEST(Vibration, PulsesRunThroughTheirPhases)
{
    for (const PulseCase& c : kPulseCases) {
        SCOPED_TRACE(c.name);
        Vibration pulse(c.fadeIn, c.full, c.fadeOut, c.leftAmplitude, c.rightAmplitude);
        // Without a fade-in a new pulse starts as Full, even one whose phases are all zero; that
        // one becomes Done only with its first update.
        EXPECT_EQ(pulse.getPhase(), c.fadeIn > 0.0f ? Vibration::FadeIn : Vibration::Full);
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << index++);
            pulse.update(step.dt, 0);
            EXPECT_EQ(pulse.getPhase(), step.phase);
            EXPECT_NEAR(pulse.getLeftLevel(), step.left, 1e-5f);
            EXPECT_NEAR(pulse.getRightLevel(), step.right, 1e-5f);
        }
    }
}

TEST_F(VibrationTest, PositionalPulsesFadeWithDistance)
{
    // The character lies 50 units from the world origin.
    players.positions[0] = Vector2(30.0f, 40.0f);
    struct Case
    {
        int32_t slot;
        Vector2 source;
        float level;
    };
    // What counts is how much farther the source is from the world origin than the character. For
    // (120, 0) that is 120 - 50 = 70, and between 10 and 150 the strength falls evenly: 0.5 × (150
    // - 70) / 140, about 0.286.
    const Case cases[] = {
        {0, Vector2(60.0f, 0.0f), 0.5f},                              // 10 units farther: full strength
        {0, Vector2(0.0f, 45.0f), 0.5f},                              // nearer than 10
        {0, Vector2(200.0f, 0.0f), 0.0f},                             // 150 farther: nothing
        {0, Vector2(0.0f, -300.0f), 0.0f},                            // beyond
        {0, Vector2(120.0f, 0.0f), 0.5f * (150.0f - 70.0f) / 140.0f}, // between
        {1, Vector2(60.0f, 0.0f), 0.0f},                              // slot 1 has no character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "slot " << c.slot << " source (" << c.source.x << ", " << c.source.y << ")");
        PlayerVibrations vibrations(c.slot);
        vibrations.addPositionalVibration(0.0f, 1.0f, 0.0f, 0.5f, 0.5f, c.source.x, c.source.y);
        vibrations.update(0.1f);
        EXPECT_NEAR(vibrations.getLeftMotorLevel(), c.level, 1e-5f);
        EXPECT_NEAR(vibrations.getRightMotorLevel(), c.level, 1e-5f);
    }

    float minimum = VIBRATION_MIN_DISTANCE;
    // With both limits equal the range to fade over is zero; the factor must be 0 and not the
    // result of a division by zero. The limit is a global, so it is put back at the end for other
    // tests.
    VIBRATION_MIN_DISTANCE = VIBRATION_MAX_DISTANCE;
    Vibration equal(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, Vector2(50.0f, 0.0f));
    EXPECT_EQ(equal.getDistanceFactor(0), 0.0f);
    VIBRATION_MIN_DISTANCE = minimum;
}

TEST_F(VibrationTest, EachMotorFollowsTheStrongestPulse)
{
    PlayerVibrations vibrations(0);
    EXPECT_EQ(vibrations.getLeftMotorLevel(), 0.0f);
    // The motors choose separately: the left takes 0.6 from the second pulse, the right 0.9 from
    // the first.
    vibrations.addVibration(0.0f, 1.0f, 0.0f, 0.3f, 0.9f);
    vibrations.addVibration(0.0f, 0.5f, 0.0f, 0.6f, 0.2f);
    vibrations.addVibration(0.0f, 1.0f, 0.0f, -0.5f, -0.5f); // negative levels do not count
    vibrations.update(0.25f);
    EXPECT_FLOAT_EQ(vibrations.getLeftMotorLevel(), 0.6f);
    EXPECT_FLOAT_EQ(vibrations.getRightMotorLevel(), 0.9f);
    // The second pulse ends in this update and counts no more; it goes in the next.
    vibrations.update(0.25f);
    EXPECT_FLOAT_EQ(vibrations.getLeftMotorLevel(), 0.3f);
    EXPECT_EQ(vibrations.getVibrations().size(), 3u);
    vibrations.update(0.25f);
    // The first pulse, with 0.25 s to go, and the negative one remain; a pulse that counts for
    // neither motor still stays in the list for its time.
    EXPECT_EQ(vibrations.getVibrations().size(), 2u);
}

TEST_F(VibrationTest, OnlineOnlyThisMachinesPlayerVibrates)
{
    struct Case
    {
        int32_t mode;
        bool guest;
        int32_t slot;
        bool vibrates;
    };
    // In mode 0 the guest flag changes nothing. In mode 1 the host feels only slot 0 and the guest
    // only slot 1, so slot 2 stays still.
    const Case cases[] = {
        {0, false, 0, true}, {0, false, 1, true}, {0, true, 0, true},   {1, true, 0, false},
        {1, true, 1, true},  {1, false, 0, true}, {1, false, 1, false}, {1, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << (c.guest ? " guest" : " host") << " slot " << c.slot);
        role.mode = c.mode;
        role.guest = c.guest;
        PlayerVibrations vibrations(c.slot);
        vibrations.addVibration(0.0f, 1.0f, 0.0f, 0.4f, 0.8f);
        vibrations.update(0.1f);
        EXPECT_EQ(vibrations.getLeftMotorLevel(), c.vibrates ? 0.4f : 0.0f);
        EXPECT_EQ(vibrations.getRightMotorLevel(), c.vibrates ? 0.8f : 0.0f);
    }
}

} // namespace
