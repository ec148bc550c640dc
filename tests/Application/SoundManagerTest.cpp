/*
 * Checks how the SoundManager keeps its tracks and the list of those playing: starting, replacing,
 * preloading, stopping and restarting music, as well as volumes and muting. Tracks are found by
 * name, and the list keeps the order in which they were started, which decides the last playing
 * track. The tests compare that list with event handles, parameter values and the samples that
 * really sound, because a track can be listed and yet be silent.
 */
#include "Application/SoundManager.h"

#include "Application/AudioEngine.h"
#include "Application/SoundBank.h"
#include "Application/SoundTestProject.h"

#include <string>
#include <vector>

namespace {

using SoundManagerTest = SoundTestProject;

// Gives the names in list order. A stopped track can still be among them, so use sounds to learn
// whether one is heard.
std::vector<std::string> playingNames(const SoundManager& manager)
{
    std::vector<std::string> names;
    for (const SoundBank* track : manager.getPlayingTracks())
        names.push_back(track->getName());
    return names;
}

// Asks the library and not the track's active flag. A missing track and a released event both
// count as silent.
bool sounds(const SoundBank* track)
{
    unsigned state = 0;
    return track != nullptr && track->getEvent().getState(&state) == FMOD::kOk && (state & FMOD::kEventStatePlaying);
}

TEST_F(SoundManagerTest, SetMusicTracksKeepsWhatPlaysStopsTheRestAndStartsTheNew)
{
    SoundManager& manager = makeManager();
    manager.playMusic("b");
    manager.playMusic("c");
    SoundBank* b = manager.findTrack("b");
    SoundBank* c = manager.findTrack("c");
    const FMOD::Event bEvent = b->getEvent();
    // b is already playing and keeps its place and its event, c is stopped, and a goes to the end,
    // so the list is b, a and not the order asked for.
    manager.setMusicTracks({"a", "b"});
    EXPECT_EQ(playingNames(manager), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(b->getEvent() == bEvent);
    EXPECT_TRUE(sounds(b));
    EXPECT_TRUE(sounds(manager.findTrack("a")));
    EXPECT_FALSE(c->isActive());
    EXPECT_FALSE(sounds(c));
    // c has left the playing list, but the manager still holds the same object.
    EXPECT_EQ(manager.findTrack("c"), c);
    EXPECT_EQ(manager.getLastPlayingTrackName(), "a");
}

TEST_F(SoundManagerTest, PlayingATrackTwiceStartsItOnce)
{
    SoundManager& manager = makeManager();
    manager.playMusic("a");
    const FMOD::Event event = manager.findTrack("a")->getEvent();
    manager.playMusic("a");
    EXPECT_EQ(playingNames(manager), std::vector<std::string>{"a"});
    EXPECT_TRUE(manager.findTrack("a")->getEvent() == event);
    // All music events share this sample, so a second start of the track would show as 2.
    EXPECT_EQ(playingSamples()["music.wav"], 1);
}

TEST_F(SoundManagerTest, MusicParametersScaleByTheMusicVolumeAndTheTrackScale)
{
    SoundManager& manager = makeManager();
    manager.setMusicTracks({"a", "single"});
    manager.setVolume(80.0f, 1);
    manager.setTrackScale("a", 0.5f);
    manager.setMusicParameter(0, 0.5f, "");
    // Value, music volume and track scale multiply: 0.5 * 0.8 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(manager.findTrack("a")->getParameterValue(0), 0.2f);
    // Read back, the channel gives what it was given, so that sending it again keeps what is heard.
    EXPECT_FLOAT_EQ(manager.getMusicParameterValue(0), 0.5f);
    EXPECT_EQ(manager.findTrack("single")->getParameterCount(), 0);
    // A name picks its track only; "" in setTrackScale means the last playing track.
    manager.setMusicParameter(1, 1.0f, "single");
    EXPECT_FLOAT_EQ(manager.findTrack("a")->getParameterValue(1), 0.0f);
    // The last playing track is "single", so its scale becomes 0.25 and that of a stays at 0.5.
    manager.setTrackScale("", 0.25f);
    EXPECT_FLOAT_EQ(manager.getLastTrackScale(), 0.25f);
    EXPECT_FLOAT_EQ(manager.findTrack("a")->getScale(), 0.5f);
}

TEST_F(SoundManagerTest, PreloadMakesTheListedTracksAndDropsTheOthersAtTheNextUpdate)
{
    SoundManager& manager = makeManager();
    manager.playMusic("c");
    // The empty name is skipped. c is not listed, so it can no longer be found by name, but it
    // stays in the playing list until the update.
    manager.preloadMusic({"", "a", "b"});
    EXPECT_NE(manager.findTrack("a"), nullptr);
    EXPECT_NE(manager.findTrack("b"), nullptr);
    EXPECT_EQ(manager.findTrack(""), nullptr);
    EXPECT_EQ(manager.findTrack("c"), nullptr);
    EXPECT_EQ(playingNames(manager), std::vector<std::string>{"c"});
    manager.update(0.016f);
    EXPECT_TRUE(manager.getPlayingTracks().empty());
    // The dropped track does not sound on without an owner.
    ASSERT_TRUE(runFramesUntil([&] { return playingSamples().empty(); }));
}

TEST_F(SoundManagerTest, VolumesMuteAndUnmute)
{
    SoundManager& manager = makeManager();
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 1.0f);
    // The volume is in percent and the second argument picks the category, 1 for music and 0 for
    // effects: 50 reads back as 0.5.
    manager.setVolume(50.0f, 1);
    manager.setVolume(30.0f, 0);
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(manager.getSfxVolume(), 0.3f);
    manager.muteAll();
    // A second mute must not store the muted 0 as the volume to return to; the unmute below still
    // brings back 0.5 and 0.3.
    manager.muteAll();
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(manager.getSfxVolume(), 0.0f);
    manager.unmuteAll();
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(manager.getSfxVolume(), 0.3f);
    // Unmuting what is not muted changes nothing.
    manager.unmuteAll();
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.5f);
}

TEST_F(SoundManagerTest, AStoppedTrackPlaysAgain)
{
    SoundManager& manager = makeManager();
    manager.playMusic("a");
    SoundBank* a = manager.findTrack("a");
    manager.stopAllMusic();
    EXPECT_FALSE(a->isActive());
    // stopAllMusic leaves the track in the list, and playing it again must start it although it is
    // already there.
    EXPECT_EQ(playingNames(manager), std::vector<std::string>{"a"});
    EXPECT_FALSE(sounds(a));
    manager.playMusic("a");
    EXPECT_TRUE(a->isActive());
    EXPECT_TRUE(sounds(a));
    FMOD::EventParameter first;
    float value = -1.0f;
    a->getEvent().getParameterByIndex(0, &first);
    first.getValue(&value);
    // The section is back at its start value after the replay.
    EXPECT_EQ(value, 0.0f);
    // keepOnlyMusic leaves one entry per track.
    manager.keepOnlyMusic({"a"});
    EXPECT_EQ(playingNames(manager), std::vector<std::string>{"a"});
    manager.stopAllMusic();
    manager.restartMusic();
    EXPECT_TRUE(sounds(a));
}

TEST_F(SoundManagerTest, DeathModifiersSilenceTheLifeParametersOfEveryPlayingTrack)
{
    SoundManager& manager = makeManager();
    // "quiet" has no life_death parameters, so the call must also get past a track without them.
    manager.setMusicTracks({"a", "quiet"});
    manager.setDeathModifiers(true);
    for (int i = 1; i <= 3; ++i) {
        FMOD::EventParameter life;
        float value = -1.0f;
        ASSERT_EQ(manager.findTrack("a")->getEvent().getParameter(("life_death" + std::to_string(i)).c_str(), &life),
                  FMOD::kOk);
        life.getValue(&value);
        EXPECT_EQ(value, 0.0f);
    }
    manager.setDeathModifiers(false);
    // Channel 7 is event parameter 8, life_death1, which follows the section and the seven track
    // parameters.
    EXPECT_FLOAT_EQ(manager.findTrack("a")->getParameterValue(7), 1.0f);
}

// An unknown name still gets a track and becomes the last playing one, so looking it up does not
// give null.
TEST_F(SoundManagerTest, AMissingMusicEventMakesASilentTrack)
{
    SoundManager& manager = makeManager();
    manager.playMusic("no_such_track");
    SoundBank* track = manager.findTrack("no_such_track");
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->getEvent());
    EXPECT_EQ(track->getParameterCount(), 0);
    EXPECT_EQ(manager.getLastPlayingTrackName(), "no_such_track");
    EXPECT_TRUE(playingSamples().empty());
}

} // namespace
