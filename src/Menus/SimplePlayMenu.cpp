/*
 * Starts games from the play menu. Single and online play first fill the input slots, then have
 * the state manager start the game, and last set the play menu flag on the in-game state; the
 * local item only leads to another menu. Single play also gives slots 0 and 1 the local profile
 * and takes its level from the reloaded saves. While a soak restart is due, update starts the
 * single-player game without the menu item.
 */
#include "Menus/SimplePlayMenu.h"

#include "Menus/MainMenu.h"

#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/StateManager.h"
#include "Networking/NetworkManager.h"
#include "Saves/SaveManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/ProfileManager.h"

#include "steam/Steam.h"

#include <memory>

namespace {

constexpr int32_t kLocalPlay = 0;
constexpr int32_t kStartFromProgress = 1;
constexpr int32_t kStartOnline = 6;
constexpr int32_t kWholePad = 0;
constexpr int32_t kLeftPadHalf = 1;
constexpr int32_t kRightPadHalf = 2;

// The assignments below only add devices, so both call this first instead of piling a new set onto
// the last one.
void resetEverySlot()
{
    InputManager& input = InputManager::getInstance();
    input.resetPlayer0();
    input.resetPlayer1();
    input.resetPlayer2();
}

void setPlayMenuFlag(bool on)
{
    // Without an in-game state the flag is dropped, which is why the callers start the game before
    // they set it.
    if (auto* game = StateManager::getInstance().getInGameState()) {
        game->setPlayMenuFlag(on);
    }
}

} // namespace

SimplePlayMenu::SimplePlayMenu() : Menu("playmenu")
{
    setHandlesLobbyInvitations(true);
}

void SimplePlayMenu::giveBothSlotsTheLocalProfile()
{
    ProfileManager& profiles = ProfileManager::getInstance();
    profiles.setPlayerProfile(0, profiles.getLocalProfile());
    profiles.setPlayerProfile(1, profiles.getLocalProfile());
}

void SimplePlayMenu::assignSinglePlayerDevices()
{
    resetEverySlot();
    InputManager& input = InputManager::getInstance();
    // Each pad is shared between two slots, one half for slot 0 and the other for slot 1, so pad 0
    // alone can steer both.
    for (int32_t pad = 0; pad < GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS; ++pad) {
        input.addDeviceToPlayer0(std::make_shared<Joystick>(pad, kLeftPadHalf));
        input.addDeviceToPlayer1(std::make_shared<Joystick>(pad, kRightPadHalf));
    }
    input.addDeviceToPlayer0(std::make_shared<Keyboard>(0));
    input.addDeviceToPlayer1(std::make_shared<Keyboard>(1));
    input.addDeviceToPlayer2(std::make_shared<Keyboard>(2));
}

void SimplePlayMenu::assignOnlineDevices()
{
    resetEverySlot();
    InputManager& input = InputManager::getInstance();
    // Here a pad goes whole to all three slots, where single play splits it.
    for (int32_t pad = 0; pad < GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS; ++pad) {
        input.addDeviceToPlayer0(std::make_shared<Joystick>(pad, kWholePad));
        input.addDeviceToPlayer1(std::make_shared<Joystick>(pad, kWholePad));
        input.addDeviceToPlayer2(std::make_shared<Joystick>(pad, kWholePad));
    }
    // Slots 0 and 1 each get their own keyboard objects for layouts 0, 1 and 3. Slot 2 has pads
    // only, and layout 2, which it uses in single play, is left out.
    for (int32_t slot = 0; slot < 2; ++slot) {
        for (int32_t layout : {0, 1, 3}) {
            input.addDevice(slot, std::make_shared<Keyboard>(layout));
        }
    }
}

void SimplePlayMenu::startSinglePlayerGame()
{
    SaveManager& saves = SaveManager::getInstance();
    // Has to come before getFurthestLevel, so that the start level is taken from the reloaded
    // saves.
    saves.reloadAll();
    StateManager::getInstance().startGame(kLocalPlay, saves.getFurthestLevel(), kStartFromProgress, false);
    setPlayMenuFlag(true);
}

void SimplePlayMenu::startOnline(bool hostForFriend)
{
    assignOnlineDevices();
    // The choice affects only how the room is found; devices, level and start are the same for
    // both.
    if (hostForFriend) {
        NetworkManager::getInstance().hostRoom();
    } else {
        NetworkManager::getInstance().quickMatch();
    }
    StateManager::getInstance().startGame(kLocalPlay, LEVEL_PLAYGROUND, kStartOnline, false);
    setPlayMenuFlag(false);
    hide();
}

void SimplePlayMenu::onItemActivated(MenuItem item)
{
    Menu::onItemActivated(item);
    if (item.tag == "single") {
        giveBothSlotsTheLocalProfile();
        assignSinglePlayerDevices();
        startSinglePlayerGame();
        hide();
    } else if (item.tag == "local") {
        showMenuOfState("fancyplaymenu");
    } else if (item.tag == "online") {
        startOnline(false);
    } else if (item.tag == "invite") {
        startOnline(true);
    } else if (item.tag == "manage" && !DEBUGGING_NO_STEAM_BUILD) {
        // The local platform service has no overlay to open: the request shows in the log.
        Log::write("SimplePlayMenu: the friends overlay is asked for");
        SteamFriends()->ActivateGameOverlay("Friends");
    }
}

void SimplePlayMenu::update(float dt)
{
    Menu::update(dt);
    // Repeats the profile and start steps of the "single" item, but leaves the input devices and
    // the menu's visibility as they are.
    if (isSoakRestarting()) {
        giveBothSlotsTheLocalProfile();
        startSinglePlayerGame();
    }
}

void SimplePlayMenu::onYes(const std::string& id)
{
    if (id == "signin_prompt") {
        Log::write("SimplePlayMenu: sign-in asked for; this platform has no sign-in service");
    }
}
