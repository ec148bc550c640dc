#include "Particles/ParticleFactory.h"

#include "Particles/detail/FactoryLog.h"

namespace {

void logPending(const char* creator)
{
    logOncePerKey(creator, std::string("ParticleFactory::") + creator +
                               ": this effect is not in the game yet; nothing is built");
}

} // namespace

// The effects whose behaviours the game does not have yet: each logs its name once and builds
// nothing, so a caller sees null and draws no effect.

ParticleEmitter* ParticleFactory::createTrail(int32_t, int32_t, uint32_t)
{
    logPending("createTrail");
    return nullptr;
}
