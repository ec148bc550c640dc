#pragma once

#include "Application/MenuServices.h"

class MenuState;

// The menus' side of the application's menu services: the splash state (id 1) and the menu state
// (id 2), made when the application registers its states (the level list is read again from the game
// root then), the debug reload of its current menu and the debug console's panel sprite. Main thread only.
class FrontEndServices final : public MenuServices
{
public:
    std::unique_ptr<State> createState(int32_t id) override;
    void reloadCurrentMenu() override;
    std::unique_ptr<ConsolePanel> createConsolePanel(const std::string& texture, int32_t sceneIndex,
                                                     bool noMipmaps) override;

private:
    // The state made last; it lives as long as the application that registered it.
    MenuState* menuState = nullptr;
};

// Puts the menus' services behind the application's menu-services seam; called once from main.
void registerFrontEndServices();
