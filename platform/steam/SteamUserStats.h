#pragma once

#include "steam/Steam.h"

#include <cstdint>

// The user's achievements and the game's leaderboards as local files under
// $XDG_DATA_HOME/pimlox/stats: "achievements" (one unlocked name a line), "board_<name>" (one entry a
// line: user id, score, UTF-8 name and attachment handle, separated by tabs) and "ugc/<handle>" (the
// bytes of a shared cloud file). Every file is written to a temporary file and renamed. The
// achievements and boards that exist come from the definitions file (see
// Platform::setSteamStatsDefinitions); a board it does not name is created on first use. Readers stop
// at the first bad line: names are UTF-8 of 1 to 64 bytes without tabs or line ends, numbers fit their
// fields, attachments are at most the cloud quota.
//
// Environment:
//   PIMLOX_STEAM_FRIENDS  the local user's friends: user ids separated by commas or spaces.
//
// Asynchronous calls return their handle (0 when the call is refused) and their result arrives at the
// next SteamAPI_RunCallbacks. Main thread only.

using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;

enum ELeaderboardSortMethod : int32_t
{
    k_ELeaderboardSortMethodNone = 0,
    k_ELeaderboardSortMethodAscending = 1,
    k_ELeaderboardSortMethodDescending = 2,
};

enum ELeaderboardDisplayType : int32_t
{
    k_ELeaderboardDisplayTypeNone = 0,
    k_ELeaderboardDisplayTypeNumeric = 1,
    k_ELeaderboardDisplayTypeTimeSeconds = 2,
    k_ELeaderboardDisplayTypeTimeMilliSeconds = 3,
};

enum ELeaderboardDataRequest : int32_t
{
    k_ELeaderboardDataRequestGlobal = 0,
    k_ELeaderboardDataRequestGlobalAroundUser = 1,
    k_ELeaderboardDataRequestFriends = 2,
};

enum ELeaderboardUploadScoreMethod : int32_t
{
    k_ELeaderboardUploadScoreMethodNone = 0,
    k_ELeaderboardUploadScoreMethodKeepBest = 1,
    k_ELeaderboardUploadScoreMethodForceUpdate = 2,
};

enum EResult : int32_t
{
    k_EResultOK = 1,
    k_EResultFail = 2,
    k_EResultFileNotFound = 9,
    k_EResultLimitExceeded = 25,
};

// The local user's id (the first individual account id).
constexpr SteamUserId k_steamIDLocalUser = 76561197960265729ull;

struct LeaderboardEntry_t
{
    SteamUserId m_steamIDUser;
    int32_t m_nGlobalRank; // 1 for the best
    int32_t m_nScore;
    int32_t m_cDetails;
    UGCHandle_t m_hUGC;
};

struct UserStatsReceived_t
{
    static constexpr int k_iCallback = 1101;
    uint64_t m_nGameID;
    EResult m_eResult;
    SteamUserId m_steamIDUser;
};

struct UserStatsStored_t
{
    static constexpr int k_iCallback = 1102;
    uint64_t m_nGameID;
    EResult m_eResult;
};

struct LeaderboardFindResult_t
{
    static constexpr int k_iCallback = 1104;
    SteamLeaderboard_t m_hSteamLeaderboard; // 0 when not found
    uint8_t m_bLeaderboardFound;
};

struct LeaderboardScoresDownloaded_t
{
    static constexpr int k_iCallback = 1105;
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int32_t m_cEntryCount;
};

struct LeaderboardScoreUploaded_t
{
    static constexpr int k_iCallback = 1106;
    uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    uint8_t m_bScoreChanged;
    int32_t m_nGlobalRankNew;
    int32_t m_nGlobalRankPrevious;
};

struct LeaderboardUGCSet_t
{
    static constexpr int k_iCallback = 1111;
    EResult m_eResult;
    SteamLeaderboard_t m_hSteamLeaderboard;
};

struct RemoteStorageFileShareResult_t
{
    static constexpr int k_iCallback = 1307;
    EResult m_eResult;
    UGCHandle_t m_hFile;
    char m_rgchFilename[260];
};

struct RemoteStorageDownloadUGCResult_t
{
    static constexpr int k_iCallback = 1317;
    EResult m_eResult;
    UGCHandle_t m_hFile;
    uint32_t m_nAppID;
    int32_t m_nSizeInBytes;
    char m_pchFileName[260];
    SteamUserId m_ulSteamIDOwner;
};

class ISteamUserStats
{
public:
    // Reads the definitions and the unlocked achievements; UserStatsReceived_t follows.
    bool RequestCurrentStats();
    // Unlocks a defined achievement (in memory until StoreStats); false for an unknown name or before
    // RequestCurrentStats.
    bool SetAchievement(const char* name);
    bool GetAchievement(const char* name, bool* achieved);
    // Writes the unlocked achievements; UserStatsStored_t follows. False when the file cannot be written.
    bool StoreStats();

    // LeaderboardFindResult_t with the board's handle. 0 for a name that is not 1 to 64 letters,
    // digits or '_'.
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                           ELeaderboardDisplayType display);
    // The local user's score (ForceUpdate replaces it, KeepBest only with a better one);
    // LeaderboardScoreUploaded_t follows. 0 for an unknown board.
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method,
                                          int32_t score, const int32_t* details, int32_t detailCount);
    // Attaches a shared file to the local user's entry; LeaderboardUGCSet_t follows. 0 for an unknown
    // board.
    SteamAPICall_t AttachLeaderboardUGC(SteamLeaderboard_t board, UGCHandle_t file);
    // Global: the entries of ranks first to last (1-based, inclusive); friends: the local user's and
    // PIMLOX_STEAM_FRIENDS' entries (first and last unused). LeaderboardScoresDownloaded_t follows. 0
    // for an unknown board.
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request,
                                              int32_t first, int32_t last);
    // The number of entries of the board; 0 for an unknown board.
    int32_t GetLeaderboardEntryCount(SteamLeaderboard_t board);
    // Entry index of a download; false for a download or index it does not hold. No details are kept.
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                       LeaderboardEntry_t* entry, int32_t* details, int32_t detailCount);
};

ISteamUserStats* SteamUserStats();

namespace Platform {

// The definitions file ("steamstats.xml" of the game root) RequestCurrentStats and
// FindOrCreateLeaderboard read. The stand-in keeps what it read until this is called again.
void setSteamStatsDefinitions(const char* path);
// Forgets every board, download and achievement read so far (tests that change the files).
void resetSteamStats();

} // namespace Platform
