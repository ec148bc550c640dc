/*
 * Checks the sparks of a split warp, first on a bare emitter and then through the factory and its
 * network packet. The parameters are given in world coordinates and the sparks live in the
 * emitter's frame, where y points up, so directions and positions change sign in y between the
 * two. Sparks come into being in the first update, so a test has to step the emitter once before
 * it can read them. From then on they fly from the warp's edge, bounce off solid cells and die on
 * leaving the side they started on.
 */
#include "ParticleTestSupport.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleSplitWarpBehavior.h"

#include "Networking/ParticlePackets.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using ParticleTest::FakeLevel;
using Vectormath::Aos::Vector3;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Sparks of a warp at the world position, with a second or two of life.
SplitWarpParameters warpOf(const Vector2& at, const Vector2& direction, float width, float height,
                           int32_t orientation)
{
    SplitWarpParameters p(at, direction, width, height, 1.0f);
    // The shortest life of 1 s is 60 frames, so no spark runs out of life in the tests that look
    // at the first frame only.
    p.lifetime = Range<float>(1.0f, 2.0f);
    p.orientation = orientation;
    return p;
}

std::unique_ptr<ParticleEmitter> sparksOf(const SplitWarpParameters& p, uint32_t count)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 8, 1);
    emitter->setPosition(Vector3(p.position.x, -p.position.y, 8.0f));
    emitter->setBehaviour(new ParticleSplitWarpBehavior(p));
    return emitter;
}

// The cast is unchecked: the emitter must carry a ParticleSplitWarpBehavior, as those from
// sparksOf and createSplitWarp do.
ParticleSplitWarpBehavior& sparksIn(ParticleEmitter& emitter)
{
    return *static_cast<ParticleSplitWarpBehavior*>(emitter.getBehaviour());
}

} // namespace

TEST(SplitWarpSparks, SparksStartAlongTheEdgeOfTheirOrientation)
{
    // The edge is centred on the warp, so the width of 16 reaches 8 to each side and the height of
    // 4 reaches 2. Orientation 1 uses the width alone; the other values tried use the height
    // alone.
    const struct
    {
        const char* name;
        int32_t orientation;
        // Half extents of the start points in x and y.
        float halfX;
        float halfY;
    } cases[] = {
        {"horizontal edge, half width 8", 1, 8.0f, 0.0f},
        {"vertical edge, half height 2", 0, 0.0f, 2.0f},
        {"another orientation is vertical", 5, 0.0f, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        seedRandom(21);
        // No direction: after one frame a spark has only fallen a little from where it started.
        auto emitter =
            sparksOf(warpOf(Vector2(40.5f, 20.5f), Vector2(0.0f, 0.0f), 16.0f, 4.0f, c.orientation), 64);
        // An empty list before the first update does not mean finished: the sparks are still to
        // come.
        EXPECT_FALSE(sparksIn(*emitter).isFinished());
        EXPECT_TRUE(sparksIn(*emitter).getParticles().empty());
        emitter->update(kFrame);
        ASSERT_EQ(sparksIn(*emitter).getParticles().size(), 64u);
        EXPECT_EQ(sparksIn(*emitter).getLiveCount(), 64);
        // The extremes start at 0, the centre of the edge, so the measured spread includes the
        // centre even if all sparks lay on one side of it.
        float lowX = 0.0f, highX = 0.0f, lowY = 0.0f, highY = 0.0f;
        for (uint32_t i = 0; i < 64; ++i) {
            const auto p = emitter->getArrays().positions[i];
            EXPECT_LE(std::fabs(p.getX()), c.halfX) << i;
            // Only y gets the slack of 0.01, for the fall during one frame. Nothing moves a spark
            // sideways here, so on a vertical edge x must be exactly 0.
            EXPECT_LE(std::fabs(p.getY()), c.halfY + 0.01f) << i;
            lowX = std::fmin(lowX, p.getX());
            highX = std::fmax(highX, p.getX());
            lowY = std::fmin(lowY, p.getY());
            highY = std::fmax(highY, p.getY());
        }
        // Spread along the edge, not bunched at its centre.
        EXPECT_GE(highX - lowX, c.halfX);
        EXPECT_GE(highY - lowY, c.halfY);
    }
}

TEST(SplitWarpSparks, SparksTakeTheWorldDirectionOnScreen)
{
    FakeLevel level;
    seedRandom(9);
    // Direction (10, 5) in the world (y down): right and down on screen, up the emitter frame's −y.
    auto emitter = sparksOf(warpOf(Vector2(40.5f, 20.5f), Vector2(10.0f, 5.0f), 0.0f, 0.0f, 1), 16);
    // The direction can be read before the first update and has its y already turned into the
    // emitter's frame.
    EXPECT_EQ(sparksIn(*emitter).getDirection().getX(), 10.0f);
    EXPECT_EQ(sparksIn(*emitter).getDirection().getY(), -5.0f);
    emitter->update(kFrame);
    for (uint32_t i = 0; i < 16; ++i) {
        const auto p = emitter->getArrays().positions[i];
        // With no width or height all sparks start at the origin, so after one frame the sign of a
        // position shows which way the spark flew.
        EXPECT_GT(p.getX(), 0.0f) << i;
        EXPECT_LT(p.getY(), 0.0f) << i;
        const Vector3 v = sparksIn(*emitter).getParticles()[i].velocity;
        // A share of 0.02..0.3 of the direction, slowed once by the air friction of one frame.
        constexpr float kFriction = 0.97f;
        // In numbers, 10 × 0.02 × 0.97 = 0.194 is the slowest and 10 × 0.3 × 0.97 = 2.91 the
        // fastest. Only x is bounded, as y also contains the fall.
        EXPECT_GE(v.getX(), 0.2f * kFriction - 1e-5f) << i;
        EXPECT_LE(v.getX(), 3.0f * kFriction + 1e-5f) << i;
    }
}

TEST(SplitWarpSparks, ASparkLeavingItsSideDiesAtOnceAndTheLastDeathFinishes)
{
    FakeLevel level;
    // Side 1 above world y 21, side 0 from there down.
    level.tileKind = [](float, float y) { return y < 21.0f ? 1 : 0; };
    seedRandom(4);
    // Thrown down the screen at 6 to 90 units a second from y 20.5: they cross within a few frames.
    auto emitter = sparksOf(warpOf(Vector2(40.5f, 20.5f), Vector2(0.0f, 300.0f), 4.0f, 0.0f, 1), 32);
    emitter->update(kFrame);
    // The side recorded is that of the starting point, y 20.5; it is what the sparks are held to
    // afterwards.
    EXPECT_EQ(sparksIn(*emitter).getTileKind(), 1);
    int crossed = 0;
    // 240 frames are 4 s, twice the longest life, so all sparks end within the loop whether they
    // cross or not. The checks come before the test for the end, so the frame with the last death
    // is examined as well.
    for (int frame = 0; frame < 240; ++frame) {
        const auto& sparks = sparksIn(*emitter).getParticles();
        for (uint32_t i = 0; i < 32; ++i) {
            // The emitter stands at world y 20.5 and its own y points up: a spark at −0.5 is at
            // world y 21, the first value on side 0.
            const float worldY = 20.5f - emitter->getArrays().positions[i].getY();
            if (worldY >= 21.0f) {
                SCOPED_TRACE(i);
                EXPECT_EQ(sparks[i].life, 0.0f);
                EXPECT_EQ(emitter->getArrays().colours[i].getW(), 0.0f);
                // Counts sightings, not sparks: a dead spark lying past the border is counted
                // again in each frame. The total only proves that the checks above were reached.
                ++crossed;
            }
        }
        if (sparksIn(*emitter).isFinished()) {
            break;
        }
        emitter->update(kFrame);
    }
    EXPECT_GT(crossed, 0);
    EXPECT_TRUE(sparksIn(*emitter).isFinished());
    EXPECT_EQ(sparksIn(*emitter).getLiveCount(), 0);
}

TEST(SplitWarpSparks, ASolidCellBouncesASpark)
{
    FakeLevel level;
    level.solid.insert({42, 20});
    // Straight right at 3,000 × 0.02..0.3 units a second: the first move already reaches column 42.
    auto emitter = sparksOf(warpOf(Vector2(40.5f, 20.5f), Vector2(6000.0f, 0.0f), 0.0f, 0.0f, 1), 4);
    emitter->update(kFrame);
    // The slowest spark covers 6000 × 0.02 / 60 = 2 units and would end in column 42. The fastest
    // covers 30 and would end far behind it, yet must bounce too, so solid cells along the way
    // count as well. A blocked spark gives up the whole move and stays at exactly 0.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(emitter->getArrays().positions[i].getX(), 0.0f) << i;
        EXPECT_LT(sparksIn(*emitter).getParticles()[i].velocity.getX(), 0.0f) << i;
    }
}

namespace {

// The order of the members matters: the factory keeps a pointer to the manager, so the manager is
// declared first and destroyed later.
class SplitWarpFactory : public testing::Test
{
protected:
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory{&manager};
};

} // namespace

TEST_F(SplitWarpFactory, TheCountScalesWithTheThirdValueAndBadValuesBuildNothing)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // The count is 80 times the third value: 0.5 gives 40, while 0.01 gives 0.8 and is raised to
    // the minimum of 1, as is 0. Large values stop at 4096.
    const struct
    {
        float third;
        // −1: nothing built.
        int32_t count;
    } cases[] = {{1.0f, 80},   {0.5f, 40},  {0.01f, 1}, {0.0f, 1},
                 {1e6f, 4096}, {-1.0f, -1}, {nan, -1},  {inf, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.third);
        manager.clear();
        // The seven values are the warp point (7, 8), the direction (10, 5), the extents 16 and 0,
        // and the scale of the count.
        ParticleEmitter* e = factory.createSplitWarp(7, 8, {7, 8, 10, 5, 16, 0, c.third}, 1, 9, 2);
        if (c.count < 0) {
            EXPECT_EQ(e, nullptr);
            EXPECT_TRUE(manager.getEmitters().empty());
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getParticleCount(), uint32_t(c.count));
        EXPECT_EQ(e->getTextureName(), "particle");
        EXPECT_EQ(e->getPaletteColumn(), 9);
        EXPECT_EQ(e->getPaletteRow(), 2);
    }
    // Puts one value that is not finite into the point, the direction and the extents in turn,
    // with a valid scale, so each refusal stems from that value alone.
    for (const std::array<float, 7> head :
         {std::array<float, 7>{nan, 8, 10, 5, 16, 0, 1}, std::array<float, 7>{7, 8, inf, 5, 16, 0, 1},
          std::array<float, 7>{7, 8, 10, 5, 16, -inf, 1}}) {
        EXPECT_EQ(factory.createSplitWarp(7, 8, head, 1, 9, 2), nullptr);
    }

    // The message's head: its warp point, then the direction, the extents and the count scale.
    SplitWarpParticlePacket packet;
    packet.kind = 3;
    packet.position = Vector2(7.0f, 8.0f);
    packet.subKind = 1;
    packet.paletteCoordinate = Vector2i(4, 1);
    // The point and the direction differ, so the direction check below would notice if the two
    // vectors were swapped.
    packet.vectorB = Vector2(7.0f, 8.0f);
    packet.vectorA = Vector2(10.0f, 5.0f);
    packet.valueA = 16.0f;
    packet.valueB = 0.0f;
    packet.valueC = 0.25f;
    manager.clear();
    factory.createFromPacket(packet);
    ASSERT_EQ(manager.getEmitters().size(), 1u);
    ParticleEmitter& e = *manager.getEmitters()[0];
    // 80 × 0.25 = 20.
    EXPECT_EQ(e.getParticleCount(), 20u);
    EXPECT_EQ(e.getPaletteColumn(), 4);
    EXPECT_EQ(sparksIn(e).getDirection().getX(), 10.0f);
    EXPECT_EQ(sparksIn(e).getDirection().getY(), -5.0f);
    // The sparks take their places in this update. In one frame they move at most 10 × 0.3 / 60 =
    // 0.05 along x, which the slack of 0.1 covers.
    e.update(kFrame);
    for (uint32_t i = 0; i < 20; ++i) {
        // Half of the width 16 along x.
        EXPECT_LE(std::fabs(e.getArrays().positions[i].getX()), 8.0f + 0.1f);
    }
}
