#include "Presentation/ClientServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "client services";

class EmptyClientServices final : public ClientServices
{
public:
    void init(const std::vector<uint32_t>&, int32_t) override { logEmptySeam(kSeamName); }
    void hideDatabase(uint32_t) override { logEmptySeam(kSeamName); }
    bool isDatabaseHidden(uint32_t) override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    bool getPlayerPosition(int32_t, Vector2&) override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    bool getPlayerGlow(int32_t, Vector2&, float&) override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    Camera* getCamera() override
    {
        logEmptySeam(kSeamName);
        return nullptr;
    }
    void notifyEmitterDestroyed(int32_t, ParticleEmitter*) override { logEmptySeam(kSeamName); }
};

EmptyClientServices emptyServices;
ClientServices* registered = nullptr;

} // namespace

ClientServices& getClientServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setClientServices(ClientServices* services)
{
    registered = services;
}
