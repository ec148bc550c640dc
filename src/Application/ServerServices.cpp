#include "Application/ServerServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "server services";

class EmptyServerServices final : public ServerServices
{
public:
    void startUp() override { logEmptySeam(kSeamName); }
    int32_t getPlayerCount() override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
    int32_t getPlayerState(int32_t) override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
    void killPlayer(int32_t, int32_t) override { logEmptySeam(kSeamName); }
    void restartTimedState(int32_t, float) override { logEmptySeam(kSeamName); }
    int32_t getTrophyCount(int32_t) override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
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
