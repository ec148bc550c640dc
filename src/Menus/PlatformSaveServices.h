#pragma once

#include "Foundation/SaveServices.h"

class System;

// The save services' platform part answered by the system services: busy, initialised, start-up,
// the per-frame update, the dialog question and the event listeners. Everything else goes to the
// services registered before it. Main thread only.
class PlatformSaveServices final : public SaveServices
{
public:
    // Both must outlive this object.
    PlatformSaveServices(System& system, SaveServices& others) : system(system), others(others) {}

    bool isSystemBusy() override;
    bool isSystemInitialised() override;
    void initialiseSystem() override;
    void startUpSystem() override;
    void updateSystem(double frameTime) override;
    void startUpRewards(int hook) override { others.startUpRewards(hook); }
    void updateLeaderboards(float dt) override { others.updateLeaderboards(dt); }
    void reloadAll() override { others.reloadAll(); }
    bool hasUnlockedLaterLevel() override { return others.hasUnlockedLaterLevel(); }
    std::string getLevelName(int32_t index) const override { return others.getLevelName(index); }
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override;
    int32_t getLevelIndex(const std::string& levelName) const override
    {
        return others.getLevelIndex(levelName);
    }
    int32_t getLevelCount() const override { return others.getLevelCount(); }
    // The platform lists listeners, not the ids they want: the PC posts no events at all.
    void listen(SystemListener* listener, int32_t eventId) override;
    void unlisten(SystemListener* listener, int32_t eventId) override;

private:
    System& system;
    SaveServices& others;
};

// Registers the system services' part of the save services over those registered so far. Called once
// by main.
void registerPlatformSaveServices();
