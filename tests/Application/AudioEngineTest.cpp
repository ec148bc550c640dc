/*
 * Checks the sound engine through the SoundManager a test builds with makeManager: how events are
 * created, panned, stopped and released, and how music, streams and the console listing behave.
 * Conditions the engine meets at its start, such as a removed project file, the audio driver or
 * the console switch, are set before that call. What depends on playback is awaited with
 * runFramesUntil, and an FMOD::Event handle copied from its wrapper tells afterwards whether the
 * event still exists.
 */
#include "Application/AudioEngine.h"

#include "Application/AudioStream.h"
#include "Application/FMODEvent.h"
#include "Application/SoundCamera.h"
#include "Application/SoundManager.h"
#include "Application/SoundTestProject.h"
#include "Foundation/Constants.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Foundation/Vector2.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using AudioEngineTest = SoundTestProject;

float parameterValue(const FMODEvent& wrapper, const char* name)
{
    FMOD::Event event = wrapper.getEvent();
    FMOD::EventParameter parameter;
    // -1 lies outside the 0 to 1 pans the tests expect, so a missing parameter cannot pass for a
    // value.
    float value = -1.0f;
    if (event.getParameter(name, &parameter) == FMOD::kOk)
        parameter.getValue(&value);
    return value;
}

TEST_F(AudioEngineTest, PansFromTheVisibleRectangleWidenedByThePlayRange)
{
    SoundManager& manager = makeManager();
    // The expected pans follow (x + 400) / 1600, held between 0 and 1: the range runs from -400 to
    // 1200, and x = -200 gives 200 / 1600 = 0.125.
    const struct
    {
        float x;
        float pan;
    } cases[] = {{-500, 0.0f}, {-400, 0.0f}, {-200, 0.125f}, {0, 0.25f},   {400, 0.5f},
                 {800, 0.75f}, {1000, 0.875f}, {1200, 1.0f}, {5000, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        std::unique_ptr<FMODEvent> event(manager.createSoundEvent("lasting", Vector2(c.x, 0.0f)));
        ASSERT_TRUE(event);
        EXPECT_FLOAT_EQ(parameterValue(*event, "position_x"), c.pan);
    }
    // Without a camera the event keeps its own pan.
    setSoundCameraQuery(nullptr);
    std::unique_ptr<FMODEvent> event(manager.createSoundEvent("lasting", Vector2(5000.0f, 0.0f)));
    EXPECT_FLOAT_EQ(parameterValue(*event, "position_x"), 0.5f);
}

TEST_F(AudioEngineTest, AnUnchangedParameterIsNeitherSetNorLogged)
{
    SoundManager& manager = makeManager();
    const bool savedLogging = DEBUGGING_ENABLE_SFX_LOGGING;
    const bool savedMaster = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    DEBUGGING_ENABLE_SFX_LOGGING = true;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    std::unique_ptr<FMODEvent> wrapper(manager.createSoundEvent("lasting", Vector2(400.0f, 0.0f)));
    ASSERT_TRUE(wrapper);
    FMOD::Event event = wrapper->getEvent();
    FMOD::EventParameter value;
    ASSERT_EQ(event.getParameter("value", &value), FMOD::kOk);
    // Taken after the event exists, so lines written by its creation do not count.
    const std::string logBefore = readLog();
    FMODEvent::setEventParameter(event, value, 0.0f);
    EXPECT_EQ(readLog(), logBefore);
    FMODEvent::setEventParameter(event, value, 0.5f);
    const std::string line = "Modify parameter value for sound lasting: 0.5\n";
    EXPECT_EQ(readLog(), logBefore + line);
    FMODEvent::setEventParameter(event, value, 0.5f);
    // The second set to 0.5 must add nothing: the log still ends with one line, not two.
    EXPECT_EQ(readLog(), logBefore + line);
    float now = 0.0f;
    value.getValue(&now);
    EXPECT_EQ(now, 0.5f);
    DEBUGGING_ENABLE_SFX_LOGGING = savedLogging;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = savedMaster;
}

TEST_F(AudioEngineTest, StopFadesThroughTheKeyOffOrStopsAtOnce)
{
    SoundManager& manager = makeManager();
    // Only "lasting" stopped without the immediate flag leaves a fading event behind; "plain" ends
    // at once either way.
    const struct
    {
        const char* name;
        bool immediate;
        size_t fading;
        bool validAfterStop;
    } cases[] = {
        {"lasting", false, 1, true},
        {"lasting", true, 0, false},
        {"plain", false, 0, false},
        {"plain", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " immediate " << c.immediate);
        std::unique_ptr<FMODEvent> wrapper(manager.createSoundEvent(c.name, Vector2(400.0f, 0.0f)));
        ASSERT_TRUE(wrapper);
        wrapper->start();
        // The handle is copied before the wrapper goes, so the event can still be asked for its
        // state after the reset.
        FMOD::Event event = wrapper->getEvent();
        wrapper->stop(c.immediate);
        // With ownership given up, the wrapper can be destroyed while the manager carries the fade
        // on.
        EXPECT_FALSE(wrapper->isOwned());
        wrapper.reset();
        EXPECT_EQ(manager.getFadingEventCount(), c.fading);
        unsigned state = 0;
        EXPECT_EQ(event.getState(&state) == FMOD::kOk, c.validAfterStop);
        if (c.validAfterStop) {
            // It sounds on through the fade, then the next update after the maximum releases it.
            EXPECT_EQ(state, FMOD::kEventStateReady | FMOD::kEventStatePlaying);
            EXPECT_TRUE(runFramesUntil([&] { return manager.getFadingEventCount() == 0; }));
            EXPECT_EQ(event.getState(&state), FMOD::kErrInvalidHandle);
        }
    }
}

TEST_F(AudioEngineTest, GivesNoEventForUnknownNamesAndReleasesFinishedOnes)
{
    SoundManager& manager = makeManager();
    EXPECT_EQ(manager.createSoundEvent("no_such_sound", Vector2(0.0f, 0.0f)), nullptr);
    EXPECT_FALSE(manager.getAudioEngine()->getMusicEvent("no_such_track"));
    std::unique_ptr<FMODEvent> wrapper(manager.createSoundEvent("soul_pop", Vector2(400.0f, 0.0f)));
    ASSERT_TRUE(wrapper);
    FMOD::Event event = wrapper->getEvent();
    wrapper->start();
    // The callback set at creation releases the event once it finished (its wrapper still owns it).
    ASSERT_TRUE(runFramesUntil([&] {
        // The wait ends only on an invalid handle, so a sound that has merely stopped is not
        // enough.
        unsigned state = 0;
        return event.getState(&state) == FMOD::kErrInvalidHandle;
    }));
}

TEST_F(AudioEngineTest, AMissingProjectDisablesTheEngine)
{
    // Removed before the manager is made, because the engine is already expected to be disabled
    // right after that.
    std::filesystem::remove(root.path() / "content/audio/fmodpc/qz.fev");
    SoundManager& manager = makeManager();
    EXPECT_TRUE(manager.getAudioEngine()->isDisabled());
    EXPECT_FALSE(manager.isLoading());
    EXPECT_EQ(manager.createSoundEvent("soul_pop", Vector2(0.0f, 0.0f)), nullptr);
    // Playing and updating are still called on the disabled engine: they must return and start no
    // track.
    manager.playMusic("a");
    EXPECT_TRUE(manager.getPlayingTracks().empty());
    EXPECT_EQ(manager.getAudioEngine()->createMusicTrack("a"), nullptr);
    manager.update(0.016f);
    EXPECT_NE(readLog().find("Sound project"), std::string::npos);
}

TEST_F(AudioEngineTest, WithoutAnOutputTheGameRunsSilent)
{
    // SDL picks its audio driver by this variable; an unknown name makes opening the output fail.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    SoundManager& manager = makeManager();
    EXPECT_TRUE(manager.getAudioEngine()->isDisabled());
    EXPECT_NE(readLog().find("Sound output failed; the game runs without sound"), std::string::npos);
    manager.setMusicTracks({"a"});
    manager.update(0.016f);
    EXPECT_EQ(manager.getLastPlayingTrackName(), "");
    manager.muteAll();
    manager.unmuteAll();
}

class CountingStream : public AudioStream
{
public:
    bool fill(void* buffer, uint32_t length) override
    {
        // Writes one 16-bit sample at the front and leaves the rest of the buffer as it came; the
        // test looks at the byte count, not at the sound.
        static_cast<int16_t*>(buffer)[0] = 1000;
        bytes += length;
        return true;
    }
    // Atomic, so that a fill on a mixing thread and the test's load do not race.
    std::atomic<uint32_t> bytes{0};
};

TEST_F(AudioEngineTest, PlaysAndReleasesAFedStream)
{
    SoundManager& manager = makeManager();
    CountingStream stream;
    manager.playStream(&stream);
    ASSERT_TRUE(stream.sound);
    ASSERT_TRUE(runFramesUntil([&] { return stream.bytes.load() >= 8192u * 2; }));
    bool playing = false;
    stream.channel.isPlaying(&playing);
    EXPECT_TRUE(playing);
    manager.releaseStream(&stream);
    EXPECT_FALSE(stream.sound);
    stream.channel.isPlaying(&playing);
    EXPECT_FALSE(playing);
}

TEST_F(AudioEngineTest, TheDebugKeyStopsTheEffectsOfTheSfxCategory)
{
    SoundManager& manager = makeManager();
    std::unique_ptr<FMODEvent> wrapper(manager.createSoundEvent("lasting", Vector2(400.0f, 0.0f)));
    wrapper->start();
    manager.playMusic("a");
    manager.debugSfxCategory();
    // The wait covers the effect; the music sample, still counted once afterwards, shows that the
    // stop kept to one category.
    ASSERT_TRUE(runFramesUntil([&] { return playingSamples().count("lasting.wav") == 0; }));
    EXPECT_EQ(playingSamples().count("music.wav"), 1u);
}

TEST_F(AudioEngineTest, TheConsoleShowsTheSoundPlayingOnEachChannelUntilTheEngineGoes)
{
    const bool saved = DEBUGGING_ENABLE_CONSOLE;
    // Set before the manager is made, since the SFX group is looked up right after it.
    DEBUGGING_ENABLE_CONSOLE = true;
    SoundManager& manager = makeManager();
    StatsGroup* group = Stats::getInstance().getGroup("SFX");
    ASSERT_NE(group, nullptr);
    auto valueOf = [&](const std::string& name) {
        for (const auto& entry : group->getEntries()) {
            if (entry->getName() == name)
                return entry->getValueText();
        }
        // A text of its own for an absent entry, to tell it from "-", which an idle channel shows.
        return std::string("missing");
    };
    EXPECT_EQ(valueOf("channel0"), "-");
    std::unique_ptr<FMODEvent> wrapper(manager.createSoundEvent("lasting", Vector2(400.0f, 0.0f)));
    wrapper->start();
    manager.update(0.016f);
    EXPECT_EQ(valueOf("active channels"), "1");
    EXPECT_EQ(valueOf("channel0"), "lasting.wav");
    EXPECT_EQ(valueOf("channel1"), "-");
    EXPECT_NE(valueOf("dsp"), "missing");
    wrapper->stop(true);
    ASSERT_TRUE(runFramesUntil([&] { return valueOf("channel0") == "-"; }));
    // The group goes with the sound manager, so neither group nor valueOf may be used after this.
    deleteSoundManager();
    DEBUGGING_ENABLE_CONSOLE = saved;
    EXPECT_EQ(Stats::getInstance().getGroup("SFX"), nullptr);
}

} // namespace
