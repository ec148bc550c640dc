/*
 * Checks which music events, volumes and channel values the level sends while the camera moves
 * along zones ordered by x. A test adds its zones, then updateAt() places the client's camera,
 * empties the recorder and runs one music update, so what the recorder holds comes from that
 * update alone. Two clocks are involved: the secret mix advances by the dt passed to
 * updateMusic(), while the fade to and from the third character's music advances with the timer
 * manager that pass() drives.
 */
#include "PlayTestObjects.h"

#include "Levels/Level.h"
#include "Levels/LevelMusicOutput.h"
#include "Levels/MusicZone.h"

#include "Foundation/Constants.h"
#include "Foundation/Timer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace LevelsTest;

// The music the level tells, recorded per update: the calls in order, and what it asks answered from
// the fields.
class RecordingMusic final : public LevelMusicOutput
{
public:
    // Calls are appended, not overwritten, so comparing this list with one of a single entry also
    // proves that the update made exactly one call.
    void preloadMusic(const std::vector<std::string>& names) override { preloaded.push_back(names); }
    void setMusicTracks(const std::vector<std::string>& names) override { tracks.push_back(names); }
    // A later call for the same event replaces the earlier one: the maps keep an update's final
    // values, not how often they were sent.
    void setMusicVolume(const std::string& name, float volume) override { volumes[name] = volume; }
    void setMusicParameter(int32_t index, float value, const std::string& name) override
    {
        // Event name and channel share one key, such as "w1l1#3", so values sent for a named event
        // stay apart from those sent for all events.
        parameters[name + "#" + std::to_string(index)] = value;
    }
    std::string getCurrentMusicName() const override { return current; }
    // A different value per channel, 0.5 for channel 0 and 1.5 for channel 1, so a value sent back
    // to the wrong channel would show.
    float getMusicParameter(int32_t index) const override { return 0.5f + float(index); }

    // Forgets the last update's calls.
    void clear()
    {
        // The current music name is left alone: it is an input the test sets, not a recorded call,
        // and must survive from one update to the next.
        preloaded.clear();
        tracks.clear();
        volumes.clear();
        parameters.clear();
    }
    // The last value channel i was given for the event ("" all events); -1 when none.
    float parameter(int32_t i, const std::string& name = "") const
    {
        // Looked up with find() so that asking adds no entry. The -1 cannot be mistaken for a sent
        // value, since the levels and current values used here are zero or above.
        const auto found = parameters.find(name + "#" + std::to_string(i));
        return found != parameters.end() ? found->second : -1.0f;
    }

    std::string current;
    std::vector<std::vector<std::string>> preloaded;
    std::vector<std::vector<std::string>> tracks;
    std::map<std::string, float> volumes;
    std::map<std::string, float> parameters;
};

// Makes a zone at height 0 with the same level on all channels. The channel count is read at the
// call, so a test that changes MUSIC_NR_OF_CHANNELS first gets a list of the new length.
MusicZone zone(const std::string& cue, float x, float range, float level)
{
    MusicZone made;
    made.cue = cue;
    made.position = Vector2(x, 0.0f);
    made.range = range;
    made.channelLevels.assign(size_t(MUSIC_NR_OF_CHANNELS), level);
    return made;
}

class LevelMusic : public testing::Test
{
protected:
    void SetUp() override
    {
        // The manager made current here is the same one pass() advances; with another one the
        // music fade would stand still in these tests.
        setCurrentTimerManager(&TimerManager::getInstance());
        level.setMusicOutput(&music);
    }
    void TearDown() override { setCurrentTimerManager(nullptr); }

    // One update with the camera at x, the last update's calls forgotten before.
    void updateAt(float x, float dt = 0.0f)
    {
        client.camera.setPosition(Vector2(x, 0.0f));
        // Has to come before the update: cleared afterwards, the calls under test would be lost,
        // and not cleared at all, those of earlier updates would mix in.
        music.clear();
        level.updateMusic(dt);
    }
    // Seconds passing for the music's fade timer.
    static void pass(float seconds) { TimerManager::getInstance().update(seconds); }

    LevelClient client;
    RecordingGame game;
    PlacedObjectMakers makers;
    RecordingMusic music;
    // Declared last, so it is built after the game it refers to and destroyed before the game and
    // the music output it was given. It has no chunk plans; the zones are added directly.
    Level level{game, readPlans({})};
};

// The fade begins where the next zone's range does, at 100 - 40 = 60, and ends at its position. At
// x 80 the weight is (80 - 60) / 40 = 0.5, at 95 it is 35 / 40 = 0.875, and up to 60 it stays 0.
TEST_F(LevelMusic, DifferentCuesCrossFadeOverTheNextZonesRange)
{
    level.addMusicZone(zone("w1l1", 0.0f, 10.0f, 0.2f));
    level.addMusicZone(zone("w2l1", 100.0f, 40.0f, 0.8f));
    const struct
    {
        float x;
        float t;
    } cases[] = {{20.0f, 0.0f}, {60.0f, 0.0f}, {80.0f, 0.5f}, {95.0f, 0.875f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        updateAt(c.x);
        EXPECT_FLOAT_EQ(music.volumes["w2l1"], c.t);
        EXPECT_FLOAT_EQ(music.volumes["w1l1"], 1.0f - c.t);
        for (int32_t i = 0; i < MUSIC_NR_OF_CHANNELS; ++i) {
            EXPECT_FLOAT_EQ(music.parameter(i, "w1l1"), 0.2f) << "each event its own zone's levels";
            EXPECT_FLOAT_EQ(music.parameter(i, "w2l1"), 0.8f);
            // With two events playing, the levels go out by event name, so nothing may be sent
            // under the key for all events.
            EXPECT_FLOAT_EQ(music.parameter(i), -1.0f);
        }
        EXPECT_EQ(music.tracks, (std::vector<std::vector<std::string>>{{"w1l1", "w2l1"}}));
        EXPECT_EQ(music.preloaded, (std::vector<std::vector<std::string>>{{"w1l1", "w2l1"}}));
    }
}

// The same cue on both sides needs no second event: one track plays at full volume and the channel
// levels are blended instead.
TEST_F(LevelMusic, EqualCuesPlayOneEventWithBlendedChannels)
{
    MusicZone first = zone("w1l1", 0.0f, 10.0f, 0.0f);
    MusicZone second = zone("w1l1", 100.0f, 40.0f, 0.0f);
    for (int32_t i = 0; i < MUSIC_NR_OF_CHANNELS; ++i) {
        first.channelLevels[size_t(i)] = 0.1f * float(i);
        second.channelLevels[size_t(i)] = 1.0f - 0.1f * float(i);
    }
    level.addMusicZone(first);
    level.addMusicZone(second);
    // Before the zone before it and after the one after it, the preload asks for both neighbours too.
    level.addMusicZone(zone("w0l1", -50.0f, 10.0f, 0.0f));
    // The zones at -50 and 200 are added last, yet the expected preload order follows x. The
    // repeated "w1l1" stays in that list, while the track list names it once.
    level.addMusicZone(zone("w3l1", 200.0f, 10.0f, 0.0f));
    updateAt(70.0f);
    EXPECT_EQ(music.tracks, (std::vector<std::vector<std::string>>{{"w1l1"}}));
    EXPECT_EQ(music.volumes, (std::map<std::string, float>{{"w1l1", 1.0f}}));
    EXPECT_EQ(music.preloaded, (std::vector<std::vector<std::string>>{{"w0l1", "w1l1", "w1l1", "w3l1"}}));
    // The weight at x 70: (70 - 60) / 40.
    const float t = 0.25f;
    for (int32_t i = 0; i < MUSIC_NR_OF_CHANNELS; ++i) {
        SCOPED_TRACE(i);
        const float a = 0.1f * float(i);
        // Channel 2, for example, goes from 0.2 towards 0.8 and reads 0.2 + 0.6 * 0.25 = 0.35. The
        // tolerance allows for the two sides rounding differently.
        EXPECT_NEAR(music.parameter(i), a + (1.0f - a - a) * t, 1e-6f);
    }
}

TEST_F(LevelMusic, AZoneWithoutCueAdoptsThePlayingMusicAndKeepsIt)
{
    level.addMusicZone(zone("w1l1", 0.0f, 10.0f, 0.5f));
    level.addMusicZone(zone("", 100.0f, 40.0f, 0.5f));
    music.current = "w1l1";
    updateAt(50.0f);
    // The adopted name is written into the zone itself, which makes both cues equal; that is why a
    // single track is expected next.
    EXPECT_EQ(level.getMusicZones().at(1).cue, "w1l1");
    EXPECT_EQ(music.tracks, (std::vector<std::vector<std::string>>{{"w1l1"}}));
    // A different playing event must not replace the cue the zone took over in the first update.
    music.current = "other";
    updateAt(90.0f);
    EXPECT_EQ(level.getMusicZones().at(1).cue, "w1l1") << "kept once adopted";
    EXPECT_EQ(music.tracks, (std::vector<std::vector<std::string>>{{"w1l1"}}));
}

TEST_F(LevelMusic, OneSideOfTheZonesSendsThatZonesLevelsUnblended)
{
    level.addMusicZone(zone("w1l1", 50.0f, 10.0f, 0.3f));
    level.addMusicZone(zone("w2l1", 100.0f, 40.0f, 0.7f));
    const struct
    {
        const char* what;
        float x;
        const char* cue;
        float value;
    } cases[] = {{"left of the first", 10.0f, "w1l1", 0.3f}, {"right of the last", 200.0f, "w2l1", 0.7f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        updateAt(c.x);
        EXPECT_TRUE(music.volumes.empty()) << "no cross-fade";
        EXPECT_EQ(music.preloaded, (std::vector<std::vector<std::string>>{{"w1l1", "w2l1"}}))
            << "the zone and its neighbour on the far side";
        EXPECT_EQ(music.tracks, (std::vector<std::vector<std::string>>{{c.cue}}));
        for (int32_t i = 0; i < MUSIC_NR_OF_CHANNELS; ++i) {
            // Just one event plays here, so its levels are read under the key for all events.
            EXPECT_FLOAT_EQ(music.parameter(i), c.value);
        }
    }
}

// The lists the level hands on are kept from update to update: walking over the zones and back, each
// update's lists name exactly the zones around the camera, however many the last update named.
TEST_F(LevelMusic, TheListsFollowTheZonesAroundTheCameraAsItWalksAndComesBack)
{
    level.addMusicZone(zone("w1l1", 0.0f, 10.0f, 0.5f));
    level.addMusicZone(zone("w2l1", 100.0f, 10.0f, 0.5f));
    level.addMusicZone(zone("w1l1", 200.0f, 10.0f, 0.5f));
    level.addMusicZone(zone("w3l1", 300.0f, 10.0f, 0.5f));
    using List = std::vector<std::string>;
    // The camera stands midway between zones or beyond an end. At 150 the zones at 100 and 200
    // play, and those at 0 and 300 are preloaded as well. The preload list grows from two names to
    // four and shrinks again, so a name left over from a longer list would fail the comparison.
    const struct
    {
        float x;
        List preloaded;
        List tracks;
    } steps[] = {
        {-10.0f, {"w1l1", "w2l1"}, {"w1l1"}},
        {50.0f, {"w1l1", "w2l1", "w1l1"}, {"w1l1", "w2l1"}},
        {150.0f, {"w1l1", "w2l1", "w1l1", "w3l1"}, {"w2l1", "w1l1"}},
        {250.0f, {"w2l1", "w1l1", "w3l1"}, {"w1l1", "w3l1"}},
        {350.0f, {"w1l1", "w3l1"}, {"w3l1"}},
        {150.0f, {"w1l1", "w2l1", "w1l1", "w3l1"}, {"w2l1", "w1l1"}},
        {-10.0f, {"w1l1", "w2l1"}, {"w1l1"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.x);
        updateAt(step.x);
        EXPECT_EQ(music.preloaded, std::vector<List>{step.preloaded});
        EXPECT_EQ(music.tracks, std::vector<List>{step.tracks});
    }
}

TEST_F(LevelMusic, WithoutACueNoTracksAreToldAndTheParametersStay)
{
    updateAt(0.0f);
    EXPECT_TRUE(music.tracks.empty());
    EXPECT_TRUE(music.preloaded.empty());
    for (int32_t i = 0; i < MUSIC_NR_OF_CHANNELS; ++i) {
        EXPECT_FLOAT_EQ(music.parameter(i), 0.5f + float(i)) << "the current values sent again";
    }
    // No playing music was set in this test, so the zone has no name to take over.
    level.addMusicZone(zone("", 10.0f, 10.0f, 0.4f));
    updateAt(0.0f);
    EXPECT_TRUE(music.tracks.empty()) << "a single zone without a cue";
}

TEST_F(LevelMusic, ChannelsBeyondAZonesLevelsReadZero)
{
    // Raised before the zone is made and the update runs, so the level sends more channels than
    // the zone will have levels for.
    ScopedValue<int32_t> moreChannels(MUSIC_NR_OF_CHANNELS, MUSIC_NR_OF_CHANNELS + 2);
    MusicZone shorter = zone("w1l1", 0.0f, 10.0f, 0.6f);
    // Cuts the list to channels 0 to 6; reading channel 7 or above must give 0 and not run past
    // the end of the list.
    shorter.channelLevels.resize(7);
    level.addMusicZone(shorter);
    updateAt(5.0f);
    for (int32_t i = 0; i < MUSIC_NR_OF_CHANNELS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(music.parameter(i), i < 7 ? 0.6f : 0.0f);
    }
}

TEST_F(LevelMusic, ASecretMixRaisesItsChannelsAndLowersTheOthers)
{
    // The steps below are worked out from this duration: 1.25 of 2.5 seconds gives 0.5. Asserting
    // it makes a changed constant fail here and not as puzzling channel values.
    ASSERT_FLOAT_EQ(MUSIC_SECRET_DIAMOND_FADE_DURATION, 2.5f);
    MusicZone left = zone("w1l1", 0.0f, 10.0f, 0.4f);
    MusicZone right = zone("w1l1", 100.0f, 10.0f, 0.4f);
    right.collectMusic = {2};
    level.addMusicZone(left);
    level.addMusicZone(right);
    level.selectSecretChannelsAt(50.0f);
    EXPECT_EQ(level.getSecretChannels(), std::vector<int32_t>{2}) << "the right zone's, the left has none";

    // Added last but placed at x 20, this zone becomes the nearest one left of the camera and
    // takes index 1. Its own channels now win over those of the zone at 100.
    level.addMusicZone([] {
        MusicZone collecting = zone("w1l1", 20.0f, 10.0f, 0.4f);
        collecting.collectMusic = {1, 3};
        return collecting;
    }());
    level.selectSecretChannelsAt(50.0f);
    ASSERT_EQ(level.getSecretChannels(), (std::vector<int32_t>{1, 3}));
    // The last step brings the total to 3.5 seconds, past the duration, and the mix must stay at
    // 1.
    const struct
    {
        float dt;
        float raised;
    } steps[] = {{0.0f, 0.0f}, {1.25f, 0.5f}, {1.25f, 1.0f}, {1.0f, 1.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.raised);
        updateAt(50.0f, step.dt);
        for (int32_t i = 0; i < MUSIC_NR_OF_CHANNELS; ++i) {
            // The channel numbers in collectMusic count from 1, so {1, 3} means the indexes 0 and
            // 2.
            const bool raised = i == 0 || i == 2;
            // The mix replaces the zone's 0.4 outright: at the first step the raised channels read
            // 0 and the others 1.
            EXPECT_FLOAT_EQ(music.parameter(i), raised ? step.raised : 1.0f - step.raised);
            EXPECT_FLOAT_EQ(level.getMusicZones().at(1).channelLevels[size_t(i)],
                            raised ? step.raised : 1.0f - step.raised)
                << "kept in the zone left of the camera";
        }
    }
}

TEST_F(LevelMusic, TheThirdCharactersMusicTakesOverOnlyWhileItIsThere)
{
    ASSERT_FLOAT_EQ(MUSIC_WUZ_MUSIC_FADE_DURATION, 0.5f);
    level.addMusicZone(zone("w1l1", 0.0f, 10.0f, 0.8f));
    level.addMusicZone(zone("totem3", 100.0f, 10.0f, 0.8f));
    struct Step
    {
        float seconds;
        MusicFadeDirection direction;
        std::vector<std::string> tracks;
        // The fade's factor on every event's channels; -1 when no fade ran.
        float factor;
    };
    const auto run = [this](const char* what, const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(std::string(what) + ", step " + std::to_string(i));
            // Time passes before the update, so a step's expectations describe the state after its
            // seconds. updateAt() is left at dt 0; the fade does not depend on it.
            pass(steps[i].seconds);
            updateAt(50.0f);
            EXPECT_EQ(music.tracks, std::vector<std::vector<std::string>>{steps[i].tracks});
            // The two cues differ, so their levels go out by name and the key for all events is
            // written by the fade alone: 0.8 times the factor, or nothing once it is idle.
            EXPECT_FLOAT_EQ(music.parameter(0), steps[i].factor < 0.0f ? -1.0f : 0.8f * steps[i].factor);
            EXPECT_EQ(level.getMusicFadeDirection(), steps[i].direction);
            EXPECT_EQ(level.getMusicZones().at(0).cue, "w1l1") << "the zone keeps its own cue";
        }
    };
    using D = MusicFadeDirection;

    // Nobody plays the third character yet: the fade runs out and back in, but the tracks never
    // change.
    level.startWuzMusic();
    run("no third character", {{0.0f, D::FadingOut, {"w1l1", "totem3"}, 1.0f},
                               {0.25f, D::FadingOut, {"w1l1", "totem3"}, 0.5f},
                               {0.25f, D::FadingIn, {"w1l1", "totem3"}, 0.0f},
                               {0.5f, D::Idle, {"w1l1", "totem3"}, 1.0f},
                               {0.0f, D::Idle, {"w1l1", "totem3"}, -1.0f}});

    // With character index 2 in the level, the same fade swaps the track. The update that turns it
    // to fading in still names the old track, at factor 0; the new one appears in the next update.
    addPlayer(&level, 2, Vector2(50.0f, 5.0f));
    level.startWuzMusic();
    run("the third character", {{0.0f, D::FadingOut, {"w1l1", "totem3"}, 1.0f},
                                {0.5f, D::FadingIn, {"w1l1", "totem3"}, 0.0f},
                                {0.25f, D::FadingIn, {"w4l2alt", "totem3"}, 0.5f},
                                {0.25f, D::Idle, {"w4l2alt", "totem3"}, 1.0f},
                                {0.0f, D::Idle, {"w4l2alt", "totem3"}, -1.0f}});

    // The player is still in the level, so it is the stop that brings the zone's own cue back,
    // again one update after the turn at factor 0.
    level.stopWuzMusic();
    run("the third character's music gives way", {{0.0f, D::FadingOut, {"w4l2alt", "totem3"}, 1.0f},
                                                  {0.5f, D::FadingIn, {"w4l2alt", "totem3"}, 0.0f},
                                                  {0.5f, D::Idle, {"w1l1", "totem3"}, 1.0f},
                                                  {0.0f, D::Idle, {"w1l1", "totem3"}, -1.0f}});
}

} // namespace

// Halfway along the range of the zone at 100 is 100 - 40 / 2 = 80. At exactly 80 the weights are
// equal and the next zone is chosen, while 79.9 still gives the first.
TEST_F(LevelMusic, TheTrackAtAnXIsTheZoneOfTheLargerBlendWeightAndWritingItChangesTheMusic)
{
    // Without zones there is no track, so a caller has to test the pointer before reading or
    // writing through it.
    EXPECT_EQ(level.getMusicTrackAt(50.0f), nullptr);
    level.addMusicZone(zone("w1l1", 0.0f, 10.0f, 0.2f));
    level.addMusicZone(zone("totem1", 100.0f, 40.0f, 0.8f));
    // Beside the zones the one there is; between them the next zone from halfway along its range.
    const struct
    {
        float x;
        const char* track;
    } cases[] = {{-30.0f, "w1l1"},  {40.0f, "w1l1"},   {79.9f, "w1l1"},
                 {80.0f, "totem1"}, {95.0f, "totem1"}, {400.0f, "totem1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const std::string* track = level.getMusicTrackAt(c.x);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(*track, c.track);
    }
    *level.getMusicTrackAt(90.0f) = "totem7";
    // The pointer leads to the zone's own cue, so the name written at x 90 is what the next update
    // plays.
    updateAt(90.0f);
    EXPECT_EQ(music.tracks, (std::vector<std::vector<std::string>>{{"w1l1", "totem7"}}));
}
