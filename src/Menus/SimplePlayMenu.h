#pragma once

#include "Menus/Menu.h"
#include "Menus/MsgListener.h"

#include "Application/DialogCallback.h"

// The choice of play mode ("playmenu"): one person playing both characters from the furthest level,
// the local set-up for two, online play by quick match or by hosting a room for an invited friend,
// and the friends overlay. With the soak switches it starts a single game by itself. Main thread only.
class SimplePlayMenu final : public Menu, public MsgListener, public DialogCallback
{
public:
    SimplePlayMenu();

    void update(float dt) override;
    void onItemActivated(MenuItem item) override;
    void onMessage(int) override {}
    void onYes(const std::string& id) override;

    // Both player slots take the local profile.
    static void giveBothSlotsTheLocalProfile();
    // Every slot loses its devices; each pad drives Pim with its left half and Lox with its right, and
    // the keyboard has a key set per character (layouts 0, 1, 2 for slots 0, 1, 2).
    static void assignSinglePlayerDevices();
    // Every slot loses its devices; every pad whole goes to slots 0, 1 and 2, and keyboard layouts 0, 1
    // and 3 to slots 0 and 1, whichever slot the local player takes online.
    static void assignOnlineDevices();
    // Reloads the progress and starts the furthest level locally, marked as single-player play.
    static void startSinglePlayerGame();

private:
    void startOnline(bool hostForFriend);
};
