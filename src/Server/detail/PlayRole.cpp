/*
 * Asks the application's network services afresh on each call, so a mode change shows at once.
 */
#include "Server/detail/PlayRole.h"

#include "Application/NetworkServices.h"

bool isOnlinePlay()
{
    return getNetworkServices().getMode() == 1;
}

bool isOnlineGuest()
{
    return isOnlinePlay() && getNetworkServices().isGuest();
}

bool isAuthority()
{
    return !isOnlineGuest();
}

float networkPing()
{
    return getNetworkServices().getPing();
}
