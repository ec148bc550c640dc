/*
 * Supplies the menus with one pointer snapshot per call, taken from a registered source or else
 * from the running application, and switches the mouse cursor on or off.
 */
#include "Menus/MenuMouse.h"

#include "Application/PimLoxApp.h"

#include "Foundation/GameContext.h"

#include <utility>

namespace {

MenuMouseSource& source()
{
    static MenuMouseSource registered;
    return registered;
}

MenuMouse readApplicationMouse()
{
    // Starts all zero, and the pointer and the window size are filled independently, so the size
    // can be valid even when there is no application to ask.
    MenuMouse mouse;
    const auto* application = PimLoxApp::of(getApplication());
    if (application != nullptr) {
        application->getGameMousePosition(mouse.x, mouse.y);
        mouse.down = application->isGameMouseButtonDown();
        mouse.wasDown = application->wasGameMouseButtonDown();
        mouse.wheel = application->getGameMouseWheel();
    }
    if (const GameContext* context = getGameContext()) {
        const Vector2i size = context->getDisplaySize();
        mouse.windowWidth = size.x;
        mouse.windowHeight = size.y;
    }
    return mouse;
}

} // namespace

void setMenuMouseSource(MenuMouseSource newSource)
{
    source() = std::move(newSource);
}

MenuMouse readMenuMouse()
{
    return source() ? source()() : readApplicationMouse();
}

void setMenuCursorVisible(bool visible)
{
    PimLoxApp::setMouseCursorVisible(visible);
}
