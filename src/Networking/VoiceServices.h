#pragma once

class VoiceChatManager;

// What the network manager asks of the voice chat, whose manager the platform service above makes:
// a fresh manager before every search, host or join (the existing one is reused), and starting and
// stopping it. While none is registered every call is logged once and there is no voice. Main
// thread only.
class VoiceServices
{
public:
    virtual ~VoiceServices() = default;

    virtual void createVoiceChatManager() = 0;
    // Each does nothing while no manager exists.
    virtual void startVoiceChat() = 0;
    virtual void stopVoiceChat() = 0;
    // The manager made so far (not owned), to hand received voice to; null while none exists.
    virtual VoiceChatManager* getVoiceChatManager() = 0;
};

// The registered services, or the empty ones; never null.
VoiceServices& getVoiceServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setVoiceServices(VoiceServices* services);
