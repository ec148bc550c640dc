#pragma once

#include <cstdint>
#include <string>

// Who sits in a player slot.
enum class PlayerProfileType : int32_t {
    ConsoleAccount = 0,
    // The other player of an online game.
    Remote = 1,
    // A second player on this machine.
    Guest = 2,
    SteamPlayer = 3,
    // The machine's owner, logged in to Steam.
    LocalPlayer = 4,
};

// A player's profile, owned by the ProfileManager. name is the kind's fixed name (the save files and
// leaderboards are named after it); displayName is the text shown for the player.
struct PlayerProfile
{
    PlayerProfileType type = PlayerProfileType::ConsoleAccount;
    std::wstring name;
    std::wstring displayName;
    // A console account's save data belongs to someone else: choosing the profile asks first.
    bool foreignSave = false;
};
