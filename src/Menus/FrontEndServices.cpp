#include "Menus/FrontEndServices.h"

#include "Menus/MenuState.h"

#include "Application/StateManager.h"

#include "Foundation/SeamLog.h"

std::unique_ptr<State> FrontEndServices::createState(int32_t id)
{
    if (id != kMenuStateId) {
        logEmptySeam("menu services");
        return nullptr;
    }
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

void registerFrontEndServices()
{
    static FrontEndServices services;
    setMenuServices(&services);
}
