/*
 * Answers from PadInputManager's last reading and keeps no pad state itself.
 */
#include "Application/GamepadManager.h"

#include "Application/PadInputManager.h"

bool GamepadManager::isPadConnected(int32_t pad) const
{
    return PadInputManager::getInstance().isConnected(pad);
}
