/*
 * Runs the pause menu as a popup with its own scene and menu stack. The constructor builds both
 * once; enter shows the menu, update watches for the stack to empty, and leave hides what is
 * showing. Each step that touches the menu first puts the popup's scene on top.
 */
#include "Menus/PausePopup.h"

#include "Menus/FancyPauseMenu.h"
#include "Menus/MenuStack.h"
#include "Menus/detail/PopupLayer.h"

#include "Networking/NetworkManager.h"
#include "Application/InGameState.h"
#include "Application/StateManager.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

namespace {

constexpr char kMenuName[] = "fancypausemenu";
constexpr int32_t kOnlinePlay = 1;

} // namespace

PausePopup::PausePopup() : menuStack(std::make_unique<MenuStack>())
{
    const uint32_t database = openPopupDatabase("PausePopup", *this);
    scene = makePopupScene(database, popupAspectRatio());
    SceneOnTop top(scene.get());
    menuStack->addMenu(kMenuName, new FancyPauseMenu(scene.get()));
}

PausePopup::~PausePopup()
{
    // The menu's objects leave the scene they were made in.
    SceneOnTop top(scene.get());
    // Done by hand because members are destroyed in reverse order: the scene would otherwise go
    // before the menus that have objects in it.
    menuStack.reset();
}

FancyPauseMenu* PausePopup::getMenu() const
{
    // The cast holds because only a FancyPauseMenu is registered under this name.
    return static_cast<FancyPauseMenu*>(menuStack->getMenu(kMenuName));
}

void PausePopup::enter()
{
    SceneOnTop top(scene.get());
    open = true;
    menuStack->showMenu(kMenuName);
    // Decided anew at each pause, as the mode can differ from the last one.
    letsBelowUpdate = NetworkManager::getInstance().getMode() == kOnlinePlay;
    if (const auto* game = StateManager::getInstance().getInGameState()) {
        letsBelowUpdate = letsBelowUpdate || game->getStartKind() == kStartPlayground;
    }
}

void PausePopup::update(float dt)
{
    SceneOnTop top(scene.get());
    menuStack->update(dt);
    if (menuStack->isEmpty()) {
        open = false;
    }
}

void PausePopup::leave()
{
    SceneOnTop top(scene.get());
    menuStack->hideCurrent();
}
