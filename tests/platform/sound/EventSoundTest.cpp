/*
 * Plays events and streams through an FMOD-style event system and compares the mixed output with
 * values computed from the source samples. The fixture writes small WAV files and a manifest into
 * a temporary folder and initialises the system for manual mixing, so sound advances only when a
 * test calls render(). Callbacks are a separate step: they are raised by update(), not by the
 * mixing. The other tests cover handles that outlive their objects, running out of channels and
 * failures to load or open.
 */
#include "sound/EventSound.h"

#include "platform/sound/SoundTestFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace FMOD;

// The mono and stereo files have this rate too, so one output frame matches one file frame and
// samples can be compared directly. Only "fast.wav" differs, at twice the rate.
constexpr int kRate = 11025;

// A layer that follows a parameter is scaled by the parameter's place in its range: "level" at 1
// of 0..2 gives 0.5. "missing.wav" is never written to the folder, which the test for unknown
// names relies on.
constexpr const char* kManifest = R"(<project name="test">
  <group name="sfx">
    <event name="mono" volume="0.5"><layer sample="mono.wav"/></event>
    <event name="panned" pan="pan">
      <parameter name="pan" min="0" max="1" value="0.25"/>
      <parameter name="level" min="0" max="2" value="1"/>
      <layer sample="stereo.wav"><follow parameter="level"/></layer>
    </event>
    <event name="fade">
      <parameter name="value"/>
      <parameter name="keyoff" min="0" max="1" keyoff="2"/>
      <layer sample="mono.wav" loop="true"><follow parameter="keyoff" invert="true"/></layer>
    </event>
    <event name="fast"><layer sample="fast.wav"/></event>
  </group>
  <group name="music"><event name="song"><layer sample="missing.wav" loop="true"/></event></group>
</project>)";

// An event system on the dummy driver at 11025 frames per second whose output the test renders.
class EventSoundTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The driver is chosen before init, which opens the output, and the output format is
        // likewise set before init.
        SoundTest::useDummyAudio();
        mono = SoundTest::pattern(300, 1);
        // 400 interleaved samples, which make 200 stereo frames.
        stereo = SoundTest::pattern(400, 2);
        SoundTest::writeFile(folder.path() / "mono.wav", SoundTest::makeWav(mono, kRate, 1));
        SoundTest::writeFile(folder.path() / "stereo.wav", SoundTest::makeWav(stereo, kRate, 2));
        SoundTest::writeFile(folder.path() / "fast.wav", SoundTest::makeWav(SoundTest::pattern(2000, 3), 2 * kRate, 1));
        SoundTest::writeFile(folder.path() / "test.fev", kManifest);
        ASSERT_EQ(FMOD_EventSystem_Create(&eventSystem), kOk);
        ASSERT_EQ(eventSystem->getSystemObject(&system), kOk);
        ASSERT_EQ(system->setSoftwareFormat(kRate, kFormatPcmFloat, 0, 16, 1), kOk);
        ASSERT_EQ(eventSystem->init(32, kInitManualMix, nullptr, 0), kOk);
    }

    void TearDown() override
    {
        // Null when creation failed or when a test has already released the system itself. gtest
        // runs TearDown even after a fatal failure in SetUp.
        if (eventSystem != nullptr)
            eventSystem->release();
    }

    // Loads the data of "sfx" alone; "music" stays unloaded. Events can be had from a group only
    // after loadEventData.
    void loadSfx()
    {
        ASSERT_EQ(eventSystem->load(folder.file("test.fev").c_str(), nullptr, &project), kOk);
        ASSERT_EQ(project.getGroup("sfx", true, &sfx), kOk);
        ASSERT_EQ(sfx.loadEventData(0, 1), kOk);
    }

    // Mixes the next frames and returns them as interleaved left and right floats, so frame i is
    // at 2 * i and 2 * i + 1. Time in these tests is counted in such frames: 11025 of them are one
    // second.
    std::vector<float> render(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        EXPECT_EQ(system->mixOutput(out.data(), frames), kOk);
        return out;
    }

    TestSupport::TempDir folder;
    std::vector<int16_t> mono;
    std::vector<int16_t> stereo;
    EventSystem* eventSystem = nullptr;
    // Obtained from eventSystem and not released separately.
    System* system = nullptr;
    EventProject project;
    EventGroup sfx;
};

// The stream's program side: a running count, so every piece it hands over differs.
struct CountingStream
{
    // The sample the next read starts with. value(i) gives the i-th sample from the start without
    // touching this state, for example 106 for i = 2.
    int16_t next = 100;
    int reads = 0;
    int16_t value(size_t i) const { return static_cast<int16_t>(100 + 3 * static_cast<int>(i)); }
};

// A mono 16-bit stream at the test's rate, read decodeBytes at a time.
CreateSoundInfo streamInfo(SoundReadCallback read, void* userData, unsigned decodeBytes)
{
    CreateSoundInfo info;
    // createStream checks this size and refuses a structure that states a wrong one.
    info.size = sizeof info;
    info.length = 8192;
    info.channelCount = 1;
    info.frequency = kRate;
    info.format = kFormatPcm16;
    info.decodeBufferSize = decodeBytes;
    info.readCallback = read;
    info.userData = userData;
    return info;
}

// Continues the count where the previous read stopped, so a piece that is skipped, repeated or
// played out of order shows up as a wrong sample. The length is in bytes, two for each sample.
RESULT readCounting(Sound sound, void* data, unsigned length)
{
    void* user = nullptr;
    // The callback gets only the sound, so its state comes back through the user data given in the
    // create info. The CountingStream must outlive the stream.
    sound.getUserData(&user);
    CountingStream& stream = *static_cast<CountingStream*>(user);
    int16_t* samples = static_cast<int16_t*>(data);
    for (unsigned i = 0; i < length / 2; ++i) {
        samples[i] = stream.next;
        stream.next = static_cast<int16_t>(stream.next + 3);
    }
    ++stream.reads;
    return kOk;
}

TEST_F(EventSoundTest, TwoVoicesAndALoopingStreamMixAsTheSumOfTheirScaledSamples)
{
    loadSfx();
    Event first;
    Event second;
    ASSERT_EQ(sfx.getEvent("mono", 1, &first), kOk);
    ASSERT_EQ(sfx.getEvent("panned", 1, &second), kOk);
    EventParameter level;
    ASSERT_EQ(second.getParameter("level", &level), kOk);
    ASSERT_EQ(level.setValue(1.5f), kOk);
    ASSERT_EQ(first.start(), kOk);
    ASSERT_EQ(second.start(), kOk);

    CountingStream counting;
    // 100 bytes are 50 mono samples, so the mix has to ask for many pieces.
    const CreateSoundInfo info = streamInfo(readCounting, &counting, 100);
    Sound stream;
    ASSERT_EQ(system->createStream(nullptr, kModeLoopNormal | kModeOpenUser, &info, &stream), kOk);
    Channel channel;
    ASSERT_EQ(system->playSound(-1, stream, false, &channel), kOk);

    constexpr int kFrames = 512;
    // Rendering in two calls shows that voices and stream carry on at the exact frame where the
    // first call ended.
    std::vector<float> out = render(200);
    const std::vector<float> rest = render(kFrames - 200);
    out.insert(out.end(), rest.begin(), rest.end());

    // "mono": event volume 0.5 on both sides; "panned": level 1.5 of 0..2 scales by 0.75, the pan at
    // 0.25 keeps the left whole and halves the right.
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        // The mono file ends after 300 frames and the stereo one after 200; past its end a voice
        // adds nothing. A stereo sample of 8192, for instance, adds 0.1875 on the left and 0.09375
        // on the right.
        const float m = i < 300 ? mono[i] / 32768.0f * 0.5f : 0.0f;
        const float l = i < 200 ? stereo[2 * i] / 32768.0f * 0.75f : 0.0f;
        const float r = i < 200 ? stereo[2 * i + 1] / 32768.0f * 0.75f * 0.5f : 0.0f;
        // The mono stream goes to both sides at full level.
        const float s = counting.value(static_cast<size_t>(i)) / 32768.0f;
        ASSERT_NEAR(out[2 * i], m + l + s, 1e-6f);
        ASSERT_NEAR(out[2 * i + 1], m + r + s, 1e-6f);
    }
    bool playing = false;
    EXPECT_EQ(channel.isPlaying(&playing), kOk);
    EXPECT_TRUE(playing);
    // 512 frames at 50 a read take ten full pieces and part of another.
    EXPECT_GE(counting.reads, kFrames / 50);
    int count = 0;
    system->getChannelsPlaying(&count);
    // Both events have ended by now, which leaves the stream's channel.
    EXPECT_EQ(count, 1);
    // Releasing the sound also stops the channel that plays it.
    EXPECT_EQ(stream.release(), kOk);
    EXPECT_EQ(channel.isPlaying(&playing), kOk);
    EXPECT_FALSE(playing);
}

RESULT failingRead(Sound, void*, unsigned)
{
    return kErrReadFailed;
}

TEST_F(EventSoundTest, AStreamWhoseReadFailsEndsItsChannel)
{
    CreateSoundInfo info = streamInfo(failingRead, nullptr, 8192);
    Sound stream;
    ASSERT_EQ(system->createStream(nullptr, kModeLoopNormal | kModeOpenUser, &info, &stream), kOk);
    Channel channel;
    ASSERT_EQ(system->playSound(-1, stream, false, &channel), kOk);
    const std::vector<float> out = render(64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    // Starts as true, so the check fails if the call leaves it unwritten.
    bool playing = true;
    EXPECT_EQ(channel.isPlaying(&playing), kOk);
    EXPECT_FALSE(playing);
    info.size = 4;
    EXPECT_EQ(system->createStream(nullptr, kModeOpenUser, &info, &stream), kErrInvalidArgument);
}

TEST_F(EventSoundTest, ReleasedHandlesAnswerInvalidHandle)
{
    loadSfx();
    Event event;
    ASSERT_EQ(sfx.getEvent("fade", 1, &event), kOk);
    EventParameter parameter;
    ASSERT_EQ(event.getParameter("keyoff", &parameter), kOk);
    ASSERT_EQ(event.release(false, true), kOk);
    unsigned state = 0;
    float value = 0.0f;
    EXPECT_EQ(event.start(), kErrInvalidHandle);
    EXPECT_EQ(event.getState(&state), kErrInvalidHandle);
    EXPECT_EQ(event.release(false, true), kErrInvalidHandle);
    // A parameter handle becomes invalid together with the event it came from.
    EXPECT_EQ(parameter.getValue(&value), kErrInvalidHandle);
    // A handle that never referred to anything answers the same way as a released one.
    EXPECT_EQ(Event().start(), kErrInvalidHandle);

    // A new instance in the same slot is not reached through the old handle.
    Event again;
    ASSERT_EQ(sfx.getEvent("fade", 1, &again), kOk);
    EXPECT_EQ(event.getState(&state), kErrInvalidHandle);
    EXPECT_EQ(again.getState(&state), kOk);
    EXPECT_EQ(state, kEventStateReady);

    ASSERT_EQ(project.release(), kOk);
    // Releasing the project invalidates its events and groups, though neither was released by
    // itself.
    EXPECT_EQ(again.getState(&state), kErrInvalidHandle);
    EXPECT_EQ(sfx.getEvent("fade", 1, &again), kErrInvalidHandle);

    eventSystem->release();
    eventSystem = nullptr;
    // Handles can still be asked after the whole system is gone, and must answer with an error.
    EXPECT_EQ(again.start(), kErrInvalidHandle);
    EXPECT_EQ(project.getGroup("sfx", true, &sfx), kErrInvalidHandle);
}

TEST_F(EventSoundTest, UnknownNamesAnswerNotFound)
{
    loadSfx();
    EventGroup group;
    Event event;
    EventParameter parameter;
    EventCategory category;
    EXPECT_EQ(project.getGroup("voices", true, &group), kErrNotFound);
    EXPECT_EQ(sfx.getEvent("nothing", 1, &event), kErrNotFound);
    ASSERT_EQ(sfx.getEvent("mono", 1, &event), kOk);
    EXPECT_EQ(event.getParameter("keyoff", &parameter), kErrNotFound);
    // "mono" declares no parameters, so even index 0 is out of range.
    EXPECT_EQ(event.getParameterByIndex(0, &parameter), kErrNotFound);
    EXPECT_EQ(eventSystem->getCategory("voices", &category), kErrNotFound);
    EXPECT_EQ(eventSystem->getReverbPresetByIndex(0, nullptr, nullptr), kErrNotFound);
    // A group whose data is not loaded gives no events yet.
    EventGroup music;
    ASSERT_EQ(project.getGroup("music", true, &music), kOk);
    EXPECT_EQ(music.getEvent("song", 0x10000, &event), kErrNotReady);
    // The load reports the missing file, yet the group counts as loaded afterwards: its event can
    // be fetched and started, where before it answered kErrNotReady.
    EXPECT_EQ(music.loadEventData(0, 1), kErrFileNotFound);
    ASSERT_EQ(music.getEvent("song", 0x10000, &event), kOk);
    EXPECT_EQ(event.start(), kOk);
}

TEST_F(EventSoundTest, KeyOffRunsTheParameterToItsMaximumAtItsSpeed)
{
    loadSfx();
    Event event;
    ASSERT_EQ(sfx.getEvent("fade", 1, &event), kOk);
    ASSERT_EQ(event.start(), kOk);
    EventParameter keyOff;
    ASSERT_EQ(event.getParameter("keyoff", &keyOff), kOk);
    ASSERT_EQ(keyOff.keyOff(), kOk);
    float value = -1.0f;
    // 2756 frames are just under a quarter of a second; at a speed of 2 per second the parameter
    // reaches 0.49995, within the tolerance.
    render(kRate / 4);
    keyOff.getValue(&value);
    EXPECT_NEAR(value, 0.5f, 1e-4f);
    // Louder than silence while fading, silent at the maximum (the layer follows it inverted).
    render(kRate / 4 + 100);
    keyOff.getValue(&value);
    EXPECT_EQ(value, 1.0f);
    // This piece is dropped, so the check does not depend on the gain reaching zero at the very
    // first frame.
    render(64);
    const std::vector<float> out = render(64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    unsigned state = 0;
    event.getState(&state);
    // The layer loops, so the event keeps playing, silently, once the parameter is at its maximum.
    EXPECT_EQ(state, kEventStateReady | kEventStatePlaying);
}

// Notes the kind and releases the event from inside its own callback, so update() has to cope with
// an event that disappears while it is being reported. The vector passed as user data must live as
// long as the callback can be raised.
RESULT recordCallback(Event event, int kind, void*, void*, void* user)
{
    auto& kinds = *static_cast<std::vector<int>*>(user);
    kinds.push_back(kind);
    return event.release(true, false);
}

TEST_F(EventSoundTest, AFinishedEventRaisesItsCallbackInTheNextUpdate)
{
    loadSfx();
    Event event;
    ASSERT_EQ(sfx.getEvent("mono", 1, &event), kOk);
    std::vector<int> kinds;
    ASSERT_EQ(event.setCallback(recordCallback, &kinds), kOk);
    ASSERT_EQ(event.start(), kOk);
    // One frame short of the file's 300, so the event is still playing and update() has nothing to
    // report.
    render(299);
    eventSystem->update();
    EXPECT_TRUE(kinds.empty());
    // The sound ends within this piece, but the callback waits for the next update().
    render(10);
    EXPECT_TRUE(kinds.empty());
    eventSystem->update();
    EXPECT_EQ(kinds, std::vector<int>{kEventCallbackFinished});
    unsigned state = 0;
    // The callback released the event, so its handle is no longer valid.
    EXPECT_EQ(event.getState(&state), kErrInvalidHandle);
}

TEST_F(EventSoundTest, WithEveryChannelTakenANewEventTakesOverTheOldestOfItsGroup)
{
    loadSfx();
    std::vector<Event> events(33);
    std::vector<int> kinds;
    // Takes all 32 channels that init was given. Nothing is rendered in this test, so none of the
    // events can end and free its channel.
    for (size_t i = 0; i < 32; ++i) {
        ASSERT_EQ(sfx.getEvent("mono", 1, &events[i]), kOk);
        ASSERT_EQ(events[i].start(), kOk);
    }
    // Events after the first have no callback, so the recorded kind can only come from the oldest
    // one.
    ASSERT_EQ(events[0].setCallback(recordCallback, &kinds), kOk);
    int playing = 0;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 32);
    ASSERT_EQ(sfx.getEvent("panned", 1, &events[32]), kOk);
    ASSERT_EQ(events[32].start(), kOk);
    unsigned state = 0;
    events[0].getState(&state);
    // The stolen event stops at once, while its callback comes with the next update().
    EXPECT_EQ(state, kEventStateReady);
    events[1].getState(&state);
    EXPECT_EQ(state, kEventStateReady | kEventStatePlaying);
    eventSystem->update();
    EXPECT_EQ(kinds, std::vector<int>{kEventCallbackStolen});
    // A stream's channel belongs to no event and is never taken.
    CountingStream counting;
    const CreateSoundInfo info = streamInfo(readCounting, &counting, 100);
    Sound stream;
    ASSERT_EQ(system->createStream(nullptr, kModeLoopNormal | kModeOpenUser, &info, &stream), kOk);
    Channel channel;
    // Playing a sound directly does not take a channel away from an event either; it fails when
    // none is free.
    EXPECT_EQ(system->playSound(-1, stream, false, &channel), kErrNoFreeChannel);
}

TEST_F(EventSoundTest, AReleasedEventPlaysOnToItsEnd)
{
    loadSfx();
    Event event;
    ASSERT_EQ(sfx.getEvent("mono", 1, &event), kOk);
    ASSERT_EQ(event.start(), kOk);
    ASSERT_EQ(event.release(false, true), kOk);
    int playing = 0;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
    const std::vector<float> out = render(10);
    // Index 2 is the left side of the second frame, and 0.5 is the volume of "mono" in the
    // manifest.
    EXPECT_NEAR(out[2], mono[1] / 32768.0f * 0.5f, 1e-6f);
    // Together with the first 10 frames this passes the file's 300, so the channel must be free
    // again.
    render(300);
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
}

TEST_F(EventSoundTest, SamplesAreConvertedToTheDeviceRate)
{
    loadSfx();
    Event event;
    ASSERT_EQ(sfx.getEvent("fast", 1, &event), kOk);
    ASSERT_EQ(event.start(), kOk);
    Channel channel;
    // The event is the first sound played, so it is expected in channel 0.
    ASSERT_EQ(system->getChannel(0, &channel), kOk);
    Sound sound;
    ASSERT_EQ(channel.getCurrentSound(&sound), kOk);
    char name[16] = {};
    ASSERT_EQ(sound.getName(name, sizeof name), kOk);
    EXPECT_STREQ(name, "fast.wav");
    // 2000 frames at twice the device rate play for about 1000 device frames.
    render(980);
    bool playing = false;
    channel.isPlaying(&playing);
    EXPECT_TRUE(playing);
    render(40);
    channel.isPlaying(&playing);
    EXPECT_FALSE(playing);
}

TEST_F(EventSoundTest, AMissingOrBrokenProjectIsRefused)
{
    EXPECT_EQ(eventSystem->load(folder.file("none.fev").c_str(), nullptr, &project), kErrFileNotFound);
    // Well-formed XML, but the group has no name.
    SoundTest::writeFile(folder.path() / "bad.fev", "<project name='x'><group/></project>");
    EXPECT_EQ(eventSystem->load(folder.file("bad.fev").c_str(), nullptr, &project), kErrBadFile);
    // The first 200 characters end before the group and the project are closed.
    SoundTest::writeFile(folder.path() / "truncated.fev", std::string(kManifest).substr(0, 200));
    EXPECT_EQ(eventSystem->load(folder.file("truncated.fev").c_str(), nullptr, &project), kErrBadFile);
    // None of the failed loads may leave a usable project behind.
    EXPECT_FALSE(project);
}

// Uses no fixture, because the fixture would already have initialised a system on the dummy
// driver.
TEST(EventSoundOutput, ADriverThatCannotOpenIsAnOutputFailure)
{
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EventSystem* eventSystem = nullptr;
    ASSERT_EQ(FMOD_EventSystem_Create(&eventSystem), kOk);
    FMOD_Debug_SetLevel(0);
    // Without kInitManualMix, init has to open the driver, and this name matches none.
    EXPECT_EQ(eventSystem->init(32, 0, nullptr, 0), kErrOutputFailed);
    FMOD_Debug_SetLevel(1);
    EventProject project;
    // After a failed init, load answers kErrNotReady instead of looking for the file.
    EXPECT_EQ(eventSystem->load("qz.fev", nullptr, &project), kErrNotReady);
    eventSystem->release();
    // The environment belongs to the whole process, so the dummy driver is selected again for
    // tests that run later.
    SoundTest::useDummyAudio();
}

} // namespace
