#pragma once

#include "Foundation/SaveServices.h"

class LevelList;
class SaveManager;

// The save services the saves library answers: every player's progress reload, the progress question and
// the level list's entries, from the LevelList and SaveManager instances. The platform service, rewards,
// leaderboards and dialogs go to the services registered before it (the empty ones until their
// libraries register theirs), so each library registers its own part in turn. The catalogue is built by
// the first call, on the main thread during start-up, once the game root and the constants are in
// place and before any chunk loading thread exists. Main thread only.
class ProgressServices final : public SaveServices
{
public:
    // others answers what this part does not; it must outlive this object.
    explicit ProgressServices(SaveServices& others) : others(others) {}

    bool isSystemBusy() override { return others.isSystemBusy(); }
    bool isSystemInitialised() override { return others.isSystemInitialised(); }
    void initialiseSystem() override { others.initialiseSystem(); }
    void startUpSystem() override { others.startUpSystem(); }
    void updateSystem(double frameTime) override { others.updateSystem(frameTime); }
    void createRewardManager() override { others.createRewardManager(); }
    void createLeaderboardManager() override { others.createLeaderboardManager(); }
    void startUpRewards(int hook) override { others.startUpRewards(hook); }
    void updateLeaderboards(float dt) override { others.updateLeaderboards(dt); }
    void reloadAll() override;
    bool hasUnlockedLaterLevel() override;
    std::string getLevelName(int32_t index) const override;
    int32_t getLevelIndex(const std::string& levelName) const override;
    int32_t getLevelCount() const override;
    int32_t getLevelKind(const std::string& levelName) const override;
    std::vector<std::string> getLevelChunks(const std::string& levelName) override;
    bool hasLevel(const std::string& levelName) const override;
    void completeLevel(int32_t levelNumber, int32_t collected, int32_t total) override;
    void setSecretFlag(const std::string& levelName) override;
    bool allSecretFlagsSet() const override;
    bool allNormalLevelsFullScore() const override;
    bool allNormalLevelsCompletionFlag() const override;
    std::string getLevelNameFromCode(const std::string& code) const override;
    int32_t getLevelNumber(const std::string& levelName) const override;
    std::string getLevelNameOfNumber(int32_t number) const override;
    std::string getFurthestLevel() const override;
    int32_t getLevelNumberFromCode(const std::string& code) const override;
    std::string getLevelCode(const std::string& levelName) const override;
    std::vector<PlayerLevelRecord> getPlayerLevelRecords(const std::string& levelName) const override;
    void unlockLevelForAllPlayers(const std::string& levelName) override;
    bool allLevelsUnlocked() const override;
    bool isLevelUnlocked(const std::string& code) const override;
    void saveAll() override;
    std::vector<uint8_t> makeProgressPacket(int32_t slot) override;
    bool readProgressPacket(int32_t slot, const std::vector<uint8_t>& bytes) override;
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override
    {
        others.showDialogText(text, type, callback, id);
    }

private:
    SaveServices& others;
};

// Registers the saves library's part of the save services over those registered so far. Called once by
// main.
void registerProgressServices();
