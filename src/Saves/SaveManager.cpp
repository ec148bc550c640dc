/*
 * Keeps one PlayerProgress per player slot, applies level events to all of them and answers
 * questions about them. Slots start out null and are filled by reloadAll, so the loops here skip
 * null entries. Some questions are met by any player, while the allLocalLevels ones look only at
 * the local player. Events change records in memory; saveAll writes them out.
 */
#include "Saves/SaveManager.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/ProfileManager.h"
#include "Saves/LevelList.h"

#include <algorithm>

namespace {

// Saves are refused once the shipped data files were found changed.
bool shippedDataModified()
{
    return CheatDetector::getInstance().isDataModified();
}

} // namespace

SaveManager::SaveManager() : SaveManager(LevelList::getInstance()) {}

SaveManager::SaveManager(const LevelList& levels) : levels(levels), dataModified(shippedDataModified)
{
    // Indexing the map is what adds the two null entries; reloadAll walks only slots that exist,
    // so without them it would load nobody.
    progress[0];
    progress[1];
}

void SaveManager::reloadAll()
{
    ProfileManager& profiles = ProfileManager::getInstance();
    for (auto& [slot, entry] : progress) {
        // Frees the old progress, so unsaved changes are lost and pointers handed out earlier must
        // not be used after a reload. A slot without a profile stays null.
        entry.reset();
        if (PlayerProfile* profile = profiles.getPlayerProfile(slot)) {
            entry = PlayerProgress::create(profile, levels);
        }
    }
}

void SaveManager::saveAll()
{
    // Asked anew at each save, and a refusal leaves the records in memory untouched.
    if (dataModified()) {
        return;
    }
    for (auto& [slot, entry] : progress) {
        if (entry != nullptr) {
            entry->save();
        }
    }
}

PlayerProgress* SaveManager::getProgress(int32_t slot)
{
    // Indexing adds a null entry for a slot not seen before, which later reloads then try to fill
    // too.
    return progress[slot].get();
}

int32_t SaveManager::getPlayerSlot(const PlayerProgress* playerProgress) const
{
    for (const auto& [slot, entry] : progress) {
        // The null test keeps a null argument from matching an empty slot; it gives kNoSlot.
        if (entry != nullptr && entry.get() == playerProgress) {
            return slot;
        }
    }
    return kNoSlot;
}

std::vector<PlayerProgress*> SaveManager::getPlayerProgressList() const
{
    std::vector<PlayerProgress*> list;
    for (const auto& [slot, entry] : progress) {
        // Empty slots are listed as null, so callers must check each pointer; ownership stays
        // here.
        list.push_back(entry.get());
    }
    return list;
}

bool SaveManager::isLevelUnlocked(const std::string& code) const
{
    std::string name = levels.getLevelNameFromCode(code);
    return std::any_of(progress.begin(), progress.end(), [&name](const auto& entry) {
        return entry.second != nullptr && entry.second->isLevelUnlocked(name);
    });
}

void SaveManager::completeLevel(int32_t number, int32_t collected, int32_t encountered)
{
    for (auto& [slot, entry] : progress) {
        if (entry != nullptr) {
            entry->completeLevel(number, collected, encountered);
        }
    }
}

void SaveManager::setSecretDiamondCollected(const std::string& name)
{
    for (auto& [slot, entry] : progress) {
        if (entry != nullptr) {
            entry->setSecretDiamondCollected(name);
        }
    }
}

void SaveManager::resetAll()
{
    for (auto& [slot, entry] : progress) {
        if (entry != nullptr) {
            entry->reset();
        }
    }
}

bool SaveManager::hasProgressBeyondFirstLevel() const
{
    const std::vector<std::string>& normal = levels.getList(LevelList::kNormal);
    for (const auto& [slot, entry] : progress) {
        if (entry == nullptr) {
            continue;
        }
        // Starts at 1 because the first normal level is open even in fresh records and proves no
        // progress.
        for (size_t index = 1; index < normal.size(); ++index) {
            if (entry->isLevelUnlocked(normal[index])) {
                return true;
            }
        }
    }
    return false;
}

std::string SaveManager::getFurthestLevel() const
{
    const std::vector<std::string>& normal = levels.getList(LevelList::kNormal);
    size_t furthest = 0;
    for (const auto& [slot, entry] : progress) {
        if (entry == nullptr) {
            continue;
        }
        for (size_t index = 0; index < normal.size(); ++index) {
            if (entry->isLevelUnlocked(normal[index]) && !entry->isLevelCompleted(normal[index])) {
                // Each player counts with their first open, uncompleted level, and the highest
                // index wins: players at 3 and 1 give 3. If nobody has such a level, the index
                // stays 0.
                furthest = std::max(furthest, index);
                break;
            }
        }
    }
    return levels.getLevelName(LevelList::kNormal, static_cast<int32_t>(furthest));
}

const PlayerProgress* SaveManager::getLocalProgress() const
{
    // Uses find, as indexing would add an entry and cannot be done in a const method.
    auto found = progress.find(ProfileManager::getInstance().getLocalSlot());
    return found == progress.end() ? nullptr : found->second.get();
}

template <class Test> bool SaveManager::allLocalLevels(int32_t kind, Test test) const
{
    const PlayerProgress* local = getLocalProgress();
    if (local == nullptr) {
        return false;
    }
    const std::vector<std::string>& list = levels.getList(kind);
    // A level without a record fails the test, while an empty list passes; having no local player
    // has already given false above.
    return std::all_of(list.begin(), list.end(), [local, &test](const std::string& name) {
        const LevelProgress* record = local->getLevel(name);
        return record != nullptr && test(*record);
    });
}

bool SaveManager::allSecretDiamondsCollected() const
{
    return allLocalLevels(LevelList::kSecret,
                          [](const LevelProgress& record) { return record.secretDiamondCollected; });
}

bool SaveManager::allLevelsFullyCollected() const
{
    return allLocalLevels(LevelList::kNormal, [](const LevelProgress& record) {
        // The test for 0 is needed because a level with best 0 and last 0 would otherwise pass.
        // Best 40 of last 50 fails, 50 of 50 passes.
        return record.last != 0 && record.best >= record.last;
    });
}

bool SaveManager::allLevelsCompletedSinglePlayer() const
{
    return allLocalLevels(LevelList::kNormal,
                          [](const LevelProgress& record) { return record.completedSinglePlayer; });
}

bool SaveManager::allLevelsUnlocked() const
{
    return allLocalLevels(LevelList::kNormal, [](const LevelProgress& record) { return record.unlocked; }) &&
           allLocalLevels(LevelList::kSecret, [](const LevelProgress& record) { return record.unlocked; });
}
