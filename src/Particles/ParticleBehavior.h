#pragma once

#include "Particles/ParticleArrays.h"

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"
#include "math/Vectormath.h"

#include <cstdint>

class ParticleEmitter;

// The motion of one emitter's particles: once per frame it writes every particle's position (emitter
// frame, y up) and colour record into the emitter's arrays. The base supplies the per-particle loop,
// the physics step with gravity by the side of the split and air friction, bouncing off solid cells of
// the level, the life fade, the on-screen test that lets an emitter pause off screen and the mapping
// to the world (y down). The level is reached through the level services. Main thread only.
class ParticleBehavior
{
public:
    ParticleBehavior() = default;
    virtual ~ParticleBehavior() = default;
    ParticleBehavior(const ParticleBehavior&) = delete;
    ParticleBehavior& operator=(const ParticleBehavior&) = delete;

    // updateParticle for every particle in order.
    virtual void updateParticles(ParticleArrays& arrays);
    virtual bool isFinished() { return false; }
    virtual bool isSuspended() { return suspendsWhenOffScreen() && !isOnScreen(); }
    virtual void startEmitting() {}
    virtual void stopEmitting() {}
    virtual bool survivesOutsideLevel() { return false; }
    // In the emitter frame with y down.
    virtual Rectanglef getInitialBounds() { return Rectanglef(0.0f, 0.0f, 0.0f, 0.0f); }
    // Whether the emitter's horizontal extent overlaps the camera's view (true without a camera).
    virtual bool isOnScreen();
    virtual bool suspendsWhenOffScreen() { return false; }
    virtual void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                                Vectormath::Aos::Vector4* colour) = 0;
    virtual void onAttach(ParticleEmitter* /*emitter*/) {}
    virtual void onDetach() {}
    // A free move answers true; a blocked one reflects the velocity on the blocked axis and answers false.
    virtual bool moveParticle(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to,
                              int32_t tileKind, Vectormath::Aos::Vector3& velocity);
    // The same, with the blocked axis (0 horizontal, 1 vertical) in axis.
    virtual bool moveParticleWithAxis(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to,
                                      int32_t tileKind, Vectormath::Aos::Vector3& velocity, int32_t& axis);
    // Friction and gravity (upwards in side 1, downwards elsewhere) applied to velocity in place; the
    // position moved by it over the frame is returned.
    virtual Vectormath::Aos::Vector3 integrate(Vectormath::Aos::Vector3& velocity, float frameTime, int32_t tileKind,
                                               const Vectormath::Aos::Vector3& position);
    // Scales the alpha down once fadePercent percent of the lifetime has passed; calls compound.
    virtual void applyLifeFade(Vectormath::Aos::Vector4* colour, float life, float lifetime, float fadePercent);

    void attach(ParticleEmitter* value);
    ParticleEmitter* getEmitter() const { return emitter; }
    // The emitter-frame point in the world, through the emitter's translation (the origin without one).
    Vector2 localToWorld(const Vectormath::Aos::Vector3& local) const;
    // Whether the move crosses a solid cell: the vertical leg first (axis 1), then the horizontal one
    // (axis 0). A move inside one cell never hits.
    bool hitsSolidTile(const Vectormath::Aos::Vector3& to, const Vectormath::Aos::Vector3& from, int32_t& axis) const;
    static void setParticleSize(Vectormath::Aos::Vector4* colour, float size) { colour->setZ(size); }

protected:
    float gravity = 0.0f;
    float airFriction = 0.0f;

private:
    float cachedFrameTime = 0.0f;
    float cachedFrictionFactor = 0.0f;
    ParticleEmitter* emitter = nullptr;
};
