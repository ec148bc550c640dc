/*
 * Forwards the network manager's voice requests to the system, looking the manager up on each
 * call, so start and stop do nothing while there is none.
 */
#include "Menus/SystemVoiceServices.h"

#include "Menus/System.h"
#include "Networking/VoiceChatManager.h"

void SystemVoiceServices::createVoiceChatManager()
{
    // The manager stays with the system; start and stop find it there.
    static_cast<void>(system.createVoiceChatManager());
}

void SystemVoiceServices::startVoiceChat()
{
    if (VoiceChatManager* manager = system.getVoiceChatManager()) {
        manager->start();
    }
}

void SystemVoiceServices::stopVoiceChat()
{
    if (VoiceChatManager* manager = system.getVoiceChatManager()) {
        manager->stop();
    }
}

VoiceChatManager* SystemVoiceServices::getVoiceChatManager()
{
    return system.getVoiceChatManager();
}

void registerSystemVoiceServices()
{
    // Static, because setVoiceServices is given its address, which has to outlive this call.
    static SystemVoiceServices services(System::getInstance());
    setVoiceServices(&services);
}
