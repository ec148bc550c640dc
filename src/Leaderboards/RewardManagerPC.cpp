/*
 * Unlocks Steam achievements by reward id. The constructor requests the player's stats and builds
 * the table from id to achievement name, which unlockReward then uses to set the achievement and
 * store it.
 */
#include "Leaderboards/RewardManagerPC.h"

#include "Foundation/Constants.h"

#include "steam/SteamCallResult.h"
#include "steam/SteamUserStats.h"

class RewardManagerPC::SteamCallbacks
{
public:
    // Each CCallback registers itself with Steam when constructed with this and unregisters when
    // destroyed, so the object must stay at one address.
    SteamCallbacks()
        : stored(this, &SteamCallbacks::onStatsStored), received(this, &SteamCallbacks::onStatsReceived)
    {
    }

private:
    void onStatsStored(UserStatsStored_t*) {}
    void onStatsReceived(UserStatsReceived_t*) {}

    CCallback<SteamCallbacks, UserStatsStored_t> stored;
    CCallback<SteamCallbacks, UserStatsReceived_t> received;
};

namespace {

// Stands in as the check until setDataModifiedCheck replaces it, so unlockReward can call it
// untested.
bool noDataModified()
{
    return false;
}

} // namespace

RewardManagerPC::RewardManagerPC() : steamCallbacks(std::make_unique<SteamCallbacks>()), dataModified(noDataModified)
{
    if (!DEBUGGING_NO_STEAM_BUILD) {
        SteamUserStats()->RequestCurrentStats();
    }
    const std::pair<int32_t, const char*> names[] = {
        {REWARDS_FULL_ZEN_ID, "REWARDS_FULL_ZEN"},
        {REWARDS_PARTY_ID, "REWARDS_PARTY"},
        {REWARDS_ALL_CRYSTALS_ID, "REWARDS_ALL_CRYSTALS"},
        {REWARDS_COLLECTION_COMPLETE_ID, "REWARDS_COLLECTION_COMPLETE"},
        {REWARDS_BRAIN_DAMAGE_ID, "REWARDS_BRAIN_DAMAGE"},
        {REWARDS_FIRST_CRYSTAL_ID, "REWARDS_FIRST_CRYSTAL"},
        {REWARDS_SMALL_ZEN_ID, "REWARDS_SMALL_ZEN"},
        {REWARDS_KING_WUZ_ID, "REWARDS_KING_WUZ"},
        {REWARDS_QUALITY_TIME_ID, "REWARDS_QUALITY_TIME"},
        {REWARDS_FALLCROBATICS_ID, "REWARDS_FALLCROBATICS"},
        {REWARDS_MINT_CONDITION_ID, "REWARDS_MINT_CONDITION"},
    };
    // If two ids had the same value, the later name in the list would replace the earlier one.
    for (const auto& [id, name] : names) {
        rewardNames[id] = name;
    }
}

RewardManagerPC::~RewardManagerPC() = default;

bool RewardManagerPC::unlockReward(int32_t id)
{
    if (REWARDS_DISABLED || dataModified()) {
        return true;
    }
    const std::string& name = rewardNames[id];
    if (DEBUGGING_NO_STEAM_BUILD) {
        return true;
    }
    // SetAchievement changes only the local stats; StoreStats sends them to Steam. A refused name
    // therefore skips the store.
    if (!SteamUserStats()->SetAchievement(name.c_str())) {
        return false;
    }
    return SteamUserStats()->StoreStats();
}
