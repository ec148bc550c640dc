/*
 * Turns the activated button's tag into a request for another menu or for the end of the program.
 * On top of the base menu's update it watches the back key, passes a soak run straight on and
 * uploads the score once. The menu state, the application and the leaderboard manager are looked
 * up at each use, and a missing one means the request is dropped.
 */
#include "Menus/MainMenu.h"

#include "Menus/MenuHost.h"
#include "Menus/System.h"

#include "Application/State.h"

#include "Application/MenuInputManager.h"
#include "Application/PlayerInputState.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/Log.h"

#include "framework/PApplication.h"

namespace {

// The local player's entry goes to the leaderboard once per run, at the first update of the shown
// main menu.
bool leaderboardEntryPending = true;

} // namespace

void requestOrderlyQuit()
{
    Ruviv::PApplication* application = getApplication();
    if (application == nullptr) {
        Log::write("MainMenu: quit asked with no application running");
        return;
    }
    application->requestQuit(true);
}

bool isSoakRestarting()
{
    return DEBUGGING_CONTINUOUS_RESTART && DEBUGGING_SOAK_TEST && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
}

void showMenuOfState(const std::string& name)
{
    // The cast gives null both when no menu state is registered and when it is no menu host.
    if (auto* host = dynamic_cast<MenuHost*>(Menu::getMenuState())) {
        host->showMenu(name);
    }
}

MainMenu::MainMenu() : Menu("mainmenu")
{
    setHandlesLobbyInvitations(true);
}

void MainMenu::onItemActivated(MenuItem item)
{
    // The base plays the sound and handles "back" and the gotoMenu tags, so only this menu's own
    // tags are left.
    Menu::onItemActivated(item);
    static const std::pair<const char*, const char*> kMenusByTag[] = {
        {"play", "playmenu"},         {"fancyplay", "fancyplaymenu"},
        {"credits", "creditsmenu"},   {"leaderboards", "leaderboardsmenu"},
        {"settings", "settingsmenu"},
    };
    for (const auto& [tag, menu] : kMenusByTag) {
        if (item.tag == tag) {
            showMenuOfState(menu);
            return;
        }
    }
    if (item.tag == "quit") {
        requestOrderlyQuit();
    }
}

void MainMenu::update(float dt)
{
    Menu::update(dt);
    if (isSoakRestarting()) {
        showMenuOfState("playmenu");
    }
    const MenuInputManager& input = MenuInputManager::getInstance();
    // Only a fresh press counts, and it merely selects the quit button; ending the program still
    // takes a confirm.
    if (input.getCurrentState().back != 0 && input.getPreviousState().back == 0) {
        selectItemByTag("quit");
    }
    if (leaderboardEntryPending && isActive()) {
        if (LeaderboardManager* leaderboards = LeaderboardManager::instance()) {
            leaderboards->uploadScore();
        }
        // Cleared even when there is no manager, so the upload is not tried again in this run.
        leaderboardEntryPending = false;
    }
}

void MainMenu::onMessage(int message)
{
    // Message 4 is the sign-in service's reminder (the PC's service sends none): the player is told
    // in a dialog with one "ok" button.
    if (message == 4) {
        System::showDialog(this, kDialogOk, "Sign-in Reminder", "signin_reminder");
    }
}

void MainMenu::onYes(const std::string& id)
{
    if (id == "signin_prompt") {
        Log::write("MainMenu: sign-in asked for; this platform has no sign-in service");
    }
}
