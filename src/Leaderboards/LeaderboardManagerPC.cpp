/*
 * Runs two chains of asynchronous Steam calls for the leaderboard. An upload writes the attachment
 * to the cloud, shares it, uploads the score and attaches the shared file, each answer after the
 * write starting the next step. A download fetches the entries, then their attachments, and hands
 * the list to the waiting callback once no attachment is outstanding. Both chains use the board
 * handle that the constructor's request brings in, so they depend on that answer having arrived.
 */
#include "Leaderboards/LeaderboardManagerPC.h"

#include "Foundation/Constants.h"
#include "Foundation/GameAssert.h"
#include "Foundation/Log.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/StringUtils.h"

namespace {

// The initial check, so uploadScore always has a function to call until setDataModifiedCheck
// installs another.
bool noDataModified()
{
    return false;
}

} // namespace

LeaderboardManagerPC::LeaderboardManagerPC()
    : steamCallbacks(std::make_unique<SteamCallbacks>(this)), dataModified(noDataModified)
{
    // This only starts the search: the board handle stays 0 until onBoardFound stores Steam's
    // answer.
    steamCallbacks->findOrCreateBoard("main", k_ELeaderboardSortMethodDescending,
                                      k_ELeaderboardDisplayTypeNumeric);
}

LeaderboardManagerPC::~LeaderboardManagerPC() = default;

void LeaderboardManagerPC::uploadScore()
{
    if (dataModified()) {
        return;
    }
    ProfileManager& profiles = ProfileManager::getInstance();
    PlayerProgress* progress = SaveManager::getInstance().getProgress(profiles.getLocalSlot());
    PlayerProfile* profile = profiles.getLocalProfile();
    if (progress == nullptr || profile == nullptr) {
        return;
    }
    steamCallbacks->writeAttachment(buildEntryData(*progress, profile->name));
}

void LeaderboardManagerPC::requestEntries(LeaderboardCallback* newCallback, int first, int kind)
{
    // The callback and the flag are set before the download starts, because download can deliver
    // within the call itself. Clearing the flag keeps an earlier cancellation from swallowing this
    // request's entries.
    callback = newCallback;
    requestCancelled = false;
    steamCallbacks->download(kind, first, first + pageSize);
}

LeaderboardEntryData LeaderboardManagerPC::buildEntryData(const PlayerProgress& progress, const std::wstring& name,
                                                          const LevelList& levels)
{
    LeaderboardEntryData entry;
    entry.name = name;
    entry.score = static_cast<int32_t>(progress.getTotalBest());
    for (int32_t i = 0; i < levels.getLevelCount(LevelList::kNormal); ++i) {
        std::string level = levels.getLevelName(LevelList::kNormal, i);
        // The three arrays grow together, so index i means the same level in each. The attachment
        // carries positions and no level names, so a reader must use the same catalogue order to
        // match them.
        entry.levelUnlocked.push_back(progress.isLevelUnlocked(level));
        entry.levelBest.push_back(progress.getLevelBest(level));
        entry.levelLast.push_back(progress.getLevelLast(level));
    }
    for (int32_t i = 0; i < levels.getLevelCount(LevelList::kSecret); ++i) {
        std::string level = levels.getLevelName(LevelList::kSecret, i);
        entry.secretLevelUnlocked.push_back(progress.isLevelUnlocked(level));
        entry.secretDiamond.push_back(progress.isSecretDiamondCollected(level));
    }
    return entry;
}

void LeaderboardManagerPC::cancelRequest(LeaderboardCallback* cancelled)
{
    // Only the receiver that is waiting can cancel. After a delivery callback is null and nothing
    // matches, so a late cancel cannot set the flag and make the next result disappear.
    if (callback != nullptr && callback == cancelled) {
        callback = nullptr;
        requestCancelled = true;
    }
}

void LeaderboardManagerPC::deliverEntries(const std::vector<LeaderboardEntryData>& entries)
{
    // Cancelling does not stop the Steam calls, so their result still arrives here; it is dropped
    // and the flag is used up with it.
    if (requestCancelled) {
        requestCancelled = false;
        return;
    }
    GAME_ASSERT(callback);
    if (callback == nullptr) {
        return;
    }
    // callback is cleared before the receiver runs, so the receiver may request the next page from
    // inside onLeaderboardEntries. Clearing it afterwards would erase that new request.
    LeaderboardCallback* receiver = callback;
    callback = nullptr;
    receiver->onLeaderboardEntries(entries);
}

using SteamCallbacks = LeaderboardManagerPC::SteamCallbacks;

void SteamCallbacks::findOrCreateBoard(const char* name, ELeaderboardSortMethod sort,
                                       ELeaderboardDisplayType display)
{
    if (DEBUGGING_NO_STEAM_BUILD) {
        return;
    }
    boardFound.Set(SteamUserStats()->FindOrCreateLeaderboard(name, sort, display), this, &Self::onBoardFound);
}

void SteamCallbacks::download(int kind, int first, int last)
{
    // Without Steam the request is answered at once, with a list that only onEntriesDownloaded
    // fills.
    if (DEBUGGING_NO_STEAM_BUILD) {
        owner->deliverEntries(leaderboardEntries);
        return;
    }
    requestKind = kind;
    // The attachments still loading for the last result belong to a request this one replaces: read
    // on, they would be delivered to this request's callback and this request's own entries lost.
    pendingDownloads.clear();
    // The rank range matters only for the global request; Steam ignores it for friends.
    SteamAPICall_t call =
        kind == LeaderboardManager::kFriends
            ? SteamUserStats()->DownloadLeaderboardEntries(currentLeaderBoard, k_ELeaderboardDataRequestFriends, 0, 0)
            : SteamUserStats()->DownloadLeaderboardEntries(currentLeaderBoard, k_ELeaderboardDataRequestGlobal,
                                                          first, last);
    entriesDownloaded.Set(call, this, &Self::onEntriesDownloaded);
    // An invalid call never gets an answer, so the delivery happens here; otherwise the callback
    // would wait on and isBusy would stay true.
    if (call == k_uAPICallInvalid) {
        owner->deliverEntries(leaderboardEntries);
    }
}

void SteamCallbacks::writeAttachment(const LeaderboardEntryData& entry)
{
    if (DEBUGGING_NO_STEAM_BUILD) {
        return;
    }
    // The entry is kept because its score is uploaded later, in onFileShared, when the caller's
    // object may be gone.
    localEntry = entry;
    std::vector<uint8_t> buffer = serializeEntry(entry);
    uint64_t size = buffer.size();
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    storage->GetQuota(&totalBytes, &availableBytes);
    // A full cloud is the player's state, not a fault: the write below is tried all the same (it replaces
    // the attachment's earlier copy, which the free bytes do not count) and refuses what does not fit.
    if (size >= availableBytes) {
        Log::write("leaderboard: the score's attachment of " + std::to_string(size) + " bytes may not fit the " +
                   std::to_string(availableBytes) + " bytes the cloud has free");
    }
    bool success = storage->FileWrite(kAttachmentName, buffer.data(), static_cast<int32_t>(buffer.size()));
    // Sharing after a failed write would attach a stale or missing file: this chain ends here.
    if (!success) {
        Log::write("leaderboard: the cloud refused the score's attachment; the score is not uploaded");
        return;
    }
    fileShared.Set(storage->FileShare(kAttachmentName), this, &Self::onFileShared);
}

void SteamCallbacks::onBoardFound(LeaderboardFindResult_t* result, bool)
{
    currentLeaderBoard = result->m_hSteamLeaderboard;
}

void SteamCallbacks::onFileShared(RemoteStorageFileShareResult_t* result, bool IOFailure)
{
    GAME_ASSERT(!IOFailure);
    // The handle is kept for onScoreUploaded, which attaches the file once the score is in.
    // ForceUpdate makes Steam take the score even when it is lower than the stored one.
    sharedFile = result->m_hFile;
    scoreUploaded.Set(SteamUserStats()->UploadLeaderboardScore(currentLeaderBoard,
                                                               k_ELeaderboardUploadScoreMethodForceUpdate,
                                                               localEntry.score, nullptr, 0),
                      this, &Self::onScoreUploaded);
}

void SteamCallbacks::onScoreUploaded(LeaderboardScoreUploaded_t* callBack, bool IOFailure)
{
    GAME_ASSERT(!IOFailure);
    GAME_ASSERT(currentLeaderBoard == callBack->m_hSteamLeaderboard);
    // A refused score ends the chain, so the new file is not attached to an entry that still holds
    // the old score.
    if (callBack->m_bSuccess) {
        attachmentSet.Set(SteamUserStats()->AttachLeaderboardUGC(currentLeaderBoard, sharedFile), this,
                          &Self::onAttachmentSet);
    }
}

// The last step of the upload: nothing waits for this answer, so it is only checked.
void SteamCallbacks::onAttachmentSet(LeaderboardUGCSet_t* callBack, bool IOFailure)
{
    GAME_ASSERT(!IOFailure);
    GAME_ASSERT(currentLeaderBoard == callBack->m_hSteamLeaderboard);
}

void SteamCallbacks::onEntriesDownloaded(LeaderboardScoresDownloaded_t* result, bool IOFailure)
{
    // The entries and their attachment handles are parallel lists, matched by index, so they are
    // emptied together and later filled together.
    leaderboardEntries.clear();
    leaderboardEntriesUGC.clear();
    pendingDownloads.clear();
    GAME_ASSERT(!IOFailure);
    if (IOFailure) {
        // The list is empty here, but it is still delivered so that the receiver's request ends.
        owner->deliverEntries(leaderboardEntries);
        return;
    }
    ISteamUserStats* stats = SteamUserStats();
    // Slot 0 counts the friends' entries just received; slot 1 counts the whole board, not the
    // page. Ten entries fetched from a board of 5000 store 5000.
    owner->entryCount[requestKind == LeaderboardManager::kFriends ? 0 : 1] =
        requestKind == LeaderboardManager::kFriends ? result->m_cEntryCount
                                                    : stats->GetLeaderboardEntryCount(result->m_hSteamLeaderboard);
    for (int32_t i = 0; i < result->m_cEntryCount; ++i) {
        LeaderboardEntry_t steamEntry{};
        // Skipping an unreadable entry before either push keeps the two lists the same length.
        if (!stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, i, &steamEntry, nullptr, 0)) {
            continue;
        }
        LeaderboardEntryData entry;
        entry.name = fromUtf8(SteamFriends()->GetFriendPersonaName(CSteamID(steamEntry.m_steamIDUser)));
        entry.score = steamEntry.m_nScore;
        entry.rank = entry.displayRank = steamEntry.m_nGlobalRank;
        UGCHandle_t attachment = steamEntry.m_hUGC;
        if (attachment != k_UGCHandleInvalid) {
            SteamAPICall_t call = SteamRemoteStorage()->UGCDownload(attachment, 1);
            if (call == k_uAPICallInvalid) {
                // The invalid handle means nothing is left to read. Keeping the real one would
                // make deliverWhenRead wait for an answer that cannot come.
                attachment = k_UGCHandleInvalid;
            } else {
                pendingDownloads.emplace_back().Set(call, this, &Self::onAttachmentDownloaded);
            }
        }
        leaderboardEntries.push_back(std::move(entry));
        leaderboardEntriesUGC.push_back(attachment);
    }
    // Needed when no attachment download was started, as with an empty board: no later answer
    // would trigger the delivery.
    deliverWhenRead();
}

void SteamCallbacks::onAttachmentDownloaded(RemoteStorageDownloadUGCResult_t* result, bool IOFailure)
{
    GAME_ASSERT(!IOFailure);
    GAME_ASSERT(leaderboardEntries.size() == leaderboardEntriesUGC.size());
    for (size_t i = 0; i < leaderboardEntriesUGC.size() && i < leaderboardEntries.size(); ++i) {
        // Answers may come in any order, so the handle finds the entry. Each answer fills one
        // slot; if two entries shared a handle, the first would already be marked as read and the
        // second answer would fill the other.
        if (leaderboardEntriesUGC[i] != result->m_hFile) {
            continue;
        }
        // A size of zero or less gives an empty buffer, and a read that returns nothing passes
        // size 0 to the parser. The entry then keeps its name, score and ranks, with empty arrays.
        std::vector<uint8_t> buffer(static_cast<size_t>(IOFailure ? 0 : std::max(result->m_nSizeInBytes, 0)));
        int32_t read = buffer.empty() ? 0
                                      : SteamRemoteStorage()->UGCRead(result->m_hFile, buffer.data(),
                                                                      static_cast<int32_t>(buffer.size()), 0);
        // old refers to the very slot being replaced. That works because parseEntry finishes a
        // separate entry before the assignment overwrites the slot.
        const LeaderboardEntryData& old = leaderboardEntries[i];
        leaderboardEntries[i] = parseEntry(buffer.data(), static_cast<size_t>(std::max(read, 0)), old.score,
                                           old.name, old.rank, old.displayRank);
        leaderboardEntriesUGC[i] = k_UGCHandleInvalid;
        break;
    }
    deliverWhenRead();
}

void SteamCallbacks::deliverWhenRead()
{
    // One handle still set is enough to wait: with three entries of which only the second is
    // unread, nothing goes out until its answer clears it. An empty list passes straight through.
    for (UGCHandle_t handle : leaderboardEntriesUGC) {
        if (handle != k_UGCHandleInvalid) {
            return;
        }
    }
    owner->deliverEntries(leaderboardEntries);
}
