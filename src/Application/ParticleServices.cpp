/*
 * Gives the in-game state and the level a particle service they can call without a null check,
 * using a fallback that only logs.
 */
#include "Application/ParticleServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "particle services";

class EmptyParticleServices final : public ParticleServices
{
public:
    void updateParticles(float) override { logEmptySeam(kSeamName); }
    void clearParticles() override { logEmptySeam(kSeamName); }
};

EmptyParticleServices emptyServices;
ParticleServices* registered = nullptr;

} // namespace

ParticleServices& getParticleServices()
{
    // Decided at each call, so registering null brings the fallback back.
    return registered != nullptr ? *registered : emptyServices;
}

void setParticleServices(ParticleServices* services)
{
    registered = services;
}
