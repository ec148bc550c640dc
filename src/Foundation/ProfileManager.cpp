/*
 * Builds a fixed set of profiles and records which of them sits in each player slot. initialise
 * must run before the lookups by type can find anything; the slots are filled separately through
 * setPlayerProfile and hold plain pointers without ownership. Queries by type walk the profiles in
 * creation order.
 */
#include "Foundation/ProfileManager.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

#include "steam/Steam.h"

void ProfileManager::initialise()
{
    if (!profiles.empty()) {
        return;
    }
    addProfile(PlayerProfileType::Guest, L"Guest");
    addProfile(PlayerProfileType::Remote, L"Remote");
    local = addProfile(PlayerProfileType::LocalPlayer, L"Player");
    if (!DEBUGGING_NO_STEAM_BUILD) {
        // Only the display name changes; name stays "Player". The Steam API must be initialised
        // before this call.
        local->displayName = fromUtf8(SteamFriends()->GetPersonaName());
    }
}

PlayerProfile* ProfileManager::addProfile(PlayerProfileType type, const std::wstring& name)
{
    auto profile = std::make_unique<PlayerProfile>();
    profile->type = type;
    profile->name = name;
    profile->displayName = name;
    profiles.push_back(std::move(profile));
    // The profile is allocated on its own, so its address stays the same when later ones are
    // added.
    return profiles.back().get();
}

PlayerProfile* ProfileManager::getPlayerProfile(int slot)
{
    return slots[slot];
}

void ProfileManager::setPlayerProfile(int slot, PlayerProfile* profile)
{
    slots[slot] = profile;
}

int ProfileManager::getSlotOfProfile(const PlayerProfile* profile) const
{
    for (const auto& [slot, held] : slots) {
        if (held == profile) {
            return slot;
        }
    }
    // An unknown profile also gives 0, so the result alone does not prove that slot 0 holds it.
    return 0;
}

std::vector<PlayerProfile*> ProfileManager::getProfilesOfType(PlayerProfileType type) const
{
    std::vector<PlayerProfile*> found;
    for (const auto& profile : profiles) {
        if (profile->type == type) {
            found.push_back(profile.get());
        }
    }
    return found;
}

PlayerProfile* ProfileManager::getFirstProfileOfType(PlayerProfileType type) const
{
    for (const auto& profile : profiles) {
        if (profile->type == type) {
            return profile.get();
        }
    }
    return nullptr;
}

std::vector<PlayerProfile*> ProfileManager::getOtherProfiles() const
{
    std::vector<PlayerProfile*> others;
    for (const auto& profile : profiles) {
        if (profile.get() != local) {
            others.push_back(profile.get());
        }
    }
    return others;
}

PlayerProfile* ProfileManager::getOtherSlotProfile()
{
    PlayerProfile* first = getPlayerProfile(0);
    // After initialise, an empty slot 0 differs from local too, so null is returned without
    // looking at slot 1.
    return first != local ? first : getPlayerProfile(1);
}
