#include "Leaderboards/LeaderboardServices.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/RootDirectory.h"
#include "Leaderboards/LeaderboardManagerPC.h"
#include "Leaderboards/RewardManagerPC.h"

#include "steam/SteamUserStats.h"

namespace {

// Rewards and scores are withheld once the shipped data files were found changed.
bool shippedDataModified()
{
    return CheatDetector::getInstance().isDataModified();
}

} // namespace

void LeaderboardServices::createRewardManager()
{
    // The reward manager lives for the whole run: its callbacks stay registered until the process ends.
    if (RewardManager::instance() != nullptr) {
        return;
    }
    std::string root = getRootDirectory();
    root = root.rfind("file:", 0) == 0 ? root.substr(5) : root;
    Platform::setSteamStatsDefinitions((root + "/steamstats.xml").c_str());
    auto* rewards = new RewardManagerPC();
    rewards->setDataModifiedCheck(shippedDataModified);
    RewardManager::setInstance(rewards);
}

void LeaderboardServices::createLeaderboardManager()
{
    if (LeaderboardManager::instance() != nullptr) {
        return;
    }
    auto* boards = new LeaderboardManagerPC();
    boards->setDataModifiedCheck(shippedDataModified);
    LeaderboardManager::setInstance(boards);
}

void LeaderboardServices::startUpRewards(int hook)
{
    RewardManager* manager = RewardManager::instance();
    if (manager != nullptr && hook == 1) {
        manager->beginStartup();
    } else if (manager != nullptr) {
        manager->finishStartup();
    }
}

void LeaderboardServices::updateLeaderboards(float dt)
{
    // The manager is made by the set-up; before it there is nothing to update.
    if (LeaderboardManager* boards = LeaderboardManager::instance()) {
        boards->update(dt);
    }
}

void registerLeaderboardServices()
{
    static LeaderboardServices services(saveServices());
    setSaveServices(&services);
}
