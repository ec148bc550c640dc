#pragma once

#include "Networking/VoiceServices.h"

class System;

// The network manager's voice services answered by the system services: a voice chat manager asked
// for before every search, host or join (the system reuses the one it made), started when the room is
// full and stopped on disconnect. While the system holds no manager (voice chat disabled, or none
// made) there is no voice. Main thread only.
class SystemVoiceServices final : public VoiceServices
{
public:
    // system must outlive this object.
    explicit SystemVoiceServices(System& system) : system(system) {}

    void createVoiceChatManager() override;
    void startVoiceChat() override;
    void stopVoiceChat() override;
    VoiceChatManager* getVoiceChatManager() override;

private:
    System& system;
};

// Registers the voice services of the process's system services with the network manager's seam.
// Called once by main.
void registerSystemVoiceServices();
