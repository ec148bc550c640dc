#include "Particles/ParticleManagerServices.h"

#include "Particles/ParticleManager.h"

#include "Application/GameWorldServices.h"

namespace {

class ManagerParticleServices final : public ParticleServices
{
public:
    void updateParticles(float frameTime) override { manager->update(frameTime); }
    void clearParticles() override { manager->clear(); }

    ParticleManager* manager = nullptr;
};

ManagerParticleServices services;

} // namespace

void registerParticleServices(ParticleManager& manager)
{
    services.manager = &manager;
    setParticleServices(&services);
}
