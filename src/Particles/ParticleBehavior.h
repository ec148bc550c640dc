#pragma once

#include "Particles/ParticleArrays.h"
#include "Particles/ParticleEmitter.h"

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"
#include "math/Vectormath.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>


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

    // Behaviours come and go with every effect of play: a freed one keeps its block in a list per
    // size, and the next behaviour of that size takes it, so an effect made in a steady frame takes
    // no block of the heap. Main thread only, like the behaviours themselves.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    // Called on a reused emitter before the behaviour is attached, with the behaviour it replaces:
    // a behaviour of the same kind takes over the other's particle storage (emptied), so building
    // its particles reuses the capacity instead of allocating it again.
    virtual void takeStorageOf(ParticleBehavior& /*previous*/) {}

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
    // Inline with the test below, so that the usual move, inside one cell, costs no call.
    bool moveParticle(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to, int32_t /*tileKind*/,
                      Vectormath::Aos::Vector3& velocity)
    {
        int32_t axis = 0;
        if (!hitsSolidTile(to, from, axis)) {
            return true;
        }
        reflect(velocity, axis);
        return false;
    }
    // The same, with the blocked axis (0 horizontal, 1 vertical) in axis.
    bool moveParticleWithAxis(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to,
                              int32_t tileKind, Vectormath::Aos::Vector3& velocity, int32_t& axis);
    // Friction and gravity (upwards in side 1, downwards elsewhere) applied to velocity in place; the
    // position moved by it over the frame is returned. Inline: every particle of every behaviour
    // takes it every frame.
    Vectormath::Aos::Vector3 integrate(Vectormath::Aos::Vector3& velocity, float frameTime, int32_t tileKind,
                                       const Vectormath::Aos::Vector3& position)
    {
        // Side 1's gravity points up the emitter frame.
        const float g = (tileKind == 1 ? 1.0f : -1.0f) * gravity;
        if (frameTime != cachedFrameTime) {
            cachedFrameTime = frameTime;
            cachedFrictionFactor = std::pow(airFriction, frameTime * 60.0f);
        }
        velocity *= cachedFrictionFactor;
        velocity.setY(velocity.getY() + g * frameTime);
        return position + velocity * frameTime;
    }
    // Scales the alpha down once fadePercent percent of the lifetime has passed; calls compound.
    virtual void applyLifeFade(Vectormath::Aos::Vector4* colour, float life, float lifetime, float fadePercent);

    void attach(ParticleEmitter* value);
    ParticleEmitter* getEmitter() const { return emitter; }
    // The emitter-frame point in the world, through the emitter's translation (the origin without one).
    Vector2 localToWorld(const Vectormath::Aos::Vector3& local) const
    {
        const Vectormath::Aos::Vector3 origin =
            emitter != nullptr ? emitter->getTranslation() : Vectormath::Aos::Vector3(0.0f, 0.0f, 0.0f);
        return Vector2(origin.getX() + local.getX(), -(origin.getY() + local.getY()));
    }
    // Whether the move crosses a solid cell: the vertical leg first (axis 1), then the horizontal one
    // (axis 0). A move inside one cell never hits.
    bool hitsSolidTile(const Vectormath::Aos::Vector3& to, const Vectormath::Aos::Vector3& from, int32_t& axis) const
    {
        const Vector2 a = localToWorld(from);
        const Vector2 b = localToWorld(to);
        if (cellOf(a.x) == cellOf(b.x) && cellOf(a.y) == cellOf(b.y)) {
            return false;
        }
        return findSolidBetween(a, b, axis);
    }
    static void setParticleSize(Vectormath::Aos::Vector4* colour, float size) { colour->setZ(size); }

protected:
    // takeStorageOf for a behaviour whose particles are the vector member: when previous is a Kind
    // too, the two vectors change places and this one is emptied.
    template <typename Kind, typename Particle>
    static void takeParticlesOf(ParticleBehavior& previous, std::vector<Particle>& mine,
                                std::vector<Particle> Kind::*member)
    {
        if (auto* same = dynamic_cast<Kind*>(&previous)) {
            mine.swap(same->*member);
            mine.clear();
        }
    }

    float gravity = 0.0f;
    float airFriction = 0.0f;

private:
    // The cell coordinate of a world coordinate (its floor), without a library call; coordinates
    // beyond the int range (and NaN) fall in the outermost cells.
    static int32_t cellOf(float v)
    {
        constexpr float kLimit = 2.0e9f;
        if (!(v > -kLimit && v < kLimit)) {
            return v > 0.0f ? INT32_MAX : INT32_MIN;
        }
        const auto i = static_cast<int32_t>(v);
        return v < static_cast<float>(i) ? i - 1 : i;
    }
    // The velocity turned back on the blocked axis (0 horizontal, 1 vertical).
    static void reflect(Vectormath::Aos::Vector3& velocity, int32_t axis)
    {
        if (axis == 0) {
            velocity.setX(-velocity.getX());
        } else {
            velocity.setY(-velocity.getY());
        }
    }
    // hitsSolidTile's look at the level for a move between two cells, in the world.
    bool findSolidBetween(const Vector2& a, const Vector2& b, int32_t& axis) const;

    float cachedFrameTime = 0.0f;
    float cachedFrictionFactor = 0.0f;
    ParticleEmitter* emitter = nullptr;
};
