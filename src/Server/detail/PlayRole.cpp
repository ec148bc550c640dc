#include "Server/detail/PlayRole.h"

#include "Application/NetworkRole.h"

bool isOnlinePlay()
{
    return networkRole().getMode() == 1;
}

bool isOnlineGuest()
{
    return isOnlinePlay() && networkRole().isGuest();
}

bool isAuthority()
{
    return !isOnlineGuest();
}

float networkPing()
{
    return networkRole().getPing();
}
