#include "Application/MenuServices.h"

#include "Application/ConsolePanel.h"
#include "Application/State.h"

#include "Foundation/SeamLog.h"

namespace {

class EmptyMenuServices final : public MenuServices
{
public:
    std::unique_ptr<State> createState(int32_t) override
    {
        logEmptySeam("menu services");
        return nullptr;
    }
};

EmptyMenuServices emptyServices;
MenuServices* registered = nullptr;

} // namespace

Popup* MenuServices::getScreenFader()
{
    return nullptr;
}

void MenuServices::fadeToColor(float)
{
    emptyFadeState = kFadeCovered;
}

void MenuServices::fadeFromColor(float)
{
    emptyFadeState = kFadeClear;
}

void MenuServices::setCovered()
{
    emptyFadeState = kFadeCovered;
}

void MenuServices::hold()
{
    emptyFadeState = kFadeCovered;
}

void MenuServices::resetFader()
{
    emptyFadeState = kFadeClear;
}

int32_t MenuServices::getFadeState()
{
    return emptyFadeState;
}

bool MenuServices::isFaderIdle()
{
    return true;
}

void MenuServices::finishTransition() {}

bool MenuServices::isTransitionFinished()
{
    return true;
}

void MenuServices::closeTransition() {}

void MenuServices::startFinalSequence()
{
    logEmptySeam("menu services");
}

void MenuServices::resetFinalSequence() {}

void MenuServices::updateFinalSequence(float) {}

MenuServices& getMenuServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setMenuServices(MenuServices* services)
{
    registered = services;
}

void MenuServices::reloadCurrentMenu()
{
    logEmptySeam("menu services");
}

std::unique_ptr<ConsolePanel> MenuServices::createConsolePanel(const std::string&, int32_t, bool)
{
    logEmptySeam("menu services");
    return nullptr;
}

DemoDirectorControl* MenuServices::getDemoDirector()
{
    return nullptr;
}
