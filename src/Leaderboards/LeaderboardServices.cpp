#include "Leaderboards/LeaderboardServices.h"

#include "Foundation/RootDirectory.h"
#include "Leaderboards/LeaderboardManagerPC.h"
#include "Leaderboards/RewardManagerPC.h"

#include "steam/SteamUserStats.h"

void LeaderboardServices::startUpRewards(int hook)
{
    // The reward manager lives for the whole run: its callbacks stay registered until the process ends.
    if (hook == 1 && RewardManager::instance() == nullptr) {
        std::string root = getRootDirectory();
        root = root.rfind("file:", 0) == 0 ? root.substr(5) : root;
        Platform::setSteamStatsDefinitions((root + "/steamstats.xml").c_str());
        RewardManager::setInstance(new RewardManagerPC());
    }
    RewardManager* manager = RewardManager::instance();
    if (manager != nullptr && hook == 1) {
        manager->beginStartup();
    } else if (manager != nullptr) {
        manager->finishStartup();
    }
}

void LeaderboardServices::updateLeaderboards(float dt)
{
    if (LeaderboardManager::instance() == nullptr) {
        LeaderboardManager::setInstance(new LeaderboardManagerPC());
    }
    LeaderboardManager::instance()->update(dt);
}

void registerLeaderboardServices()
{
    static LeaderboardServices services(saveServices());
    setSaveServices(&services);
}
