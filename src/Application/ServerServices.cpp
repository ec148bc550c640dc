#include "Application/ServerServices.h"

#include "Foundation/SeamLog.h"

namespace {

class EmptyServerServices final : public ServerServices
{
public:
    void startUp() override { logEmptySeam("server services"); }
};

EmptyServerServices emptyServices;
ServerServices* registered = nullptr;

} // namespace

ServerServices& getServerServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setServerServices(ServerServices* services)
{
    registered = services;
}
