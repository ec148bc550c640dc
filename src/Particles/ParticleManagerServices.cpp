/*
 * Publishes one static services object that forwards to the given manager and to a trail manager
 * built over the factory. Registration fills both pointers before publishing the object, and
 * unregistration withdraws it before clearing them, because the forwarding methods use the
 * pointers without a null check.
 */
#include "Particles/ParticleManagerServices.h"

#include "Particles/ParticleManager.h"
#include "Particles/TrailManager.h"

#include "Application/GameWorldServices.h"

#include <memory>

namespace {

class ManagerParticleServices final : public ParticleServices
{
public:
    void resetNextTrail() override { trails->resetNextTrail(); }
    void clearParticles() override { manager->clear(); }

    ParticleManager* manager = nullptr;
    std::unique_ptr<TrailManager> trails;
};

ManagerParticleServices services;

} // namespace

void registerParticleServices(ParticleManager& manager, ParticleFactory& factory)
{
    // On a repeated registration the old trails go while the old manager is still set.
    services.trails.reset();
    services.manager = &manager;
    services.trails = std::make_unique<TrailManager>(&factory);
    setParticleServices(&services);
}

void unregisterParticleServices()
{
    setParticleServices(nullptr);
    services.trails.reset();
    services.manager = nullptr;
}

ParticleManager* getRegisteredParticleManager()
{
    return services.manager;
}

TrailManager* getRegisteredTrailManager()
{
    return services.trails.get();
}
