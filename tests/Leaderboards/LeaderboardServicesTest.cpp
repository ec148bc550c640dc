/*
 * Checks the layer that adds leaderboards and rewards to the save services. The first two tests
 * put it over a stub that knows one level and ask level questions through it, expecting the stub's
 * answers. The last test registers the real layer and follows the managers' life: registering
 * makes none, the create calls make each one once, and the start-up and update hooks do nothing
 * until their manager exists.
 */
#include "Leaderboards/LeaderboardServices.h"

#include "LeaderboardsFixture.h"

#include "../Foundation/QuietSaveServices.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/RewardManager.h"
#include "Foundation/RootDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using LeaderboardsTest::LeaderboardsFixture;

// Services below the leaderboards' that know one level, "w1_1.txt" of code "11" and number 1.
class OneLevel final : public FoundationTest::QuietSaveServices
{
public:
    bool hasLevel(const std::string& levelName) const override { return levelName == "w1_1.txt"; }
    std::string getLevelNameFromCode(const std::string& code) const override
    {
        return code == "11" ? "w1_1.txt" : "";
    }
    // Numbers start at 1 and use 0 for an unknown level, while indices start at 0 and use -1. The
    // different answers for unknown names reveal a question forwarded to the wrong method.
    int32_t getLevelNumber(const std::string& levelName) const override
    {
        return hasLevel(levelName) ? 1 : 0;
    }
    int32_t getLevelNumberFromCode(const std::string& code) const override { return code == "11" ? 1 : 0; }
    int32_t getLevelIndex(const std::string& levelName) const override { return hasLevel(levelName) ? 0 : -1; }
    int32_t getLevelCount() const override { return 1; }
    int32_t getLevelKind(const std::string& levelName) const override { return hasLevel(levelName) ? 0 : 1; }
    std::vector<std::string> getLevelChunks(const std::string& levelName) override
    {
        return hasLevel(levelName) ? std::vector<std::string>{"w1_1_a.tmx"} : std::vector<std::string>();
    }
};

TEST(LeaderboardServicesLevels, TheChunkMapsLevelQuestionsGoToTheServicesBelow)
{
    OneLevel below;
    // The stub is declared first so that it outlives the layer built on it. Being const, the layer
    // can only be asked the const questions here.
    const LeaderboardServices services(below);
    EXPECT_TRUE(services.hasLevel("w1_1.txt"));
    EXPECT_FALSE(services.hasLevel("w1_2.txt"));
    EXPECT_EQ(services.getLevelNameFromCode("11"), "w1_1.txt");
    EXPECT_EQ(services.getLevelNumber("w1_1.txt"), 1);
    EXPECT_EQ(services.getLevelNumberFromCode("11"), 1);
}

TEST(LeaderboardServicesLevels, TheLevelListsQuestionsGoToTheServicesBelow)
{
    OneLevel below;
    // Not const, because getLevelChunks() is a non-const method.
    LeaderboardServices services(below);
    EXPECT_EQ(services.getLevelIndex("w1_1.txt"), 0);
    EXPECT_EQ(services.getLevelIndex("w1_2.txt"), -1);
    EXPECT_EQ(services.getLevelCount(), 1);
    EXPECT_EQ(services.getLevelKind("w1_1.txt"), 0);
    EXPECT_EQ(services.getLevelChunks("w1_1.txt"), std::vector<std::string>{"w1_1_a.tmx"});
    EXPECT_TRUE(services.getLevelChunks("w1_2.txt").empty());
}

TEST_F(LeaderboardsFixture, TheServicesMakeTheManagersWhenTheSetUpAsksAndStartAndUpdateThem)
{
    std::filesystem::copy_file(std::string(PIMLOX_SOURCE_DIR) + "/data/steamstats.xml", pathOf("steamstats.xml"));
    setRootDirectory("file:" + folder.path().string());
    // From here on saveServices() returns the leaderboard layer; the manager is still missing
    // afterwards because registering creates nothing.
    registerLeaderboardServices();
    SaveServices& services = saveServices();
    EXPECT_EQ(services.getLevelName(0), "") << "the rest goes to the services below";
    EXPECT_EQ(LeaderboardManager::instance(), nullptr);
    // The hooks start the reward manager the set-up made; without one they do nothing.
    services.startUpRewards(1);
    EXPECT_EQ(RewardManager::instance(), nullptr);
    services.createRewardManager();
    ASSERT_NE(RewardManager::instance(), nullptr);
    RewardManager* rewards = RewardManager::instance();
    // A second create call must keep the first manager, since pointers to it, such as the one held
    // here, would otherwise dangle.
    services.createRewardManager();
    EXPECT_EQ(RewardManager::instance(), rewards) << "made once";
    services.startUpRewards(1);
    services.startUpRewards(2);
    EXPECT_EQ(RewardManager::instance(), rewards);
    // Runs the callbacks outstanding from the start-up before a reward is unlocked.
    frame();
    EXPECT_TRUE(rewards->unlockReward(6));
    EXPECT_EQ(statsFile("achievements"), "REWARDS_SMALL_ZEN\n");

    // The data-file integrity check itself, flagged by a mismatch, withholds every reward from the
    // stats: the unlock answers as done and nothing reaches Steam. A mismatch marks the data modified
    // for the rest of the process, so the flagged unlock runs in a child process.
    ASSERT_FALSE(CheatDetector::getInstance().isDataModified());
    const std::string achievements = userFolder() + "/stats/achievements";
    // The unlock above wrote this file. It has to go first, or its presence would look like a
    // reward that got through.
    std::filesystem::remove(achievements);
    // The child ends with status 0 only if the unlock answered true and no file appeared.
    // std::_Exit skips destructors and exit handlers, so the child does not tear down state it
    // shares with the parent, such as the test's folder.
    EXPECT_EXIT(
        {
            CheatDetector::getInstance().reportMismatch(true, "content/levels/n1.txt");
            bool answered = rewards->unlockReward(6);
            std::_Exit(answered && !std::filesystem::exists(achievements) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Parent and child share the file system, so a file written by the child would show up here.
    EXPECT_FALSE(std::filesystem::exists(achievements));

    // The per-frame hook updates the leaderboard manager the set-up made and makes none itself.
    services.updateLeaderboards(0.016f);
    // Updating with no manager must be harmless, as frames can run before the set-up reaches the
    // step that creates it.
    EXPECT_EQ(LeaderboardManager::instance(), nullptr);
    services.createLeaderboardManager();
    LeaderboardManager* board = LeaderboardManager::instance();
    ASSERT_NE(board, nullptr);
    services.createLeaderboardManager();
    services.updateLeaderboards(0.016f);
    EXPECT_EQ(LeaderboardManager::instance(), board);
    EXPECT_EQ(board->getPageSize(), 14);
    EXPECT_FALSE(board->isBusy());
    // Destroying clears the instance pointer too, so a later create call can make a new manager.
    // The services are unregistered only after that.
    LeaderboardManager::destroyInstance();
    EXPECT_EQ(LeaderboardManager::instance(), nullptr);
    setSaveServices(nullptr);
}

} // namespace
