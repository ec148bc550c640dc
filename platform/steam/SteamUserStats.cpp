#include "steam/SteamUserStats.h"

#include "steam/SteamFiles.h"
#include "steam/SteamStatsFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// Downloads a game keeps at once: older ones are forgotten.
constexpr size_t kKeptDownloads = 8;
constexpr size_t kMaxDefinitionsBytes = 1 << 16;

struct Board
{
    Platform::SteamBoardDefinition definition;
    std::vector<Platform::SteamBoardRow> rows;
};

struct Download
{
    SteamLeaderboardEntries_t handle = 0;
    std::vector<LeaderboardEntry_t> entries;
};

struct StatsState
{
    std::string definitionsPath;
    bool received = false;
    Platform::SteamStatsDefinitions definitions;
    std::vector<std::string> unlocked;
    // Boards by handle (index + 1).
    std::vector<Board> boards;
    std::deque<Download> downloads;
    SteamLeaderboardEntries_t lastDownload = 0;
    std::map<UGCHandle_t, std::vector<uint8_t>> downloadedFiles;
    std::string friendName;
};

StatsState& state()
{
    static StatsState instance;
    return instance;
}

std::filesystem::path statsFolder()
{
    return Platform::steamDataFolder("stats");
}

void warn(const std::string& text)
{
    Platform::sendSteamWarning(0, ("[S_API] UserStats: " + text).c_str());
}

// The file's bytes, at most limit of them; false when it is missing, larger or unreadable.
bool readFile(const std::filesystem::path& file, size_t limit, std::string& bytes)
{
    bytes.clear();
    int descriptor = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status
    {
    };
    bool fits = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<uint64_t>(status.st_size) <= limit;
    if (fits) {
        bytes.resize(static_cast<size_t>(status.st_size));
        size_t total = 0;
        while (total < bytes.size()) {
            ssize_t got = ::read(descriptor, bytes.data() + total, bytes.size() - total);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            total += static_cast<size_t>(got);
        }
        fits = total == bytes.size();
    }
    ::close(descriptor);
    return fits;
}

bool writeStatsFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    int failure = error ? EIO : Platform::replaceSteamFile(file, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                           bytes.size());
    if (failure != 0) {
        warn(file.filename().string() + " cannot be written: " + std::strerror(failure));
    }
    return failure == 0;
}

void loadDefinitions()
{
    StatsState& stats = state();
    stats.definitions = {};
    std::string text;
    if (!readFile(stats.definitionsPath, kMaxDefinitionsBytes, text) ||
        !Platform::readSteamStatsDefinitions(text, stats.definitions)) {
        warn("the definitions file \"" + stats.definitionsPath + "\" is missing or holds a bad element");
    }
}

std::filesystem::path boardFile(const std::string& name)
{
    std::filesystem::path folder = statsFolder();
    return folder.empty() ? folder : folder / ("board_" + name);
}

Board* findBoard(SteamLeaderboard_t handle)
{
    StatsState& stats = state();
    return handle >= 1 && handle <= stats.boards.size() ? &stats.boards[handle - 1] : nullptr;
}

bool writeBoard(const Board& board)
{
    return writeStatsFile(boardFile(board.definition.name), Platform::writeSteamBoardRows(board.rows));
}

// The rows in rank order: the better score first, equal scores in file order.
std::vector<Platform::SteamBoardRow> ranked(const Board& board)
{
    std::vector<Platform::SteamBoardRow> rows = board.rows;
    bool ascending = board.definition.sort == k_ELeaderboardSortMethodAscending;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return ascending ? a.score < b.score : a.score > b.score;
    });
    return rows;
}

int32_t rankOf(const Board& board, SteamUserId user)
{
    std::vector<Platform::SteamBoardRow> rows = ranked(board);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].user == user) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

Platform::SteamBoardRow& localRow(Board& board)
{
    for (Platform::SteamBoardRow& row : board.rows) {
        if (row.user == k_steamIDLocalUser) {
            return row;
        }
    }
    Platform::SteamBoardRow row;
    row.user = k_steamIDLocalUser;
    board.rows.push_back(row);
    return board.rows.back();
}

// The persona as a board name: cut to whole characters of at most 64 bytes, control characters and
// bad UTF-8 replaced.
std::string boardName()
{
    std::string persona = SteamFriends()->GetPersonaName();
    std::string name;
    for (char c : persona) {
        name += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    while (!name.empty() && !Platform::isSteamStatsName(name)) {
        name.pop_back();
    }
    return name.empty() ? "Player" : name;
}

std::vector<SteamUserId> friendIds()
{
    std::vector<SteamUserId> ids{k_steamIDLocalUser};
    const char* text = std::getenv("PIMLOX_STEAM_FRIENDS");
    std::string_view list = text != nullptr ? text : "";
    while (!list.empty()) {
        size_t end = list.find_first_of(", ");
        std::string_view word = list.substr(0, end);
        SteamUserId id = 0;
        auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), id);
        if (error == std::errc() && stop == word.data() + word.size() && id != 0) {
            ids.push_back(id);
        }
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    return ids;
}

template <class Record>
SteamAPICall_t queueResult(const Record& record)
{
    SteamAPICall_t call = Platform::newSteamCall();
    Platform::queueSteamCallResult(call, &record, sizeof(record), false);
    return call;
}

// A share's handle: the same for the same file of the same user, never 0 nor invalid.
UGCHandle_t shareHandle(const char* name)
{
    uint64_t hash = 1469598103934665603ull;
    std::string key = std::to_string(k_steamIDLocalUser) + "/" + name;
    for (char c : key) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash == 0 || hash == k_UGCHandleInvalid ? 1 : hash;
}

std::filesystem::path ugcFile(UGCHandle_t file)
{
    std::filesystem::path folder = statsFolder();
    return folder.empty() ? folder : folder / "ugc" / std::to_string(file);
}

} // namespace

bool ISteamUserStats::RequestCurrentStats()
{
    StatsState& stats = state();
    loadDefinitions();
    stats.unlocked.clear();
    std::string text;
    std::filesystem::path folder = statsFolder();
    if (!folder.empty() && readFile(folder / "achievements", kMaxDefinitionsBytes, text) &&
        !Platform::readSteamAchievementNames(text, stats.unlocked)) {
        warn("the achievements file holds a bad line; the names after it are dropped");
    }
    stats.received = true;
    UserStatsReceived_t record{0, k_EResultOK, k_steamIDLocalUser};
    Platform::queueSteamCallback(UserStatsReceived_t::k_iCallback, &record, sizeof(record));
    return true;
}

bool ISteamUserStats::SetAchievement(const char* name)
{
    StatsState& stats = state();
    const auto& defined = stats.definitions.achievements;
    if (!stats.received || name == nullptr || std::find(defined.begin(), defined.end(), name) == defined.end()) {
        return false;
    }
    if (std::find(stats.unlocked.begin(), stats.unlocked.end(), name) == stats.unlocked.end()) {
        stats.unlocked.emplace_back(name);
    }
    return true;
}

bool ISteamUserStats::GetAchievement(const char* name, bool* achieved)
{
    StatsState& stats = state();
    const auto& defined = stats.definitions.achievements;
    if (!stats.received || name == nullptr || achieved == nullptr ||
        std::find(defined.begin(), defined.end(), name) == defined.end()) {
        return false;
    }
    *achieved = std::find(stats.unlocked.begin(), stats.unlocked.end(), name) != stats.unlocked.end();
    return true;
}

bool ISteamUserStats::StoreStats()
{
    StatsState& stats = state();
    std::filesystem::path folder = statsFolder();
    bool stored = stats.received && !folder.empty() &&
                  writeStatsFile(folder / "achievements", Platform::writeSteamAchievementNames(stats.unlocked));
    UserStatsStored_t record{0, stored ? k_EResultOK : k_EResultFail};
    Platform::queueSteamCallback(UserStatsStored_t::k_iCallback, &record, sizeof(record));
    return stored;
}

SteamAPICall_t ISteamUserStats::FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                                        ELeaderboardDisplayType display)
{
    StatsState& stats = state();
    std::string wanted = name != nullptr ? name : "";
    bool bare = std::all_of(wanted.begin(), wanted.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!bare || !Platform::isSteamStatsName(wanted)) {
        return k_uAPICallInvalid;
    }
    if (!stats.received) {
        loadDefinitions();
    }
    for (size_t i = 0; i < stats.boards.size(); ++i) {
        if (stats.boards[i].definition.name == wanted) {
            return queueResult(LeaderboardFindResult_t{i + 1, 1});
        }
    }
    Board board;
    board.definition = {wanted, sort, display};
    for (const Platform::SteamBoardDefinition& defined : stats.definitions.boards) {
        if (defined.name == wanted) {
            board.definition = defined;
        }
    }
    std::string text;
    if (readFile(boardFile(wanted), Platform::steamCloudQuota(), text) &&
        !Platform::readSteamBoardRows(text, board.rows)) {
        warn("board_" + wanted + " holds a bad line; the entries after it are dropped");
    }
    stats.boards.push_back(std::move(board));
    return queueResult(LeaderboardFindResult_t{stats.boards.size(), 1});
}

SteamAPICall_t ISteamUserStats::UploadLeaderboardScore(SteamLeaderboard_t handle,
                                                       ELeaderboardUploadScoreMethod method, int32_t score,
                                                       const int32_t*, int32_t)
{
    Board* board = findBoard(handle);
    if (board == nullptr) {
        return k_uAPICallInvalid;
    }
    int32_t previousRank = rankOf(*board, k_steamIDLocalUser);
    Platform::SteamBoardRow& row = localRow(*board);
    bool ascending = board->definition.sort == k_ELeaderboardSortMethodAscending;
    bool better = previousRank == 0 || (ascending ? score < row.score : score > row.score);
    bool replace = method == k_ELeaderboardUploadScoreMethodForceUpdate || better;
    bool changed = replace && (previousRank == 0 || score != row.score);
    if (replace) {
        row.score = score;
    }
    row.name = boardName();
    bool written = writeBoard(*board);
    LeaderboardScoreUploaded_t record{written, handle, score, changed, rankOf(*board, k_steamIDLocalUser),
                                      previousRank};
    return queueResult(record);
}

SteamAPICall_t ISteamUserStats::AttachLeaderboardUGC(SteamLeaderboard_t handle, UGCHandle_t file)
{
    Board* board = findBoard(handle);
    if (board == nullptr) {
        return k_uAPICallInvalid;
    }
    localRow(*board).attachment = file;
    if (localRow(*board).name.empty()) {
        localRow(*board).name = boardName();
    }
    bool written = writeBoard(*board);
    return queueResult(LeaderboardUGCSet_t{written ? k_EResultOK : k_EResultFail, handle});
}

SteamAPICall_t ISteamUserStats::DownloadLeaderboardEntries(SteamLeaderboard_t handle,
                                                           ELeaderboardDataRequest request, int32_t first,
                                                           int32_t last)
{
    Board* board = findBoard(handle);
    if (board == nullptr) {
        return k_uAPICallInvalid;
    }
    StatsState& stats = state();
    Download download;
    download.handle = ++stats.lastDownload;
    std::vector<Platform::SteamBoardRow> rows = ranked(*board);
    std::vector<SteamUserId> friends = friendIds();
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t rank = static_cast<int32_t>(i + 1);
        bool wanted = request == k_ELeaderboardDataRequestFriends
                          ? std::find(friends.begin(), friends.end(), rows[i].user) != friends.end()
                          : rank >= first && rank <= last;
        if (wanted) {
            download.entries.push_back({rows[i].user, rank, rows[i].score, 0, rows[i].attachment});
        }
    }
    LeaderboardScoresDownloaded_t record{handle, download.handle, static_cast<int32_t>(download.entries.size())};
    stats.downloads.push_back(std::move(download));
    if (stats.downloads.size() > kKeptDownloads) {
        stats.downloads.pop_front();
    }
    return queueResult(record);
}

int32_t ISteamUserStats::GetLeaderboardEntryCount(SteamLeaderboard_t handle)
{
    Board* board = findBoard(handle);
    return board != nullptr ? static_cast<int32_t>(board->rows.size()) : 0;
}

bool ISteamUserStats::GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                                    LeaderboardEntry_t* entry, int32_t*, int32_t)
{
    for (const Download& download : state().downloads) {
        if (download.handle == entries && entry != nullptr && index >= 0 &&
            static_cast<size_t>(index) < download.entries.size()) {
            *entry = download.entries[static_cast<size_t>(index)];
            return true;
        }
    }
    return false;
}

ISteamUserStats* SteamUserStats()
{
    static ISteamUserStats stats;
    return &stats;
}

const char* ISteamFriends::GetFriendPersonaName(CSteamID steamUser)
{
    SteamUserId user = steamUser.ConvertToUint64();
    StatsState& stats = state();
    if (user == k_steamIDLocalUser) {
        return GetPersonaName();
    }
    stats.friendName.clear();
    for (const Board& board : stats.boards) {
        for (const Platform::SteamBoardRow& row : board.rows) {
            if (row.user == user) {
                stats.friendName = row.name;
                return stats.friendName.c_str();
            }
        }
    }
    return stats.friendName.c_str();
}

bool ISteamRemoteStorage::GetQuota(uint64_t* totalBytes, uint64_t* availableBytes)
{
    if (totalBytes == nullptr || availableBytes == nullptr) {
        return false;
    }
    uint64_t quota = Platform::steamCloudQuota();
    uint64_t held = Platform::steamCloudBytesHeld();
    *totalBytes = quota;
    *availableBytes = held < quota ? quota - held : 0;
    return true;
}

SteamAPICall_t ISteamRemoteStorage::FileShare(const char* name)
{
    if (!Platform::isBareCloudFileName(name)) {
        return k_uAPICallInvalid;
    }
    RemoteStorageFileShareResult_t record{k_EResultFileNotFound, k_UGCHandleInvalid, {}};
    std::strncpy(record.m_rgchFilename, name, sizeof(record.m_rgchFilename) - 1);
    int32_t size = GetFileSize(name);
    std::string bytes(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0 && FileRead(name, bytes.data(), size) == size) {
        UGCHandle_t handle = shareHandle(name);
        bool written = writeStatsFile(ugcFile(handle), bytes);
        record.m_eResult = written ? k_EResultOK : k_EResultFail;
        record.m_hFile = written ? handle : k_UGCHandleInvalid;
    }
    return queueResult(record);
}

SteamAPICall_t ISteamRemoteStorage::UGCDownload(UGCHandle_t file, uint32_t)
{
    if (file == k_UGCHandleInvalid || file == 0) {
        return k_uAPICallInvalid;
    }
    StatsState& stats = state();
    RemoteStorageDownloadUGCResult_t record{k_EResultFileNotFound, file, 0, 0, {}, 0};
    std::string bytes;
    if (readFile(ugcFile(file), Platform::steamCloudQuota(), bytes)) {
        record.m_eResult = k_EResultOK;
        record.m_nSizeInBytes = static_cast<int32_t>(bytes.size());
        std::strncpy(record.m_pchFileName, std::to_string(file).c_str(), sizeof(record.m_pchFileName) - 1);
        stats.downloadedFiles[file].assign(bytes.begin(), bytes.end());
    } else {
        stats.downloadedFiles.erase(file);
    }
    for (const Board& board : stats.boards) {
        for (const Platform::SteamBoardRow& row : board.rows) {
            record.m_ulSteamIDOwner = row.attachment == file ? row.user : record.m_ulSteamIDOwner;
        }
    }
    return queueResult(record);
}

int32_t ISteamRemoteStorage::UGCRead(UGCHandle_t file, void* data, int32_t count, uint32_t offset)
{
    StatsState& stats = state();
    auto found = stats.downloadedFiles.find(file);
    if (found == stats.downloadedFiles.end() || data == nullptr || count <= 0 || offset >= found->second.size()) {
        return 0;
    }
    size_t copied = std::min(static_cast<size_t>(count), found->second.size() - offset);
    std::memcpy(data, found->second.data() + offset, copied);
    return static_cast<int32_t>(copied);
}

namespace Platform {

void setSteamStatsDefinitions(const char* path)
{
    state().definitionsPath = path != nullptr ? path : "";
    loadDefinitions();
}

void resetSteamStats()
{
    StatsState& stats = state();
    std::string path = stats.definitionsPath;
    stats = StatsState();
    stats.definitionsPath = path;
}

} // namespace Platform
