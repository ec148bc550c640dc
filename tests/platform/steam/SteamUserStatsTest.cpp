#include "steam/SteamCallResult.h"
#include "steam/SteamStatsFiles.h"
#include "steam/SteamUserStats.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TestSupport::ScopedEnvironment;

constexpr char kDefinitions[] = "<SteamStats>"
                                "<Achievement><Name>REWARDS_PARTY</Name><Title>Party</Title></Achievement>"
                                "<Achievement><Name>REWARDS_SMALL_ZEN</Name><Title>Small zen</Title></Achievement>"
                                "<Leaderboard><Name>main</Name><Sort>descending</Sort><Display>numeric</Display>"
                                "</Leaderboard></SteamStats>";

// The last result of one kind of call.
template <class Record>
class Catch
{
public:
    void bind(SteamAPICall_t call) { result.Set(call, this, &Catch::take); }
    void take(Record* record, bool ioFailure)
    {
        last = *record;
        failed = ioFailure;
        ++count;
    }
    Record last{};
    bool failed = false;
    int count = 0;

private:
    CCallResult<Catch, Record> result;
};

class SteamUserStatsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.path() / "pimlox" / "stats");
        writeText(folder.path() / "steamstats.xml", kDefinitions);
        Platform::resetSteamStats();
        Platform::setSteamStatsDefinitions(folder.file("steamstats.xml").c_str());
        SteamAPI_RunCallbacks();
    }
    void TearDown() override
    {
        SteamAPI_RunCallbacks();
        Platform::resetSteamStats();
    }

    static void writeText(const std::filesystem::path& file, const std::string& text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string statsFile(const std::string& name) const
    {
        std::ifstream in(folder.path() / "pimlox" / "stats" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    SteamLeaderboard_t findMain()
    {
        Catch<LeaderboardFindResult_t> found;
        found.bind(SteamUserStats()->FindOrCreateLeaderboard("main", k_ELeaderboardSortMethodDescending,
                                                             k_ELeaderboardDisplayTypeNumeric));
        SteamAPI_RunCallbacks();
        return found.last.m_hSteamLeaderboard;
    }
    // Rows for users 1.. with scores 100, 99, ...
    void writeBoard(int rows)
    {
        std::string text;
        for (int i = 1; i <= rows; ++i) {
            text += std::to_string(i) + "\t" + std::to_string(101 - i) + "\tP" + std::to_string(i) + "\t" +
                    std::to_string(k_UGCHandleInvalid) + "\n";
        }
        writeText(folder.path() / "pimlox" / "stats" / "board_main", text);
    }
    std::vector<LeaderboardEntry_t> download(SteamLeaderboard_t board, ELeaderboardDataRequest request, int first,
                                             int last)
    {
        Catch<LeaderboardScoresDownloaded_t> got;
        got.bind(SteamUserStats()->DownloadLeaderboardEntries(board, request, first, last));
        SteamAPI_RunCallbacks();
        std::vector<LeaderboardEntry_t> entries;
        for (int i = 0; i < got.last.m_cEntryCount; ++i) {
            LeaderboardEntry_t entry{};
            EXPECT_TRUE(SteamUserStats()->GetDownloadedLeaderboardEntry(got.last.m_hSteamLeaderboardEntries, i,
                                                                        &entry, nullptr, 0));
            entries.push_back(entry);
        }
        return entries;
    }

    TestSupport::TempDir folder;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.path().c_str()};
    ScopedEnvironment persona{"PIMLOX_PERSONA", "Local Me"};
    ScopedEnvironment friends{"PIMLOX_STEAM_FRIENDS", nullptr};
    ScopedEnvironment quota{"PIMLOX_STEAM_QUOTA", nullptr};
};

TEST_F(SteamUserStatsTest, AchievementsAreDefinedByTheFileAndStoredOnce)
{
    EXPECT_FALSE(SteamUserStats()->SetAchievement("REWARDS_PARTY")) << "before the stats were requested";
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    EXPECT_FALSE(SteamUserStats()->SetAchievement(""));
    EXPECT_FALSE(SteamUserStats()->SetAchievement("REWARDS_UNKNOWN"));
    EXPECT_TRUE(SteamUserStats()->SetAchievement("REWARDS_PARTY"));
    EXPECT_TRUE(SteamUserStats()->StoreStats());
    EXPECT_TRUE(SteamUserStats()->SetAchievement("REWARDS_PARTY"));
    EXPECT_TRUE(SteamUserStats()->StoreStats());
    EXPECT_EQ(statsFile("achievements"), "REWARDS_PARTY\n");
    // Read back by the next request.
    Platform::resetSteamStats();
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    bool achieved = false;
    ASSERT_TRUE(SteamUserStats()->GetAchievement("REWARDS_PARTY", &achieved));
    EXPECT_TRUE(achieved);
    ASSERT_TRUE(SteamUserStats()->GetAchievement("REWARDS_SMALL_ZEN", &achieved));
    EXPECT_FALSE(achieved);
}

TEST_F(SteamUserStatsTest, ResultsArriveAtTheNextRunAndRefusalsAreHandleZero)
{
    Catch<LeaderboardFindResult_t> found;
    found.bind(SteamUserStats()->FindOrCreateLeaderboard("main", k_ELeaderboardSortMethodDescending,
                                                         k_ELeaderboardDisplayTypeNumeric));
    EXPECT_EQ(found.count, 0);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(found.count, 1);
    EXPECT_NE(found.last.m_hSteamLeaderboard, 0u);
    EXPECT_TRUE(found.last.m_bLeaderboardFound);
    EXPECT_EQ(SteamUserStats()->FindOrCreateLeaderboard("../x", k_ELeaderboardSortMethodDescending,
                                                        k_ELeaderboardDisplayTypeNumeric),
              k_uAPICallInvalid);
    EXPECT_EQ(SteamUserStats()->UploadLeaderboardScore(0, k_ELeaderboardUploadScoreMethodForceUpdate, 1, nullptr, 0),
              k_uAPICallInvalid);
    EXPECT_EQ(SteamUserStats()->DownloadLeaderboardEntries(0, k_ELeaderboardDataRequestGlobal, 1, 10),
              k_uAPICallInvalid);
    EXPECT_EQ(SteamUserStats()->AttachLeaderboardUGC(0, 1), k_uAPICallInvalid);
    EXPECT_EQ(SteamRemoteStorage()->UGCDownload(k_UGCHandleInvalid, 1), k_uAPICallInvalid);
    EXPECT_EQ(SteamRemoteStorage()->FileShare("../leaderboard.dat"), k_uAPICallInvalid);
}

TEST_F(SteamUserStatsTest, UploadsReplaceOrKeepTheBestAndRankTheBoard)
{
    writeBoard(3);
    SteamLeaderboard_t board = findMain();
    Catch<LeaderboardScoreUploaded_t> uploaded;
    uploaded.bind(SteamUserStats()->UploadLeaderboardScore(board, k_ELeaderboardUploadScoreMethodForceUpdate, 99,
                                                           nullptr, 0));
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(uploaded.last.m_bSuccess);
    EXPECT_EQ(uploaded.last.m_nGlobalRankNew, 3) << "an equal score ranks after the older entry";
    EXPECT_EQ(SteamUserStats()->GetLeaderboardEntryCount(board), 4);

    uploaded.bind(SteamUserStats()->UploadLeaderboardScore(board, k_ELeaderboardUploadScoreMethodForceUpdate, 5,
                                                           nullptr, 0));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(uploaded.last.m_nGlobalRankNew, 4) << "a lower score replaces";
    uploaded.bind(SteamUserStats()->UploadLeaderboardScore(board, k_ELeaderboardUploadScoreMethodKeepBest, 1,
                                                           nullptr, 0));
    SteamAPI_RunCallbacks();
    EXPECT_FALSE(uploaded.last.m_bScoreChanged);

    std::vector<LeaderboardEntry_t> entries = download(board, k_ELeaderboardDataRequestGlobal, 1, 10);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].m_steamIDUser, k_steamIDLocalUser);
    EXPECT_EQ(entries[3].m_nScore, 5);
    EXPECT_EQ(entries[3].m_nGlobalRank, 4);
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(CSteamID(2)), "P2");
    EXPECT_NE(statsFile("board_main").find(std::to_string(k_steamIDLocalUser) + "\t5\tLocal Me\t"),
              std::string::npos);
}

TEST_F(SteamUserStatsTest, DownloadsTakeARankWindowOrTheFriends)
{
    writeBoard(40);
    ScopedEnvironment someFriends("PIMLOX_STEAM_FRIENDS", "3, 7,junk,39");
    SteamLeaderboard_t board = findMain();
    std::vector<LeaderboardEntry_t> page = download(board, k_ELeaderboardDataRequestGlobal, 20, 34);
    ASSERT_EQ(page.size(), 15u);
    EXPECT_EQ(page.front().m_nGlobalRank, 20);
    EXPECT_EQ(page.back().m_nGlobalRank, 34);
    EXPECT_EQ(download(board, k_ELeaderboardDataRequestGlobal, 39, 60).size(), 2u);
    std::vector<LeaderboardEntry_t> friendsPage = download(board, k_ELeaderboardDataRequestFriends, 0, 0);
    ASSERT_EQ(friendsPage.size(), 3u);
    EXPECT_EQ(friendsPage[1].m_steamIDUser, 7u);
    EXPECT_EQ(friendsPage[1].m_nGlobalRank, 7);
    LeaderboardEntry_t entry{};
    EXPECT_FALSE(SteamUserStats()->GetDownloadedLeaderboardEntry(12345, 0, &entry, nullptr, 0));
}

TEST_F(SteamUserStatsTest, ASharedFileDownloadsAndReadsBack)
{
    std::string bytes("attach\0ment", 11);
    ASSERT_TRUE(SteamRemoteStorage()->FileWrite("leaderboard.dat", bytes.data(), 11));
    uint64_t total = 0;
    uint64_t available = 0;
    ASSERT_TRUE(SteamRemoteStorage()->GetQuota(&total, &available));
    EXPECT_EQ(total, 1048576u);
    EXPECT_EQ(available, 1048576u - 11);

    Catch<RemoteStorageFileShareResult_t> shared;
    shared.bind(SteamRemoteStorage()->FileShare("leaderboard.dat"));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(shared.last.m_eResult, k_EResultOK);
    Catch<RemoteStorageDownloadUGCResult_t> downloaded;
    downloaded.bind(SteamRemoteStorage()->UGCDownload(shared.last.m_hFile, 1));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(downloaded.last.m_nSizeInBytes, 11);
    char read[16] = {};
    EXPECT_EQ(SteamRemoteStorage()->UGCRead(shared.last.m_hFile, read, 16, 0), 11);
    EXPECT_EQ(std::string(read, 11), bytes);
    EXPECT_EQ(SteamRemoteStorage()->UGCRead(shared.last.m_hFile, read, 16, 7), 4);

    Catch<RemoteStorageFileShareResult_t> missing;
    missing.bind(SteamRemoteStorage()->FileShare("absent.dat"));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(missing.last.m_eResult, k_EResultFileNotFound);
    EXPECT_EQ(missing.last.m_hFile, k_UGCHandleInvalid);
}

TEST_F(SteamUserStatsTest, AnAttachmentAboveTheQuotaIsNotRead)
{
    ScopedEnvironment small("PIMLOX_STEAM_QUOTA", "8");
    std::filesystem::create_directories(folder.path() / "pimlox" / "stats" / "ugc");
    writeText(folder.path() / "pimlox" / "stats" / "ugc" / "77", std::string(9, 'x'));
    Catch<RemoteStorageDownloadUGCResult_t> downloaded;
    downloaded.bind(SteamRemoteStorage()->UGCDownload(77, 1));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(downloaded.last.m_eResult, k_EResultFileNotFound);
    EXPECT_EQ(downloaded.last.m_nSizeInBytes, 0);
}

struct HostileBoard
{
    const char* what;
    std::string text;
    size_t rowsKept;
};

TEST(SteamStatsFiles, TheBoardReaderStopsAtTheFirstBadLine)
{
    const std::string good = "5\t10\tÜnïcødé Ñame\t18446744073709551615\n";
    const HostileBoard cases[] = {
        {"good", good, 1},
        {"no line end", good + "6\t1\tB\t1", 1},
        {"name above 64 bytes", good + "6\t1\t" + std::string(65, 'n') + "\t1\n" + good, 1},
        {"bad UTF-8", good + "6\t1\t\xC3\x28\t1\n", 1},
        {"overlong UTF-8", good + "6\t1\t\xC0\xAF\t1\n", 1},
        {"score past 32 bits", good + "6\t2147483648\tB\t1\n", 1},
        {"negative user", good + "-6\t1\tB\t1\n", 1},
        {"user 0", good + "0\t1\tB\t1\n", 1},
        {"same user twice", good + good, 1},
        {"missing field", good + "6\t1\tB\n", 1},
        {"empty name", good + "6\t1\t\t1\n", 1},
        {"control character", good + "6\t1\tA\rB\t1\n", 1},
        {"trailing junk number", good + "6\t1\tB\t1x\n", 1},
        {"at the start", "x\n" + good, 0},
    };
    for (const HostileBoard& test : cases) {
        std::vector<Platform::SteamBoardRow> rows;
        EXPECT_EQ(Platform::readSteamBoardRows(test.text, rows), test.rowsKept == 1 && test.text == good)
            << test.what;
        EXPECT_EQ(rows.size(), test.rowsKept) << test.what;
    }
    std::vector<Platform::SteamBoardRow> rows;
    ASSERT_TRUE(Platform::readSteamBoardRows(good, rows));
    EXPECT_EQ(rows[0].name, "Ünïcødé Ñame");
    EXPECT_EQ(Platform::writeSteamBoardRows(rows), good);
}

TEST(SteamStatsFiles, DefinitionsAndAchievementNamesAreChecked)
{
    std::vector<std::string> names;
    EXPECT_FALSE(Platform::readSteamAchievementNames("A\nB\n" + std::string(65, 'c') + "\nD\n", names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));

    Platform::SteamStatsDefinitions definitions;
    ASSERT_TRUE(Platform::readSteamStatsDefinitions(kDefinitions, definitions));
    EXPECT_EQ(definitions.achievements.size(), 2u);
    ASSERT_EQ(definitions.boards.size(), 1u);
    EXPECT_EQ(definitions.boards[0].sort, k_ELeaderboardSortMethodDescending);
    EXPECT_EQ(definitions.boards[0].display, k_ELeaderboardDisplayTypeNumeric);
    const char* bad[] = {"", "<Other/>", "<SteamStats><Achievement/></SteamStats>",
                         "<SteamStats><Leaderboard><Name>b</Name><Sort>up</Sort></Leaderboard></SteamStats>",
                         "<SteamStats><Thing><Name>x</Name></Thing></SteamStats>",
                         "<SteamStats><Achievement><Name>a b</Name></Achievement></SteamStats>"};
    for (const char* text : bad) {
        Platform::SteamStatsDefinitions read;
        EXPECT_FALSE(Platform::readSteamStatsDefinitions(text, read)) << text;
    }
}

// Outside bytes that would walk TinyXML off the end of its text or down the stack are refused or
// read within the text (ASan sees the difference).
TEST(SteamStatsFiles, DefinitionsCutOffOrNestedDeeplyAreReadSafely)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    for (const std::string& text : {std::string("<SteamStats><Achievement><Name>A</Name></Achievement><tS>\n\xEF"),
                                    "<SteamStats>" + deep}) {
        Platform::SteamStatsDefinitions read;
        EXPECT_FALSE(Platform::readSteamStatsDefinitions(text, read)) << testing::PrintToString(text.substr(0, 40));
    }
    // The document ends at a zero byte; what follows it is never parsed.
    Platform::SteamStatsDefinitions read;
    EXPECT_TRUE(Platform::readSteamStatsDefinitions(std::string("<SteamStats/>\0<x\xEF", 17), read));
}

TEST(SteamStatsFiles, TheShippedDefinitionsHoldElevenRewardsAndTheMainBoard)
{
    std::ifstream in(std::string(PIMLOX_SOURCE_DIR) + "/data/steamstats.xml", std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    Platform::SteamStatsDefinitions definitions;
    ASSERT_TRUE(Platform::readSteamStatsDefinitions(text, definitions));
    EXPECT_EQ(definitions.achievements.size(), 11u);
    for (const std::string& name : definitions.achievements) {
        EXPECT_EQ(name.rfind("REWARDS_", 0), 0u) << name;
    }
    ASSERT_EQ(definitions.boards.size(), 1u);
    EXPECT_EQ(definitions.boards[0].name, "main");
}

} // namespace
