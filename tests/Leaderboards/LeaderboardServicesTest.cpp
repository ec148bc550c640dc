#include "Leaderboards/LeaderboardServices.h"

#include "LeaderboardsFixture.h"

#include "Foundation/LeaderboardManager.h"
#include "Foundation/RewardManager.h"
#include "Foundation/RootDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using LeaderboardsTest::LeaderboardsFixture;

TEST_F(LeaderboardsFixture, TheServicesMakeTheManagersAtTheirHooks)
{
    std::filesystem::copy_file(PIMLOX_SOURCE_DIR "/data/steamstats.xml", pathOf("steamstats.xml"));
    setRootDirectory("file:" + folder.path().string());
    registerLeaderboardServices();
    SaveServices& services = saveServices();
    EXPECT_EQ(services.getLevelName(0), "") << "the rest goes to the services below";
    EXPECT_EQ(LeaderboardManager::instance(), nullptr);
    services.startUpRewards(1);
    ASSERT_NE(RewardManager::instance(), nullptr);
    RewardManager* rewards = RewardManager::instance();
    services.startUpRewards(2);
    EXPECT_EQ(RewardManager::instance(), rewards);
    frame();
    EXPECT_TRUE(rewards->unlockReward(6));
    EXPECT_EQ(statsFile("achievements"), "REWARDS_SMALL_ZEN\n");

    services.updateLeaderboards(0.016f);
    LeaderboardManager* board = LeaderboardManager::instance();
    ASSERT_NE(board, nullptr);
    services.updateLeaderboards(0.016f);
    EXPECT_EQ(LeaderboardManager::instance(), board);
    EXPECT_EQ(board->getPageSize(), 14);
    EXPECT_FALSE(board->isBusy());
    LeaderboardManager::destroyInstance();
    EXPECT_EQ(LeaderboardManager::instance(), nullptr);
    setSaveServices(nullptr);
}

} // namespace
