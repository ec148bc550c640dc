#include "Particles/ParticleManager.h"

#include "Particles/ParticleBehavior.h"
#include "Particles/ParticleEmitter.h"

#include "Presentation/LevelServices.h"

#include "Foundation/Constants.h"

#include <algorithm>

namespace {

// Emitters a frame can retire before the removal list first grows.
constexpr size_t kReservedRemovals = 256;

} // namespace

ParticleManager::ParticleManager()
{
    removals.reserve(kReservedRemovals);
}

ParticleManager::~ParticleManager()
{
    clear();
}

void ParticleManager::add(ParticleEmitter* emitter)
{
    emitters.push_back(emitter);
}

void ParticleManager::remove(ParticleEmitter* emitter)
{
    const auto end = std::remove(emitters.begin(), emitters.end(), emitter);
    if (end == emitters.end()) {
        return;
    }
    emitters.erase(end, emitters.end());
    delete emitter;
}

void ParticleManager::clear()
{
    // Emptied first, so an emitter's listeners that ask the manager see no half-deleted list.
    std::vector<ParticleEmitter*> held;
    held.swap(emitters);
    for (ParticleEmitter* emitter : held) {
        delete emitter;
    }
}

void ParticleManager::update(float frameTime)
{
    const bool disabled = DEBUGGING_DISABLE_PARTICLES && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    for (ParticleEmitter* emitter : emitters) {
        if (disabled) {
            removals.push_back(emitter);
            continue;
        }
        emitter->update(frameTime);
        if (!emitter->isAlive()) {
            removals.push_back(emitter);
        }
    }
    removeListed();
}

void ParticleManager::removeEmittersOutsideLevel()
{
    LevelServices& level = getLevelServices();
    for (ParticleEmitter* emitter : emitters) {
        ParticleBehavior* behaviour = emitter->getBehaviour();
        if (!level.isWorldPointInBounds(emitter->getPosition(), LEVEL_WORLD_BORDER) &&
            (behaviour == nullptr || !behaviour->survivesOutsideLevel())) {
            removals.push_back(emitter);
        }
    }
    removeListed();
}

void ParticleManager::removeListed()
{
    for (ParticleEmitter* emitter : removals) {
        remove(emitter);
    }
    removals.clear();
}
