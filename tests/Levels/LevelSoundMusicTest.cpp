#include "PlayTestObjects.h"

#include "Levels/Level.h"

#include "Application/SoundBank.h"
#include "Application/SoundManager.h"
#include "Application/SoundTestProject.h"

#include "Foundation/Constants.h"
#include "Foundation/Timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace LevelsTest;

// The level's music told to the game's own sound manager, over the small sound project.
class LevelSoundMusic : public SoundTestProject
{
protected:
    void SetUp() override
    {
        SoundTestProject::SetUp();
        setCurrentTimerManager(&TimerManager::getInstance());
    }
    void TearDown() override
    {
        setCurrentTimerManager(nullptr);
        SoundTestProject::TearDown();
    }

    LevelClient client;
    RecordingGame game;
    PlacedObjectMakers makers;
    Level level{game, readPlans({})};
};

// A level without music zones keeps what the music playing into it was told (the menu's channels),
// whatever the music volume and the event's scale: what the player hears stays where it was over many
// updates, and follows a change of the music volume, also back up from silence.
TEST_F(LevelSoundMusic, WithoutZonesTheChannelsHeardStayAtAnyMusicVolumeAndFollowItsChanges)
{
    const std::vector<float> channels = {1.0f, 0.5f, 0.0f, 1.0f, 0.25f, 0.0f, 0.75f};
    ASSERT_EQ(size_t(MUSIC_NR_OF_CHANNELS), channels.size());
    const struct
    {
        float volumePercent;
        float scale;
        float laterPercent;
    } cases[] = {
        {80.0f, 1.0f, 80.0f},
        {50.0f, 0.5f, 100.0f},
        {100.0f, 0.6f, 30.0f},
        {0.0f, 1.0f, 70.0f},
    };
    SoundManager& sound = makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "music volume " << c.volumePercent << " % scale " << c.scale
                                        << " then " << c.laterPercent << " %");
        sound.setVolume(c.volumePercent, 1);
        sound.playMusic("a");
        sound.setTrackScale("a", c.scale);
        for (size_t i = 0; i < channels.size(); ++i) {
            sound.setMusicParameter(int(i), channels[i], "a");
        }
        const SoundBank* track = sound.findTrack("a");
        ASSERT_NE(track, nullptr);
        const auto expectHeard = [&](float percent, int updates) {
            for (int update = 0; update < updates; ++update) {
                level.updateMusic(1.0f / 60.0f);
            }
            for (size_t i = 0; i < channels.size(); ++i) {
                EXPECT_NEAR(track->getParameterValue(int(i)), channels[i] * percent / 100.0f * c.scale, 1e-5f)
                    << "channel " << i << " after " << updates << " updates";
            }
        };
        // Three seconds of updates.
        expectHeard(c.volumePercent, 180);
        sound.setVolume(c.laterPercent, 1);
        expectHeard(c.laterPercent, 1);
        expectHeard(c.laterPercent, 180);
        sound.stopAllMusic();
    }
}

} // namespace
