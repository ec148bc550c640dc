#pragma once

#include "Foundation/PlayerProfile.h"
#include "Foundation/Singleton.h"

#include <map>
#include <memory>
#include <vector>

// Creates the players' profiles once at start-up, owns them, and keeps which profile sits in which
// player slot (0 and 1; any int is accepted). Main thread only.
class ProfileManager : public Singleton<ProfileManager>
{
public:
    // The Singleton start-up hook: initialise.
    void init() override { initialise(); }
    // Creates the guest ("Guest"), the remote ("Remote") and the local player's profile, in that
    // order. The local player is named "Player"; unless DEBUGGING_NO_STEAM_BUILD is set, the Steam
    // persona name, decoded from UTF-8, is shown for it. Does nothing once the profiles exist.
    void initialise();

    // Null before initialise.
    PlayerProfile* getLocalProfile() const { return local; }
    // The profile in slot; null for a slot without one, which is then recorded as holding none.
    PlayerProfile* getPlayerProfile(int slot);
    // Puts profile in slot, replacing what was there; a profile may sit in several slots.
    void setPlayerProfile(int slot, PlayerProfile* profile);
    // The lowest slot holding profile; 0 when it holds none (0 is a real slot too).
    int getSlotOfProfile(const PlayerProfile* profile) const;
    int getLocalSlot() const { return getSlotOfProfile(local); }
    // The profiles of that kind, in creation order.
    std::vector<PlayerProfile*> getProfilesOfType(PlayerProfileType type) const;
    // Null when there is none.
    PlayerProfile* getFirstProfileOfType(PlayerProfileType type) const;
    // Every profile but the local one, in creation order.
    std::vector<PlayerProfile*> getOtherProfiles() const;
    // The local player's partner: the profile of slot 0 unless that is the local one, else of slot 1.
    PlayerProfile* getOtherSlotProfile();

private:
    PlayerProfile* addProfile(PlayerProfileType type, const std::wstring& name);

    PlayerProfile* local = nullptr;
    std::vector<std::unique_ptr<PlayerProfile>> profiles;
    std::map<int, PlayerProfile*> slots;
};
