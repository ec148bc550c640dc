/*
 * Forwards menu sounds to a replaceable callback kept in a function-local static, which is built
 * on first use, so registering does not depend on start-up order.
 */
#include "Menus/MenuSounds.h"

#include "Foundation/Log.h"

#include <utility>

namespace {

MenuSoundPlayer& player()
{
    static MenuSoundPlayer registered;
    return registered;
}

} // namespace

void setMenuSoundPlayer(MenuSoundPlayer newPlayer)
{
    player() = std::move(newPlayer);
}

void playMenuSound(int32_t kind)
{
    if (player()) {
        player()(kind);
        return;
    }
    static bool logged = false;
    if (!logged) {
        logged = true;
        Log::write("menus: no sound-effect system registered, menu sounds are silent");
    }
}
