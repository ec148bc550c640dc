#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ConsolePanel;
class State;

// What the application asks of the menus, which live above it: the splash and menu states and the
// pause, dialog and level-transition popups it registers at the end of its set-up. The menu library
// registers its implementation from main; while none is registered the call is logged once and
// makes nothing, so a change to one of those states keeps the current one. Main thread only.
class MenuServices
{
public:
    virtual ~MenuServices() = default;

    // The state or popup of a menu id (1, 2, 4, 6 or 7); null for another id.
    virtual std::unique_ptr<State> createState(int32_t id) = 0;

    // The end sequence of the game starts over the level (the client's events start it at the end of
    // the game).
    virtual void startFinalSequence();

    // The menu state's debug operation: builds its current menu again from its layout.
    virtual void reloadCurrentMenu();
    // The debug console's panel: a sprite of the texture in the top scene at the scene index, without
    // mipmaps when asked; null while the menus have none.
    virtual std::unique_ptr<ConsolePanel> createConsolePanel(const std::string& texture, int32_t sceneIndex,
                                                             bool noMipmaps);
};

// The registered services, or the empty ones; never null.
MenuServices& getMenuServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setMenuServices(MenuServices* services);
