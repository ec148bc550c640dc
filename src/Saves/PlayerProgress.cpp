#include "Saves/PlayerProgress.h"

#include "Application/InGameState.h"
#include "Application/StateManager.h"
#include "Foundation/BinaryFile.h"
#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/StringUtils.h"
#include "Foundation/SteamFile.h"
#include "Networking/NetworkBuffer.h"
#include "Saves/LevelList.h"

#include "core/PFileStream.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// The save file's header: an integer written as 0 and ignored on reading, then the record count.
constexpr size_t kHeaderBytes = 8;
constexpr int32_t kUnlockAllLast = 1000;

// Whether the game in play was started from the play-mode menu's single-player entry, as the in-game
// state keeps it; without an in-game state a completion counts as a two-player one.
bool isPlayMenuSinglePlayer()
{
    const auto* game = StateManager::getInstance().getInGameState();
    return game != nullptr && game->getPlayMenuFlag();
}

bool isAlphanumeric(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether name can be a level's: the catalogue names its level files within [A-Za-z0-9_. -], so a
// record named otherwise comes from damaged bytes.
bool isLevelName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return isAlphanumeric(c) || c == '_' || c == '.' || c == ' ' || c == '-';
    });
}

// Says that a save file of size bytes is larger than any save and is not read.
void logOversizedSave(const std::string& what, uintmax_t size)
{
    Log::write("save: " + what + " is " + std::to_string(size) + " bytes, more than the " +
               std::to_string(PlayerProgress::kMaxSaveBytes) + " a save may hold; it is not read");
}

// The local save's bytes from the user data folder (without the zero byte BinaryFile appends); empty
// when there is no such file or no folder.
std::vector<uint8_t> readLocalSaveBytes(const std::string& fileName)
{
    std::string folder = getUserDataDirectory();
    if (folder.empty() || !BinaryFile::exists(fileName, folder)) {
        return {};
    }
    std::vector<uint8_t> bytes = BinaryFile(fileName, FileMode::Read, folder).copyData();
    if (!bytes.empty()) {
        bytes.pop_back();
    }
    return bytes;
}

// Keeps the bytes of a save that could not be read beside it as backupName in the user data folder,
// before the next save replaces them.
void keepUnreadableSave(const std::string& backupName, const std::vector<uint8_t>& bytes)
{
    std::string folder = getUserDataDirectory();
    if (folder.empty() || bytes.empty()) {
        return;
    }
    std::string directory = "file:" + folder;
    Ruviv::PFileStream stream(backupName.c_str(), directory.c_str(), false);
    if (!stream.isOpen() || !stream.write(bytes.data(), bytes.size()) || !stream.close()) {
        Log::write("save: the unreadable save could not be kept as \"" + backupName + "\"");
    }
}

} // namespace

PlayerProgress::PlayerProgress(PlayerProfile* profile, const LevelList& levels)
    : profile(profile), levels(levels)
{
}

std::unique_ptr<PlayerProgress> PlayerProgress::create(PlayerProfile* profile, const LevelList& levels)
{
    if (isDebugSwitchOn(DEBUGGING_RESET_SAVEGAMES)) {
        return createDefault(profile, levels);
    }
    if (!savesToFile(profile)) {
        return createDefault(profile, levels);
    }
    std::string fileName = getSaveFileName(*profile);
    std::string folder = getUserDataDirectory();
    // The local file is the one the cloud copy is made from, so a build with the cloud also loads a
    // save that only the local folder holds.
    bool exists = !folder.empty() && BinaryFile::exists(fileName, folder);
    if (!DEBUGGING_NO_STEAM_BUILD) {
        exists = exists || SteamFile::exists(fileName);
    }
    return exists ? load(profile, levels) : createDefault(profile, levels);
}

bool PlayerProgress::readSaveBytes(std::vector<uint8_t> bytes)
{
    size_t fileSize = bytes.size();
    BinaryFile reader(std::move(bytes));
    return readSaveFile(reader, fileSize);
}

std::unique_ptr<PlayerProgress> PlayerProgress::load(PlayerProfile* profile, const LevelList& levels)
{
    auto progress = std::make_unique<PlayerProgress>(profile, levels);
    std::string fileName = getSaveFileName(*profile);
    bool loaded = false;
    // The cloud copy first, as it may come from another machine; when it is missing or refused, the
    // local file. A refused copy is kept in a backup of its own, so neither overwrites the other and
    // the next save (which replaces both files) loses none of them.
    if (!DEBUGGING_NO_STEAM_BUILD && SteamFile::exists(fileName)) {
        const size_t size = SteamFile::size(fileName);
        std::vector<uint8_t> cloud;
        if (size > kMaxSaveBytes) {
            logOversizedSave("the cloud copy of \"" + fileName + "\"", size);
        } else {
            cloud = SteamFile(fileName, FileMode::Read).copyData();
            loaded = progress->readSaveBytes(cloud);
        }
        if (!loaded && size <= kMaxSaveBytes) {
            Log::write("save: the cloud copy of \"" + fileName + "\" could not be read; it is kept as \"" +
                       fileName + ".cloud.bak\"");
            keepUnreadableSave(fileName + ".cloud.bak", cloud);
        }
    }
    if (!loaded) {
        std::string folder = getUserDataDirectory();
        std::error_code error;
        const std::filesystem::path path = std::filesystem::path(folder) / fileName;
        const uintmax_t size = folder.empty() ? 0 : std::filesystem::file_size(path, error);
        if (!folder.empty() && !error && size > kMaxSaveBytes) {
            // Copied aside file to file, so its bytes are never held in memory.
            logOversizedSave("\"" + fileName + "\"", size);
            std::filesystem::copy_file(path, path.string() + ".bak",
                                       std::filesystem::copy_options::overwrite_existing, error);
            Log::write("save: \"" + fileName + "\" is kept as \"" + fileName + ".bak\"" +
                       (error ? " only in part: " + error.message() : ""));
        } else if (!folder.empty() && BinaryFile::exists(fileName, folder)) {
            std::vector<uint8_t> local = readLocalSaveBytes(fileName);
            loaded = progress->readSaveBytes(local);
            if (!loaded) {
                Log::write("save: \"" + fileName + "\" could not be read; it is kept as \"" + fileName +
                           ".bak\"");
                keepUnreadableSave(fileName + ".bak", local);
            }
        }
    }
    if (loaded) {
        progress->addFreshRecords();
    } else {
        Log::write("save: no readable save of \"" + fileName + "\"; the player starts afresh");
        progress->reset();
    }
    if (isDebugSwitchOn(DEBUGGING_ALL_ACCOUNTS_UNLOCK_EVERYTHING)) {
        progress->unlockAll();
    }
    return progress;
}

std::unique_ptr<PlayerProgress> PlayerProgress::createDefault(PlayerProfile* profile, const LevelList& levels)
{
    auto progress = std::make_unique<PlayerProgress>(profile, levels);
    progress->reset();
    return progress;
}

void PlayerProgress::addFreshRecords()
{
    for (int32_t kind : {LevelList::kNormal, LevelList::kSecret}) {
        const std::vector<std::string>& list = levels.getList(kind);
        for (size_t index = 0; index < list.size(); ++index) {
            auto [record, added] = records.try_emplace(list[index]);
            if (added) {
                record->second.name = list[index];
                // A fresh first normal level is open; a loaded one keeps what its file says.
                record->second.unlocked = kind == LevelList::kNormal && index == 0;
            }
        }
    }
}

void PlayerProgress::reset()
{
    records.clear();
    addFreshRecords();
    bool guest = profile != nullptr && profile->type == PlayerProfileType::Guest;
    if ((guest && isDebugSwitchOn(DEBUGGING_GUEST_ACCOUNTS_UNLOCK_EVERYTHING)) ||
        isDebugSwitchOn(DEBUGGING_ALL_ACCOUNTS_UNLOCK_EVERYTHING)) {
        unlockAll();
    }
}

void PlayerProgress::unlockAll()
{
    records.clear();
    addFreshRecords();
    for (const std::string& name : levels.getList(LevelList::kNormal)) {
        records[name].unlocked = true;
        records[name].last = kUnlockAllLast;
    }
    for (const std::string& name : levels.getList(LevelList::kSecret)) {
        records[name].unlocked = true;
    }
}

bool PlayerProgress::readSaveFile(BaseFile& file, size_t fileSize)
{
    file.readInt();
    int32_t count = file.readInt();
    // A save always holds the catalogue's records, so a count of 0 (an all-zero file among others) is
    // as damaged as a count the bytes cannot hold.
    if (file.hasFailed() || count <= 0 || fileSize < kHeaderBytes ||
        static_cast<size_t>(count) > (fileSize - kHeaderBytes) / kMinimumRecordBytes) {
        return false;
    }
    std::map<std::string, LevelProgress> loaded;
    for (int32_t i = 0; i < count; ++i) {
        LevelProgress record = LevelProgress::read(file);
        if (file.hasFailed() || !isLevelName(record.name)) {
            return false;
        }
        // Records are saved in name order, so each one normally goes at the end.
        if (loaded.empty() || loaded.rbegin()->first < record.name) {
            std::string name = record.name;
            loaded.emplace_hint(loaded.end(), std::move(name), std::move(record));
        } else {
            loaded[record.name] = std::move(record);
        }
    }
    records = std::move(loaded);
    return true;
}

bool PlayerProgress::savesToFile(const PlayerProfile* profile)
{
    return profile != nullptr && profile->type != PlayerProfileType::Remote &&
           profile->type != PlayerProfileType::Guest;
}

bool PlayerProgress::save() const
{
    if (!savesToFile(profile)) {
        return false;
    }
    std::string folder = getUserDataDirectory();
    if (folder.empty()) {
        return false;
    }
    BinaryFile file(getSaveFileName(*profile), FileMode::Write, folder);
    return save(file);
}

bool PlayerProgress::save(BinaryFile& localFile) const
{
    std::string fileName = getSaveFileName(*profile);
    // The encoding is the same every time it is written, so the cloud takes these bytes rather than
    // the local file read back.
    std::vector<uint8_t> bytes;
    {
        BinaryFile encoded(std::make_unique<MemorySink>(bytes));
        write(encoded);
        encoded.finish();
    }
    write(localFile);
    localFile.finish();
    // The cloud copy is made only once the local file is complete.
    if (localFile.hasFailed()) {
        Log::write("save: \"" + fileName + "\" could not be written; the old save is kept");
        return false;
    }
    if (!SteamFile::uploadBytes(bytes, fileName)) {
        Log::write("save: \"" + fileName + "\" could not be copied to the cloud");
        return false;
    }
    return true;
}

void PlayerProgress::write(BaseFile& file) const
{
    file.writeInt(0);
    file.writeInt(static_cast<int32_t>(records.size()));
    for (const auto& [name, record] : records) {
        record.write(file);
    }
}

LevelProgress* PlayerProgress::getLevel(const std::string& name)
{
    auto found = records.find(name);
    return found == records.end() ? nullptr : &found->second;
}

const LevelProgress* PlayerProgress::getLevel(const std::string& name) const
{
    auto found = records.find(name);
    return found == records.end() ? nullptr : &found->second;
}

bool PlayerProgress::hasAllLevels() const
{
    for (int32_t kind : {LevelList::kNormal, LevelList::kSecret}) {
        for (const std::string& name : levels.getList(kind)) {
            if (!hasLevel(name)) {
                return false;
            }
        }
    }
    return true;
}

void PlayerProgress::completeLevel(int32_t number, int32_t collected, int32_t encountered)
{
    int32_t kind = 0;
    int32_t index = 0;
    levels.splitLevelNumber(number, kind, index);
    LevelProgress* record = getLevel(levels.getLevelName(kind, index));
    if (record == nullptr || record->name.empty()) {
        return;
    }
    record->unlocked = true;
    record->completed = true;
    record->completedSinglePlayer = isPlayMenuSinglePlayer();
    record->best = std::max(collected, record->best);
    record->last = encountered;
    // The next level of the same list; the last level of a list opens nothing.
    if (index < levels.getLevelCount(kind) - 1) {
        if (LevelProgress* next = getLevel(levels.getLevelName(kind, index + 1))) {
            next->unlocked = true;
        }
    }
}

void PlayerProgress::setSecretDiamondCollected(const std::string& name)
{
    if (LevelProgress* record = getLevel(name)) {
        record->secretDiamondCollected = true;
    }
}

bool PlayerProgress::isLevelUnlocked(const std::string& name) const
{
    const LevelProgress* record = getLevel(name);
    return record != nullptr && record->unlocked;
}

bool PlayerProgress::isLevelCompleted(const std::string& name) const
{
    const LevelProgress* record = getLevel(name);
    return record != nullptr && record->completed;
}

int32_t PlayerProgress::getLevelBest(const std::string& name) const
{
    const LevelProgress* record = getLevel(name);
    return record != nullptr ? record->best : 0;
}

int32_t PlayerProgress::getLevelLast(const std::string& name) const
{
    const LevelProgress* record = getLevel(name);
    return record != nullptr ? record->last : 0;
}

bool PlayerProgress::isSecretDiamondCollected(const std::string& name) const
{
    const LevelProgress* record = getLevel(name);
    return record != nullptr && record->secretDiamondCollected;
}

int64_t PlayerProgress::getTotalBest() const
{
    int64_t total = 0;
    for (const auto& [name, record] : records) {
        total += record.best;
    }
    return total;
}

std::unique_ptr<NetworkBuffer> PlayerProgress::makePacket() const
{
    auto buffer = std::make_unique<NetworkBuffer>(kPacketCapacity);
    // Records of levels the catalogue no longer lists have no number of their own: they stay home.
    uint32_t count = static_cast<uint32_t>(std::count_if(
        records.begin(), records.end(), [this](const auto& entry) { return levels.hasLevel(entry.first); }));
    buffer->writeUInt32(count);
    for (const auto& [name, record] : records) {
        if (levels.hasLevel(name)) {
            record.writeNetwork(*buffer, levels);
        }
    }
    return buffer;
}

bool PlayerProgress::readPacket(NetworkBuffer& buffer)
{
    uint32_t count = buffer.readUInt32();
    if (buffer.hasFailed()) {
        return false;
    }
    uint32_t left = buffer.size() - std::min(buffer.size(), buffer.getPosition());
    if (count > left / LevelProgress::kNetworkSize) {
        Log::write("progress copy: " + std::to_string(count) + " records do not fit the message; refused");
        buffer.markFailed();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        LevelProgress record = LevelProgress::readNetwork(buffer, levels);
        if (buffer.hasFailed()) {
            return false;
        }
        if (!record.name.empty()) {
            records[record.name] = std::move(record);
        }
    }
    return true;
}

std::string PlayerProgress::getSaveFileName(const PlayerProfile& profile)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string fileName;
    for (unsigned char c : toUtf8(profile.name)) {
        if (isAlphanumeric(c)) {
            fileName += static_cast<char>(c);
        } else {
            fileName += '_';
            fileName += kHex[c >> 4];
            fileName += kHex[c & 0x0f];
        }
    }
    // "_" alone is never an encoding, so the empty name gets it rather than the hidden name ".sav".
    return (fileName.empty() ? "_" : fileName) + ".sav";
}
