#include "LeaderboardsFixture.h"

#include "Application/GameWorldServices.h"
#include "Client/GameEventHandler.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/RewardManager.h"
#include "Foundation/SaveServices.h"
#include "Leaderboards/LeaderboardManagerPC.h"
#include "Leaderboards/LeaderboardServices.h"
#include "Networking/CollectablePackets.h"
#include "Networking/GameEventReceiver.h"
#include "Saves/LevelList.h"
#include "Saves/ProgressServices.h"
#include "Saves/SaveManager.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using LeaderboardsTest::LeaderboardsFixture;
using TestSupport::ScopedEnvironment;

class Receiver final : public LeaderboardCallback
{
public:
    void onLeaderboardEntries(std::vector<LeaderboardEntryData> delivered) override
    {
        entries = std::move(delivered);
        ++deliveries;
    }
    std::vector<LeaderboardEntryData> entries;
    int deliveries = 0;
};

// The game's wiring of a level's end: the progress, reward and leaderboard services registered as main
// registers them over the game's catalogue (normal levels a.txt and b.txt, secret level s.txt),
// the local player in slot 0 and the guest in slot 1, and the event handler main makes, registered to
// receive the applied messages. Each test starts as a fresh run of the game: the managers the services
// made are deleted afterwards, so the next test's start-up makes them anew over its own stats.
class CompletionRewards : public LeaderboardsFixture
{
protected:
    void SetUp() override
    {
        LeaderboardsFixture::SetUp();
        std::filesystem::copy_file(std::string(PIMLOX_SOURCE_DIR) + "/data/steamstats.xml", pathOf("steamstats.xml"));
        // The game's catalogue, read again from this test's root whatever an earlier test left in it.
        writeLevelText("level_list", "Normal:\na.txt\nb.txt\nSecret:\ns.txt\n");
        LevelList::getInstance().reload();
        ProfileManager& profiles = ProfileManager::getInstance();
        profiles.initialise();
        previous[0] = profiles.getPlayerProfile(0);
        previous[1] = profiles.getPlayerProfile(1);
        profiles.setPlayerProfile(0, profiles.getLocalProfile());
        profiles.setPlayerProfile(1, profiles.getFirstProfileOfType(PlayerProfileType::Guest));
        SaveManager::getInstance().reloadAll();
        registerProgressServices();
        registerLeaderboardServices();
        registerGameEventHandler();
        handler = getEventHandlerServices().makeEventHandler();
        // The managers come into being as the program's set-up makes them: the reward manager at its
        // step 4, the leaderboard manager on its last frame.
        SaveServices& services = saveServices();
        services.createRewardManager();
        services.startUpRewards(1);
        services.startUpRewards(2);
        services.createLeaderboardManager();
        runFrame(); // the board is found
    }
    void TearDown() override
    {
        GameEventReceiver::registerReceiver(nullptr);
        handler.reset();
        LeaderboardManager::destroyInstance();
        delete RewardManager::instance();
        RewardManager::setInstance(nullptr);
        setSaveServices(nullptr);
        ProfileManager::getInstance().setPlayerProfile(0, previous[0]);
        ProfileManager::getInstance().setPlayerProfile(1, previous[1]);
        LeaderboardsFixture::TearDown();
    }

    // One frame of the game: the Steam answers, then the leaderboards' update.
    static void runFrame()
    {
        frame();
        saveServices().updateLeaderboards(1.0f / 60.0f);
    }

    // The level man's score of the first level arrives and is applied; the upload it starts is written,
    // shared, scored and attached over the three frames after it.
    void completeFirstLevel(int32_t done)
    {
        TotemScorePacket message;
        message.levelNumber = saveServices().getLevelNumber("a.txt");
        message.done = done;
        message.total = 12;
        message.apply(0.0f);
        for (int i = 0; i < 3; ++i) {
            runFrame();
        }
    }

    // The first page of the board "main" as the menus read it, attachments included.
    std::vector<LeaderboardEntryData> firstPage()
    {
        Receiver receiver;
        LeaderboardManager* board = LeaderboardManager::instance();
        board->requestEntries(&receiver, 1, LeaderboardManager::kGlobal);
        for (int i = 0; i < 4 && receiver.deliveries == 0; ++i) {
            runFrame();
        }
        EXPECT_EQ(receiver.deliveries, 1);
        EXPECT_FALSE(board->isBusy());
        return receiver.entries;
    }

    // The local player's entry as the board should hold it: the progress now saved, under the persona.
    LeaderboardEntryData expectedEntry() const
    {
        LeaderboardEntryData entry =
            LeaderboardManagerPC::buildEntryData(*SaveManager::getInstance().getProgress(0), L"Pim");
        entry.rank = entry.displayRank = 1;
        return entry;
    }

    ScopedEnvironment persona{"PIMLOX_PERSONA", "Pim"};
    ScopedEnvironment friends{"PIMLOX_STEAM_FRIENDS", nullptr};
    ScopedEnvironment quota{"PIMLOX_STEAM_QUOTA", nullptr};
    PlayerProfile* previous[2] = {nullptr, nullptr};
    std::unique_ptr<EventHandler> handler;
};

TEST_F(CompletionRewards, AllTwelveUnlockTheSmallZenAndPutTheScoreAndRecordOnTheBoard)
{
    completeFirstLevel(12);
    EXPECT_EQ(statsFile("achievements"), "REWARDS_SMALL_ZEN\n");
    const std::string board = statsFile("board_main");
    EXPECT_NE(board.find("\t12\tPim\t"), std::string::npos) << board;
    EXPECT_EQ(board.find("\t18446744073709551615\n"), std::string::npos) << "attached: " << board;

    const std::vector<LeaderboardEntryData> entries = firstPage();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], expectedEntry());
    EXPECT_EQ(entries[0].score, 12);
    EXPECT_EQ(entries[0].levelBest, (std::vector<int32_t>{12, 0}));
    EXPECT_EQ(entries[0].levelUnlocked, (std::vector<bool>{true, true})) << "the next level opens";
    EXPECT_TRUE(reports.empty());
}

TEST_F(CompletionRewards, ElevenOfTwelveUnlockNothingAndStillPutTheScoreOnTheBoard)
{
    completeFirstLevel(11);
    EXPECT_EQ(statsFile("achievements"), "");
    const std::vector<LeaderboardEntryData> entries = firstPage();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], expectedEntry());
    EXPECT_EQ(entries[0].levelBest, (std::vector<int32_t>{11, 0}));
    EXPECT_TRUE(reports.empty());
}

} // namespace
