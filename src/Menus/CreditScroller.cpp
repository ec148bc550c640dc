/*
 * Runs the rolling credits as a popup with its own database, scene and menu stack around one
 * FinalCreditsMenu. The methods that build, show, advance or hide the menu hold its scene on top
 * while they work. enter raises showing and update lowers it once the stack is empty, so a leave
 * ends the popup in a later update, not at once. offset mirrors how far the menu was moved, which
 * lets reset undo it.
 */
#include "Menus/CreditScroller.h"

#include "Menus/FinalCreditsMenu.h"
#include "Menus/MenuStack.h"
#include "Menus/detail/PopupLayer.h"

#include "Presentation/Scene.h"

namespace {

constexpr char kMenuName[] = "finalcreditsmenu";
// The roll takes the second credit colour within about a frame of showing.
constexpr float kShowFadeSeconds = 0.016f;

} // namespace

CreditScroller::CreditScroller() : menuStack(std::make_unique<MenuStack>())
{
    const uint32_t database = openPopupDatabase("CreditScrollerPopup", *this);
    scene = makePopupScene(database, popupAspectRatio());
    SceneOnTop top(scene.get());
    menuStack->addMenu(kMenuName, new FinalCreditsMenu(true));
    letsBelowUpdate = true;
}

CreditScroller::~CreditScroller()
{
    // The menu's objects leave the scene they were made in.
    SceneOnTop top(scene.get());
    // Members are destroyed in reverse order of declaration, scene before menuStack, so the stack
    // goes here while its scene still exists.
    menuStack.reset();
}

FinalCreditsMenu* CreditScroller::getMenu() const
{
    return static_cast<FinalCreditsMenu*>(menuStack->getMenu(kMenuName));
}

void CreditScroller::enter()
{
    SceneOnTop top(scene.get());
    showing = true;
    menuStack->showMenu(kMenuName);
    if (FinalCreditsMenu* menu = getMenu()) {
        menu->fadeToColor2(kShowFadeSeconds);
    }
}

void CreditScroller::leave()
{
    SceneOnTop top(scene.get());
    menuStack->hideCurrent();
}

void CreditScroller::update(float dt)
{
    SceneOnTop top(scene.get());
    menuStack->update(dt);
    if (menuStack->isEmpty()) {
        showing = false;
    }
}

void CreditScroller::offsetCredits(const Vector2& by)
{
    if (FinalCreditsMenu* menu = getMenu()) {
        menu->offsetCredits(by);
        offset += by;
    }
}

void CreditScroller::reset()
{
    leave();
    if (FinalCreditsMenu* menu = getMenu()) {
        // Offsets of (0, 1) and (0, 2) sum to (0, 3), so the menu gets (0, -3).
        menu->offsetCredits(Vector2() - offset);
    }
    offset = Vector2();
}

void CreditScroller::fadeToColor2(float seconds)
{
    if (showing) {
        if (FinalCreditsMenu* menu = getMenu()) {
            menu->fadeToColor2(seconds);
        }
    }
}

void CreditScroller::fadeToColor1(float seconds)
{
    if (showing) {
        if (FinalCreditsMenu* menu = getMenu()) {
            menu->fadeToColor1(seconds);
        }
    }
}
