/*
 * Checks a burst of particles that starts on a horizontal line and is pushed up or down: how it
 * starts, falls, bounces and ends, and how the factory builds it from forces and messages. The
 * first tests step a lone emitter by hand, one frame at a time, and read the result from the
 * burst's own particles and from the arrays it fills. The factory tests go through a manager and
 * look at launch values before an update has run. World y grows down the screen and is negated in
 * the emitter frame, so a positive force shows there as a negative y velocity.
 */
#include "ParticleTestSupport.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleTikTakEffectBehavior.h"

#include "Networking/ParticlePackets.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using ParticleTest::FakeLevel;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Size, speed and lifetime are ranges of a single value, so tests can compare them exactly; the
// place along the line is the one thing left to the random draw.
TikTakParameters sprayOf(float xMin, float xMax, float speed, float lifetime = 1.0f)
{
    TikTakParameters p;
    p.lifetime = Range<float>(lifetime);
    p.size = Range<float>(2.0f);
    p.speed = Range<float>(speed);
    p.x = Range<float>(xMin, xMax);
    return p;
}

// An emitter without a scene at the world position, running the burst.
std::unique_ptr<ParticleEmitter> sprayAt(const TikTakParameters& p, uint32_t count, float x, float y)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 4, 3);
    // World y grows down and emitter y up, hence the minus: world y 20 becomes -20 here.
    emitter->setPosition(Vector3(x, -y, 8.0f));
    emitter->setBehaviour(new ParticleTikTakEffectBehavior(p));
    return emitter;
}

// The cast is unchecked, so the emitter must carry this burst.
ParticleTikTakEffectBehavior& burstOf(ParticleEmitter& emitter)
{
    return *static_cast<ParticleTikTakEffectBehavior*>(emitter.getBehaviour());
}

} // namespace

// The line's ends are world coordinates while start is relative to the emitter: 8 - 10 = -2 and 12
// - 10 = 2. The particles exist with their start before the first update, but are not yet marked
// as placed.
TEST(TikTakBurst, ParticlesStartOnTheLineAndThePushSignPicksTheDirection)
{
    const struct
    {
        const char* name;
        float speed;
        // The sign of the first frame's move along y of the emitter frame.
        float ySign;
    } cases[] = {
        {"positive speed, down the screen", 30.0f, -1.0f},
        {"negative speed, up the screen", -30.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        seedRandom(3);
        // The line runs from world x 8 to 12 with the emitter at x 10.
        auto emitter = sprayAt(sprayOf(8.0f, 12.0f, c.speed), 16, 10.0f, 20.0f);
        const auto& particles = burstOf(*emitter).getParticles();
        ASSERT_EQ(particles.size(), 16u);
        for (const TikTakParticle& p : particles) {
            EXPECT_GE(p.start.getX(), -2.0f);
            EXPECT_LE(p.start.getX(), 2.0f);
            EXPECT_EQ(p.start.getY(), 0.0f);
            EXPECT_FALSE(p.placed);
        }
        emitter->update(kFrame);
        const ParticleArrays& a = emitter->getArrays();
        for (uint32_t i = 0; i < a.count; ++i) {
            SCOPED_TRACE(i);
            // The push has no sideways part, so x must equal the start exactly. Multiplying y by
            // the expected sign lets one check serve both directions. Size and opacity travel in z
            // and w of the colour.
            EXPECT_EQ(a.positions[i].getX(), particles[i].start.getX());
            EXPECT_GT(c.ySign * a.positions[i].getY(), 0.0f);
            EXPECT_EQ(a.colours[i].getZ(), 2.0f);
            EXPECT_EQ(a.colours[i].getW(), 1.0f);
        }
    }
}

TEST(TikTakBurst, TheSideAtTheLineTurnsGravityAndSolidCellsBounce)
{
    // At rest, the particles fall by the side of the split at their line: down the screen on side 1
    // (the upright world), up elsewhere.
    for (const int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        FakeLevel level;
        // The lambda ignores the coordinates, so the side is the same wherever the burst asks.
        level.tileKind = [side](float, float) { return side; };
        auto emitter = sprayAt(sprayOf(10.0f, 10.0f, 0.0f), 2, 10.5f, 20.5f);
        emitter->update(kFrame);
        EXPECT_EQ(burstOf(*emitter).getTileKind(), side);
        const float v = burstOf(*emitter).getParticles()[0].velocity.getY();
        // Without a launch speed the velocity after one frame is gravity alone: 15 / 60 = 0.25
        // units a second, negative on side 1 because emitter y points up.
        EXPECT_FLOAT_EQ(v, (side == 1 ? -15.0f : 15.0f) * kFrame);
    }

    // Launched down at 120 units a second into the solid cell under it: the move is refused and the
    // velocity turned up.
    FakeLevel level;
    level.solid.insert({10, 21});
    auto emitter = sprayAt(sprayOf(10.5f, 10.5f, 120.0f), 1, 10.5f, 20.5f);
    emitter->update(kFrame);
    // A refused step is not taken in part, so y stays at exactly 0; a positive velocity is upward
    // here.
    EXPECT_EQ(emitter->getArrays().positions[0].getY(), 0.0f);
    EXPECT_GT(burstOf(*emitter).getParticles()[0].velocity.getY(), 0.0f);
}

TEST(TikTakBurst, FinishesInTheFrameTheLastParticleDies)
{
    FakeLevel level;
    seedRandom(11);
    TikTakParameters p = sprayOf(0.0f, 4.0f, 10.0f);
    // The drawn lives differ, so particles die in different frames and the end depends on the
    // longest life.
    p.lifetime = Range<float>(0.05f, 0.5f);
    auto emitter = sprayAt(p, 20, 2.0f, 10.0f);
    const auto& particles = burstOf(*emitter).getParticles();
    // The frames the longest life lasts, counted down as the burst does.
    int lastFrame = 0;
    for (const TikTakParticle& q : particles) {
        int n = 0;
        // Subtracting frame by frame repeats the burst's rounding. A life of 0.05 s is about three
        // frames, and a division could come out one frame off.
        for (float life = q.lifetime; life > 0.0f; life -= kFrame) {
            ++n;
        }
        lastFrame = std::max(lastFrame, n);
    }
    int frames = 0;
    EXPECT_FALSE(burstOf(*emitter).isFinished());
    // The longest possible life, 0.5 s, is about 30 frames; the limit of 100 just keeps a burst
    // that does not finish from hanging the test.
    while (!burstOf(*emitter).isFinished() && frames < 100) {
        emitter->update(kFrame);
        ++frames;
        int32_t alive = 0;
        for (const TikTakParticle& q : particles) {
            // lifetime keeps the drawn value while life counts down, and a particle is alive while
            // life is above zero.
            alive += q.life > 0.0f;
        }
        EXPECT_EQ(burstOf(*emitter).getLiveCount(), alive) << frames;
    }
    EXPECT_EQ(frames, lastFrame);
    // A dead particle keeps its last colour.
    const Vector4 last = emitter->getArrays().colours[0];
    // Particle 0 is dead by now and last is a copy, so one more update would reveal a burst that
    // still writes to it.
    emitter->update(kFrame);
    EXPECT_EQ(emitter->getArrays().colours[0].getW(), last.getW());
}

namespace {

// The factory is built with the manager's address, so the manager has to be declared before it.
class TikTakFactory : public testing::Test
{
protected:
    // The range of launch speeds the burst drew, from its velocities (speed = −velocity y).
    void expectSpeeds(ParticleEmitter* emitter, float lo, float hi)
    {
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_NE(emitter, nullptr);
        // The two start values are swapped extremes, so the first particle replaces both.
        float seenLo = std::numeric_limits<float>::max();
        float seenHi = -seenLo;
        for (const TikTakParticle& p : burstOf(*emitter).getParticles()) {
            seenLo = std::fmin(seenLo, -p.velocity.getY());
            seenHi = std::fmax(seenHi, -p.velocity.getY());
        }
        // For the range 2 to 20 the slowest draw must lie between 2 and 5.6 and the fastest
        // between 16.4 and 20, which catches a range that is too narrow as well as one too wide.
        EXPECT_GE(seenLo, lo);
        EXPECT_LE(seenHi, hi);
        // Fifty draws spread over most of the range.
        EXPECT_LT(seenLo, lo + (hi - lo) * 0.2f);
        EXPECT_GT(seenHi, hi - (hi - lo) * 0.2f);
    }

    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory{&manager};
};

} // namespace

// Speeds run from 0.02 to 0.2 of the force, so 100 gives 2 to 20. A force of -100 gives -2 and
// -20, which have to be swapped to keep the lower end first. The attempted jump takes a side
// instead of a force, and side -1 gives the range that a force of -50 would.
TEST_F(TikTakFactory, ForcesGiveSpeedRangesInOrderAndTheCreatorsTheirCells)
{
    const struct
    {
        const char* name;
        std::function<ParticleEmitter*(ParticleFactory&)> create;
        float lo;
        float hi;
        int32_t column;
        int32_t row;
    } cases[] = {
        {"force 100", [](ParticleFactory& f) { return f.createTikTakEffect(5, 9, 3, 7, 100.0f); }, 2, 20, 4,
         3},
        {"force -100 swaps", [](ParticleFactory& f) { return f.createTikTakEffect(5, 9, 3, 7, -100.0f); },
         -20, -2, 4, 3},
        {"landing on a gate, in its cell",
         [](ParticleFactory& f) { return f.createLandingTikTak(5, 9, 3, 7, 10, 1, 50.0f); }, 1, 10, 10, 1},
        {"attempted jump, side -1",
         [](ParticleFactory& f) { return f.createAttemptJumpTikTak(5, 9, 3, 7, -1.0f); }, -10, -1, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing deletes the emitter of the previous case, so the count is 1 again and no
        // emitter pointer may be kept across cases.
        manager.clear();
        seedRandom(5);
        ParticleEmitter* emitter = c.create(factory);
        ASSERT_EQ(manager.getEmitters().size(), 1u);
        ASSERT_EQ(emitter, manager.getEmitters()[0]);
        EXPECT_EQ(emitter->getParticleCount(), 50u);
        EXPECT_EQ(emitter->getTextureName(), "particle");
        EXPECT_EQ(emitter->getPaletteColumn(), c.column);
        EXPECT_EQ(emitter->getPaletteRow(), c.row);
        EXPECT_EQ(emitter->getTranslation().getX(), 5.0f);
        EXPECT_EQ(emitter->getTranslation().getY(), -9.0f);
        expectSpeeds(emitter, c.lo, c.hi);
        for (const TikTakParticle& p : burstOf(*emitter).getParticles()) {
            // The line from 3 to 7 around the emitter at 5.
            EXPECT_GE(p.start.getX(), -2.0f);
            EXPECT_LE(p.start.getX(), 2.0f);
        }
    }
}

// The calls spoil a force, a line end, a y and a side in turn. One bad value is enough for a null
// result, and no half-built emitter may stay in the manager.
TEST_F(TikTakFactory, MessagesWithValuesThatAreNotFiniteBuildNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    EXPECT_EQ(factory.createTikTakEffect(1, 2, 0, 4, nan), nullptr);
    EXPECT_EQ(factory.createTikTakEffect(1, 2, -inf, 4, 80), nullptr);
    EXPECT_EQ(factory.createLandingTikTak(1, nan, 0, 4, 4, 3, 80), nullptr);
    EXPECT_EQ(factory.createAttemptJumpTikTak(1, 2, 0, 4, inf), nullptr);
    EXPECT_TRUE(manager.getEmitters().empty());

    // The tiktak message builds the effect of the tiktak at its position.
    TikTakParticlePacket packet;
    packet.kind = 2;
    packet.position = Vector2(6.0f, 3.0f);
    packet.leftX = 4.0f;
    packet.rightX = 8.0f;
    packet.force = 60.0f;
    factory.createFromPacket(packet);
    ASSERT_EQ(manager.getEmitters().size(), 1u);
    // The manager hands out plain emitters, so the dynamic cast is what proves that the packet led
    // to this burst.
    EXPECT_NE(dynamic_cast<ParticleTikTakEffectBehavior*>(manager.getEmitters()[0]->getBehaviour()), nullptr);
    EXPECT_EQ(manager.getEmitters()[0]->getTranslation().getX(), 6.0f);
    // The packet path refuses a bad force as the direct calls do: the count stays at the 1 left by
    // the valid message.
    packet.force = nan;
    factory.createFromPacket(packet);
    EXPECT_EQ(manager.getEmitters().size(), 1u);
}
