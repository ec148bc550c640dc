/*
 * Checks the shimmering particle strips of warp tiles at two levels. The first tests build an
 * emitter directly around a warp tile behaviour, step it with hand-picked frame times and read the
 * particles, the wobble and the clock back through the behaviour. The last test goes in through
 * the factory: a packet becomes an emitter in the manager, whose particle count, texture cell and
 * behaviour type are then compared. World y is negated on the way into the emitter, so a strip
 * that rises in world y runs downwards from 0 in the emitter's own frame.
 */
#include "ParticleTestSupport.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleNeutralWarpTileBehavior.h"
#include "Particles/ParticleWarpTileBehavior.h"

#include "Networking/ParticlePackets.h"

#include "Presentation/Camera.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using ParticleTest::FakeClient;
using ParticleTest::FakeLevel;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// One frame at 60 updates a second. The tests that step with it rely on small steps, while the
// bounce test uses a whole second on purpose.
constexpr float kFrame = 1.0f / 60.0f;

// A strip of the general preset from start to end with every start velocity component at v.
WarpTileParameters stripOf(const Vector2& start, const Vector2& end, uint32_t orientation, float v)
{
    // Size, gravity, friction and wobble stay as the general preset has them; the strip and the
    // start velocity are replaced, which takes the random spread out of the velocity.
    WarpTileParameters p = makeWarpTileParameters();
    p.areaX = Range<float>(start.x, end.x);
    p.areaY = Range<float>(start.y, end.y);
    p.orientation = orientation;
    p.velocity = Range<float>(v);
    return p;
}

// The count fixes the size of the particle arrays, so a caller that copies them must use the same
// number. Callers hand over a freshly made behaviour and do not delete it themselves.
std::unique_ptr<ParticleEmitter> shimmerOf(ParticleWarpTileBehavior* behaviour, const Vector2& at,
                                           uint32_t count)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 4, 1);
    // The sign of y flips here: a strip starting at (2, 5) puts the emitter at (2, -5, 8).
    // Particle positions are relative to this point.
    emitter->setPosition(Vector3(at.x, -at.y, 8.0f));
    emitter->setBehaviour(behaviour);
    return emitter;
}

// The cast is unchecked, so the emitter must hold a warp tile behaviour or one derived from it.
// The neutral behaviour qualifies, which lets the same helper serve both kinds.
ParticleWarpTileBehavior& shimmerIn(ParticleEmitter& emitter)
{
    return *static_cast<ParticleWarpTileBehavior*>(emitter.getBehaviour());
}

} // namespace

TEST(WarpTileShimmer, PresetsComeFromTheirConstants)
{
    // The expected numbers are written out rather than taken from the constants, so a changed
    // constant shows up as a failure here. The density matters for the factory test below: 14 per
    // unit over 8 units gives 112 particles.
    const struct
    {
        const char* name;
        WarpTileParameters p;
        float velocity;
        float perWidth;
        float frequency;
    } cases[] = {
        {"general", makeWarpTileParameters(), 2.0f, 10.0f, 0.8f},
        {"first player", makePimWarpTileParameters(), 3.0f, 14.0f, 0.7f},
        {"second player", makeLoxWarpTileParameters(), 3.0f, 14.0f, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.p.size.min, 1.0f);
        EXPECT_FLOAT_EQ(c.p.size.max, 6.0f);
        // The start velocity is a range symmetric about zero, so particles set off both ways along
        // the strip.
        EXPECT_FLOAT_EQ(c.p.velocity.min, -c.velocity);
        EXPECT_FLOAT_EQ(c.p.velocity.max, c.velocity);
        EXPECT_FLOAT_EQ(c.p.gravity, -7.0f);
        EXPECT_FLOAT_EQ(c.p.airFriction, 0.98f);
        EXPECT_FLOAT_EQ(c.p.particlesPerWidth, c.perWidth);
        EXPECT_FLOAT_EQ(c.p.sineFrequency, c.frequency);
        EXPECT_FLOAT_EQ(c.p.sineAmplitude, 1.2f);
        EXPECT_FLOAT_EQ(c.p.sineTimeScale, 1.0f);
        // A preset carries no strip of its own; the area and the orientation are filled in
        // afterwards, as stripOf and the factory's setUpWarpTileArea do.
        EXPECT_EQ(c.p.areaX.max, 0.0f);
        EXPECT_EQ(c.p.orientation, 0u);
    }
}

TEST(WarpTileShimmer, ParticlesBounceJustInsideTheStripsEnds)
{
    // The speed is large enough that no starting point matters. At +50 a particle starting
    // anywhere in 0..8 lands at 50 or more, beyond the right end; at -50 it lands at -42 or less,
    // beyond the left one.
    const struct
    {
        const char* name;
        Vector2 end;
        uint32_t orientation;
        float v;
        // The end (emitter frame) a particle is put just inside of, on the strip's axis.
        float inside;
    } cases[] = {
        // From (2, 5): the horizontal strip spans x 0..8 of the emitter, the vertical one y −10..0.
        {"right end", Vector2(10.0f, 5.0f), 0, 50.0f, 8.0f - 0.001f},
        {"left end", Vector2(10.0f, 5.0f), 0, -50.0f, 0.001f},
        {"top end", Vector2(2.0f, 15.0f), 1, 50.0f, -0.001f},
        {"bottom end", Vector2(2.0f, 15.0f), 1, -50.0f, -10.0f + 0.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel level;
        // A fixed seed makes the random starting points the same on each run, so a failure can be
        // repeated.
        seedRandom(8);
        const Vector2 start(2.0f, 5.0f);
        auto emitter =
            shimmerOf(new ParticleWarpTileBehavior(stripOf(start, c.end, c.orientation, c.v)), start, 12);
        // This is a reference into the behaviour, so the second loop reads the same particles
        // after the update without fetching them again.
        const auto& particles = shimmerIn(*emitter).getParticles();
        for (const WarpTileParticle& p : particles) {
            // The starting points are checked before anything moves, as the overshoot in the next
            // step depends on them lying within the strip.
            EXPECT_GE(c.orientation == 0 ? p.start.getX() : p.start.getY(),
                      c.orientation == 0 ? 0.0f : -10.0f);
            EXPECT_LE(c.orientation == 0 ? p.start.getX() : p.start.getY(), c.orientation == 0 ? 8.0f : 0.0f);
        }
        // A second-long frame carries every particle 50 units along the strip, past its end.
        emitter->update(1.0f);
        for (const WarpTileParticle& p : particles) {
            const float along = c.orientation == 0 ? p.basePosition.getX() : p.basePosition.getY();
            const float velocity = c.orientation == 0 ? p.velocity.getX() : p.velocity.getY();
            // An overshooting particle is set 0.001 inside the end, not reflected by the distance
            // it overshot: a start at 3 moved to 53 ends at 7.999. Being inside, it does not count
            // as past the end again in the next frame.
            EXPECT_FLOAT_EQ(along, c.inside);
            // The speed along the strip is exactly reversed, so neither friction nor the pull may
            // touch this component during the bounce.
            EXPECT_FLOAT_EQ(velocity, -c.v);
        }
    }
}

TEST(WarpTileShimmer, ThePullDrawsParticlesBackToTheirStartLine)
{
    for (const uint32_t orientation : {0u, 1u}) {
        SCOPED_TRACE(orientation);
        FakeLevel level;
        const Vector2 start(2.0f, 5.0f);
        const Vector2 end = orientation == 0 ? Vector2(10.0f, 5.0f) : Vector2(2.0f, 15.0f);
        auto emitter =
            shimmerOf(new ParticleWarpTileBehavior(stripOf(start, end, orientation, -2.0f)), start, 4);
        const auto& particles = shimmerIn(*emitter).getParticles();
        // The component at right angles to the strip: y for a horizontal strip, x for an upright
        // one. The pull acts on this one.
        const auto across = [orientation](const Vector3& v) {
            return orientation == 1 ? v.getX() : v.getY();
        };
        // On its start line the sign is −1: the negative gravity raises the speed across the strip.
        emitter->update(kFrame);
        for (const WarpTileParticle& p : particles) {
            // Worked out for one frame: -2 + 7/60 is about -1.883. The particle heads away from
            // the line, and the pull already slows it.
            EXPECT_FLOAT_EQ(across(p.velocity), -2.0f + 7.0f * kFrame);
        }
        // Once below the line, the pull turns the particle back, never past the start speed.
        float previous = across(particles[0].velocity);
        bool turned = false;
        // The pull of 7 units per second squared uses up a speed of 2 in about 0.29 seconds, some
        // 17 frames, so 60 frames leave ample time for the turn.
        for (int frame = 0; frame < 60; ++frame) {
            emitter->update(kFrame);
            const float v = across(particles[0].velocity);
            EXPECT_LE(std::fabs(v), 2.0f + 1e-5f);
            // The speed must not fall while the particle is below its line. Above the line the
            // pull points the other way and the speed may drop, so the check is limited to this
            // side.
            if (across(particles[0].basePosition) < across(particles[0].start)) {
                EXPECT_GE(v, previous);
            }
            turned = turned || v > 0.0f;
            previous = v;
        }
        // Without this the loop could pass with a particle that slows down but never comes back.
        EXPECT_TRUE(turned);
    }
}

TEST(WarpTileShimmer, TheWobbleStartsAtZeroAndTheNeutralStrandsMirrorEachOther)
{
    FakeLevel level;
    // Every particle at one still point of a horizontal strip, so only the wobble moves them.
    WarpTileParameters p = stripOf(Vector2(2.0f, 5.0f), Vector2(2.0f, 5.0f), 0, 0.0f);
    // Both emitters get the same parameters and the same frames, so any difference between their
    // particles comes from the neutral behaviour alone.
    auto plain = shimmerOf(new ParticleWarpTileBehavior(p), Vector2(2.0f, 5.0f), 2);
    auto neutral = shimmerOf(new ParticleNeutralWarpTileBehavior(p), Vector2(2.0f, 5.0f), 2);
    for (ParticleEmitter* e : {plain.get(), neutral.get()}) {
        EXPECT_EQ(shimmerIn(*e).getTime(), 0.0f);
        // Several x values show that the place along the strip adds no offset at time zero; the
        // strip therefore appears flat and does not jump in its first frame.
        for (const float x : {0.0f, 3.0f, -7.5f}) {
            EXPECT_EQ(shimmerIn(*e).wobbleOffset(Vector3(x, 0.0f, 0.0f)), 0.0f);
        }
    }
    for (int frame = 0; frame < 30; ++frame) {
        plain->update(kFrame);
        neutral->update(kFrame);
    }
    // Start and emitter position coincide, so both particles have their base at the emitter's
    // origin, and the offset for that point is the one they should show after half a second.
    const float d = shimmerIn(*plain).wobbleOffset(Vector3(0.0f, 0.0f, 0.0f));
    // The test stops if the wobble is near zero, because then d and -d could not be told apart and
    // the mirrored strands would prove nothing.
    ASSERT_GT(std::fabs(d), 0.1f);
    const Vector4* a = plain->getArrays().positions;
    const Vector4* b = neutral->getArrays().positions;
    // The plain strip moves both particles alike across it; the neutral one the odd particle by +d and
    // the even one by −d, along the strip not at all.
    EXPECT_FLOAT_EQ(a[0].getY(), d);
    EXPECT_FLOAT_EQ(a[1].getY(), d);
    EXPECT_FLOAT_EQ(b[0].getY(), -d);
    EXPECT_FLOAT_EQ(b[1].getY(), d);
    EXPECT_EQ(b[0].getX(), 0.0f);
    EXPECT_EQ(b[1].getX(), 0.0f);
    EXPECT_TRUE(static_cast<ParticleNeutralWarpTileBehavior&>(shimmerIn(*neutral)).getStrandFlag());
}

TEST(WarpTileShimmer, AnOffScreenStripFreezesAndResumesWhereItStopped)
{
    FakeLevel level;
    FakeClient client;
    Camera camera;
    // With the camera at x 0 and this zoom, a strip at x 200 to 210 is out of view. The camera
    // shares the strip's y of 30, so only the horizontal distance decides.
    camera.setZoom(48.0f);
    camera.setPosition(Vector2(0.0f, 30.0f));
    client.camera = &camera;
    seedRandom(2);
    const Vector2 start(200.0f, 30.0f);
    auto emitter =
        shimmerOf(new ParticleWarpTileBehavior(stripOf(start, Vector2(210.0f, 30.0f), 0, 2.0f)), start, 8);
    // The strip's whole extent counts before any particle moves: one unit of it in view is enough.
    EXPECT_EQ(shimmerIn(*emitter).getInitialBounds().getSize().x, 10.0f);
    std::vector<Vector4> before;
    // The arrays belong to the emitter and change with each update, so the values are copied out.
    // The 8 must match the count given to shimmerOf.
    const auto snapshot = [&] {
        return std::vector<Vector4>(emitter->getArrays().positions, emitter->getArrays().positions + 8);
    };
    emitter->update(kFrame);
    EXPECT_TRUE(shimmerIn(*emitter).isSuspended());
    // A suspended update does not advance the clock, so a strip first met later still starts its
    // wobble from zero.
    EXPECT_EQ(shimmerIn(*emitter).getTime(), 0.0f);

    // The near end of the strip is now 23.5 units from the camera's centre, just in view, while
    // the far end at 210 is still outside.
    camera.setPosition(Vector2(176.0f + 0.5f, 30.0f));
    EXPECT_FALSE(shimmerIn(*emitter).isSuspended());
    for (int frame = 0; frame < 10; ++frame) {
        emitter->update(kFrame);
    }
    const float time = shimmerIn(*emitter).getTime();
    EXPECT_NEAR(time, 10.0f * kFrame, 1e-5f);
    before = snapshot();

    camera.setPosition(Vector2(0.0f, 30.0f));
    for (int frame = 0; frame < 10; ++frame) {
        emitter->update(kFrame);
    }
    // Exact equality is meant: not even a tiny step may be added while the strip is out of view.
    EXPECT_EQ(shimmerIn(*emitter).getTime(), time);
    const std::vector<Vector4> frozen = snapshot();
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(frozen[i].getX(), before[i].getX()) << i;
        EXPECT_EQ(frozen[i].getY(), before[i].getY()) << i;
    }

    camera.setPosition(Vector2(205.0f, 30.0f));
    emitter->update(kFrame);
    // The ten skipped frames are not caught up. The clock goes from about 0.167 to 0.183, not to
    // 0.35, so the particles go on without a jump.
    EXPECT_NEAR(shimmerIn(*emitter).getTime(), time + kFrame, 1e-5f);
    EXPECT_FALSE(shimmerIn(*emitter).isFinished());
}

namespace {

class WarpTileFactory : public testing::Test
{
protected:
    FakeLevel level;
    ParticleManager manager;
    // The factory keeps working on this manager, so the manager has to be declared before it and
    // is destroyed after it.
    ParticleFactory factory{&manager};
};

} // namespace

TEST_F(WarpTileFactory, StripsTakeTheirPresetsCountsAndCells)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    // The count is length times density, held between 1 and 4096. Thus 8 x 10 = 80, 8 x 14 = 112
    // and 2.5 x 14 = 35; a height of 0 and a length of -8 give 1, while 10,000,000, infinity and
    // NaN give 4096. The vertical flag picks which side is the length, which is why the second
    // case gets 1 although it is 8 wide.
    const struct
    {
        const char* name;
        int32_t subKind;
        Vector2 start;
        Vector2 end;
        int32_t vertical;
        uint32_t count;
        bool neutral;
    } cases[] = {
        {"neutral, 8 wide, 10 a unit", 0, {2, 5}, {10, 5}, 0, 80, true},
        {"neutral on its height of 0", 0, {2, 5}, {10, 5}, 1, 1, true},
        {"Pim's, 14 a unit", 1, {2, 5}, {10, 5}, 0, 112, false},
        {"Lox's, upright, 14 a unit", 2, {2, 5}, {2, 7.5f}, 1, 35, false},
        {"longer than the cap", 0, {0, 5}, {1e6f, 5}, 0, 4096, true},
        {"without a finite length", 1, {2, 5}, {inf, 5}, 0, 4096, false},
        {"a length of NaN", 2, {2, nan}, {2, 5}, 1, 4096, false},
        {"backwards", 0, {10, 5}, {2, 5}, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start with an empty manager, or the check for a single emitter would fail
        // from the second case on.
        manager.clear();
        WarpTileParticlePacket packet;
        packet.kind = 4;
        packet.subKind = c.subKind;
        packet.topLeft = c.start;
        packet.bottomRight = c.end;
        // The column differs per sub-kind, so a factory that ignored the packet's cell would be
        // noticed.
        packet.paletteCoordinate = Vector2i(4 + c.subKind, 1);
        packet.vertical = c.vertical;
        factory.createFromPacket(packet);
        ASSERT_EQ(manager.getEmitters().size(), 1u);
        ParticleEmitter& e = *manager.getEmitters()[0];
        EXPECT_EQ(e.getParticleCount(), c.count);
        EXPECT_EQ(e.getTextureName(), "particle");
        EXPECT_EQ(e.getPaletteColumn(), 4 + c.subKind);
        EXPECT_EQ(e.getPaletteRow(), 1);
        // The neutral behaviour derives from the plain one, so the cast to the plain type below
        // succeeds for both; this first cast is what tells them apart.
        EXPECT_EQ(dynamic_cast<ParticleNeutralWarpTileBehavior*>(e.getBehaviour()) != nullptr, c.neutral);
        ASSERT_NE(dynamic_cast<ParticleWarpTileBehavior*>(e.getBehaviour()), nullptr);
        // Only x is compared: the NaN case has its NaN in the start's y, and NaN never equals
        // itself.
        EXPECT_EQ(e.getPosition().x, c.start.x);
        EXPECT_FALSE(shimmerIn(e).isFinished());
    }

    // The helper fills the record's strip whatever the preset.
    WarpTileParameters strip = makePimWarpTileParameters();
    // Upright, so the height counts: (9 - 5) x 14 = 56. The width of 8 would have given 112.
    EXPECT_EQ(factory.setUpWarpTileArea(strip, Vector2(2.0f, 5.0f), Vector2(10.0f, 9.0f), 1), 56);
    EXPECT_EQ(strip.areaX.min, 2.0f);
    EXPECT_EQ(strip.areaX.max, 10.0f);
    EXPECT_EQ(strip.areaY.min, 5.0f);
    EXPECT_EQ(strip.areaY.max, 9.0f);
    EXPECT_EQ(strip.orientation, 1u);
}
