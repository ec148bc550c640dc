/*
 * Checks how the PC reward manager maps ids to names and when an unlock gets through to Steam. The
 * names are set up at construction from global ids, and unlocks are judged by the achievements
 * file as well as by the returned value. Since ids and switches are globals, the fixture restores
 * them after each test.
 */
#include "Leaderboards/RewardManagerPC.h"

#include "LeaderboardsFixture.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using LeaderboardsTest::LeaderboardsFixture;

class RewardManagerTest : public LeaderboardsFixture
{
protected:
    void TearDown() override
    {
        REWARDS_DISABLED = false;
        DEBUGGING_NO_STEAM_BUILD = false;
        REWARDS_SMALL_ZEN_ID = 6;
        REWARDS_PARTY_ID = 1;
        LeaderboardsFixture::TearDown();
    }
};

TEST_F(RewardManagerTest, TheElevenNamesSitUnderTheDefaultIds)
{
    RewardManagerPC rewards;
    const std::map<int32_t, std::string> expected = {
        {0, "REWARDS_FULL_ZEN"},     {1, "REWARDS_PARTY"},         {2, "REWARDS_ALL_CRYSTALS"},
        {3, "REWARDS_COLLECTION_COMPLETE"}, {4, "REWARDS_BRAIN_DAMAGE"}, {5, "REWARDS_FIRST_CRYSTAL"},
        {6, "REWARDS_SMALL_ZEN"},    {7, "REWARDS_KING_WUZ"},      {8, "REWARDS_QUALITY_TIME"},
        {9, "REWARDS_FALLCROBATICS"}, {10, "REWARDS_MINT_CONDITION"},
    };
    EXPECT_EQ(rewards.getRewardNames(), expected);
}

TEST_F(RewardManagerTest, EqualIdsKeepTheLaterName)
{
    // The id must change before the manager is built, because the constructor fills the map. Both
    // names then claim 6, the later one wins, and 1 is left without an entry.
    REWARDS_PARTY_ID = 6;
    RewardManagerPC rewards;
    EXPECT_EQ(rewards.getRewardNames().at(6), "REWARDS_SMALL_ZEN");
    EXPECT_EQ(rewards.getRewardNames().count(1), 0u);
}

bool dataModified()
{
    return true;
}

bool dataUnchanged()
{
    return false;
}

// The answer and the file are separate expectations because a withheld unlock still answers true
// while writing nothing.
struct UnlockCase
{
    const char* what;
    bool disabled;
    bool modified;
    bool noSteam;
    int32_t id;
    bool answer;
    std::string file;
};

TEST_F(RewardManagerTest, UnlocksReachTheStatsFileOnlyWhenSteamIsAsked)
{
    const UnlockCase cases[] = {
        {"a known reward", false, false, false, 6, true, "REWARDS_SMALL_ZEN\n"},
        {"rewards disabled", true, false, false, 6, true, ""},
        {"modified data files", false, true, false, 6, true, ""},
        {"no Steam build", false, false, true, 6, true, ""},
        {"an unknown id: the empty name", false, false, false, 99, false, ""},
    };
    for (const UnlockCase& test : cases) {
        // Each round removes the last round's file and builds its manager with both switches off,
        // so that only the unlock itself runs under the case's settings.
        std::remove((userFolder() + "/stats/achievements").c_str());
        REWARDS_DISABLED = false;
        DEBUGGING_NO_STEAM_BUILD = false;
        RewardManagerPC rewards;
        frame();
        REWARDS_DISABLED = test.disabled;
        DEBUGGING_NO_STEAM_BUILD = test.noSteam;
        rewards.setDataModifiedCheck(test.modified ? dataModified : dataUnchanged);
        EXPECT_EQ(rewards.unlockReward(test.id), test.answer) << test.what;
        EXPECT_EQ(statsFile("achievements"), test.file) << test.what;
        // Looking up an unknown id adds it to the map with an empty name, so the map grows by one
        // entry.
        if (test.id == 99) {
            EXPECT_EQ(rewards.getRewardNames().at(99), "") << "the empty name is stored for the id";
        }
    }
}

TEST_F(RewardManagerTest, TwoUnlocksCallTwiceAndKeepOneName)
{
    RewardManagerPC rewards;
    frame();
    EXPECT_TRUE(rewards.unlockReward(1));
    std::remove((userFolder() + "/stats/achievements").c_str());
    EXPECT_TRUE(rewards.unlockReward(1)) << "the second unlock stores again";
    EXPECT_TRUE(rewards.unlockReward(0));
    // The names stand in order of unlocking, not of id: 1 comes before 0. Party appears once
    // despite its two unlocks.
    EXPECT_EQ(statsFile("achievements"), "REWARDS_PARTY\nREWARDS_FULL_ZEN\n");
}

} // namespace
