#pragma once

#include "Foundation/RewardManager.h"
#include "Saves/SaveManager.h"

#include <map>
#include <memory>
#include <string>

struct UserStatsReceived_t;
struct UserStatsStored_t;

// The rewards as Steam achievements: a reward id names an achievement ("REWARDS_FULL_ZEN", ...) under
// the id settings' values when the manager is made. Main thread only.
class RewardManagerPC final : public RewardManager
{
public:
    // Asks Steam for the current stats (unless DEBUGGING_NO_STEAM_BUILD) and fills the names.
    RewardManagerPC();
    ~RewardManagerPC() override;

    // True without a Steam call when REWARDS_DISABLED, the data files were modified or
    // DEBUGGING_NO_STEAM_BUILD; otherwise what
    // SetAchievement and StoreStats answer. An id without a name unlocks the empty name.
    bool unlockReward(int32_t id) override;
    void beginStartup() override {}
    void finishStartup() override {}

    const std::map<int32_t, std::string>& getRewardNames() const { return rewardNames; }
    // Where unlocking learns whether the data files were modified (as SaveManager does).
    void setDataModifiedCheck(SaveManager::DataModifiedCheck check) { dataModified = check; }

    // The receiver of the two stats callbacks, which are ignored.
    class SteamCallbacks;

private:
    std::unique_ptr<SteamCallbacks> steamCallbacks;
    std::map<int32_t, std::string> rewardNames;
    SaveManager::DataModifiedCheck dataModified;
};
