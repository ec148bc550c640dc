#pragma once

#include "Foundation/SaveServices.h"

// The save services the leaderboards library answers: the reward manager's start-up hooks (the first
// creates the RewardManagerPC, reading the achievements from "steamstats.xml" of the game root) and the
// leaderboard's per-frame hook (the first creates the LeaderboardManagerPC). Everything else goes to
// the services registered before it. Main thread only.
class LeaderboardServices final : public SaveServices
{
public:
    // others answers what this part does not; it must outlive this object.
    explicit LeaderboardServices(SaveServices& others) : others(others) {}

    bool isSystemBusy() override { return others.isSystemBusy(); }
    bool isSystemInitialised() override { return others.isSystemInitialised(); }
    void initialiseSystem() override { others.initialiseSystem(); }
    void startUpSystem() override { others.startUpSystem(); }
    void updateSystem(double frameTime) override { others.updateSystem(frameTime); }
    void startUpRewards(int hook) override;
    void updateLeaderboards(float dt) override;
    void reloadAll() override { others.reloadAll(); }
    bool hasUnlockedLaterLevel() override { return others.hasUnlockedLaterLevel(); }
    std::string getLevelName(int32_t index) const override { return others.getLevelName(index); }
    int32_t getLevelIndex(const std::string& levelName) const override { return others.getLevelIndex(levelName); }
    int32_t getLevelCount() const override { return others.getLevelCount(); }
    int32_t getLevelKind(const std::string& levelName) const override { return others.getLevelKind(levelName); }
    std::vector<std::string> getLevelChunks(const std::string& levelName) override
    {
        return others.getLevelChunks(levelName);
    }
    void listen(SystemListener* listener, int32_t eventId) override { others.listen(listener, eventId); }
    void unlisten(SystemListener* listener, int32_t eventId) override { others.unlisten(listener, eventId); }
    bool hasLevel(const std::string& levelName) const override { return others.hasLevel(levelName); }
    std::string getLevelNameFromCode(const std::string& code) const override
    {
        return others.getLevelNameFromCode(code);
    }
    int32_t getLevelNumber(const std::string& levelName) const override
    {
        return others.getLevelNumber(levelName);
    }
    int32_t getLevelNumberFromCode(const std::string& code) const override
    {
        return others.getLevelNumberFromCode(code);
    }
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override
    {
        others.showDialogText(text, type, callback, id);
    }

private:
    SaveServices& others;
};

// Registers the leaderboards library's part of the save services over those registered so far.
// Called once by main.
void registerLeaderboardServices();
