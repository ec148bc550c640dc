#pragma once

#include "Foundation/LeaderboardManager.h"
#include "Saves/LevelList.h"
#include "Saves/SaveManager.h"

#include "steam/SteamCallResult.h"
#include "steam/SteamUserStats.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class PlayerProgress;

// The leaderboard "main" on Steam: the local player's entry carries the attachment "leaderboard.dat"
// (the per-level record), and downloads read every entry's attachment before they are delivered. Steam
// answers arrive in SteamAPI_RunCallbacks. Main thread only.
class LeaderboardManagerPC final : public LeaderboardManager
{
public:
    // Finds or creates the board "main" (descending, numeric).
    LeaderboardManagerPC();
    ~LeaderboardManagerPC() override;

    // Writes, shares and uploads the local player's entry; nothing for a player without progress or
    // once the data files were modified.
    void uploadScore() override;
    void requestEntries(LeaderboardCallback* callback, int first, int kind) override;
    void cancelRequest(LeaderboardCallback* cancelled) override;
    int32_t getEntryCount(int kind) const override { return LeaderboardManager::getEntryCount(kind); }
    bool isBusy() const override { return callback != nullptr; }

    // The entry of a progress: the score is its total best; levels in the order of the catalogue.
    static LeaderboardEntryData buildEntryData(const PlayerProgress& progress, const std::wstring& name,
                                               const LevelList& levels = LevelList::getInstance());
    // Hands entries to the waiting callback, which is then forgotten.
    void deliverEntries(const std::vector<LeaderboardEntryData>& entries);

    // Where uploading learns whether the data files were modified (as SaveManager does).
    void setDataModifiedCheck(SaveManager::DataModifiedCheck check) { dataModified = check; }

    class SteamCallbacks;
    SteamCallbacks& getSteamCallbacks() { return *steamCallbacks; }

private:
    friend class SteamCallbacks;

    LeaderboardCallback* callback = nullptr;
    // The request in flight lost its callback: its delivery goes nowhere.
    bool requestCancelled = false;
    std::unique_ptr<SteamCallbacks> steamCallbacks;
    SaveManager::DataModifiedCheck dataModified;
};

// The Steam calls of the leaderboard: one call result per kind of call, one per attachment download.
class LeaderboardManagerPC::SteamCallbacks
{
public:
    static constexpr char kAttachmentName[] = "leaderboard.dat";

    explicit SteamCallbacks(LeaderboardManagerPC* owner) : owner(owner) {}

    void findOrCreateBoard(const char* name, ELeaderboardSortMethod sort, ELeaderboardDisplayType display);
    // Kind 0: the friends' entries; otherwise ranks first to last.
    void download(int kind, int first, int last);
    // Starts the upload chain of entry: write, share, upload the score, attach.
    void writeAttachment(const LeaderboardEntryData& entry);

    // The attachment bytes of entry: five arrays, each its 32-bit little-endian count and elements.
    static std::vector<uint8_t> serializeEntry(const LeaderboardEntryData& entry);
    // The entry of an attachment; a read past the end ends its array and leaves the later ones empty.
    static LeaderboardEntryData parseEntry(const uint8_t* buffer, size_t size, int32_t score,
                                           const std::wstring& name, int32_t rank, int32_t displayRank);

    SteamLeaderboard_t getBoard() const { return currentLeaderBoard; }
    const LeaderboardEntryData& getLocalEntry() const { return localEntry; }

private:
    void onBoardFound(LeaderboardFindResult_t* result, bool ioFailure);
    void onFileShared(RemoteStorageFileShareResult_t* result, bool ioFailure);
    void onScoreUploaded(LeaderboardScoreUploaded_t* result, bool ioFailure);
    void onAttachmentSet(LeaderboardUGCSet_t* result, bool ioFailure);
    void onEntriesDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure);
    void onAttachmentDownloaded(RemoteStorageDownloadUGCResult_t* result, bool ioFailure);
    // Delivers when no attachment is still to be read.
    void deliverWhenRead();

    using Self = SteamCallbacks;
    CCallResult<Self, LeaderboardFindResult_t> boardFound;
    CCallResult<Self, RemoteStorageFileShareResult_t> fileShared;
    CCallResult<Self, LeaderboardScoreUploaded_t> scoreUploaded;
    CCallResult<Self, LeaderboardUGCSet_t> attachmentSet;
    CCallResult<Self, LeaderboardScoresDownloaded_t> entriesDownloaded;
    // A list, so a bound call result never moves.
    std::list<CCallResult<Self, RemoteStorageDownloadUGCResult_t>> pendingDownloads;
    SteamLeaderboard_t currentLeaderBoard = 0;
    LeaderboardEntryData localEntry;
    UGCHandle_t sharedFile = k_UGCHandleInvalid;
    std::vector<LeaderboardEntryData> leaderboardEntries;
    std::vector<UGCHandle_t> leaderboardEntriesUGC;
    int32_t requestKind = LeaderboardManager::kGlobal;
    LeaderboardManagerPC* owner;
};
