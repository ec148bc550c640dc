/*
 * Checks that a menu starts its own music while the menu state is current and leaves the sound
 * manager alone otherwise. The fixture switches the application state, the menu receives its music
 * attributes through onMusic, and updateMusic turns them into playing tracks that are read back
 * from the manager.
 */
#include "Menus/Menu.h"
#include "Menus/MenuXmlAttributes.h"

#include "Application/SoundBank.h"
#include "Application/SoundManager.h"
#include "Application/SoundTestProject.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MenuMusicTest : public SoundTestProject
{
protected:
    static void enterState(int32_t id)
    {
        // Static, because the manager is handed their addresses and this call returns before the
        // test ends.
        static State menuState;
        static State gameState;
        StateManager& states = StateManager::getInstance();
        states.registerState(kMenuStateId, &menuState);
        states.registerState(kGameStateId, &gameState);
        (void)states.changeState(id);
        states.update(0.0f);
    }

    // The playing tracks' names and, for the first, its seven track volumes.
    static std::vector<std::string> playing()
    {
        std::vector<std::string> names;
        for (const SoundBank* track : getSoundManager()->getPlayingTracks()) {
            names.push_back(track->getName());
        }
        return names;
    }
};

TEST_F(MenuMusicTest, TheMenuStatePlaysTheMenusMusicWithItsActiveTracks)
{
    SoundManager& sound = makeManager();
    sound.setVolume(100.0f, 1);
    MenuXmlAttributes music = MenuXmlAttributes::documentDefaults();
    music.name = "a";
    // Indices 9 and -1 lie outside the seven tracks and are dropped; 0 and 3 become volume 1.
    music.activetracks = {0, 3, 9, -1};
    Menu menu("music");
    menu.onMusic(music);
    EXPECT_EQ(menu.getTrackVolumes(), (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 0}));

    enterState(kGameStateId);
    menu.updateMusic();
    EXPECT_TRUE(playing().empty());

    enterState(kMenuStateId);
    // With "b" already playing, the result shows "a" replacing it, and the second update shows
    // that "a" is not added twice.
    sound.playMusic("b");
    menu.updateMusic();
    menu.updateMusic();
    EXPECT_EQ(playing(), std::vector<std::string>{"a"});
    const SoundBank* track = sound.getPlayingTracks().front();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(track->getParameterValue(i), (i == 0 || i == 3) ? 1.0f : 0.0f) << i;
    }

    // A menu without music leaves what plays alone.
    Menu silent("silent");
    silent.updateMusic();
    EXPECT_EQ(playing(), std::vector<std::string>{"a"});
}

} // namespace
