#pragma once

#include "Foundation/Singleton.h"
#include "Saves/PlayerProgress.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LevelList;

// Holds the progress of the two players of a game, one per player slot, and offers the progress
// operations the rest of the game needs whatever the number of players. A slot whose profile is missing
// holds no progress, and every operation over the players skips it. Main thread only.
class SaveManager : public Singleton<SaveManager>
{
public:
    // The slot getPlayerSlot answers for a progress no slot holds.
    static constexpr int32_t kNoSlot = 4;

    // Over the catalogue of the LevelList instance.
    SaveManager();
    // Over another catalogue, which must outlive the manager.
    explicit SaveManager(const LevelList& levels);

    // Builds every slot's progress again from the profile manager's profile of that slot; unsaved
    // changes are lost.
    void reloadAll();
    // Writes every player's save file, unless the game's data files were found modified.
    void saveAll();
    bool hasPlayer(int32_t slot) const { return progress.count(slot) != 0; }
    // The slot's progress; null when it holds none (a slot without an entry gets an empty one).
    PlayerProgress* getProgress(int32_t slot);
    // The slot holding that progress; kNoSlot when none does.
    int32_t getPlayerSlot(const PlayerProgress* playerProgress) const;
    // Every slot's progress in slot order, null for an empty slot.
    std::vector<PlayerProgress*> getPlayerProgressList() const;
    // Whether the level the code names is unlocked for at least one player.
    bool isLevelUnlocked(const std::string& code) const;
    void completeLevel(int32_t number, int32_t collected, int32_t encountered);
    void setSecretDiamondCollected(const std::string& name);
    // Fresh records for every player; nothing is saved.
    void resetAll();
    // Whether some player has a normal level other than the first unlocked.
    bool hasProgressBeyondFirstLevel() const;
    // The normal level to continue from: the furthest of the players' first unlocked, uncompleted
    // levels; the first level when no player has one; "" without normal levels.
    std::string getFurthestLevel() const;

    // Questions about the local player's progress; true for an empty list, false without a progress.
    bool allSecretDiamondsCollected() const;
    bool allLevelsFullyCollected() const;
    bool allLevelsCompletedSinglePlayer() const;
    bool allLevelsUnlocked() const;

    // Where saveAll learns whether the data files were modified: the data-file integrity check unless
    // a test sets its own.
    using DataModifiedCheck = bool (*)();
    void setDataModifiedCheck(DataModifiedCheck check) { dataModified = check; }

private:
    const PlayerProgress* getLocalProgress() const;
    // Whether every level of that kind in the local player's progress passes test.
    template <class Test> bool allLocalLevels(int32_t kind, Test test) const;

    const LevelList& levels;
    std::map<int32_t, std::unique_ptr<PlayerProgress>> progress;
    DataModifiedCheck dataModified;
};
