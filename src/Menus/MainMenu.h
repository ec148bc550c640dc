#pragma once

#include "Menus/Menu.h"
#include "Menus/MsgListener.h"

#include "Application/DialogCallback.h"

// The first menu of the front end ("mainmenu"): its buttons open the other menus and end the program;
// it sends the local player's leaderboard entry once per run and, with the soak switches, passes
// straight on to the play-mode menu. Main thread only.
class MainMenu final : public Menu, public MsgListener, public DialogCallback
{
public:
    MainMenu();

    void update(float dt) override;
    void onItemActivated(MenuItem item) override;
    void onMessage(int message) override;
    void onYes(const std::string& id) override;
};

// The soak test's switches: continuous restarts of a soak run with the debug tools on.
bool isSoakRestarting();
// Ends the run in order: the frame loop stops at its next turn, the application's exit hooks run and
// its threads are joined, and the program returns 0. Ending the process at once would pull the
// singletons out from under the loading, chunk and sound threads.
void requestOrderlyQuit();
// Asks the menu state (through its menu host side) for the named menu; nothing outside the menu
// state.
void showMenuOfState(const std::string& name);
