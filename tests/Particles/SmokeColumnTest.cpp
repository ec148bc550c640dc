/*
 * Exercises smoke columns at three levels: the behaviour on its own, attached to an emitter, and
 * built by the factory inside a manager. Most tests pin the parameter ranges to single values,
 * attach the behaviour to an emitter, step it with update and then compare the puffs' own state
 * with the position and colour arrays the emitter exposes. A column restarts its puffs until
 * stopRestarting is called; after that, waiting puffs are dropped and the column finishes when the
 * last live one dies. Nearly every test sets up a FakeLevel before the emitter or factory, since
 * the side of the level decides which way puffs leave.
 */
#include "ParticleTestSupport.h"
#include "../support/ConstantOverride.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleSmokeBehavior.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using ParticleTest::FakeLevel;
using TestSupport::ConstantOverride;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr float kPi = 3.14159265358979f;

// Puffs of one lifetime, size and rising speed from a source at world (40, 20).
SmokeParameters plainSmoke(float lifetime, float spread = 0.0f, float speed = 3.0f)
{
    // Giving each range a single value leaves no scatter in life, size or speed, so the tests can
    // name exact results such as a launch speed of 3.
    SmokeParameters p;
    p.source = Vector2(40.0f, 20.0f);
    p.lifetime = Range<float>(lifetime);
    p.size = Range<float>(4.0f);
    p.speed = Range<float>(speed);
    p.spread = spread;
    return p;
}

// An emitter without a scene standing on the source, as the creator places it.
std::unique_ptr<ParticleEmitter> columnOf(const SmokeParameters& parameters, uint32_t count)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 0, 0);
    // World y grows downwards and the emitter's y upwards, hence the minus sign. With the emitter
    // on the source, a puff's source is relative to it and reads 0 in y.
    emitter->setPosition(Vector3(parameters.source.x, -parameters.source.y, 8.0f));
    emitter->setBehaviour(new ParticleSmokeBehavior(parameters));
    return emitter;
}

// The cast is unchecked, so the emitter must carry a ParticleSmokeBehavior, as those from columnOf
// and createSmoke do.
ParticleSmokeBehavior& smokeOf(ParticleEmitter& emitter)
{
    return *static_cast<ParticleSmokeBehavior*>(emitter.getBehaviour());
}

// Reads the lives of the puffs themselves instead of the behaviour's count, which gives the finish
// test a second opinion to hold isFinished against.
bool anyLive(const ParticleSmokeBehavior& smoke)
{
    for (const SmokeParticle& p : smoke.getParticles()) {
        if (p.life > 0.0f) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(SmokeColumn, PuffsLeaveUpwardsExceptFromTheUpSideOfTheSplit)
{
    struct Case
    {
        const char* name;
        int32_t sideAtSource;
        bool rises;
    };
    const Case cases[] = {{"down side", 1, true}, {"up side", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        level.tileKind = [&](float, float) { return c.sideAtSource; };
        seedRandom(3);
        auto emitter = columnOf(plainSmoke(4.0f), 12);
        // One frame has to run before the checks, which expect all 12 puffs to be started by then,
        // including those whose delay has not run out.
        emitter->update(0.02f);
        for (const SmokeParticle& p : smokeOf(*emitter).getParticles()) {
            ASSERT_TRUE(p.started);
            EXPECT_EQ(p.velocity.getY() > 0.0f, c.rises);
            // Between 45° and 135° from the horizontal, either way up.
            EXPECT_GE(std::fabs(p.velocity.getY()), std::fabs(p.velocity.getX()) - 1e-4f);
            // The length is the fixed speed of plainSmoke. At exactly 45° both components are 3 /
            // √2 ≈ 2.121, so the check above needs its small tolerance for rounding.
            EXPECT_NEAR(length(p.velocity), 3.0f, 1e-4f);
        }
    }
}

// A negative spread counts as zero: for −1 the bounds become max(−1, 0) = 0, and all 32 sources
// must share x = 0.
TEST(SmokeColumn, SpreadScattersTheSourcesAndZeroKeepsOneX)
{
    FakeLevel level;
    seedRandom(5);
    for (const float spread : {0.0f, -1.0f, 2.0f}) {
        SCOPED_TRACE(spread);
        auto emitter = columnOf(plainSmoke(4.0f, spread), 32);
        std::set<float> xs;
        // No update has run yet, so the sources must already be in place once the behaviour is
        // attached.
        for (const SmokeParticle& p : smokeOf(*emitter).getParticles()) {
            xs.insert(p.source.getX());
            EXPECT_GE(p.source.getX(), -std::max(spread, 0.0f));
            EXPECT_LE(p.source.getX(), std::max(spread, 0.0f));
            // The creator's emitter stands on the source: the source is its origin in y.
            EXPECT_EQ(p.source.getY(), 0.0f);
        }
        if (spread > 0.0f) {
            EXPECT_GT(xs.size(), 1u);
        } else {
            // A set holds equal values once, and −0 equals 0, so a source at negative zero does
            // not break this comparison.
            EXPECT_EQ(xs, std::set<float>{0.0f});
        }
    }
}

TEST(SmokeColumn, EvenPuffsLieInFrontAndOddOnesBehind)
{
    struct Case
    {
        int32_t minDepth;
        int32_t maxDepth;
        float evenZ;
        float oddZ;
    };
    // The last pair has its minimum above its maximum, and the two sides then swap: even puffs are
    // expected behind at −6 and odd ones in front at 2.
    const Case cases[] = {{0, 4, 3.0f, -7.0f}, {1, 2, 2.0f, -5.0f}, {3, 1, -6.0f, 2.0f}};
    FakeLevel level;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minDepth << ".." << c.maxDepth);
        // Both overrides are created before the column and live until its depths are checked, so
        // they cover reads at attachment as well as during the update.
        ConstantOverride<int32_t> low(PARTICLE_SMOKE_MIN_DEPTH, c.minDepth);
        ConstantOverride<int32_t> high(PARTICLE_SMOKE_MAX_DEPTH, c.maxDepth);
        auto emitter = columnOf(plainSmoke(4.0f), 6);
        emitter->update(0.02f);
        const ParticleArrays& arrays = emitter->getArrays();
        for (uint32_t i = 0; i < arrays.count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(arrays.positions[i].getZ(), i % 2 == 0 ? c.evenZ : c.oddZ);
        }
    }
}

// The sway is a product with sin(time × time scale): none at time 0 and at multiples of π.
TEST(SmokeColumn, SwayVanishesWhereTheTimeIsAMultipleOfPi)
{
    struct Case
    {
        const char* name;
        float lifetime;
        std::vector<float> frames;
        bool swayed;
    };
    // The frames add up to the time under test: 64π + π = 65π, where the sine is 0, and 64π + π/2
    // = 64.5π, where it is 1. The first frame of about 201 s is twice the lifetime of 100 s, long
    // enough for the start delays to run out. The case at time 0 advances nothing, so it uses a
    // zero lifetime to have no puff waiting.
    const Case cases[] = {
        {"time 0", 0.0f, {0.0f}, false},
        {"65 pi", 100.0f, {64.0f * kPi, kPi}, false},
        {"64.5 pi", 100.0f, {64.0f * kPi, kPi / 2.0f}, true},
    };
    FakeLevel level;
    // Equal minimum and maximum fix the time scale at 1, which makes the angle of the sine the
    // elapsed time itself.
    ConstantOverride<float> scaleLow(PARTICLE_SMOKE_SINE_MIN_TIME_SCALAR, 1.0f);
    ConstantOverride<float> scaleHigh(PARTICLE_SMOKE_SINE_MAX_TIME_SCALAR, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedRandom(9);
        auto emitter = columnOf(plainSmoke(c.lifetime), 8);
        for (const float dt : c.frames) {
            emitter->update(dt);
        }
        const ParticleArrays& arrays = emitter->getArrays();
        const auto& particles = smokeOf(*emitter).getParticles();
        float largest = 0.0f;
        for (uint32_t i = 0; i < arrays.count; ++i) {
            // A waiting puff would show no sway for the wrong reason, so the comparison only
            // counts once the delays are over.
            ASSERT_LE(particles[i].delay, 0.0f);
            // The sway is present in the drawn position but not in the puff's own, so their
            // difference in x isolates it. Taking the largest bounds all puffs in the cases
            // without sway, while the swayed case needs just one puff clearly off its path.
            largest = std::max(largest, std::fabs(arrays.positions[i].getX() - particles[i].position.getX()));
        }
        if (c.swayed) {
            EXPECT_GT(largest, 0.05f);
        } else {
            // Not exactly zero, because 65π is rounded as a float and its sine is merely tiny.
            EXPECT_LT(largest, 1e-3f);
        }
    }
}

TEST(SmokeColumn, AlphaFallsLinearlyFromDenseToThinWhateverTheFadePercentage)
{
    struct Case
    {
        float life;
        float fadePercent;
        float alpha;
    };
    // The expected alpha is 0.01 + 0.49 × life / 8: a life of 4 gives 0.01 + 0.245 = 0.255 at 50%
    // and at 90% alike, and 2 gives 0.1325. A life below zero is held at the thin end, 0.01,
    // instead of going on down to −0.05.
    const Case cases[] = {{8.0f, 50.0f, 0.5f},   {4.0f, 50.0f, 0.255f}, {4.0f, 90.0f, 0.255f},
                          {2.0f, 0.0f, 0.1325f}, {0.0f, 50.0f, 0.01f},  {-1.0f, 50.0f, 0.01f}};
    ParticleSmokeBehavior smoke(plainSmoke(8.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.life << " of 8, " << c.fadePercent << "%");
        // Alpha starts at 1, which none of the cases expects, so a call that left the colour alone
        // would fail them all.
        Vector4 colour(0.0f, 0.0f, 0.0f, 1.0f);
        smoke.applyLifeFade(&colour, c.life, 8.0f, c.fadePercent);
        EXPECT_NEAR(colour.getW(), c.alpha, 1e-6f);
    }
}

TEST(SmokeColumn, CyclesUntilStoppedThenDropsWaitingPuffsAndFinishesWithItsLastPuff)
{
    FakeLevel level;
    seedRandom(21);
    const float dt = 0.05f;
    auto emitter = columnOf(plainSmoke(1.0f), 16);
    ParticleSmokeBehavior& smoke = smokeOf(*emitter);
    // Ten lifetimes of restarting never finish the column.
    for (int frame = 0; frame < 200; ++frame) {
        emitter->update(dt);
        ASSERT_FALSE(smoke.isFinished());
    }
    EXPECT_EQ(smoke.getParticleCount(), 16);

    // A fresh column has its puffs still waiting: they are dropped in the next frame.
    auto fresh = columnOf(plainSmoke(1.0f), 16);
    ParticleSmokeBehavior& freshSmoke = smokeOf(*fresh);
    fresh->update(dt);
    // Waiting puffs have to be counted before the next update, because dropping them clears the
    // delay that identifies them.
    int32_t waiting = 0;
    for (const SmokeParticle& p : freshSmoke.getParticles()) {
        waiting += p.delay > 0.0f ? 1 : 0;
    }
    ASSERT_GT(waiting, 0);
    freshSmoke.stopRestarting();
    fresh->update(dt);
    // The equality is exact, so a puff whose delay would have ended in this very frame must be
    // dropped too instead of starting. The live puffs cannot disturb the count: only 0.1 s of
    // their 1 s has passed.
    EXPECT_EQ(freshSmoke.getParticleCount(), 16 - waiting);
    for (uint32_t i = 0; i < 16; ++i) {
        // Delay and life both at zero mark a dropped puff. In the frame of its drop it is fully
        // invisible, at 0 and not at the thinnest density.
        if (freshSmoke.getParticles()[i].delay == 0.0f && freshSmoke.getParticles()[i].life == 0.0f) {
            EXPECT_EQ(fresh->getArrays().colours[i].getW(), 0.0f);
        }
    }

    // The cycling column runs down: finished exactly in the frame its last live puff dies.
    smoke.stopRestarting();
    int frames = 0;
    // The limit of 100 frames, or 5 s, is five lifetimes; a column that never finished would fail
    // the check after the loop instead of hanging the test.
    while (!smoke.isFinished() && frames < 100) {
        emitter->update(dt);
        ++frames;
        // Compared in every frame and in both directions, so finishing a frame early fails just as
        // finishing a frame late does.
        EXPECT_EQ(smoke.isFinished(), !anyLive(smoke));
    }
    EXPECT_TRUE(smoke.isFinished());
    EXPECT_FALSE(smoke.isRestarting());
    EXPECT_EQ(smoke.getParticleCount(), 0);
    // A dropped puff drifts on at the thinnest alpha until the column goes.
    emitter->update(dt);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(emitter->getArrays().colours[i].getW(), PARTICLE_SMOKE_DENSITY_MIN, 1e-6f);
    }
}

TEST(SmokeColumn, ColumnWithoutPuffsIsFinishedOnceAttached)
{
    // A behaviour that has not been attached has no puffs either, yet must not report itself
    // finished. Only attaching it to an emitter of zero puffs does that, without an update.
    ParticleSmokeBehavior smoke(plainSmoke(1.0f));
    EXPECT_FALSE(smoke.isFinished());
    auto emitter = std::make_unique<ParticleEmitter>(0, "particle", 0, 0);
    emitter->setBehaviour(new ParticleSmokeBehavior(plainSmoke(1.0f)));
    EXPECT_TRUE(emitter->getBehaviour()->isFinished());
}

TEST(SmokeColumn, CreatorBuildsTheColumnAndRefusesBadMessageValues)
{
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory(&manager);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        int32_t count;
        float spread;
        float x;
        int32_t builtCount;
    };
    // A built count of −1 stands for a refused message, where the creator returns null. A count
    // that is too large is not refused but lowered to 4096.
    const Case cases[] = {
        {"plain", 30, 2.0f, 12.0f, 30},           {"capped", 100000, 2.0f, 12.0f, 4096},
        {"negative count", -1, 2.0f, 12.0f, -1},  {"spread not finite", 30, nan, 12.0f, -1},
        {"source not finite", 30, 2.0f, nan, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleEmitter* emitter = factory.createSmoke(c.x, 7.0f, c.count, c.spread, 2.0f, 10.0f);
        if (c.builtCount < 0) {
            EXPECT_EQ(emitter, nullptr);
            continue;
        }
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->getParticleCount(), uint32_t(c.builtCount));
        EXPECT_EQ(emitter->getTextureName(), PARTICLE_SMOKE_TEXTURE);
        EXPECT_EQ(emitter->getPaletteColumn(), PALETTES_COORDINATE_SPLIT_X);
        EXPECT_EQ(emitter->getPaletteRow(), PALETTES_COORDINATE_SPLIT_Y);
        const SmokeParameters& p = smokeOf(*emitter).getParameters();
        // The parameters keep the source in world coordinates, with y not negated.
        EXPECT_EQ(p.source, Vector2(c.x, 7.0f));
        EXPECT_EQ(p.lifetime.min, 2.0f);
        EXPECT_EQ(p.lifetime.max, 10.0f);
        EXPECT_EQ(p.size.min, PARTICLE_SMOKE_MIN_SIZE);
        EXPECT_EQ(p.size.max, PARTICLE_SMOKE_MAX_SIZE);
        EXPECT_EQ(p.speed.max, PARTICLE_SMOKE_MAX_VELOCITY);
        EXPECT_EQ(p.spread, c.spread);
        // Removal comes last because p refers to parameters held by this emitter's behaviour.
        // Refused cases skip it, having built nothing.
        manager.remove(emitter);
    }
}

TEST(SmokeColumn, ManagerDeletesAStoppedColumnOnceItHasRunDown)
{
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory(&manager);
    ParticleEmitter* emitter = factory.createSmoke(30.0f, 10.0f, 10, 1.0f, 0.5f, 1.0f);
    ASSERT_NE(emitter, nullptr);
    // These 60 frames make 3 s, three times the longest lifetime of 1 s, so the column survives
    // here only because it keeps restarting.
    for (int frame = 0; frame < 60; ++frame) {
        manager.update(0.05f);
    }
    ASSERT_EQ(manager.getEmitters().size(), 1u);
    // The pointer may still be used, as the assertion above has just shown that the manager holds
    // the emitter. From here on the manager may delete it, so the loop asks the manager alone.
    smokeOf(*emitter).stopRestarting();
    int frames = 0;
    while (!manager.getEmitters().empty() && frames < 100) {
        manager.update(0.05f);
        ++frames;
    }
    EXPECT_TRUE(manager.getEmitters().empty());
    // A puff has at most 1 s left when the column is stopped, which is 20 frames of 0.05 s; the
    // bound leaves one more.
    EXPECT_LE(frames, 21);
}
