/*
 * Keeps the one registered implementation of voice chat and answers with a fallback object while
 * none is set, so a caller can use the returned reference without a null check; the manager it
 * yields may still be null.
 */
#include "Networking/VoiceServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "voice services";

class EmptyVoiceServices final : public VoiceServices
{
public:
    void createVoiceChatManager() override { logEmptySeam(kSeamName); }
    void startVoiceChat() override { logEmptySeam(kSeamName); }
    void stopVoiceChat() override { logEmptySeam(kSeamName); }
    VoiceChatManager* getVoiceChatManager() override
    {
        logEmptySeam(kSeamName);
        return nullptr;
    }
};

EmptyVoiceServices emptyServices;
VoiceServices* registered = nullptr;

} // namespace

VoiceServices& getVoiceServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setVoiceServices(VoiceServices* services)
{
    registered = services;
}
