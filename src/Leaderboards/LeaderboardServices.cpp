#include "Leaderboards/LeaderboardServices.h"

#include "Foundation/RootDirectory.h"
#include "Leaderboards/LeaderboardManagerPC.h"
#include "Leaderboards/RewardManagerPC.h"

#include "steam/SteamUserStats.h"

#include <memory>

namespace {

std::unique_ptr<RewardManagerPC> rewards;

} // namespace

LeaderboardServices::~LeaderboardServices()
{
    RewardManager::setInstance(nullptr);
    rewards.reset();
}

void LeaderboardServices::startUpRewards(int hook)
{
    if (hook == 1 && rewards == nullptr) {
        std::string root = getRootDirectory();
        root = root.rfind("file:", 0) == 0 ? root.substr(5) : root;
        Platform::setSteamStatsDefinitions((root + "/steamstats.xml").c_str());
        rewards = std::make_unique<RewardManagerPC>();
        RewardManager::setInstance(rewards.get());
    }
    if (RewardManager* manager = RewardManager::instance()) {
        hook == 1 ? manager->beginStartup() : manager->finishStartup();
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
