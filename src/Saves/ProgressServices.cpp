/*
 * Answers the game's questions about levels and players' progress by passing them on to two shared
 * objects: LevelList for names, kinds, numbers and codes, SaveManager for the players' records.
 * Nothing is cached here, so an answer reflects the records at the time of the call. Changes made
 * through these methods stay in memory until saveAll. A player's records travel as plain bytes
 * from makeProgressPacket to readProgressPacket.
 */
#include "Saves/ProgressServices.h"

#include "Foundation/PlayerProfile.h"
#include "Networking/NetworkBuffer.h"
#include "Saves/LevelList.h"
#include "Saves/SaveManager.h"

void ProgressServices::reloadAll()
{
    SaveManager::getInstance().reloadAll();
}

bool ProgressServices::hasUnlockedLaterLevel()
{
    return SaveManager::getInstance().hasProgressBeyondFirstLevel();
}

std::string ProgressServices::getLevelName(int32_t index) const
{
    return LevelList::getInstance().getLevelName(LevelList::kNormal, index);
}

int32_t ProgressServices::getLevelIndex(const std::string& levelName) const
{
    const LevelList& list = LevelList::getInstance();
    // A secret level gives -1 as well, since its index counts within the secret list and would
    // name the wrong level if passed to getLevelName, which looks in the normal list only.
    return list.getLevelKind(levelName) == LevelList::kNormal ? list.getLevelIndex(levelName) : -1;
}

int32_t ProgressServices::getLevelCount() const
{
    return LevelList::getInstance().getLevelCount(LevelList::kNormal);
}

int32_t ProgressServices::getLevelKind(const std::string& levelName) const
{
    return LevelList::getInstance().getLevelKind(levelName);
}

std::vector<std::string> ProgressServices::getLevelChunks(const std::string& levelName)
{
    LevelList& list = LevelList::getInstance();
    return list.hasLevel(levelName) ? list.getLevelChunks(levelName) : std::vector<std::string>();
}

bool ProgressServices::hasLevel(const std::string& levelName) const
{
    return LevelList::getInstance().hasLevel(levelName);
}

void ProgressServices::completeLevel(int32_t levelNumber, int32_t collected, int32_t total)
{
    // total becomes the record's last, while best only ever rises: with best 40, a run of 30 out
    // of 50 leaves best 40 and sets last 50.
    SaveManager::getInstance().completeLevel(levelNumber, collected, total);
}

void ProgressServices::setSecretFlag(const std::string& levelName)
{
    SaveManager::getInstance().setSecretDiamondCollected(levelName);
}

bool ProgressServices::allSecretFlagsSet() const
{
    return SaveManager::getInstance().allSecretDiamondsCollected();
}

bool ProgressServices::allNormalLevelsFullScore() const
{
    return SaveManager::getInstance().allLevelsFullyCollected();
}

bool ProgressServices::allNormalLevelsCompletionFlag() const
{
    return SaveManager::getInstance().allLevelsCompletedSinglePlayer();
}

std::string ProgressServices::getLevelNameFromCode(const std::string& code) const
{
    return LevelList::getInstance().getLevelNameFromCode(code);
}

int32_t ProgressServices::getLevelNumber(const std::string& levelName) const
{
    const LevelList& levels = LevelList::getInstance();
    // 0 stands for an unknown name, so the kind and index lookups below run only for a listed
    // level.
    if (!levels.hasLevel(levelName)) {
        return 0;
    }
    return levels.getLevelNumber(levels.getLevelKind(levelName), levels.getLevelIndex(levelName));
}

int32_t ProgressServices::getLevelNumberFromCode(const std::string& code) const
{
    return LevelList::getInstance().getLevelNumberFromCode(code);
}

std::string ProgressServices::getLevelNameOfNumber(int32_t number) const
{
    const LevelList& levels = LevelList::getInstance();
    int32_t kind = 0;
    int32_t index = 0;
    // splitLevelNumber fills kind and index through its references; getLevelNumber goes the other
    // way.
    levels.splitLevelNumber(number, kind, index);
    return levels.getLevelName(kind, index);
}

std::string ProgressServices::getFurthestLevel() const
{
    return SaveManager::getInstance().getFurthestLevel();
}

std::string ProgressServices::getLevelCode(const std::string& levelName) const
{
    const LevelList& levels = LevelList::getInstance();
    if (!levels.hasLevel(levelName)) {
        return "";
    }
    return levels.getLevelCode(levels.getLevelKind(levelName), levels.getLevelIndex(levelName));
}

std::vector<PlayerLevelRecord> ProgressServices::getPlayerLevelRecords(const std::string& levelName) const
{
    const SaveManager& saves = SaveManager::getInstance();
    std::vector<PlayerLevelRecord> records;
    for (const PlayerProgress* player : saves.getPlayerProgressList()) {
        // The list holds a null entry for a slot without a player.
        if (player == nullptr || player->getProfile() == nullptr) {
            continue;
        }
        PlayerLevelRecord record;
        record.slot = saves.getPlayerSlot(player);
        record.remote = player->getProfile()->type == PlayerProfileType::Remote;
        // A player without a record for this level is still listed, with slot and remote set and
        // the other fields left as PlayerLevelRecord starts them.
        if (const LevelProgress* level = player->getLevel(levelName)) {
            record.unlocked = level->unlocked;
            record.best = level->best;
            record.last = level->last;
            record.trinkFound = level->secretDiamondCollected;
        }
        records.push_back(record);
    }
    return records;
}

void ProgressServices::unlockLevelForAllPlayers(const std::string& levelName)
{
    for (PlayerProgress* player : SaveManager::getInstance().getPlayerProgressList()) {
        LevelProgress* record = player != nullptr ? player->getLevel(levelName) : nullptr;
        if (record != nullptr) {
            record->unlocked = true;
        }
    }
}

bool ProgressServices::allLevelsUnlocked() const
{
    return SaveManager::getInstance().allLevelsUnlocked();
}

bool ProgressServices::isLevelUnlocked(const std::string& code) const
{
    // Takes a level code, not a name, and one player having the level open is enough;
    // allLevelsUnlocked asks about the local player alone.
    return SaveManager::getInstance().isLevelUnlocked(code);
}

void ProgressServices::saveAll()
{
    SaveManager::getInstance().saveAll();
}

std::vector<uint8_t> ProgressServices::makeProgressPacket(int32_t slot)
{
    const PlayerProgress* progress = SaveManager::getInstance().getProgress(slot);
    if (progress == nullptr) {
        return {};
    }
    const std::unique_ptr<NetworkBuffer> packet = progress->makePacket();
    // The bytes are copied out because the packet is freed on return.
    return std::vector<uint8_t>(packet->getData(), packet->getData() + packet->size());
}

bool ProgressServices::readProgressPacket(int32_t slot, const std::vector<uint8_t>& bytes)
{
    PlayerProgress* progress = SaveManager::getInstance().getProgress(slot);
    if (progress == nullptr) {
        return false;
    }
    NetworkBuffer packet(bytes.data(), bytes.size(), false);
    // Records are stored one by one as they are read, so after a copy that breaks off midway the
    // earlier ones remain although the result is false.
    return !packet.hasFailed() && progress->readPacket(packet);
}

void registerProgressServices()
{
    // saveServices() is read before setSaveServices replaces it; in the reverse order the object
    // would forward to itself. Being static, it outlives this call, as the registered pointer
    // needs.
    static ProgressServices services(saveServices());
    setSaveServices(&services);
}
