/*
 * Checks a SoundBank against what the sound library itself reports. Each table case brings a new
 * track into a state, makes one call and reads back the event's state, three of its parameters and
 * its handle. A second test makes the same calls on a track whose music event does not exist. The
 * test owns the tracks that the engine creates and frees them itself.
 */
#include "Application/SoundBank.h"

#include "Application/AudioEngine.h"
#include "Application/SoundManager.h"
#include "Application/SoundTestProject.h"

#include <functional>
#include <memory>

namespace {

using SoundBankTest = SoundTestProject;

// What the library holds for a track after a call.
struct Seen
{
    bool active = false;
    // The track's event answers (valid), and plays.
    bool valid = false;
    bool playing = false;
    // Event parameters 0, 1 and 8, which are section, track1 and life_death1 in the test project.
    // -1 means that the parameter could not be read, as happens once the event is released.
    float first = -1.0f;
    float track1 = -1.0f;
    float life1 = -1.0f;
    // Compares handles only: after a stop the track still holds the same handle, though its event
    // no longer answers.
    bool sameEvent = false;
};

float value(const FMOD::Event& event, int index)
{
    FMOD::EventParameter parameter;
    float v = -1.0f;
    if (event.getParameterByIndex(index, &parameter) == FMOD::kOk)
        parameter.getValue(&v);
    return v;
}

// Reads everything from the library except the active flag. A released event makes the queries
// fail, so valid and playing are false and the three values stay at -1, as the rows with a stop
// expect.
Seen look(const SoundBank& track, const FMOD::Event& before)
{
    Seen seen;
    unsigned state = 0;
    seen.active = track.isActive();
    seen.valid = track.getEvent().getState(&state) == FMOD::kOk;
    seen.playing = seen.valid && (state & FMOD::kEventStatePlaying) != 0;
    seen.first = value(track.getEvent(), 0);
    seen.track1 = value(track.getEvent(), 1);
    seen.life1 = value(track.getEvent(), 8);
    seen.sameEvent = track.getEvent() == before;
    return seen;
}

void startTrack(SoundBank& track)
{
    track.setActive(true);
    track.start();
}

TEST_F(SoundBankTest, EachCallInEachStateMakesItsLibraryCalls)
{
    SoundManager& manager = makeManager();
    AudioEngine& engine = *manager.getAudioEngine();
    using Step = std::function<void(SoundBank&)>;
    const Step nothing = [](SoundBank&) {};
    const Step play = startTrack;
    const Step stop = [](SoundBank& t) { t.stop(); };
    const Step playStop = [&](SoundBank& t) {
        play(t);
        stop(t);
    };
    const struct
    {
        const char* state;
        Step before;
        const char* call;
        Step step;
        Seen expected;
    } cases[] = {
        // A new track has parameter 0 at 0 and its defaults elsewhere; its event does not play yet.
        {"created", nothing, "none", nothing, {false, true, false, 0.0f, 0.0f, 1.0f, true}},
        {"created", nothing, "start", play, {true, true, true, 0.0f, 0.0f, 1.0f, true}},
        {"playing", play, "setParameterValue(0, 0.8) at scale 0.5",
         [](SoundBank& t) {
             // The scale multiplies the value: 0.5 * 0.8 = 0.4. Channel 0 is event parameter 1, as
             // parameter 0 is the section, which stays at 0.
             t.setScale(0.5f);
             t.setParameterValue(0, 0.8f);
         },
         {true, true, true, 0.0f, 0.4f, 1.0f, true}},
        {"playing", play, "setDeathModifiers(true)", [](SoundBank& t) { t.setDeathModifiers(true); },
         {true, true, true, 0.0f, 0.0f, 0.0f, true}},
        {"playing", play, "start again (zeroes the tracks, keeps playing)",
         [](SoundBank& t) {
             // Both kinds of parameter are moved first so that the reset shows: start takes track1
             // from 1 back to 0 and life_death1 from 0 back to 1.
             t.setParameterValue(0, 1.0f);
             t.setDeathModifiers(true);
             t.start();
         },
         {true, true, true, 0.0f, 0.0f, 1.0f, true}},
        {"playing", play, "stop", stop, {false, false, false, -1.0f, -1.0f, -1.0f, true}},
        // The released event is replaced by a new instance of the same music event.
        {"stopped", playStop, "start", play, {true, true, true, 0.0f, 0.0f, 1.0f, false}},
        {"stopped", playStop, "setParameterValue", [](SoundBank& t) { t.setParameterValue(0, 1.0f); },
         {false, false, false, -1.0f, -1.0f, -1.0f, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << ", " << c.call);
        std::unique_ptr<SoundBank> track(engine.createMusicTrack("a"));
        ASSERT_TRUE(track);
        c.before(*track);
        // Taken once the state is reached and before the call, so sameEvent tells what the call
        // alone did to the handle.
        const FMOD::Event before = track->getEvent();
        c.step(*track);
        const Seen seen = look(*track, before);
        EXPECT_EQ(seen.active, c.expected.active);
        EXPECT_EQ(seen.valid, c.expected.valid);
        EXPECT_EQ(seen.playing, c.expected.playing);
        EXPECT_FLOAT_EQ(seen.first, c.expected.first);
        EXPECT_FLOAT_EQ(seen.track1, c.expected.track1);
        EXPECT_FLOAT_EQ(seen.life1, c.expected.life1);
        EXPECT_EQ(seen.sameEvent, c.expected.sameEvent);
    }
}

// The engine gives a track object for an unknown name too, holding an empty event. Every call must
// pass over it without effect, with 0 as the parameter's value and as the parameter count.
TEST_F(SoundBankTest, ATrackWithoutAnEventDoesNothing)
{
    SoundManager& manager = makeManager();
    std::unique_ptr<SoundBank> track(manager.getAudioEngine()->createMusicTrack("no_such_track"));
    ASSERT_TRUE(track);
    startTrack(*track);
    track->setParameterValue(0, 1.0f);
    track->setDeathModifiers(true);
    EXPECT_EQ(track->getParameterValue(0), 0.0f);
    EXPECT_EQ(track->getParameterCount(), 0);
    track->stop();
    EXPECT_FALSE(track->getEvent());
    EXPECT_TRUE(playingSamples().empty());
}

} // namespace
