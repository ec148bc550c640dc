#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DialogCallback;
class SystemListener;

// One player's record of one level, as the boards beside the level characters show it.
struct PlayerLevelRecord
{
    // The player slot of the progress.
    int32_t slot = 0;
    bool unlocked = false;
    // The most diamonds collected in a completion and those met in the most recent one.
    int32_t best = 0;
    int32_t last = 0;
    // The level's trink (its secret diamond) was found.
    bool trinkFound = false;
    // The slot's profile is the remote player's.
    bool remote = false;
};

// What the game asks of the platform service (System), the reward and leaderboard managers, the save
// manager, the level list and the dialog popup, which live above the foundation. The libraries that
// hold them register one implementation from main; while none is registered each call is logged once
// and does nothing: the platform service counts as ready (no wait), nothing is unlocked, uploaded,
// saved or reloaded, the level list is empty and a question only goes to the log, unanswered. Main
// thread only.
class SaveServices
{
public:
    virtual ~SaveServices() = default;

    // The platform service: busy (set-up waits a frame), initialised, its initialisation, its
    // start-up hook and its per-frame update (frameTime in seconds).
    virtual bool isSystemBusy() = 0;
    virtual bool isSystemInitialised() = 0;
    virtual void initialiseSystem() = 0;
    virtual void startUpSystem() = 0;
    virtual void updateSystem(double frameTime) = 0;
    // Makes the reward manager (set-up step 4) and the leaderboard manager (a step of the set-up's
    // last frame) the global ones, each once; services that have neither do nothing.
    virtual void createRewardManager() {}
    virtual void createLeaderboardManager() {}
    // The reward manager's first (1) and second (2) start-up hooks.
    virtual void startUpRewards(int hook) = 0;
    // The leaderboard manager's per-frame hook, dt in seconds.
    virtual void updateLeaderboards(float dt) = 0;
    // Reads every player's progress again (SaveManager::reloadAll).
    virtual void reloadAll() = 0;
    // Whether some player has a normal level other than the first unlocked
    // (SaveManager::hasProgressBeyondFirstLevel).
    virtual bool hasUnlockedLaterLevel() = 0;
    // A level's name in the normal level list; the empty text for an index the list does not hold.
    virtual std::string getLevelName(int32_t index) const = 0;
    // A question in the dialog popup (System::showDialogText): type is an OR of the dialog button bits;
    // the callback (or null) receives the answer with id.
    virtual void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                                const std::string& id) = 0;

    // The in-game state's questions. Each has an empty form here: an empty level list, no platform
    // events.
    // A level's index in the normal level list; -1 for a name it does not hold.
    virtual int32_t getLevelIndex(const std::string& levelName) const;
    virtual int32_t getLevelCount() const;
    // 0 for a level of the normal list, otherwise 1 (also for a name neither list holds).
    virtual int32_t getLevelKind(const std::string& levelName) const;
    // The chunk names the level list keeps for a listed level; empty for a name it does not list.
    virtual std::vector<std::string> getLevelChunks(const std::string& levelName);
    // The listener receives the platform service's events of that id until unlisten.
    virtual void listen(SystemListener* listener, int32_t eventId);
    virtual void unlisten(SystemListener* listener, int32_t eventId);

    // The level list's questions of the chunk maps, asked on chunk loading threads: the list is built
    // before the first chunk loads and never changes, so these answer from any thread. The empty form
    // knows no level and logs nothing, since the seam log is the main thread's.
    // Whether the normal or the secret list holds the name.
    virtual bool hasLevel(const std::string& levelName) const;

    // The progress records of play, on the main thread. Each has an empty form here: nothing is
    // recorded and every question answers false.
    // Every player's record of the level of that overall number is completed with the diamonds
    // collected of the total (SaveManager::completeLevel); nothing is saved yet.
    virtual void completeLevel(int32_t levelNumber, int32_t collected, int32_t total);
    // Every player's record of the level carries its secret diamond (SaveManager::
    // setSecretDiamondCollected); nothing is saved yet.
    virtual void setSecretFlag(const std::string& levelName);
    // The local player's progress: every secret level's secret diamond is collected, every normal
    // level scored in full, every normal level completed.
    virtual bool allSecretFlagsSet() const;
    virtual bool allNormalLevelsFullScore() const;
    virtual bool allNormalLevelsCompletionFlag() const;
    // The level a short code names ("11", "s1"); "" when it names none.
    virtual std::string getLevelNameFromCode(const std::string& code) const;
    // The overall number (normal levels first, from 1) of a listed level, or of the level a code
    // names; 0 for none.
    virtual int32_t getLevelNumber(const std::string& levelName) const;
    virtual int32_t getLevelNumberFromCode(const std::string& code) const;
    // The name of the level of that overall number (normal levels first, from 1, then the secret
    // ones); "" for a number neither list holds.
    virtual std::string getLevelNameOfNumber(int32_t number) const;
    // The normal level to continue from (SaveManager::getFurthestLevel); "" without one.
    virtual std::string getFurthestLevel() const;
    // The short code of a listed level (LevelList::getLevelCode of its list and index); "" for a name
    // neither list holds.
    virtual std::string getLevelCode(const std::string& levelName) const;
    // The level's record in every player's progress, in slot order (SaveManager::getPlayerProgressList);
    // a slot without a profile holds no progress and gives no record, and a progress without a record of
    // the level gives a locked, empty one.
    virtual std::vector<PlayerLevelRecord> getPlayerLevelRecords(const std::string& levelName) const;

    // The level's record is marked unlocked in every player's progress (a name without a record
    // changes nothing); nothing is saved yet.
    virtual void unlockLevelForAllPlayers(const std::string& levelName);
    // Whether the local player's progress has every level unlocked (SaveManager::allLevelsUnlocked).
    virtual bool allLevelsUnlocked() const;
    // Whether some player's progress has the level of that short code unlocked
    // (SaveManager::isLevelUnlocked); false for a code that names no level.
    virtual bool isLevelUnlocked(const std::string& code) const;
    // Writes every player's save file (SaveManager::saveAll).
    virtual void saveAll();

    // The network copy of a slot's progress (PlayerProgress::makePacket): its two-byte length header
    // and payload; empty for a slot without progress.
    virtual std::vector<uint8_t> makeProgressPacket(int32_t slot);
    // Puts the peer's network copy (header and payload) into the slot's progress
    // (PlayerProgress::readPacket); false when the slot holds none or the copy was refused or cut.
    virtual bool readProgressPacket(int32_t slot, const std::vector<uint8_t>& bytes);
};

// The registered services, or the empty ones; never null.
SaveServices& saveServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setSaveServices(SaveServices* services);
