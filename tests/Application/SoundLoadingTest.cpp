#include "Application/AudioEngine.h"
#include "Application/FMODEvent.h"
#include "Application/SFXSystem.h"
#include "Application/SoundBank.h"
#include "Application/SoundManager.h"
#include "Application/SoundTestProject.h"
#include "Foundation/Constants.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Vector2.h"

#include <cstdlib>
#include <memory>

namespace {

// The sound data loads on the manager's own thread, as when the splash screens show.
class SoundLoadingTest : public SoundTestProject
{
protected:
    void SetUp() override
    {
        SoundTestProject::SetUp();
        DEBUGGING_SKIP_SPLASH_SCREENS = false;
    }
    void runGameSound();
};

TEST_F(SoundLoadingTest, TheMainThreadUpdatesWhileTheLoadingThreadLoads)
{
    SoundManager& manager = makeManager();
    // Loading counts from construction, so the splash screen never runs ahead of the thread.
    EXPECT_TRUE(manager.isLoading() || manager.getSfxVolume() == 1.0f);
    EXPECT_TRUE(runFramesUntil([&] { return !manager.isLoading(); }));
    EXPECT_FLOAT_EQ(manager.getSfxVolume(), 1.0f);
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 1.0f);
    std::unique_ptr<FMODEvent> event(manager.createSoundEvent("plain", Vector2(400, 0)));
    EXPECT_TRUE(event);
    manager.setMusicTracks({"a"});
    EXPECT_TRUE(manager.findTrack("a")->getEvent());
}

TEST_F(SoundLoadingTest, AMuteWhileLoadingHoldsAndTheReturnOfFocusUnmutes)
{
    SoundManager& manager = makeManager();
    manager.muteAll();
    ASSERT_TRUE(runFramesUntil([&] { return !manager.isLoading(); }));
    EXPECT_FLOAT_EQ(manager.getSfxVolume(), 0.0f);
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.0f);
    manager.unmuteAll();
    EXPECT_FLOAT_EQ(manager.getSfxVolume(), 1.0f);
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 1.0f);
    // Focus lost and back again during play.
    manager.setVolume(40.0f, 1);
    manager.muteAll();
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.0f);
    manager.unmuteAll();
    EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.4f);
}

TEST_F(SoundLoadingTest, ShutdownJoinsTheLoadingThread)
{
    for (int i = 0; i < 3; ++i) {
        makeManager();
        deleteSoundManager();
    }
    EXPECT_EQ(getSoundManager(), nullptr);
}

// The game's own sound content, staged by the sound tool, through start-up, frames and exit as the
// application drives them: made at set-up, loaded while the splash screens show, menu music and
// sounds, focus lost and regained, deleted at exit.
void SoundLoadingTest::runGameSound()
{
    setSoundManager(new SoundManager());
    SoundManager& manager = *getSoundManager();
    ASSERT_TRUE(runFramesUntil([&] { return !manager.isLoading(); }));
    SFXSystem sfx(&manager);
    manager.setMusicTracks({MUSIC_MENU_MUSIC});
    for (int channel = 0; channel < MUSIC_NR_OF_CHANNELS; ++channel)
        manager.setMusicParameter(channel, 1.0f, "");
    sfx.playMenuSound(0);
    sfx.playMenuSound(1);
    for (int frame = 0; frame < 30; ++frame) {
        manager.update(0.016f);
        sfx.clearPlayedThisFrame();
    }
    manager.muteAll();
    manager.update(0.016f);
    manager.unmuteAll();
    manager.stopAllMusic();
    manager.update(0.016f);
    deleteSoundManager();
}

TEST_F(SoundLoadingTest, TheGameContentLoadsAndPlaysThroughStartUpFramesAndExit)
{
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    runGameSound();
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    runGameSound();
    EXPECT_NE(readLog().find("Sound output failed"), std::string::npos);
}

} // namespace
