#include "Menus/FrontEndServices.h"

#include "Menus/ConsoleSprite.h"
#include "Menus/MenuState.h"
#include "Menus/SplashState.h"

#include "Application/StateManager.h"
#include "Saves/LevelList.h"

#include "Foundation/SeamLog.h"

std::unique_ptr<State> FrontEndServices::createState(int32_t id)
{
    if (id == kSplashStateId) {
        return std::make_unique<SplashState>();
    }
    if (id != kMenuStateId) {
        logEmptySeam("menu services");
        return nullptr;
    }
    // The states are made at the end of the set-up, when the constants and the game root are known
    // and no level loads yet: the level list made while the program started is read again from the
    // root, so the menus find the levels to start.
    LevelList::getInstance().reload();
    auto state = std::make_unique<MenuState>();
    menuState = state.get();
    return state;
}

void FrontEndServices::reloadCurrentMenu()
{
    if (menuState != nullptr && StateManager::getInstance().getCurrentState() == menuState) {
        menuState->reloadCurrentMenu();
    }
}

std::unique_ptr<ConsolePanel> FrontEndServices::createConsolePanel(const std::string& texture,
                                                                   int32_t sceneIndex, bool noMipmaps)
{
    return std::make_unique<ConsoleSprite>(texture, sceneIndex, noMipmaps);
}

void registerFrontEndServices()
{
    static FrontEndServices services;
    setMenuServices(&services);
}
