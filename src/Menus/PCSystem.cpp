/*
 * Creates the voice chat manager on the first request and returns the same one afterwards, or null
 * while voice chat is disabled.
 */
#include "Menus/PCSystem.h"

#include "Networking/PCVoiceChatManager.h"

#include "Foundation/Constants.h"

VoiceChatManager* PCSystem::createVoiceChatManager()
{
    if (VOICECHAT_DISABLED) {
        return nullptr;
    }
    if (voiceChatManager == nullptr) {
        voiceChatManager = new PCVoiceChatManager();
    }
    return voiceChatManager;
}
