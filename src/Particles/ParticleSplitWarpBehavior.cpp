/*
 * Makes a spark for each emitter particle during the first pass and carries it until its life ends
 * or it crosses the split. onAttach fixes the side and the drift direction the sparks share, so it
 * has to run before the first update. updateParticle creates a spark that is still missing, moves
 * it and counts it out when it dies; isFinished reads that count.
 */
#include "Particles/ParticleSplitWarpBehavior.h"

#include "Particles/detail/TileKind.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Foundation/Range.h"

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// The orientation of an edge that runs along x.
constexpr int32_t kHorizontalEdge = 1;

} // namespace

ParticleSplitWarpBehavior::ParticleSplitWarpBehavior(const SplitWarpParameters& parameters)
    : parameters(parameters)
{
    gravity = -PARTICLE_SPLITWARP_GRAVITY_EFFECT;
    airFriction = PARTICLE_SPLITWARP_AIRFRICTION_EFFECT;
}

void ParticleSplitWarpBehavior::onAttach(ParticleEmitter* /*emitter*/)
{
    tileKind = tileKindAtWorld(parameters.position);
    // The direction is a world velocity, y down.
    direction = Vector3(parameters.direction.x, -parameters.direction.y, 0.0f);
}

void ParticleSplitWarpBehavior::createSpark(Vector4* position, Vector4* colour)
{
    SplitWarpParticle spark;
    spark.life = spark.lifetime = parameters.lifetime.getRandom();
    // The edge is centred on the emitter's origin: a half width of 3 gives x from −3 to 3 with y
    // at 0.
    const Range<Vector3> edge = parameters.orientation == kHorizontalEdge
                                    ? Range<Vector3>(Vector3(-parameters.halfWidth, 0.0f, 0.0f),
                                                     Vector3(parameters.halfWidth, 0.0f, 0.0f))
                                    : Range<Vector3>(Vector3(0.0f, -parameters.halfHeight, 0.0f),
                                                     Vector3(0.0f, parameters.halfHeight, 0.0f));
    position->setXYZ(edge.getRandom());
    // One factor scales both axes, so sparks differ in speed but not in direction.
    spark.velocity = direction * randomFloat(PARTICLE_SPLITWARP_MINVELOCITYMULTIPLIER,
                                             PARTICLE_SPLITWARP_MAXVELOCITYMULTIPLIER);
    spark.size = randomFloat(PARTICLE_SPLITWARP_MINSIZE, PARTICLE_SPLITWARP_MAXSIZE);
    *colour = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    particles.push_back(spark);
    ++liveCount;
}

void ParticleSplitWarpBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position,
                                               Vector4* colour)
{
    // The emitter hands the particles over in order, so spark i is made when i is first seen.
    if (particles.size() <= index) {
        createSpark(position, colour);
    }
    if (index >= particles.size()) {
        return;
    }
    // Taken only after createSpark, whose push_back may move the vector's storage.
    SplitWarpParticle& spark = particles[index];
    // Dead sparks stop here, which keeps liveCount from being lowered twice for the same one.
    if (!(spark.life > 0.0f)) {
        return;
    }
    spark.life -= frameTime;
    const Vector3 current = position->getXYZ();
    const Vector3 next = integrate(spark.velocity, frameTime, tileKind, current);
    Vector3 reflected = spark.velocity;
    if (moveParticle(current, next, tileKind, reflected)) {
        position->setXYZ(next);
    } else {
        spark.velocity = reflected;
    }
    // Tested at the place the spark holds after the move. Clearing the life also makes the fade
    // below see the end of life for a spark that crossed early.
    if (tileKindAtWorld(localToWorld(position->getXYZ())) != tileKind || spark.life <= 0.0f) {
        spark.life = 0.0f;
        --liveCount;
    }
    colour->setZ(spark.size);
    applyLifeFade(colour, spark.life, spark.lifetime, PARTICLE_SPLITWARP_LIFETIME_FADEOUT_PERCENTAGE);
}
