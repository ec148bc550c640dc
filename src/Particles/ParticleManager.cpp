/*
 * Keeps the live emitters in one list and moves those that go to a second, bounded list for reuse.
 * The frame pass and the level-bounds pass only note what must go in the removal list, and a
 * common step then takes those emitters out. An emitter handed out for reuse is in neither list
 * until it is added again.
 */
#include "Particles/ParticleManager.h"

#include "Particles/ParticleBehavior.h"
#include "Particles/ParticleEmitter.h"

#include "Presentation/LevelServices.h"

#include "Foundation/Constants.h"

#include <algorithm>

namespace {

// Emitters a frame can retire before the removal list first grows.
constexpr size_t kReservedRemovals = 256;
// Retired emitters kept for reuse; past it a retired emitter is deleted, so a burst of many effects
// at once holds no more memory than this many afterwards.
constexpr size_t kRetiredEmitters = 128;

} // namespace

ParticleManager::ParticleManager()
{
    removals.reserve(kReservedRemovals);
    retired.reserve(kRetiredEmitters);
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
    // std::remove closes the gaps and keeps the order of the rest. An emitter that is not held
    // gives end, so removing the same one twice retires it once.
    const auto end = std::remove(emitters.begin(), emitters.end(), emitter);
    if (end == emitters.end()) {
        return;
    }
    emitters.erase(end, emitters.end());
    if (retired.size() < kRetiredEmitters) {
        emitter->retire();
        retired.push_back(emitter);
    } else {
        delete emitter;
    }
}

ParticleEmitter* ParticleManager::takeRetired(uint32_t count, const std::string& textureName,
                                              int32_t paletteColumn, int32_t paletteRow)
{
    for (size_t i = 0; i < retired.size(); ++i) {
        ParticleEmitter* emitter = retired[i];
        if (emitter->fits(count, textureName, paletteColumn, paletteRow)) {
            // The last entry fills the gap, so nothing is shifted; the order of retired emitters
            // carries no meaning.
            retired[i] = retired.back();
            retired.pop_back();
            emitter->reuse();
            return emitter;
        }
    }
    return nullptr;
}

void ParticleManager::clear()
{
    // Emptied first, so an emitter's listeners that ask the manager see no half-deleted list.
    std::vector<ParticleEmitter*> held;
    held.swap(emitters);
    for (ParticleEmitter* emitter : held) {
        delete emitter;
    }
    for (ParticleEmitter* emitter : retired) {
        delete emitter;
    }
    retired.clear();
}

void ParticleManager::update(float frameTime)
{
    const bool disabled = DEBUGGING_DISABLE_PARTICLES && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    for (ParticleEmitter* emitter : emitters) {
        if (disabled) {
            // Only noted here: remove erases from the vector this loop walks, which would
            // invalidate its iterators.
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
        // An emitter without a behaviour has nothing to keep it outside the level, so it goes too.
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
