/*
 * Checks the burst of fragments an emitter throws out when something dies, from launch to last
 * fade. A test fills in the parameters, gives the behaviour built from them to an emitter, and
 * reads the fragments and the emitter's colour array. The launch is complete once the behaviour is
 * attached, so velocities and start positions can be read before any update; movement, fading and
 * bounces are read after steps of 1/60 s. The FakeLevel has to exist before the emitter, since the
 * behaviour takes its start side from it.
 */
#include "ParticleTestSupport.h"

#include "Particles/ObjectDeathParameters.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleEnemyDeathEmpty.h"
#include "Particles/ParticleObjectDeathBehavior.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using ParticleTest::FakeLevel;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A burst of every fragment at speed 10, a second of life, no physics, unless a test changes it.
ObjectDeathParameters plainBurst()
{
    ObjectDeathParameters p;
    p.lifetime = Range<float>(1.0f);
    p.size = Range<float>(2.0f);
    p.speed = Range<float>(10.0f);
    p.airFriction = 1.0f;
    // With a life of 1 s the alpha holds at 1 until 0.5 s are left, then falls to 0.
    p.fadePercent = 50.0f;
    return p;
}

// An emitter without a scene at the world position, running the behaviour.
std::unique_ptr<ParticleEmitter> emitterWith(ParticleObjectDeathBehavior* behaviour, uint32_t count,
                                             float x = 0.5f, float y = 0.5f)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 0, 0);
    // World y points down and the emitter frame's y points up, hence the minus: world (0.5, 0.5)
    // becomes (0.5, -0.5).
    emitter->setPosition(Vector3(x, -y, 8.0f));
    // Attached last, because this launches the fragments: only the emitter knows how many there
    // are, and its position has to stand by then.
    emitter->setBehaviour(behaviour);
    return emitter;
}

// The cast is unchecked, so it holds only for emitters whose behaviour is this class or derives
// from it, as emitterWith ensures.
ParticleObjectDeathBehavior& burstOf(ParticleEmitter& emitter)
{
    return *static_cast<ParticleObjectDeathBehavior*>(emitter.getBehaviour());
}

float angleOf(const Vector3& v)
{
    return std::atan2(v.getY(), v.getX());
}

} // namespace

// Fragment i of n leaves at i × 360° / n, so four of them go right, up, left and down in the
// emitter frame.
TEST(ObjectDeathBurst, FragmentsLaunchEvenlyAroundTheRing)
{
    FakeLevel level;
    auto emitter = emitterWith(new ParticleObjectDeathBehavior(plainBurst()), 4);
    const auto& particles = burstOf(*emitter).getParticles();
    ASSERT_EQ(particles.size(), 4u);
    const float expected[] = {0.0f, float(M_PI) / 2.0f, float(M_PI), -float(M_PI) / 2.0f};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float a = angleOf(particles[i].velocity);
        // atan2 answers ±π for 180°.
        EXPECT_NEAR(i == 2 ? std::fabs(a) : a, expected[i], 1e-6f);
        EXPECT_NEAR(length(particles[i].velocity), 10.0f, 1e-5f);
        EXPECT_GE(particles[i].collisionPhase, 0);
        EXPECT_LT(particles[i].collisionPhase, 4);
    }
    EXPECT_EQ(burstOf(*emitter).getLiveCount(), 4u);
}

// With upwardOnly set, the side of the start tile decides which half of the ring is allowed, for
// start and velocity alike: side 1 keeps y at or above 0, side 0 at or below 0, and side 2 leaves
// the ring alone.
TEST(ObjectDeathBurst, StartPositionsAndLaunchSignsFollowRadiusAndSide)
{
    const struct
    {
        const char* name;
        float spawnRadius;
        bool upwardOnly;
        int32_t side;
        // +1: no fragment launches down the emitter frame; −1: none up; 0: the ring as drawn.
        int32_t sign;
    } cases[] = {
        {"no radius, at the centre", 0.0f, true, 0, 0},  {"ring, any side", 6.0f, false, 0, 0},
        {"upward only, down side", 6.0f, true, 1, +1},   {"upward only, up side", 6.0f, true, 0, -1},
        {"upward only, another kind", 6.0f, true, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        level.tileKind = [&c](float, float) { return c.side; };
        ObjectDeathParameters p = plainBurst();
        p.spawnRadius = c.spawnRadius;
        p.upwardOnly = c.upwardOnly ? 1 : 0;
        // A speed range from 0 lets the drawn speed double as a distance: at radius 6, a fragment
        // drawn at 5 of 10 starts 3 units out.
        p.speed = Range<float>(0.0f, 10.0f);
        constexpr uint32_t kCount = 16;
        auto emitter = emitterWith(new ParticleObjectDeathBehavior(p), kCount);
        EXPECT_EQ(burstOf(*emitter).getStartTileKind(), c.side);
        const auto& particles = burstOf(*emitter).getParticles();
        bool anyDown = false;
        for (uint32_t i = 0; i < kCount; ++i) {
            const Vector3 start = particles[i].startPosition;
            const Vector3 v = particles[i].velocity;
            if (c.spawnRadius <= 0.0f) {
                EXPECT_EQ(length(start), 0.0f);
            } else {
                EXPECT_LE(length(start), c.spawnRadius + 1e-4f);
                // The same draw places and speeds a fragment: further out, faster.
                EXPECT_NEAR(length(v) / 10.0f, length(start) / c.spawnRadius, 1e-4f);
            }
            if (c.sign != 0) {
                EXPECT_GE(c.sign * v.getY(), 0.0f) << i;
                EXPECT_GE(c.sign * start.getY(), 0.0f) << i;
            } else if (c.spawnRadius > 0.0f) {
                // Left as drawn: the ring's own direction.
                EXPECT_NEAR(std::sin(float(i) * 2.0f * float(M_PI) / kCount) * length(v), v.getY(), 1e-3f)
                    << i;
            }
            anyDown = anyDown || v.getY() < -1e-3f;
        }
        if (c.sign == 0 && c.spawnRadius > 0.0f) {
            EXPECT_TRUE(anyDown);
        }
    }
}

TEST(ObjectDeathBurst, ObjectVelocityIsAddedInTheEmitterFrame)
{
    FakeLevel level;
    ObjectDeathParameters still = plainBurst();
    ObjectDeathParameters moving = still;
    moving.objectVelocity = Vector2(10.0f, 5.0f);
    // Both bursts start from the same seed, so they draw the same values and the subtraction
    // leaves just the object's velocity.
    seedRandom(7);
    auto a = emitterWith(new ParticleObjectDeathBehavior(still), 6);
    seedRandom(7);
    auto b = emitterWith(new ParticleObjectDeathBehavior(moving), 6);
    for (size_t i = 0; i < 6; ++i) {
        const Vector3 d = burstOf(*b).getParticles()[i].velocity - burstOf(*a).getParticles()[i].velocity;
        EXPECT_NEAR(d.getX(), 10.0f, 1e-5f) << i;
        // The object's velocity is given in world terms, so its y of 5 arrives as −5 in the
        // emitter frame.
        EXPECT_NEAR(d.getY(), -5.0f, 1e-5f) << i;
    }
}

TEST(ObjectDeathBurst, NoFragmentsFinishesAtOnceAndEveryFragmentDiesOnce)
{
    FakeLevel level;
    auto none = emitterWith(new ParticleObjectDeathBehavior(plainBurst()), 0);
    EXPECT_TRUE(none->getBehaviour()->isFinished());

    ObjectDeathParameters p = plainBurst();
    p.lifetime = Range<float>(0.1f, 0.5f);
    auto emitter = emitterWith(new ParticleObjectDeathBehavior(p), 12);
    EXPECT_FALSE(emitter->getBehaviour()->isFinished());
    // 40 frames last 0.67 s and the longest life is 0.5 s, which leaves about ten frames in which
    // every fragment is already dead.
    for (int frame = 0; frame < 40; ++frame) {
        emitter->update(kFrame);
    }
    // Well past every life; further frames kill nothing twice.
    EXPECT_TRUE(emitter->getBehaviour()->isFinished());
    EXPECT_EQ(burstOf(*emitter).getLiveCount(), 0u);
    for (const ObjectDeathParticle& particle : burstOf(*emitter).getParticles()) {
        // Life stops at exactly 0 and isn't left slightly negative by the last step.
        EXPECT_EQ(particle.life, 0.0f);
        EXPECT_TRUE(particle.placed);
    }
    // Dead fragments keep their slots in the arrays, so it is the alpha that hides them.
    for (uint32_t i = 0; i < emitter->getParticleCount(); ++i) {
        EXPECT_LE(emitter->getArrays().colours[i].getW(), 0.0f) << i;
    }
}

// At 120 units/s a fragment moves 2 units a frame and so changes cell each time, while nine frames
// at 0.6 units/s take it just from 0.5 to 0.59.
TEST(ObjectDeathBurst, CollisionChecksRunEveryThirdFrameAndOnlyAcrossCells)
{
    const struct
    {
        const char* name;
        float speed;
        bool wallBeside;
        bool bounces;
    } cases[] = {
        // 0.6 units/s stays inside the start cell for the whole second.
        {"slow, walls all round", 0.6f, true, false},
        {"fast into a wall", 120.0f, true, true},
        {"fast, open level", 120.0f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        if (c.wallBeside) {
            for (int32_t x = -1; x <= 1; ++x) {
                for (int32_t y = -1; y <= 1; ++y) {
                    if (x != 0 || y != 0) {
                        level.solid.insert({x, y});
                    }
                }
            }
        }
        ObjectDeathParameters p = plainBurst();
        p.speed = Range<float>(c.speed);
        // One fragment, launched along +x from the middle of cell (0, 0).
        auto emitter = emitterWith(new ParticleObjectDeathBehavior(p), 1, 0.5f, 0.5f);
        bool bounced = false;
        for (int frame = 0; frame < 9; ++frame) {
            emitter->update(kFrame);
            // Remembered over the frames, since a second bounce could turn the velocity positive
            // again before the loop ends.
            bounced = bounced || burstOf(*emitter).getParticles()[0].velocity.getX() < 0.0f;
        }
        EXPECT_EQ(bounced, c.bounces);
        if (!c.wallBeside) {
            // Both legs are asked on a check frame: one frame in three, whatever the start phase.
            EXPECT_EQ(level.axesAsked.size(), 2u * 3u);
        }
    }
}

// The alpha runs straight down from the upper end of the range at full life to the lower end at
// death, with no stretch where it holds.
TEST(ObjectDeathBurst, EmptyVariantFadesFromMaxToMinAndPlacesInsideTheDisc)
{
    FakeLevel level;
    ObjectDeathParameters p = plainBurst();
    p.spawnRadius = 4.0f;
    p.gravity = -60.0f;
    constexpr uint32_t kCount = 8;
    auto emitter = emitterWith(new ParticleEnemyDeathEmpty(p, Range<float>(0.01f, 0.5f)), kCount, 0.5f, 0.5f);
    for (const ObjectDeathParticle& particle : burstOf(*emitter).getParticles()) {
        // Along the launch velocity, at most half the radius times its speed.
        EXPECT_LE(length(particle.startPosition), 2.0f * 10.0f + 1e-3f);
        EXPECT_NEAR(cross(particle.startPosition, particle.velocity).getZ(), 0.0f, 1e-3f);
    }
    emitter->update(kFrame);
    const float first = emitter->getArrays().colours[0].getW();
    // One frame uses 1/60 of the 1 s life, so the alpha is 0.01 + 0.49 × 59/60, about 0.492.
    EXPECT_NEAR(first, 0.01f + (0.5f - 0.01f) * (1.0f - kFrame), 1e-4f);
    // Gravity reversed: with the level's default side 1 and a gravity of −60 the plain burst pulls
    // down the emitter frame, the empty one up.
    const float vy0 = burstOf(*emitter).getParticles()[2].velocity.getY();
    float last = first;
    for (int frame = 0; frame < 59; ++frame) {
        emitter->update(kFrame);
        const float alpha = emitter->getArrays().colours[0].getW();
        // Checked only while the fragment lives, as from death on the alpha stays at 0.01 and no
        // longer falls.
        if (burstOf(*emitter).getParticles()[0].life > 0.0f) {
            EXPECT_LT(alpha, last);
        }
        last = alpha;
    }
    EXPECT_GT(burstOf(*emitter).getParticles()[2].velocity.getY(), vy0);
    // Sixty steps of 1/60 s may add up to slightly less than 1 in floating point; five more make
    // sure the life has run out.
    for (int frame = 0; frame < 5; ++frame) {
        emitter->update(kFrame);
    }
    EXPECT_TRUE(emitter->getBehaviour()->isFinished());
    // The plain burst ends at alpha 0, but this one keeps the lower end of its range.
    EXPECT_NEAR(emitter->getArrays().colours[0].getW(), 0.01f, 1e-6f);
}

// A colour entry packs four values: x is the rotation in whole turns, y the tint, z the size and w
// the alpha.
TEST(ObjectDeathBurst, PlacementWritesTheStartStateAndTintsOnlyTintedBursts)
{
    for (const bool tinted : {false, true}) {
        SCOPED_TRACE(tinted);
        FakeLevel level;
        ObjectDeathParameters p = plainBurst();
        p.tinted = tinted ? 1 : 0;
        // π × 60 radians per second is half a turn per 1/60 s frame.
        p.rotationSpeed = Range<float>(float(M_PI) * 60.0f);
        auto emitter = emitterWith(new ParticleObjectDeathBehavior(p), 32);
        emitter->update(kFrame);
        bool anyTint = false;
        for (uint32_t i = 0; i < 32; ++i) {
            const Vector4 colour = emitter->getArrays().colours[i];
            EXPECT_GE(colour.getY(), 0.0f);
            EXPECT_LE(colour.getY(), 0.5f);
            // A single tint may be drawn as 0, so only the 32 together tell whether the burst is
            // tinted.
            anyTint = anyTint || colour.getY() > 0.0f;
            EXPECT_EQ(colour.getZ(), 2.0f);
            // Half a turn in the frame, from a start of 0.
            EXPECT_NEAR(colour.getX(), 0.5f, 1e-5f);
            EXPECT_EQ(colour.getW(), 1.0f);
        }
        EXPECT_EQ(anyTint, tinted);
        // Two more half turns wrap once past a whole turn.
        emitter->update(kFrame);
        emitter->update(kFrame);
        EXPECT_NEAR(emitter->getArrays().colours[0].getX(), 0.5f, 1e-4f);
    }
}
