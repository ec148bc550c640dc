/*
 * Lets save services be stacked: a call enters at the outermost object and moves inward until some
 * class answers it itself. Each override here makes one call to the method of the same name on the
 * wrapped object, passing arguments and result through unchanged. The class holds nothing but the
 * reference to that object, so it adds no caching, checks or ordering of its own.
 */
#pragma once

#include "Foundation/SaveServices.h"

// Save services that pass every question on to the services registered before them. A library that
// answers only its part of the seam derives from this and overrides that part, so a question added to
// the seam later still reaches whoever answers it. Main thread only, as the seam.
class ForwardingSaveServices : public SaveServices
{
public:
    // others must outlive this object.
    explicit ForwardingSaveServices(SaveServices& others) : others(others) {}

    // The start-up and update calls are passed on one by one with no record of what has already
    // run, so their order is entirely the caller's concern.
    bool isSystemBusy() override { return others.isSystemBusy(); }
    bool isSystemInitialised() override { return others.isSystemInitialised(); }
    void initialiseSystem() override { others.initialiseSystem(); }
    void startUpSystem() override { others.startUpSystem(); }
    void updateSystem(double frameTime) override { others.updateSystem(frameTime); }
    void createRewardManager() override { others.createRewardManager(); }
    void createLeaderboardManager() override { others.createLeaderboardManager(); }
    void startUpRewards(int hook) override { others.startUpRewards(hook); }
    void updateLeaderboards(float dt) override { others.updateLeaderboards(dt); }
    void reloadAll() override { others.reloadAll(); }
    bool hasUnlockedLaterLevel() override { return others.hasUnlockedLaterLevel(); }
    // A const method may still call non-const ones on the wrapped object, because constness does
    // not reach through a reference member.
    std::string getLevelName(int32_t index) const override { return others.getLevelName(index); }
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override
    {
        others.showDialogText(text, type, callback, id);
    }
    // The level questions belong together. The wrapped object answers from its own data and does
    // not see overrides made in a derived class, so overriding getLevelCount alone would leave
    // getLevelIndex and getLevelName describing the inner set of levels.
    int32_t getLevelIndex(const std::string& levelName) const override { return others.getLevelIndex(levelName); }
    int32_t getLevelCount() const override { return others.getLevelCount(); }
    int32_t getLevelKind(const std::string& levelName) const override { return others.getLevelKind(levelName); }
    std::vector<std::string> getLevelChunks(const std::string& levelName) override
    {
        return others.getLevelChunks(levelName);
    }
    // listen and unlisten go to the same object, so a listener is removed where it was added. A
    // class that overrides one has to handle the other to keep that true.
    void listen(SystemListener* listener, int32_t eventId) override { others.listen(listener, eventId); }
    void unlisten(SystemListener* listener, int32_t eventId) override { others.unlisten(listener, eventId); }
    bool hasLevel(const std::string& levelName) const override { return others.hasLevel(levelName); }
    void completeLevel(int32_t levelNumber, int32_t collected, int32_t total) override
    {
        others.completeLevel(levelNumber, collected, total);
    }
    void setSecretFlag(const std::string& levelName) override { others.setSecretFlag(levelName); }
    bool allSecretFlagsSet() const override { return others.allSecretFlagsSet(); }
    bool allNormalLevelsFullScore() const override { return others.allNormalLevelsFullScore(); }
    bool allNormalLevelsCompletionFlag() const override { return others.allNormalLevelsCompletionFlag(); }
    std::string getLevelNameFromCode(const std::string& code) const override
    {
        return others.getLevelNameFromCode(code);
    }
    int32_t getLevelNumber(const std::string& levelName) const override { return others.getLevelNumber(levelName); }
    int32_t getLevelNumberFromCode(const std::string& code) const override
    {
        return others.getLevelNumberFromCode(code);
    }
    std::string getLevelNameOfNumber(int32_t number) const override { return others.getLevelNameOfNumber(number); }
    std::string getFurthestLevel() const override { return others.getFurthestLevel(); }
    std::string getLevelCode(const std::string& levelName) const override { return others.getLevelCode(levelName); }
    std::vector<PlayerLevelRecord> getPlayerLevelRecords(const std::string& levelName) const override
    {
        return others.getPlayerLevelRecords(levelName);
    }
    void unlockLevelForAllPlayers(const std::string& levelName) override
    {
        others.unlockLevelForAllPlayers(levelName);
    }
    bool allLevelsUnlocked() const override { return others.allLevelsUnlocked(); }
    bool isLevelUnlocked(const std::string& code) const override { return others.isLevelUnlocked(code); }
    void saveAll() override { others.saveAll(); }
    // Packets are made and read by the same wrapped object; a derived class that changes the bytes
    // in one of these two methods must match it in the other.
    std::vector<uint8_t> makeProgressPacket(int32_t slot) override { return others.makeProgressPacket(slot); }
    bool readProgressPacket(int32_t slot, const std::vector<uint8_t>& bytes) override
    {
        return others.readProgressPacket(slot, bytes);
    }

protected:
    // Open to derived classes so that an override can answer its own part and ask the wrapped
    // object for the rest. A call through this reference skips the overrides of the derived class,
    // while a plain call to the method starts again at them.
    SaveServices& others;
};
