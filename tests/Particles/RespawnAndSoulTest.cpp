/*
 * Checks two effects: particles that gather from a ring towards a centre, and soul wisps that
 * fall, bounce and start anew. Some tests run an emitter from emitterWith, with no manager to drop
 * it; others go through ParticleFactory and look at what its manager holds. Respawn particles are
 * made in the first update, soul wisps as soon as the behaviour is set, so a respawn test has to
 * update once before it reads particles. Results come from the emitter's arrays, where a colour
 * record holds the phase in x, the size in z and the alpha in w.
 */
#include "ParticleTestSupport.h"
#include "../support/ConstantOverride.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleRespawnBehavior.h"
#include "Particles/ParticleSoulBehavior.h"

#include "Networking/ParticlePackets.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using ParticleTest::FakeLevel;
using TestSupport::ConstantOverride;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// An emitter without a scene at the world position, running the behaviour.
std::unique_ptr<ParticleEmitter> emitterWith(ParticleBehavior* behaviour, uint32_t count, float x = 0.5f,
                                             float y = 0.5f)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 0, 0);
    // World y grows downward and scene y upward, so y is negated. The wisps' start is worked out
    // from this scene position, so the sign matters to the soul tests.
    emitter->setPosition(Vector3(x, -y, 8.0f));
    emitter->setBehaviour(behaviour);
    return emitter;
}

// The cast is unchecked: B has to be the type of behaviour the emitter was really given.
template <typename B> B& behaviourOf(ParticleEmitter& emitter)
{
    return *static_cast<B*>(emitter.getBehaviour());
}

// Positions are relative to the emitter, so the length of x and y is the distance from the centre
// of the gathering; z is left out.
float distanceOf(const Vector4& p)
{
    return std::hypot(p.getX(), p.getY());
}

// A soul whose wisps all live lifetime seconds and start at the velocity v, scaled by scale.
SoulParameters fixedSoul(float lifetime, float v, Vector2 scale)
{
    // Ranges of a single value take chance out of the wisps, so their lives and velocities can be
    // compared exactly.
    SoulParameters p;
    p.lifetime = Range<float>(lifetime);
    p.velocity = Range<float>(v);
    p.size = Range<float>(3.0f);
    p.velocityScale = scale;
    return p;
}

} // namespace

TEST(RespawnGathering, ParticlesWithoutDelayArriveAfterTheDurationAndHoldTillTheEnd)
{
    FakeLevel level;
    seedRandom(7);
    // With a largest delay of 0 the particles all start together, and one elapsed time holds for
    // all sixteen.
    ConstantOverride<float> noDelay(PARTICLE_ENEMY_RESPAWN_MAX_DELAY, 0.0f);
    auto emitter = emitterWith(new ParticleRespawnBehavior(1.0f, 2.0f, 8.0f), 16);
    auto& respawn = behaviourOf<ParticleRespawnBehavior>(*emitter);
    const ParticleArrays& arrays = emitter->getArrays();
    // The gathering lasts 0.3 s, so this step draws it in about six frames.
    const float dt = 0.05f;

    // The first pass makes every particle on its ring, still invisible.
    emitter->update(dt);
    const auto& particles = respawn.getParticles();
    ASSERT_EQ(particles.size(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(particles[i].delay, 0.0f);
        // The first frame is drawn at progress 0 whatever its length: each particle stands at its
        // start distance with alpha 0.
        EXPECT_NEAR(distanceOf(arrays.positions[i]), particles[i].startDistance, 1e-4f);
        EXPECT_GE(particles[i].startDistance, 5.0f);
        EXPECT_LE(particles[i].startDistance, 15.0f);
        EXPECT_GE(particles[i].endDistance, 0.0f);
        EXPECT_LE(particles[i].endDistance, ENEMY_SIZE / 2.0f);
        EXPECT_EQ(arrays.colours[i].getW(), 0.0f);
        EXPECT_GE(arrays.colours[i].getZ(), 2.0f);
        EXPECT_LE(arrays.colours[i].getZ(), 8.0f);
    }

    // From the second frame on they show; the fifth-power easing barely moves them at first.
    emitter->update(dt);
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(arrays.colours[i].getW(), 0.0f);
        // Even if 0.1 of the 0.3 s has passed, the easing gives (1 / 3)^5, about 0.004 of the way
        // and under the bound of 0.01. The fade is linear, so the alpha is above 0 at the same
        // moment.
        const float way = particles[i].startDistance - particles[i].endDistance;
        EXPECT_LT(particles[i].startDistance - distanceOf(arrays.positions[i]), 0.01f * way);
    }
    // The alpha is checked before each update, so the frame whose step brings the elapsed time up
    // to the duration is not looked at here.
    while (respawn.getElapsed() < PARTICLE_ENEMY_RESPAWN_DURATION) {
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_LT(arrays.colours[i].getW(), 1.0f);
        }
        emitter->update(dt);
    }
    // Arrived, and held there at full alpha until the effect ends.
    int frames = 0;
    while (!respawn.isFinished()) {
        emitter->update(dt);
        ++frames;
        for (uint32_t i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(distanceOf(arrays.positions[i]), particles[i].endDistance, 1e-4f);
            EXPECT_EQ(arrays.colours[i].getW(), 1.0f);
        }
    }
    // If the effect ended the moment the duration was reached, the loop above would have checked
    // nothing and no frame would show the particles at rest.
    EXPECT_GE(frames, 1);
}

TEST(RespawnGathering, EndsOnceTheLongestDelayHasArrivedAndTheManagerDropsIt)
{
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory(&manager);
    ParticleEmitter* emitter = factory.createRespawn(3.0f, 4.0f, 0);
    ASSERT_NE(emitter, nullptr);
    auto& respawn = behaviourOf<ParticleRespawnBehavior>(*emitter);
    EXPECT_EQ(respawn.getMovementEasing(), EasingType::EaseInQuint);
    EXPECT_EQ(respawn.getFadeEasing(), EasingType::Linear);
    int frames = 0;
    // The manager is asked first in each round, because respawn must not be read once its emitter
    // has been dropped. The limit of 100 frames ends the loop should that never happen.
    while (!manager.getEmitters().empty() && frames < 100) {
        for (const RespawnParticle& p : respawn.getParticles()) {
            // The largest delay is a share of the duration, 0.4 × 0.3 = 0.12 s. The first round
            // has no particles to look at, as no update has run yet.
            EXPECT_LE(p.delay, 0.12f + 1e-6f);
        }
        EXPECT_LE(respawn.getElapsed(), 0.42f + 1e-5f);
        manager.update(0.01f);
        ++frames;
    }
    // 0.4 × 0.3 + 0.3 s: over after the 43rd frame of 0.01 s.
    EXPECT_EQ(frames, 43);
}

TEST(RespawnGathering, RotationWrapsIntoOneTurnForBothSpins)
{
    FakeLevel level;
    // The seed and the 64 particles are there to bring up both directions of spin; the two counts
    // at the end make sure that they did.
    seedRandom(11);
    ConstantOverride<float> noDelay(PARTICLE_ENEMY_RESPAWN_MAX_DELAY, 0.0f);
    auto emitter = emitterWith(new ParticleRespawnBehavior(1.0f, 2.0f, 8.0f), 64);
    auto& respawn = behaviourOf<ParticleRespawnBehavior>(*emitter);
    const ParticleArrays& arrays = emitter->getArrays();
    emitter->update(0.05f);
    int negative = 0;
    int positive = 0;
    for (int frame = 0; frame < 3; ++frame) {
        // Every phase put on the edge of the turn, so any spin crosses it.
        for (uint32_t i = 0; i < arrays.count; ++i) {
            // The reference to the arrays is const, but the colour records it points to are not,
            // so a test can write the phase directly. The phase is counted in turns, from 0 up to
            // but not including 1.
            arrays.colours[i].setX(0.0f);
        }
        // These steps run past the end of the 0.3 s effect. With no manager to drop it the emitter
        // goes on updating, so the spin can still be measured.
        emitter->update(0.5f);
        for (uint32_t i = 0; i < arrays.count; ++i) {
            SCOPED_TRACE(i);
            const float phase = arrays.colours[i].getX();
            EXPECT_GE(phase, 0.0f);
            EXPECT_LT(phase, 1.0f);
            const float speed = respawn.getParticles()[i].rotationSpeed;
            if (speed < 0.0f) {
                ++negative;
                // A backward spin crosses 0 and comes back in from 1: a speed of -0.4 gives 1 -
                // 0.2 = 0.8, while +0.4 gives 0.2 below. Both formulas need a spin of less than
                // one turn in the half second.
                EXPECT_NEAR(phase, 1.0f + speed * 0.5f, 1e-5f);
            } else {
                ++positive;
                EXPECT_NEAR(phase, speed * 0.5f, 1e-5f);
            }
        }
    }
    EXPECT_GT(negative, 0);
    EXPECT_GT(positive, 0);
}

TEST(RespawnGathering, TheSizeClassChoosesScaleCountAndParticleSizes)
{
    FakeLevel level;
    // The ring grows with the class's scale and the count with its square, the fraction dropped:
    // 150 × 1.55² = 360.4 gives 360, 150 × 2.65² = 1053.4 gives 1053 and 150 × 3² gives 1350. With
    // the count flag off it stays at 150. The scale flag carries the same factor over to the
    // particle size, so for class 3 the bound of 10 becomes 30.
    const struct
    {
        int32_t sizeClass;
        bool sizeAffectsCount;
        bool sizeAffectsScale;
        uint32_t count;
        float sizeMax;
        float ringMax;
    } cases[] = {
        {0, true, false, 150, 8.0f, 15.0f},
        {1, true, false, 360, 9.0f, 15.0f * 1.55f},
        {2, true, false, 1053, 10.0f, 15.0f * 2.65f},
        // The boss draws particles no larger than the huge bounds.
        {3, true, false, 1350, 10.0f, 45.0f},
        {3, false, false, 150, 10.0f, 45.0f},
        {3, true, true, 1350, 30.0f, 45.0f},
        // An unknown class draws as the small one.
        {9, true, false, 150, 8.0f, 15.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.sizeClass << " count " << c.sizeAffectsCount
                                        << " scale " << c.sizeAffectsScale);
        // Both flags are set before the factory is used, because the particle count is fixed when
        // the emitter is created.
        ConstantOverride<bool> countFlag(PARTICLE_ENEMY_RESPAWN_SIZE_AFFECTS_NR, c.sizeAffectsCount);
        ConstantOverride<bool> scaleFlag(PARTICLE_ENEMY_RESPAWN_SIZE_AFFECTS_SCALE, c.sizeAffectsScale);
        ParticleManager manager;
        ParticleFactory factory(&manager);
        ParticleEmitter* emitter = factory.createRespawn(3.0f, 4.0f, c.sizeClass);
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->getParticleCount(), c.count);
        EXPECT_EQ(emitter->getTextureName(), "particletriangle");
        EXPECT_EQ(emitter->getPaletteColumn(), 12);
        EXPECT_EQ(emitter->getPaletteRow(), 1);
        EXPECT_EQ(emitter->getTranslation().getY(), -4.0f);
        // One update is needed to make the particles; before it there would be no ring or sizes to
        // measure.
        emitter->update(0.01f);
        float largest = 0.0f;
        float widest = 0.0f;
        for (const RespawnParticle& p : behaviourOf<ParticleRespawnBehavior>(*emitter).getParticles()) {
            widest = std::max(widest, p.startDistance);
        }
        for (uint32_t i = 0; i < emitter->getParticleCount(); ++i) {
            largest = std::max(largest, emitter->getArrays().colours[i].getZ());
        }
        EXPECT_LE(largest, c.sizeMax + 1e-4f);
        // The upper bound alone would also accept sizes from a smaller class. For class 3 without
        // scaling this asks for more than 10 × 0.8 = 8, which is the small class's limit.
        EXPECT_GT(largest, c.sizeMax * 0.8f);
        EXPECT_LE(widest, c.ringMax + 1e-4f);
    }
}

TEST(SoulWisps, AWispAtLifeZeroIsUpdatedOnceMoreThenStartsAnewAtTheSource)
{
    FakeLevel level;
    SoulParameters parameters = fixedSoul(0.5f, 0.5f, Vector2(1.0f, 1.0f));
    // The source is set apart from the emitter so that the start offset is not 0 and both of its
    // parts can be checked.
    parameters.source = Vector2(3.0f, 1.0f);
    auto emitter = emitterWith(new ParticleSoulBehavior(parameters), 1, 10.0f, 4.0f);
    auto& soul = behaviourOf<ParticleSoulBehavior>(*emitter);
    const ParticleArrays& arrays = emitter->getArrays();
    // The reference stays good for the whole test, because a spent wisp is renewed in its own
    // slot.
    const SoulParticle& wisp = soul.getParticles()[0];
    // (source x − emitter x, emitter y in the scene + source y).
    const Vector3 start(-7.0f, -3.0f, 0.0f);
    EXPECT_EQ(wisp.position.getX(), start.getX());
    EXPECT_EQ(wisp.position.getY(), start.getY());
    EXPECT_FALSE(wisp.placed);

    // Steps of 0.25 and a life of 0.5 are exact in binary, so the life reaches exactly 0 and can
    // be compared with EXPECT_EQ.
    emitter->update(0.25f);
    EXPECT_TRUE(wisp.placed);
    EXPECT_EQ(wisp.life, 0.25f);
    EXPECT_EQ(arrays.colours[0].getZ(), 3.0f);
    emitter->update(0.25f);
    EXPECT_EQ(wisp.life, 0.0f);
    const float xAtZero = arrays.positions[0].getX();
    // A life of 0 does not yet count as spent, so this update still moves the wisp and takes its
    // life to -0.25. The next update finds it below 0 and renews it without taking time off the
    // new life; the wisp is placed only in the update after that.
    emitter->update(0.25f);
    EXPECT_EQ(wisp.life, -0.25f);
    EXPECT_NE(arrays.positions[0].getX(), xAtZero);
    emitter->update(0.25f);
    EXPECT_EQ(wisp.life, 0.5f);
    EXPECT_FALSE(wisp.placed);
    emitter->update(0.25f);
    EXPECT_TRUE(wisp.placed);
    EXPECT_EQ(wisp.life, 0.25f);
    EXPECT_FALSE(soul.isFinished());
}

TEST(SoulWisps, NewWispsTakeTheVelocityScaleWithAlternatingSigns)
{
    FakeLevel level;
    auto emitter = emitterWith(new ParticleSoulBehavior(fixedSoul(0.1f, 0.5f, Vector2(1.0f, 2.0f))), 4);
    auto& soul = behaviourOf<ParticleSoulBehavior>(*emitter);
    // The stored scale changes sign before each wisp is made, so the first gets -0.5 from a
    // positive scale. Both parts turn together, and y carries the factor 2.
    const float expected[] = {-0.5f, 0.5f, -0.5f, 0.5f};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(soul.getParticles()[i].velocity.getX(), expected[i]);
        EXPECT_EQ(soul.getParticles()[i].velocity.getY(), 2.0f * expected[i]);
        EXPECT_EQ(soul.getParticles()[i].fadePercent, 40.0f);
    }
    // Four made: the stored scale is back to its sign; the next replacement goes on alternating.
    EXPECT_EQ(soul.getParameters().velocityScale.x, 1.0f);
    // The life goes from 0.1 to 0.04 and then -0.02, and the third update renews all four wisps in
    // order. The earlier four changes of sign cancel out, so wisp 0 is negative again.
    for (int frame = 0; frame < 3; ++frame) {
        emitter->update(0.06f);
    }
    EXPECT_EQ(soul.getParticles()[0].life, 0.1f);
    EXPECT_EQ(soul.getParticles()[0].velocity.getX(), -0.5f);
    EXPECT_EQ(soul.getParticles()[1].velocity.getX(), 0.5f);

    // Random starts stay within the velocity range.
    seedRandom(3);
    SoulParameters spread = fixedSoul(0.3f, 0.0f, Vector2(1.0f, 1.0f));
    // The range is symmetric, so a change of sign keeps each start inside it.
    spread.velocity = Range<float>(-0.5f, 0.5f);
    auto wide = emitterWith(new ParticleSoulBehavior(spread), 200);
    for (const SoulParticle& p : behaviourOf<ParticleSoulBehavior>(*wide).getParticles()) {
        EXPECT_LE(std::fabs(p.velocity.getX()), 0.5f);
        EXPECT_LE(std::fabs(p.velocity.getY()), 0.5f);
    }
}

TEST(SoulWisps, WispsFallByTheSideOfTheSplitAndBounceOffSolidCells)
{
    const struct
    {
        const char* name;
        int32_t side;
        bool solidBelow;
        float velocityYSign;
        bool moved;
    } cases[] = {
        {"down side", 1, false, -1.0f, true},
        {"up side", 0, false, 1.0f, true},
        {"onto a solid cell", 1, true, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        level.tileKind = [&](float, float) { return c.side; };
        if (c.solidBelow) {
            // World y grows downward, so row 6 is the one under the wisp's cell (5, 5).
            level.solid.insert({5, 6});
        }
        // At rest at the cell's bottom edge, so a frame's fall crosses into the cell below.
        SoulParameters parameters = fixedSoul(1.0f, 0.0f, Vector2(1.0f, 1.0f));
        parameters.source = Vector2(5.5f, 5.999f);
        // Emitter and source share one point, so the wisp starts at local 0 and a y other than 0
        // means that it moved. The cell below is only 0.001 away.
        auto emitter = emitterWith(new ParticleSoulBehavior(parameters), 1, 5.5f, 5.999f);
        auto& soul = behaviourOf<ParticleSoulBehavior>(*emitter);
        emitter->update(0.1f);
        EXPECT_EQ(soul.getTileKind(), c.side);
        // The wisp starts at rest, so after one update the sign of its velocity comes from the
        // pull of its side, or from the bounce that turned it round.
        const float vy = soul.getParticles()[0].velocity.getY();
        EXPECT_EQ(vy > 0.0f ? 1.0f : -1.0f, c.velocityYSign);
        // On the solid cell the step is dropped: y is still exactly 0 although the velocity
        // already points up.
        EXPECT_EQ(emitter->getArrays().positions[0].getY() != 0.0f, c.moved);
    }
}

TEST(SoulWisps, TheCreatorAndTheSoulMessageBuildFiftyWispsInTheSoulCell)
{
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory(&manager);
    ParticleEmitter* emitter = factory.createSoul(6.0f, 7.0f, Vector2(0.5f, -1.0f), 2.5f);
    ASSERT_NE(emitter, nullptr);
    // The even count matters for the scale checked further down. After an odd number of sign
    // changes it would read (-0.5, 1).
    EXPECT_EQ(emitter->getParticleCount(), 50u);
    EXPECT_EQ(emitter->getTextureName(), "particle");
    EXPECT_EQ(emitter->getPaletteColumn(), 1);
    EXPECT_EQ(emitter->getPaletteRow(), 4);
    const SoulParameters& p = behaviourOf<ParticleSoulBehavior>(*emitter).getParameters();
    EXPECT_EQ(p.lifetime.min, 0.1f);
    EXPECT_EQ(p.lifetime.max, 0.5f);
    EXPECT_EQ(p.velocity.min, -0.5f);
    EXPECT_EQ(p.velocity.max, 0.5f);
    EXPECT_EQ(p.size.min, 1.0f);
    EXPECT_EQ(p.size.max, 6.0f);
    EXPECT_EQ(p.source.x, 6.0f);
    EXPECT_EQ(p.source.y, 7.0f);
    // Fifty wisps made: the scale has its own sign again.
    EXPECT_EQ(p.velocityScale.x, 0.5f);
    EXPECT_EQ(p.velocityScale.y, -1.0f);
    EXPECT_EQ(p.value, 2.5f);
    for (const SoulParticle& wisp : behaviourOf<ParticleSoulBehavior>(*emitter).getParticles()) {
        // The creator puts emitter and source on the same point, so the start is (6 - 6, -7 + 7).
        EXPECT_EQ(wisp.position.getX(), 0.0f);
        EXPECT_EQ(wisp.position.getY(), 0.0f);
    }

    SoulParticlePacket packet;
    packet.kind = 6;
    packet.position = Vector2(1.0f, 2.0f);
    packet.target = Vector2(1.0f, 1.0f);
    factory.createFromPacket(packet);
    // The emitter from createSoul is still in the manager, so the one built from the packet comes
    // second. The ASSERT guards the index used next.
    ASSERT_EQ(manager.getEmitters().size(), 2u);
    // A dynamic_cast, unlike the cast in behaviourOf, because the type of behaviour the packet
    // leads to is the very thing in question.
    EXPECT_NE(dynamic_cast<ParticleSoulBehavior*>(manager.getEmitters()[1]->getBehaviour()), nullptr);
}
