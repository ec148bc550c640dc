#include "Menus/PCSystem.h"

#include "Foundation/Constants.h"
#include "Foundation/SeamLog.h"

VoiceChatManager* PCSystem::createVoiceChatManager()
{
    if (VOICECHAT_DISABLED) {
        return nullptr;
    }
    if (voiceChatManager == nullptr) {
        // The game has no voice chat manager class yet: there is no voice.
        logEmptySeam("voice chat manager");
    }
    return voiceChatManager;
}
