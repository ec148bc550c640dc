/*
 * Checks how the motes of a level area start, move, fade and end, and how area data turns into
 * emitters. The motion tests build an emitter with moteAt and motesOf, then call the behaviour
 * directly through motesIn or run updates and read positions, colours and particle state back. The
 * fakes are never handed to the emitter: one that is alive answers for the level or client, so a
 * test sets the side of the split and the solid cells before it makes motes. The factory tests
 * share a fixture and inspect its manager's emitters.
 */
#include "ParticleTestSupport.h"

#include "Particles/LevelParticleDispatch.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/RegionParticleBehavior.h"

#include "Levels/LevelParticles.h"

#include "Presentation/Camera.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using ParticleTest::FakeClient;
using ParticleTest::FakeLevel;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// The frame length the friction figures in these tests are given for; a frame twice as long
// squares them.
constexpr float kFrame = 1.0f / 60.0f;

// Motes of one cell's corner, at once, a second of life, no gravity, at depth 1, unless a test changes
// them.
RegionParticleParameters moteAt(int32_t x, int32_t y)
{
    // Ranges built from one value leave nothing to chance, so a test can foretell a mote's life,
    // speed and depth. Of the ranges set here only the size is still drawn, between 3 and 6.
    RegionParticleParameters p;
    p.lifetime = Range<float>(1.0f);
    p.size = Range<float>(3.0f, 6.0f);
    p.speed = Range<float>(0.0f);
    p.reappearance = Range<float>(0.0f);
    p.depth = Range<float>(1.0f);
    // Equal edges make an area without extent, so the mote starts exactly on the cell's top left
    // corner and its local start x and y are 0.
    p.area.left = p.area.right = x;
    p.area.top = p.area.bottom = y;
    // Both are percentages of the life that remains: the fade in runs from 100 down to 90, the
    // fade out from 50 down to 0.
    p.fadeInPercent = 90.0f;
    p.fadeOutPercent = 50.0f;
    return p;
}

// An emitter at the area's top left, as the creators place it.
std::unique_ptr<ParticleEmitter> motesOf(const RegionParticleParameters& p, uint32_t count, bool parallax)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 23, 4);
    // World y grows downward and the emitter's y upward, so the row is negated: world (10, 20)
    // becomes (10, -20).
    emitter->setPosition(Vector3(float(p.area.left), -float(p.area.top), 8.0f));
    // The motes exist once the behaviour is set, and tests read their start velocity before any
    // update. That velocity depends on the side of the split, so the level's answer has to be in
    // place before this call.
    emitter->setBehaviour(new RegionParticleBehavior(p, parallax));
    return emitter;
}

// The cast is unchecked, so this fits only emitters that run a RegionParticleBehavior, whether
// they come from motesOf or from the factory.
RegionParticleBehavior& motesIn(ParticleEmitter& emitter)
{
    return *static_cast<RegionParticleBehavior*>(emitter.getBehaviour());
}

} // namespace

TEST(RegionParticles, ParallaxGrowsWithDepthAndShrinksWithTheZoomValue)
{
    // The values fit (depth - 1) / (depth + 2): depth 4 gives 3 / 6 = 0.5 and depth 7 gives 6 / 9.
    // Depth 0.5 would come out at -0.2, a mote moving against the camera, and is held at 0.
    const struct
    {
        float depth;
        float factor;
    } factors[] = {{0.5f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.25f}, {4.0f, 0.5f}, {7.0f, 2.0f / 3.0f}};
    for (const auto& c : factors) {
        SCOPED_TRACE(c.depth);
        EXPECT_FLOAT_EQ(RegionParticleBehavior::parallaxOf(c.depth), c.factor);
    }

    // The share of the camera's distance a mote follows in one frame, from a start at world x 10.
    const struct
    {
        const char* name;
        float depth;
        float zoom;
        bool parallax;
        float share;
    } cases[] = {
        {"depth 1 stays", 1.0f, 240.0f, true, 0.0f},
        {"depth 4 at the default zoom: half", 4.0f, 240.0f, true, 0.5f},
        {"depth 4 at zoom 480: k 0.75", 4.0f, 480.0f, true, 0.375f},
        {"depth 2 at zoom 120: k 1.5", 2.0f, 120.0f, true, 0.375f},
        {"without parallax", 4.0f, 240.0f, false, 0.0f},
    };
    // The share is the depth's factor times the zoom's k, which is 1 at zoom 240. Depth 2 at zoom
    // 120 gives 0.25 × 1.5 = 0.375, the same as depth 4 at zoom 480 with 0.5 × 0.75.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        FakeClient client;
        Camera camera;
        camera.setZoom(c.zoom);
        camera.setPosition(Vector2(30.0f, 20.0f));
        client.camera = &camera;
        RegionParticleParameters p = moteAt(10, 20);
        p.depth = Range<float>(c.depth);
        auto emitter = motesOf(p, 1, c.parallax);
        emitter->update(kFrame);
        // The camera stands 20 units to the right of the start, so a share of 0.5 puts the mote at
        // local x 10.
        EXPECT_NEAR(emitter->getArrays().positions[0].getX(), 20.0f * c.share, 1e-4f);
        EXPECT_FLOAT_EQ(emitter->getArrays().positions[0].getZ(), -c.depth);
    }
}

TEST(RegionParticles, TheSideOfTheSplitTurnsTheStartSpeedAndTheGravity)
{
    // The speed value is negated on side 1: -3 starts as +3 there, but stays -3 on sides 0 and 2.
    const struct
    {
        int32_t side;
        float velocity;
    } cases[] = {{1, 3.0f}, {0, -3.0f}, {2, -3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        FakeLevel level;
        level.tileKind = [&c](float, float) { return c.side; };
        RegionParticleParameters p = moteAt(10, 20);
        p.speed = Range<float>(-3.0f);
        auto emitter = motesOf(p, 1, false);
        EXPECT_FLOAT_EQ(motesIn(*emitter).getParticles()[0].velocity.getY(), c.velocity);
        // Gravity pulls by the same side: a positive value up the emitter frame on side 1.
        p.speed = Range<float>(0.0f);
        p.gravity = 6.0f;
        auto still = motesOf(p, 1, false);
        Vector3 v(0.0f, 0.0f, 0.0f);
        (void)motesIn(*still).integrateRegion(v, kFrame, c.side, Vector3(0.0f, 0.0f, 0.0f), 3.0f);
        // From rest, one frame on side 1 gives 6 / 60 = 0.1. The friction of 0.97 for size 3 does
        // not touch speed gained in the same frame, or 0.097 would be left.
        EXPECT_FLOAT_EQ(v.getY(), (c.side == 1 ? 6.0f : -6.0f) * kFrame);
    }
}

TEST(RegionParticles, LargerMotesKeepTheirSpeedLonger)
{
    FakeLevel level;
    auto emitter = motesOf(moteAt(10, 20), 1, false);
    // Friction rises from 0.97 at size 3 to 0.99 at size 6, with 4.5 halfway at 0.98. Sizes 1 and
    // 9 lie outside that span and take the value of the nearer end.
    const struct
    {
        float frictionSize;
        float friction;
    } cases[] = {{3.0f, 0.97f}, {4.5f, 0.98f}, {6.0f, 0.99f}, {1.0f, 0.97f}, {9.0f, 0.99f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frictionSize);
        Vector3 v(0.0f, 10.0f, 0.0f);
        const Vector3 moved =
            motesIn(*emitter).integrateRegion(v, kFrame, 1, Vector3(1.0f, 2.0f, -1.0f), c.frictionSize);
        // The step uses the speed after friction: for size 4.5 the mote moves by 9.8 / 60, not 10
        // / 60.
        EXPECT_NEAR(v.getY(), 10.0f * c.friction, 1e-5f);
        EXPECT_NEAR(moved.getY(), 2.0f + v.getY() * kFrame, 1e-6f);
        Vector3 twice(0.0f, 10.0f, 0.0f);
        (void)motesIn(*emitter).integrateRegion(twice, 2.0f * kFrame, 1, Vector3(0.0f, 0.0f, 0.0f),
                                                c.frictionSize);
        // One frame of double length has to brake like two single ones, or the motion would depend
        // on the frame rate: with 0.98, a speed of 10 becomes 9.604.
        EXPECT_NEAR(twice.getY(), 10.0f * c.friction * c.friction, 1e-4f);
    }
}

// In play a mote keeps its friction for the frame length it last had; a frame of another length
// takes that length's friction, as integrateRegion gives it.
TEST(RegionParticles, AMoteInPlayTakesTheFrictionOfEachFramesLength)
{
    FakeLevel level;
    level.tileKind = [](float, float) { return 1; };
    RegionParticleParameters p = moteAt(10, 20);
    p.size = Range<float>(4.5f);
    p.speed = Range<float>(-50.0f);
    p.gravity = 6.0f;
    auto emitter = motesOf(p, 1, false);
    RegionParticleBehavior& motes = motesIn(*emitter);
    // Two equal frames come first so that a kept friction is used again; then each length differs
    // from the one before and forces a new one. Together they last 5.5 / 60 s, well inside the
    // life of one second, so no restart replaces the velocity.
    for (const float frame : {kFrame, kFrame, 2.0f * kFrame, kFrame, 0.5f * kFrame}) {
        SCOPED_TRACE(frame);
        // A copy, because integrateRegion changes its argument in place and the update below has
        // to start from the mote's untouched velocity.
        Vector3 expected = motes.getParticles()[0].velocity;
        (void)motes.integrateRegion(expected, frame, 1, Vector3(0.0f, 0.0f, 0.0f), 4.5f);
        emitter->update(frame);
        EXPECT_FLOAT_EQ(motes.getParticles()[0].velocity.getY(), expected.getY());
    }
}

TEST(RegionParticles, FloorsBounceAMoteAndWallsEndItsLife)
{
    // Falling at 120 units a second from the top of cell (5, 5) onto the solid cell under it.
    {
        FakeLevel level;
        level.tileKind = [](float, float) { return 0; };
        level.solid.insert({5, 6});
        RegionParticleParameters p = moteAt(5, 5);
        p.speed = Range<float>(60.0f);
        auto emitter = motesOf(p, 1, false);
        // Away from side 1 a positive speed value goes up the emitter frame.
        ASSERT_FLOAT_EQ(motesIn(*emitter).getParticles()[0].velocity.getY(), 60.0f);
        // A frame's step is 120 / 60 = 2 units, from y 5 to y 7, which is already past row 6. The
        // floor is therefore found only if the whole path is looked at and not just its end.
        p.speed = Range<float>(-120.0f);
        emitter = motesOf(p, 1, false);
        emitter->update(kFrame);
        const RegionParticle& mote = motesIn(*emitter).getParticles()[0];
        // The step into the floor is dropped as a whole: the mote is still at its start while its
        // velocity already points up.
        EXPECT_EQ(emitter->getArrays().positions[0].getY(), 0.0f);
        EXPECT_GT(mote.velocity.getY(), 0.0f);
        EXPECT_NEAR(mote.life, 1.0f - kFrame, 1e-6f);
    }
    // Carried right by the camera into the solid cell beside it.
    {
        FakeLevel level;
        FakeClient client;
        Camera camera;
        camera.setZoom(240.0f);
        camera.setPosition(Vector2(100.0f, 5.0f));
        client.camera = &camera;
        // The camera is 95 units to the right and depth 4 follows half of that, so the mote is
        // pushed 47.5 units in x, straight through this cell.
        level.solid.insert({6, 5});
        RegionParticleParameters p = moteAt(5, 5);
        p.depth = Range<float>(4.0f);
        auto emitter = motesOf(p, 1, true);
        emitter->update(kFrame);
        // A wall sets the life to exactly 0 and leaves the mote in its slot; the alpha of 0 hides
        // it in the same frame.
        EXPECT_EQ(motesIn(*emitter).getParticles()[0].life, 0.0f);
        EXPECT_EQ(emitter->getArrays().positions[0].getX(), 0.0f);
        EXPECT_EQ(emitter->getArrays().colours[0].getW(), 0.0f);
        // Still pushed into the wall, its life goes below 0 on the next update, and the one after
        // starts it again.
        emitter->update(kFrame);
        EXPECT_LT(motesIn(*emitter).getParticles()[0].life, 0.0f);
        emitter->update(kFrame);
        EXPECT_EQ(motesIn(*emitter).getParticles()[0].life, 1.0f);
        EXPECT_FALSE(motesIn(*emitter).getParticles()[0].placed);
        EXPECT_FALSE(motesIn(*emitter).isFinished());
    }
}

TEST(RegionParticles, MotesFadeInOverTheFirstTenthAndWaitInvisibly)
{
    FakeLevel level;
    auto emitter = motesOf(moteAt(10, 20), 1, false);
    RegionParticleBehavior& motes = motesIn(*emitter);
    // Here r is the remaining life divided by the lifetime. Above 0.9 the alpha is (1 - r) / 0.1,
    // so 0.95 gives 0.5 and the incoming 0.7 is ignored. Under 0.5 the incoming alpha is scaled by
    // r / 0.5, so at 0.25 an alpha of 0.8 becomes 0.4.
    const struct
    {
        float r;
        float alphaIn;
        float alpha;
    } cases[] = {
        {1.0f, 0.7f, 0.0f},
        {0.95f, 0.7f, 0.5f},
        {0.92f, 0.7f, 0.8f},
        // From 10 percent of the life on fully visible, whatever the fade in reached, until the base
        // fade of 50 percent scales the alpha down.
        {0.9f, 0.7f, 1.0f},
        {0.6f, 0.8f, 1.0f},
        {0.25f, 1.0f, 0.5f},
        {0.25f, 0.8f, 0.4f},
        {0.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        Vector4 colour(0.0f, 0.0f, 3.0f, c.alphaIn);
        motes.applyLifeFade(&colour, c.r * 2.0f, 2.0f, 50.0f);
        EXPECT_NEAR(colour.getW(), c.alpha, 1e-5f);
    }

    // Over a life of whole frames the alpha is 1 once a tenth of it has passed, until the fade out.
    for (int frame = 0; frame < 60; ++frame) {
        emitter->update(kFrame);
        const float r = motes.getParticles()[0].life / motes.getParticles()[0].lifetime;
        const float alpha = emitter->getArrays().colours[0].getW();
        // Both r and the alpha are read after the update, so they belong to the same frame. The
        // second half of the life is left to the table above.
        if (r <= 0.9f && r > 0.5f) {
            EXPECT_FLOAT_EQ(alpha, 1.0f) << frame;
        } else if (r > 0.9f) {
            EXPECT_LT(alpha, 1.0f) << frame;
        }
    }

    // A mote waiting to show up is invisible and still.
    RegionParticleParameters waiting = moteAt(10, 20);
    waiting.reappearance = Range<float>(0.5f);
    auto later = motesOf(waiting, 1, false);
    // The wait of 0.5 s is 30 frames. Stopping the checks at 29 keeps clear of rounding in the
    // summed frame lengths, and the three frames that follow reach past the end.
    for (int frame = 0; frame < 29; ++frame) {
        later->update(kFrame);
        EXPECT_EQ(later->getArrays().colours[0].getW(), 0.0f);
        EXPECT_EQ(motesIn(*later).getParticles()[0].life, 1.0f);
    }
    for (int frame = 0; frame < 3; ++frame) {
        later->update(kFrame);
    }
    EXPECT_LT(motesIn(*later).getParticles()[0].life, 1.0f);
}

TEST(RegionParticles, AnAreaReachingIntoViewRunsThoughItsCornerIsOutOfView)
{
    FakeLevel level;
    FakeClient client;
    Camera camera;
    camera.setZoom(48.0f);
    client.camera = &camera;
    RegionParticleParameters p = moteAt(0, 0);
    // The area spans x 0 to 100 and the emitter sits on its left corner. With the camera at 50
    // that corner is 50 units away; with the camera at 150 the nearest edge is 50 units away too.
    // Since the second case is out of view, the first can run only because the whole area counts.
    p.area = Rectanglei(0, 20, 100, 3);
    for (const float x : {50.0f, 150.0f}) {
        SCOPED_TRACE(x);
        camera.setPosition(Vector2(x, 20.0f));
        auto emitter = motesOf(p, 8, false);
        emitter->update(kFrame);
        // Off screen the motes are not even placed.
        EXPECT_EQ(motesIn(*emitter).getParticles()[0].placed, x < 100.0f);
    }
}

TEST(RegionParticles, MotesStartAnywhereInTheirArea)
{
    FakeLevel level;
    // The fixed seed makes the 200 draws, and with them the spread checks at the end, the same on
    // each run.
    seedRandom(17);
    RegionParticleParameters p = moteAt(0, 0);
    p.area = Rectanglei(10, 20, 8, 3);
    p.depth = Range<float>(1.0f, 3.0f);
    auto emitter = motesOf(p, 200, false);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const RegionParticle& mote : motesIn(*emitter).getParticles()) {
        const Vector2 world = motesIn(*emitter).localToWorld(mote.start);
        minX = std::fmin(minX, world.x);
        maxX = std::fmax(maxX, world.x);
        minY = std::fmin(minY, world.y);
        maxY = std::fmax(maxY, world.y);
        EXPECT_LE(mote.start.getZ(), -1.0f);
        EXPECT_GE(mote.start.getZ(), -3.0f);
        // The size drawn from 3 to 6 is kept for friction, while the size shown is divided by the
        // depth: 6 at depth 3 shows as 2.
        EXPECT_NEAR(mote.size * -mote.start.getZ(), mote.frictionSize, 1e-4f);
    }
    EXPECT_GE(minX, 10.0f);
    EXPECT_LE(maxX, 18.0f);
    EXPECT_GE(minY, 20.0f);
    EXPECT_LE(maxY, 23.0f);
    // The four checks above keep the motes inside the area; these four show that they fill it
    // nearly to each edge.
    EXPECT_LT(minX, 11.0f);
    EXPECT_GT(maxX, 17.0f);
    EXPECT_LT(minY, 20.5f);
    EXPECT_GT(maxY, 22.5f);
}

namespace {

// Members are built from top to bottom, so the level is there before anything asks for it and the
// factory is given a manager that exists. They go in reverse, so the manager outlives the factory
// that points to it.
class RegionFactory : public testing::Test
{
protected:
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory{&manager};
};

// The arguments are passed on unchecked, so a negative width or a NaN density can be put before
// the factory.
ParticleAreaData areaOf(int32_t left, int32_t top, int32_t width, int32_t height, float density)
{
    ParticleAreaData a;
    a.area = Rectanglei(left, top, width, height);
    a.density = density;
    a.lifetimeMin = 2.0f;
    a.lifetimeMax = 8.0f;
    a.depthMin = 1.0f;
    a.depthMax = 2.0f;
    a.sizeMin = 3.0f;
    a.sizeMax = 6.0f;
    return a;
}

// The callable given to registerLevelParticles captures nothing and reads this at each call, so
// the target can be swapped without registering again.
ParticleFactory* seamTarget = nullptr;

} // namespace

TEST_F(RegionFactory, AreasSplitIntoThreeEmittersInTheRowsOfTheirSide)
{
    const float nan = std::nanf("");
    // The motes are area times density, split over three emitters: 8 × 3 × 0.5 = 12 gives 4 each.
    // Each emitter gets at least 1 and at most 4096. The large case comes to 1.6e10 motes, more
    // than 32 bits hold, so the limits have to apply before the number becomes an integer; the
    // same goes for NaN.
    const struct
    {
        const char* name;
        ParticleAreaData area;
        int32_t side;
        uint32_t count;
        int32_t firstRow;
    } cases[] = {
        {"8 x 3 at 0.5 in the lower world", areaOf(2, 3, 8, 3, 0.5f), 0, 4, 1},
        {"8 x 3 at 0.5 in the upper world", areaOf(2, 3, 8, 3, 0.5f), 1, 4, 4},
        {"another side counts as upper", areaOf(2, 3, 8, 3, 0.5f), 3, 4, 4},
        {"too sparse for a whole mote", areaOf(2, 3, 2, 1, 0.1f), 1, 1, 4},
        {"denser than the cap", areaOf(0, 0, 40000, 40000, 10.0f), 1, 4096, 4},
        {"a density of NaN", areaOf(2, 3, 8, 3, nan), 1, 1, 4},
        {"an area turned inside out", areaOf(2, 3, -8, 3, 0.5f), 1, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The side is given only at the area's top left corner. Elsewhere the answer is 9, which
        // counts as upper, so the lower world case fails if the side is read at another place.
        level.tileKind = [&c](float x, float y) {
            return x == c.area.area.left && y == c.area.area.top ? c.side : 9;
        };
        manager.clear();
        factory.createRegionParticles(c.area);
        ASSERT_EQ(manager.getEmitters().size(), 3u);
        for (int32_t i = 0; i < 3; ++i) {
            ParticleEmitter& e = *manager.getEmitters()[i];
            EXPECT_EQ(e.getParticleCount(), c.count);
            EXPECT_EQ(e.getTextureName(), "particle");
            EXPECT_EQ(e.getPaletteColumn(), 23);
            // The three emitters take successive rows: 1 to 3 in the lower world, 4 to 6
            // otherwise.
            EXPECT_EQ(e.getPaletteRow(), c.firstRow + i);
            EXPECT_EQ(e.getPosition().x, float(c.area.area.left));
            EXPECT_EQ(e.getPosition().y, float(c.area.area.top));
            EXPECT_TRUE(motesIn(e).suspendsWhenOffScreen());
        }
    }
}

TEST_F(RegionFactory, ThePlatinumTransformShowsItsColoursWithoutParallax)
{
    FakeClient client;
    Camera camera;
    camera.setZoom(240.0f);
    camera.setPosition(Vector2(100.0f, 0.0f));
    client.camera = &camera;
    ParticleAreaData area = areaOf(2, 3, 30, 15, 0.1f);
    // With parallax, depth 4 would follow half the camera's distance. The area ends at x 32 and
    // the camera is at 100, so each mote would move by at least 34 units.
    area.depthMin = area.depthMax = 4.0f;
    factory.createPlatinumTransform(area);
    ASSERT_EQ(manager.getEmitters().size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        ParticleEmitter& e = *manager.getEmitters()[i];
        // 30 × 15 × 0.1 = 45 motes, 15 for each emitter.
        EXPECT_EQ(e.getParticleCount(), 15u);
        EXPECT_EQ(e.getPaletteColumn(), 19);
        EXPECT_EQ(e.getPaletteRow(), 4 + i);
        e.update(kFrame);
        // Deep motes far from the camera stay at their start x.
        for (uint32_t j = 0; j < 15; ++j) {
            EXPECT_EQ(e.getArrays().positions[j].getX(), motesIn(e).getParticles()[j].start.getX());
        }
    }
}

TEST_F(RegionFactory, TheLevelsParticleAreasReachTheFactory)
{
    registerLevelParticles([] { return seamTarget; });
    getLevelParticles().createRegionParticles(areaOf(2, 3, 8, 3, 0.5f));
    // With no target set, the call has no effect on the manager.
    EXPECT_TRUE(manager.getEmitters().empty());
    seamTarget = &factory;
    getLevelParticles().createRegionParticles(areaOf(2, 3, 8, 3, 0.5f));
    EXPECT_EQ(manager.getEmitters().size(), 3u);
    // The registration outlives this test but the fixture's factory does not, so both are cleared.
    // The checks above are EXPECTs, so a failed one still lets the test get here.
    seamTarget = nullptr;
    registerLevelParticles(nullptr);
}
