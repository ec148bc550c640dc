#pragma once

#include "Foundation/Singleton.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The catalogue of playable levels: the normal and the secret levels of the master list, each known by
// its name (the level file's name, "w1_1.txt"), its position in its list, its short code ("11", "s1")
// and its overall number (1-based, normal levels first), with the chunk maps its level file names.
// Built once on the main thread during start-up, before any chunk loading thread exists, and never
// changed afterwards: the list queries may then be called from any thread without a lock; the chunk
// lists (getLevelChunks) on the main thread only. A position, code or number the lists do not hold
// names the empty text, an unknown level.
class LevelList : public Singleton<LevelList>
{
public:
    static constexpr int32_t kNormal = 0;
    static constexpr int32_t kSecret = 1;

    // The catalogue of the master list LEVEL_MASTER_LIST (the Singleton's instance).
    LevelList();
    // The catalogue of another master list, by its level text name ("level_list").
    explicit LevelList(const std::string& masterListName);

    // Fills both lists and the chunk lists from the master list's level text file. Lines before the
    // "Normal:" line are ignored; empty lines are skipped.
    void load(const std::string& masterListName);
    // Forgets what was read and reads the master list named by LEVEL_MASTER_LIST again, from the game
    // root as it is now. The list is first made while the program starts, before the constants and the
    // root are known; the application's set-up reads it again once they are, before any level loads.
    // Main thread, while no chunk is loading.
    void reload();
    // Reads the level file of levelName (its name less the last four characters) and stores its chunk
    // names (each line less its last four characters) under levelName.
    void readLevelFile(const std::string& levelName);

    // The list of that kind: kind 1 the secret levels, any other the normal ones.
    const std::vector<std::string>& getList(int32_t kind) const;
    int32_t getLevelCount(int32_t kind) const;
    // The name at index of the list of that kind; "" for an index outside it.
    std::string getLevelName(int32_t kind, int32_t index) const;
    bool hasLevel(const std::string& name) const;
    // 0 for a normal level, otherwise 1 (also for a name in neither list).
    int32_t getLevelKind(const std::string& name) const;
    // The name's index in the list of its kind; -1 when neither list holds it.
    int32_t getLevelIndex(const std::string& name) const;
    // "11", "12", "13", "21", ... for normal levels, "s1", "s2", ... for secret ones; "" for a kind
    // other than 0 and 1 or an index outside the list.
    std::string getLevelCode(int32_t kind, int32_t index) const;
    // The level a code names ("s" and the 1-based secret position, or the world digit and the level
    // digit 1-3); "" when the code names no listed level.
    std::string getLevelNameFromCode(const std::string& code) const;
    // Kind 0: index + 1; kind 1: the normal count + index + 1; 0 for any other kind or an index outside
    // the list.
    int32_t getLevelNumber(int32_t kind, int32_t index) const;
    // Above the normal count: kind 1 and the secret index; otherwise kind 0 and index number - 1 (negative
    // for a number of 0 or less, which then names no level).
    void splitLevelNumber(int32_t number, int32_t& kind, int32_t& index) const;
    // The overall number of the level the code names; 0 when it names none.
    int32_t getLevelNumberFromCode(const std::string& code) const;
    // The chunk names of a level; an unread name gets an empty entry. Main thread only.
    std::vector<std::string> getLevelChunks(const std::string& name);

private:
    std::vector<std::string> normalLevels;
    std::vector<std::string> secretLevels;
    std::map<std::string, std::vector<std::string>> chunkLists;
};
