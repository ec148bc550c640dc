#include "Application/MenuServices.h"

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

MenuServices& getMenuServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setMenuServices(MenuServices* services)
{
    registered = services;
}
