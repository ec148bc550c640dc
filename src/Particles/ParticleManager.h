#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ParticleEmitter;

// Owns every live emitter in the order they were added: updates them once per frame of play and
// retires those whose behaviour has finished, those that left the level (unless their behaviour
// survives there) and those their owner removes; on clear it deletes all of them. A retired emitter
// waits, hidden, with its render data and storage, until an effect of the same look takes it again,
// so effects made in play take no heap blocks once each look has been seen. The removal list and the
// list of retired emitters are members reserved up front. Main thread only.
class ParticleManager
{
public:
    ParticleManager();
    virtual ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // No check for duplicates.
    void add(ParticleEmitter* emitter);
    // Erases every occurrence and retires the emitter once (its listeners are told it went); an
    // emitter not held is left alone.
    void remove(ParticleEmitter* emitter);
    // Deletes the live and the retired emitters.
    void clear();
    // A retired emitter that fits (ParticleEmitter::fits), readied by ParticleEmitter::reuse and no
    // longer retired, or null.
    ParticleEmitter* takeRetired(uint32_t count, const std::string& textureName, int32_t paletteColumn,
                                 int32_t paletteRow);
    // Updates every emitter, then deletes the finished ones. Under DEBUGGING_DISABLE_PARTICLES (with
    // debug settings on) every emitter is deleted without an update.
    void update(float frameTime);
    // Deletes the emitters whose cell lies more than LEVEL_WORLD_BORDER cells outside the level.
    void removeEmittersOutsideLevel();

    const std::vector<ParticleEmitter*>& getEmitters() const { return emitters; }

private:
    // Deletes the emitters of the removal list and empties it, keeping its capacity.
    void removeListed();

    std::vector<ParticleEmitter*> emitters;
    std::vector<ParticleEmitter*> removals;
    std::vector<ParticleEmitter*> retired;
};
