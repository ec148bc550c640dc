#pragma once

#include "Foundation/ForwardingSaveServices.h"

class System;

// The save services' platform part answered by the system services: busy, initialised, start-up,
// the per-frame update, the dialog question and the event listeners. Everything else goes to the
// services registered before it. Main thread only.
class PlatformSaveServices final : public ForwardingSaveServices
{
public:
    // Both must outlive this object.
    PlatformSaveServices(System& system, SaveServices& others) : ForwardingSaveServices(others), system(system) {}

    bool isSystemBusy() override;
    bool isSystemInitialised() override;
    void initialiseSystem() override;
    void startUpSystem() override;
    void updateSystem(double frameTime) override;
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override;
    // The platform lists listeners, not the ids they want: the PC posts no events at all.
    void listen(SystemListener* listener, int32_t eventId) override;
    void unlisten(SystemListener* listener, int32_t eventId) override;

private:
    System& system;
};

// Registers the system services' part of the save services over those registered so far. Called once
// by main.
void registerPlatformSaveServices();
