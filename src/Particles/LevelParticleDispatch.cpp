/*
 * Forwards the level's particle requests to a factory that is looked up anew on each request, so a
 * replaced factory is picked up without registering again.
 */
#include "Particles/LevelParticleDispatch.h"

#include "Particles/ParticleFactory.h"

#include "Levels/LevelParticles.h"

namespace {

class FactoryLevelParticles final : public LevelParticles
{
public:
    void createRegionParticles(ParticleAreaData area) override
    {
        if (ParticleFactory* factory = source != nullptr ? source() : nullptr) {
            factory->createRegionParticles(area);
        }
    }

    void createTripleObjectDeath(const Vector2& position) override
    {
        if (ParticleFactory* factory = source != nullptr ? source() : nullptr) {
            factory->createTripleObjectDeath(position.x, position.y);
        }
    }

    ParticleFactorySource source = nullptr;
};

FactoryLevelParticles particles;

} // namespace

void registerLevelParticles(ParticleFactorySource source)
{
    // Stored before the object is handed over, so the level never reaches it with the previous
    // source.
    particles.source = source;
    setLevelParticles(source != nullptr ? &particles : nullptr);
}
