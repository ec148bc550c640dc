/*
 * Drives the PC leaderboard manager against a Steam whose board, attachments and cloud are files
 * in the test's user folder. Calls only start work; their answers arrive when frame() runs the
 * callbacks, so the number of frames between steps is part of what each test checks. Uploads go
 * from cloud file to share, score and attachment, while downloads fetch the rows first and the
 * attachments a frame later. The tests also interrupt both chains with second requests,
 * cancellations, refused calls and disabled uploads.
 */
#include "Leaderboards/LeaderboardManagerPC.h"

#include "LeaderboardsFixture.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"
#include "Saves/LevelProgress.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using LeaderboardsTest::LeaderboardsFixture;
using TestSupport::ScopedEnvironment;

// Keeps the last delivery and counts them all, so a test can tell no delivery from an empty one
// and notice a repeated one.
class Receiver : public LeaderboardCallback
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

// A cloud whose writes fail.
class FailingCloud : public ISteamRemoteStorage
{
public:
    bool FileWrite(const char*, const void*, int32_t) override { return false; }
};

class LeaderboardManagerTest : public LeaderboardsFixture
{
protected:
    using Callbacks = LeaderboardManagerPC::SteamCallbacks;
    using Bytes = std::vector<uint8_t>;

    void SetUp() override
    {
        LeaderboardsFixture::SetUp();
        manager = std::make_unique<LeaderboardManagerPC>();
        // The manager's board lookup is answered in this frame. Until then it holds a zero handle
        // and a request is refused at once.
        frame();
    }
    void TearDown() override
    {
        manager.reset();
        // The failing cloud is a local of its test and is gone by now, so the pointer to it must
        // not stay registered for the next test.
        Platform::setSteamRemoteStorage(nullptr);
        LeaderboardsFixture::TearDown();
    }

    Callbacks& steam() { return manager->getSteamCallbacks(); }
    // Starts the chain at its first step, without going through uploadScore(). The score is the
    // sum of the bests, so with the other levels at 0 the number given here is also the score on
    // the board.
    void upload(int32_t best)
    {
        progress->getLevel("a.txt")->best = best;
        steam().writeAttachment(LeaderboardManagerPC::buildEntryData(*progress, profile.name, *levels));
    }
    // A board of count other players (ids 1.., scores 100 down) whose attachments every third one holds.
    void writeBoard(int count, bool attachments)
    {
        std::string text;
        // Row i holds id, score, name and attachment handle, separated by tabs. With attachments,
        // row 5 reads 5, 96, P5, 1005.
        for (int i = 1; i <= count; ++i) {
            uint64_t handle = attachments ? 1000 + i : k_UGCHandleInvalid;
            text += std::to_string(i) + "\t" + std::to_string(101 - i) + "\tP" + std::to_string(i) + "\t" +
                    std::to_string(handle) + "\n";
            // Every row gets an attachment here, stored in a file named by its handle. Its only
            // best is the row number, which lets a test see that each attachment ended up with its
            // own row.
            if (attachments) {
                std::filesystem::create_directories(userFolder() + "/stats/ugc");
                LeaderboardEntryData record;
                record.levelBest = {i};
                Bytes bytes = Callbacks::serializeEntry(record);
                std::ofstream(userFolder() + "/stats/ugc/" + std::to_string(handle), std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        }
        std::filesystem::create_directories(userFolder() + "/stats");
        std::ofstream(userFolder() + "/stats/board_main", std::ios::binary) << text;
        // The files are written before the reset and the new manager, which then finds this board
        // in the frame below.
        Platform::resetSteamStats();
        manager = std::make_unique<LeaderboardManagerPC>();
        frame();
    }

    std::unique_ptr<LeaderboardManagerPC> manager;
    ScopedEnvironment persona{"PIMLOX_PERSONA", "Ünïcødé Ñame"};
    ScopedEnvironment friends{"PIMLOX_STEAM_FRIENDS", nullptr};
    ScopedEnvironment quota{"PIMLOX_STEAM_QUOTA", nullptr};
};

// The score is 0 + 4 + 3 = 7: the last result of 6 does not count. The diamond and the unlocked
// flag of the secret level are copied independently, so one can be true while the other is false.
TEST_F(LeaderboardManagerTest, TheEntryOfAProgressFollowsTheCatalogue)
{
    progress->getLevel("b.txt")->unlocked = true;
    progress->getLevel("b.txt")->best = 4;
    progress->getLevel("b.txt")->last = 6;
    progress->getLevel("s.txt")->best = 3;
    progress->getLevel("s.txt")->secretDiamondCollected = true;
    LeaderboardEntryData entry = LeaderboardManagerPC::buildEntryData(*progress, L"Me", *levels);
    EXPECT_EQ(entry.name, L"Me");
    EXPECT_EQ(entry.score, 7) << "normal and secret bests";
    EXPECT_EQ(entry.levelUnlocked, (std::vector<bool>{true, true}));
    EXPECT_EQ(entry.levelBest, (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(entry.levelLast, (std::vector<int32_t>{0, 6}));
    EXPECT_EQ(entry.secretLevelUnlocked, (std::vector<bool>{false}));
    EXPECT_EQ(entry.secretDiamond, (std::vector<bool>{true}));
}

TEST_F(LeaderboardManagerTest, AnUploadWritesSharesUploadsAndAttachesOverFourFrames)
{
    upload(12);
    EXPECT_TRUE(std::filesystem::exists(cloudFolder() + "/leaderboard.dat"));
    // The cloud file is written inside the call itself, but the score has to wait for the share to
    // be answered, so the board is still empty.
    EXPECT_EQ(statsFile("board_main"), "");
    frame(); // shared: the score goes up
    std::string board = statsFile("board_main");
    // The large number is the invalid attachment handle: the row goes up without its attachment,
    // which is set in the next step.
    EXPECT_NE(board.find("\t12\tÜnïcødé Ñame\t18446744073709551615\n"), std::string::npos) << board;
    frame(); // uploaded: the attachment is set
    board = statsFile("board_main");
    EXPECT_EQ(board.find("18446744073709551615"), std::string::npos) << "attached: " << board;
    frame(); // the attachment's answer
    upload(5);
    frame();
    frame();
    frame();
    EXPECT_NE(statsFile("board_main").find("\t5\t"), std::string::npos) << "a lower score replaces";
    EXPECT_TRUE(reports.empty());
}

TEST_F(LeaderboardManagerTest, AFullQuotaStopsNothingAndTheChainGoesOn)
{
    // Overrides the fixture's quota until the test ends. Two normal levels and one secret level
    // make an attachment of 40 bytes, the same number as this quota.
    ScopedEnvironment tight("PIMLOX_STEAM_QUOTA", "40");
    upload(9);
    EXPECT_TRUE(reports.empty()) << "a full cloud is no programmer error";
    frame();
    frame();
    frame();
    EXPECT_NE(statsFile("board_main").find("\t9\t"), std::string::npos);
}

TEST_F(LeaderboardManagerTest, AFailedWriteEndsTheChain)
{
    upload(3);
    frame(); // the first chain is shared and its score asked for
    FailingCloud failing;
    // The cloud is swapped between the two uploads, so only the second write is refused. The first
    // chain is already past its write and can finish in the frames below.
    Platform::setSteamRemoteStorage(&failing);
    upload(8);
    EXPECT_TRUE(reports.empty()) << "a refused write is logged, not asserted";
    frame();
    frame();
    frame();
    std::string board = statsFile("board_main");
    EXPECT_NE(board.find("\t3\t"), std::string::npos) << "the earlier chain ends as it began: " << board;
    EXPECT_EQ(board.find("\t8\t"), std::string::npos) << "the failed one shares nothing: " << board;
}

TEST_F(LeaderboardManagerTest, ASecondUploadMidChainLeavesOnlyTheNewest)
{
    upload(3);
    frame();
    // The score of 3 has been sent by now. The second chain replaces it, since the player has a
    // single row on the board.
    upload(8);
    frame();
    frame();
    frame();
    std::string board = statsFile("board_main");
    EXPECT_NE(board.find("\t8\t"), std::string::npos) << board;
    EXPECT_EQ(board.find("\t3\t"), std::string::npos) << board;
}

TEST_F(LeaderboardManagerTest, FriendsAndGlobalPagesSetTheirCounts)
{
    writeBoard(40, false);
    ScopedEnvironment someFriends("PIMLOX_STEAM_FRIENDS", "2,5");
    Receiver receiver;
    EXPECT_FALSE(manager->isBusy());
    // The friends page holds just the ids listed in the environment, yet each row keeps its rank
    // on the whole board: P5 is second in the list and still has rank 5.
    manager->requestEntries(&receiver, 0, LeaderboardManager::kFriends);
    EXPECT_TRUE(manager->isBusy());
    frame();
    EXPECT_EQ(receiver.deliveries, 1) << "no attachments: delivered in the result's frame";
    EXPECT_FALSE(manager->isBusy());
    EXPECT_EQ(manager->getEntryCount(LeaderboardManager::kFriends), 2);
    ASSERT_EQ(receiver.entries.size(), 2u);
    EXPECT_EQ(receiver.entries[1].name, L"P5");
    EXPECT_EQ(receiver.entries[1].rank, 5);
    EXPECT_EQ(receiver.entries[1].displayRank, 5);

    // Both ends of the range are included: from 20 to 20 + 14 = 34 makes fifteen rows. The entry
    // count is the size of the whole board, 40, not of the page.
    manager->requestEntries(&receiver, 20, LeaderboardManager::kGlobal);
    frame();
    EXPECT_EQ(manager->getEntryCount(LeaderboardManager::kGlobal), 40);
    ASSERT_EQ(receiver.entries.size(), 15u);
    EXPECT_EQ(receiver.entries.front().rank, 20);
    EXPECT_EQ(receiver.entries.back().rank, 34);
}

TEST_F(LeaderboardManagerTest, AttachmentsAreReadBeforeDeliveryInSteamsOrder)
{
    writeBoard(15, true);
    Receiver receiver;
    manager->requestEntries(&receiver, 1, LeaderboardManager::kGlobal);
    frame();
    EXPECT_EQ(receiver.deliveries, 0) << "the attachments come next frame";
    EXPECT_TRUE(manager->isBusy());
    // All fifteen attachments are answered in this one frame, and the page is delivered once,
    // after the last of them.
    frame();
    ASSERT_EQ(receiver.deliveries, 1);
    ASSERT_EQ(receiver.entries.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(receiver.entries[static_cast<size_t>(i)].rank, i + 1);
        EXPECT_EQ(receiver.entries[static_cast<size_t>(i)].levelBest, (std::vector<int32_t>{i + 1}));
    }
    EXPECT_FALSE(manager->isBusy());
}

TEST_F(LeaderboardManagerTest, ASecondResultCancelsTheFirstsAttachments)
{
    writeBoard(20, true);
    Receiver first;
    Receiver second;
    manager->requestEntries(&first, 1, LeaderboardManager::kGlobal);
    frame(); // the first result: its attachments are loading
    // The manager serves one request at a time: the new callback takes the place of the first,
    // which is never called.
    manager->requestEntries(&second, 5, LeaderboardManager::kGlobal);
    frame(); // the first's attachments would arrive now; the second result clears them
    frame();
    EXPECT_EQ(first.deliveries, 0);
    ASSERT_EQ(second.deliveries, 1);
    ASSERT_FALSE(second.entries.empty());
    EXPECT_EQ(second.entries.front().rank, 5);
    // A best of 5 shows that the attachment belongs to the second request's row and was not left
    // over from the first page.
    EXPECT_EQ(second.entries.front().levelBest, (std::vector<int32_t>{5}));
}

TEST_F(LeaderboardManagerTest, ACancelledRequestDeliversToNobodyAndTheNextRequestIsServed)
{
    writeBoard(20, true);
    Receiver gone;
    Receiver other;
    manager->requestEntries(&gone, 1, LeaderboardManager::kGlobal);
    manager->cancelRequest(&other); // not the waiting callback: nothing changes
    EXPECT_TRUE(manager->isBusy());
    // The manager is free at once, although Steam's answer is still on its way. The frames below
    // let that answer arrive and find nobody waiting.
    manager->cancelRequest(&gone);
    EXPECT_FALSE(manager->isBusy());
    frame();
    frame();
    EXPECT_EQ(gone.deliveries, 0);

    manager->requestEntries(&gone, 1, LeaderboardManager::kGlobal);
    manager->cancelRequest(&gone);
    // The cancelled request's answer is still to come when this one is made. The front rank of 5
    // rather than 1 shows that it was not taken for the new request's answer.
    manager->requestEntries(&other, 5, LeaderboardManager::kGlobal);
    frame();
    frame();
    EXPECT_EQ(gone.deliveries, 0);
    ASSERT_EQ(other.deliveries, 1);
    EXPECT_EQ(other.entries.front().rank, 5);
}

TEST_F(LeaderboardManagerTest, ARefusedDownloadIsDeliveredAtOnce)
{
    Platform::resetSteamStats();
    manager = std::make_unique<LeaderboardManagerPC>();
    Receiver receiver;
    // The board is not found yet: the zero handle is refused.
    manager->requestEntries(&receiver, 1, LeaderboardManager::kGlobal);
    // Delivery happens inside requestEntries(), before it returns, so a receiver must be ready to
    // be called before any frame has run.
    EXPECT_EQ(receiver.deliveries, 1);
    EXPECT_FALSE(manager->isBusy());
}

TEST_F(LeaderboardManagerTest, TheUploadedEntryComesBackWithItsNameAndLevels)
{
    progress->getLevel("b.txt")->unlocked = true;
    upload(12);
    frame();
    frame();
    frame();
    Receiver receiver;
    manager->requestEntries(&receiver, 0, LeaderboardManager::kFriends);
    // One frame brings the row and the next its attachment.
    frame();
    frame();
    ASSERT_EQ(receiver.entries.size(), 1u);
    LeaderboardEntryData expected = LeaderboardManagerPC::buildEntryData(*progress, L"Ünïcødé Ñame", *levels);
    // A progress knows nothing of ranks, so they are filled in by hand; the uploader is alone on
    // the board and therefore first.
    expected.rank = expected.displayRank = 1;
    EXPECT_EQ(receiver.entries[0], expected);
}

bool dataModified()
{
    return true;
}

TEST_F(LeaderboardManagerTest, ModifiedDataFilesUploadNothing)
{
    manager->setDataModifiedCheck(dataModified);
    // upload() would bypass the check, so the test calls uploadScore() itself. No cloud file means
    // that the chain never took its first step.
    manager->uploadScore();
    frame();
    EXPECT_FALSE(std::filesystem::exists(cloudFolder() + "/leaderboard.dat"));
}

TEST_F(LeaderboardManagerTest, WithoutSteamNothingIsCalledAndRequestsComplete)
{
    DEBUGGING_NO_STEAM_BUILD = true;
    upload(4);
    frame();
    frame();
    frame();
    Receiver receiver;
    manager->requestEntries(&receiver, 1, LeaderboardManager::kGlobal);
    // The flag is a global, so it is put back for later tests. The request was completed inside
    // the call, with no frame needed.
    DEBUGGING_NO_STEAM_BUILD = false;
    EXPECT_EQ(receiver.deliveries, 1);
    EXPECT_FALSE(std::filesystem::exists(cloudFolder() + "/leaderboard.dat"));
}

} // namespace
