/*
 * Checks which input devices the play menu hands to the player slots and which level its items ask
 * for. The first three tests call the static assignment functions and compare the slots' devices
 * as short text forms. The later ones send a tagged item or an update to the menu and read back
 * what a real game state, registered with the state manager, recorded. The input manager, the
 * state manager and the global switches are shared by the whole process, so the tests set up the
 * values they depend on and reset the switches afterwards.
 */
#include "Menus/SimplePlayMenu.h"

#include "Play/GameState.h"
#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/StateManager.h"
#include "Saves/SaveManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/ProfileManager.h"

#include "../Foundation/EngineFilesFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each slot's devices in a compact form: "pad<index>/<mode>" and "keys<layout>".
std::vector<std::string> devicesOf(int32_t slot)
{
    // The forms keep the slot's own device order, so comparing two lists also checks the order. A
    // device that is neither a joystick nor a keyboard adds nothing.
    std::vector<std::string> forms;
    for (const auto& device : InputManager::getInstance().getDevices(slot)) {
        if (const auto* pad = dynamic_cast<const Joystick*>(device.get())) {
            forms.push_back("pad" + std::to_string(pad->getPadIndex()) + "/" +
                            std::to_string(pad->getMode()));
        } else if (const auto* keys = dynamic_cast<const Keyboard*>(device.get())) {
            forms.push_back("keys" + std::to_string(keys->getLayout()));
        }
    }
    return forms;
}

using Forms = std::vector<std::string>;

TEST(SimplePlayMenu, OnePlayerDrivesBothCharactersWithEachPadsHalvesAndTwoKeySets)
{
    InputManager::getInstance().addDefaultDevices();
    SimplePlayMenu::assignSinglePlayerDevices();
    // The same pad index stands in both slots, with mode 1 in slot 0 and mode 2 in slot 1, so one
    // pad drives two characters.
    EXPECT_EQ(devicesOf(0), (Forms{"pad0/1", "pad1/1", "pad2/1", "pad3/1", "keys0"}));
    EXPECT_EQ(devicesOf(1), (Forms{"pad0/2", "pad1/2", "pad2/2", "pad3/2", "keys1"}));
    EXPECT_EQ(devicesOf(2), (Forms{"keys2"}));
}

TEST(SimplePlayMenu, OnlineEveryDeviceWorksInBothPlayerSlots)
{
    InputManager::getInstance().addDefaultDevices();
    SimplePlayMenu::assignOnlineDevices();
    // Online the pads use mode 0 and are not divided. Key layout 2 is absent here, and slot 2
    // below gets pads but no keys.
    const Forms both{"pad0/0", "pad1/0", "pad2/0", "pad3/0", "keys0", "keys1", "keys3"};
    EXPECT_EQ(devicesOf(0), both);
    EXPECT_EQ(devicesOf(1), both);
    EXPECT_EQ(devicesOf(2), (Forms{"pad0/0", "pad1/0", "pad2/0", "pad3/0"}));
}

TEST(SimplePlayMenu, ThePadCountFollowsTheSupportedSlots)
{
    const int32_t supported = GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS;
    // With two supported slots, pads 2 and 3 drop out while the keyboards stay. The global is put
    // back at the end because the tests above count on four pads.
    GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS = 2;
    SimplePlayMenu::assignSinglePlayerDevices();
    EXPECT_EQ(devicesOf(0), (Forms{"pad0/1", "pad1/1", "keys0"}));
    // This assignment replaces the previous one: slot 1 now lists mode 0 only, with no pad left in
    // mode 2.
    SimplePlayMenu::assignOnlineDevices();
    EXPECT_EQ(devicesOf(1), (Forms{"pad0/0", "pad1/0", "keys0", "keys1", "keys3"}));
    GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS = supported;
}

// The play-mode menu's starts against a real in-game state, which records the level asked for, on a
// root with the shipped level list (no saved progress: the first level is the furthest).
class SimplePlayMenuStart : public FoundationTest::EngineFilesTest
{
protected:
    void SetUp() override
    {
        EngineFilesTest::SetUp();
        std::filesystem::create_directories(pathOf("content/levels"));
        for (const char* name : {"level_list.txt", "w1_1.txt", "w1_2.txt", "s_1.txt"}) {
            // Without an error code argument copy_file throws when the source is missing or the
            // target already exists, so a bad root fails here and not later in a test.
            std::filesystem::copy_file(std::string(PIMLOX_DATA_DIR) + "/content/levels/" + name,
                                       pathOf(std::string("content/levels/") + name));
        }
        StateManager::getInstance().registerState(kGameStateId, &game);
    }
    void TearDown() override
    {
        // The manager was given the address of a fixture member, so the entry is cleared before
        // that member is destroyed.
        StateManager::getInstance().registerState(kGameStateId, nullptr);
        EngineFilesTest::TearDown();
    }

    // Hands the menu a bare item that carries nothing but a tag, which reaches the start code
    // without a loaded layout or simulated input.
    void activate(const std::string& tag)
    {
        MenuItem item;
        item.tag = tag;
        menu.onItemActivated(item);
    }

    GameState game{std::vector<uint32_t>{}};
    SimplePlayMenu menu;
};

TEST_F(SimplePlayMenuStart, OnePlayerStartsTheFurthestLevelWithTheLocalProfileInBothSlots)
{
    // The flag starts as the opposite of what is expected, so the check below proves that the
    // start wrote it.
    game.setPlayMenuFlag(false);
    activate("single");
    ProfileManager& profiles = ProfileManager::getInstance();
    EXPECT_EQ(profiles.getPlayerProfile(0), profiles.getLocalProfile());
    EXPECT_EQ(profiles.getPlayerProfile(1), profiles.getLocalProfile());
    EXPECT_EQ(game.getRequestedLevel(), "w1_1.txt");
    EXPECT_EQ(game.getRequestedKind(), 1);
    EXPECT_TRUE(game.getPlayMenuFlag());
    EXPECT_FALSE(InputManager::getInstance().isAutoAssign());
    // A lone keyboard in slot 2 tells the single-player assignment from the online one, which
    // would put pads there.
    EXPECT_EQ(devicesOf(2), (Forms{"keys2"}));
}

TEST_F(SimplePlayMenuStart, OnlineAndInviteStartThePlaygroundWhileTheConnectionIsMade)
{
    for (const char* tag : {"online", "invite"}) {
        // Set again on each pass; otherwise the second tag would pass on the value the first one
        // left.
        game.setPlayMenuFlag(true);
        activate(tag);
        EXPECT_EQ(game.getRequestedLevel(), LEVEL_PLAYGROUND) << tag;
        EXPECT_EQ(game.getRequestedKind(), 6) << tag;
        EXPECT_FALSE(game.getPlayMenuFlag()) << tag;
        // Four pads and three key layouts make seven, where the single-player assignment would
        // give five.
        EXPECT_EQ(devicesOf(1).size(), 7u) << tag;
    }
}

// The lines the log gained since it held the given number of bytes.
std::string logSince(size_t start)
{
    // Binary mode keeps newlines untranslated, so the text's size is a true byte count and can
    // serve as a mark for a later call.
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test guards substr, which throws for a start beyond the end. A start of 0 returns
    // the whole log.
    return text.size() > start ? text.substr(start) : std::string();
}

TEST_F(SimplePlayMenuStart, ManageAsksForTheFriendsOverlayOnlyInAPlatformBuildAndStartsNothing)
{
    const bool noSteam = DEBUGGING_NO_STEAM_BUILD;
    const struct
    {
        bool noSteamBuild, asked;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "DEBUGGING_NO_STEAM_BUILD " << c.noSteamBuild);
        DEBUGGING_NO_STEAM_BUILD = c.noSteamBuild;
        // A known level and kind are stored first, so finding them unchanged shows that the item
        // requested no start.
        game.setLevel("w1_2.txt", 2);
        game.setPlayMenuFlag(true);
        // The mark is taken just before the activation, so a line logged in the previous case is
        // not counted again.
        const size_t start = logSince(0).size();
        activate("manage");
        const std::string lines = logSince(start);
        EXPECT_EQ(lines.find("the friends overlay is asked for") != std::string::npos, c.asked) << lines;
        EXPECT_EQ(game.getRequestedLevel(), "w1_2.txt");
        EXPECT_EQ(game.getRequestedKind(), 2);
        EXPECT_TRUE(game.getPlayMenuFlag());
    }
    DEBUGGING_NO_STEAM_BUILD = noSteam;
}

TEST_F(SimplePlayMenuStart, TheSoakSwitchesStartASingleGameOnEveryUpdateWithoutTouchingTheDevices)
{
    // A start needs both restart and soak on and the disabling switch off. The last three rows
    // each break one of these conditions.
    const struct
    {
        bool restart, soak, disableDebug, starts;
    } cases[] = {{true, true, false, true},
                 {true, true, true, false},
                 {false, true, false, false},
                 {true, false, false, false}};
    for (const auto& c : cases) {
        DEBUGGING_CONTINUOUS_RESTART = c.restart;
        DEBUGGING_SOAK_TEST = c.soak;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = c.disableDebug;
        // Slot 1 now holds seven devices. A start that assigned single-player devices would leave
        // five, which the count below would catch.
        SimplePlayMenu::assignOnlineDevices();
        // Kind 3 marks the untouched state: a start changes it to 1, and no start leaves it.
        game.setLevel("w1_1.txt", 3);
        menu.update(0.016f);
        EXPECT_EQ(game.getRequestedKind(), c.starts ? 1 : 3);
        EXPECT_EQ(devicesOf(1).size(), 7u);
    }
    // Each of these values is enough by itself to stop the automatic start, so later menu updates
    // in the process do not trigger one.
    DEBUGGING_CONTINUOUS_RESTART = false;
    DEBUGGING_SOAK_TEST = false;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
}

} // namespace
