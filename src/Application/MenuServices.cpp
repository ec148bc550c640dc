/*
 * Routes menu requests to the registered implementation or, without one, to a fallback that logs
 * and makes nothing. Three of the calls have base-class bodies, so an implementation that leaves
 * them out behaves like the fallback there.
 */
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

void MenuServices::startFinalSequence()
{
    logEmptySeam("menu services");
}

MenuServices& getMenuServices()
{
    // Chosen anew at each call, so callers see a registration at once.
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
