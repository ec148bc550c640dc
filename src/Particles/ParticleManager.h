#pragma once

#include <vector>

class ParticleEmitter;

// Owns every live emitter in the order they were added: updates them once per frame of play and
// deletes those whose behaviour has finished, those that left the level (unless their behaviour
// survives there), those their owner removes and, on clear, all of them. The removal list is a member
// reserved up front, so a frame that removes nothing allocates nothing. Main thread only.
class ParticleManager
{
public:
    ParticleManager();
    virtual ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // No check for duplicates.
    void add(ParticleEmitter* emitter);
    // Erases every occurrence and deletes the emitter once; an emitter not held is left alone.
    void remove(ParticleEmitter* emitter);
    void clear();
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
};
