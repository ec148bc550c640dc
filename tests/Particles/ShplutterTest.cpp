#include "ParticleTestSupport.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleShplutterBehavior.h"
#include "Particles/ShplutterParameters.h"

#include "Networking/ParticlePackets.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using ParticleTest::FakeLevel;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// Exact in binary, as is the interval 0.1 = 2 × 0.05.
constexpr float kFrame = 0.05f;

// Droplets of a fixed life, size and speed, without gravity or friction, leaving pairs every interval.
ShplutterParameters plainSplash(float delayInterval = 0.0f, float lifetime = 1.0f)
{
    ShplutterParameters p;
    p.lifetime = Range<float>(lifetime);
    p.size = Range<float>(2.0f);
    p.speed = Range<float>(10.0f);
    p.maxAngle = 60.0f;
    p.fadePercent = 30.0f;
    p.airFriction = 1.0f;
    p.delayInterval = delayInterval;
    return p;
}

// An emitter without a scene in the middle of the fake level, running the splash.
std::unique_ptr<ParticleEmitter> splashOf(const ShplutterParameters& parameters, uint32_t count)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 0, 0);
    emitter->setPosition(Vector3(50.5f, -20.5f, 8.0f));
    emitter->setBehaviour(new ParticleShplutterBehavior(parameters));
    return emitter;
}

ParticleShplutterBehavior& behaviourOf(ParticleEmitter& emitter)
{
    return *static_cast<ParticleShplutterBehavior*>(emitter.getBehaviour());
}

// The droplets whose colour record shows a size, that is those in flight.
std::vector<uint32_t> flying(const ParticleEmitter& emitter)
{
    std::vector<uint32_t> out;
    const ParticleArrays& arrays = emitter.getArrays();
    for (uint32_t i = 0; i < arrays.count; ++i) {
        if (arrays.colours[i].getZ() > 0.0f) {
            out.push_back(i);
        }
    }
    return out;
}

class SplashFactory : public testing::Test
{
protected:
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory{&manager};
};

} // namespace

// Droplet k = i + 1 is mirrored when k is even and waits k / 2 intervals: 0 alone, then pairs, an even
// count leaving the last one without its partner.
TEST(ShplutterSplash, DropletsLeaveInMirroredPairsOneIntervalApart)
{
    FakeLevel level;
    for (uint32_t count : {5u, 4u}) {
        SCOPED_TRACE(testing::Message() << count << " droplets");
        auto emitter = splashOf(plainSplash(0.1f), count);
        const auto& droplets = behaviourOf(*emitter).getParticles();
        ASSERT_EQ(droplets.size(), count);
        const struct
        {
            bool mirrored;
            float delay;
        } expected[] = {{false, 0.0f}, {true, 0.1f}, {false, 0.1f}, {true, 0.2f}, {false, 0.2f}};
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(droplets[i].mirrored, expected[i].mirrored);
            EXPECT_FLOAT_EQ(droplets[i].delay, expected[i].delay);
        }
        EXPECT_EQ(behaviourOf(*emitter).getLiveCount(), int32_t(count));
    }
}

// With an interval of 0.1 s droplet 0 flies from the first frame (0 s), 1 and 2 from the frame at
// 0.1 s, 3 and 4 from the one at 0.2 s; until then they stay at the start, invisible. Frames of 0.1 s
// keep the countdown exact.
TEST(ShplutterSplash, DelayedDropletsWaitInvisibleAtTheStart)
{
    FakeLevel level;
    seedRandom(7);
    auto emitter = splashOf(plainSplash(0.1f), 5);
    const std::vector<std::vector<uint32_t>> expected = {{0}, {0, 1, 2}, {0, 1, 2, 3, 4}};
    for (size_t frame = 0; frame < expected.size(); ++frame) {
        SCOPED_TRACE(testing::Message() << "frame at " << float(frame) * 0.1f << " s");
        emitter->update(0.1f);
        EXPECT_EQ(flying(*emitter), expected[frame]);
        const ParticleArrays& arrays = emitter->getArrays();
        for (uint32_t i = 0; i < arrays.count; ++i) {
            const bool inFlight = arrays.colours[i].getZ() > 0.0f;
            EXPECT_EQ(length(arrays.positions[i].getXYZ()) > 0.0f, inFlight) << "droplet " << i;
        }
    }
    // The launch directions: mirrored droplets leave to the left, the others to the right, upwards.
    for (const ShplutterParticle& p : behaviourOf(*emitter).getParticles()) {
        EXPECT_EQ(p.velocity.getX() < 0.0f, p.mirrored);
        EXPECT_GE(p.velocity.getY(), 0.0f);
        EXPECT_NEAR(length(p.velocity), 10.0f, 1e-4f);
    }
}

// Crossing into side 1 keeps the vertical speed; crossing into any other side reverses it; staying
// on one side changes nothing.
TEST(ShplutterSplash, CrossingSidesFlipsTheVerticalSpeedUnlessIntoSideOne)
{
    FakeLevel level;
    int32_t side = 1;
    level.tileKind = [&side](float, float) { return side; };
    seedRandom(3);
    auto emitter = splashOf(plainSplash(), 1);
    emitter->update(kFrame);
    const float launched = behaviourOf(*emitter).getParticles()[0].velocity.getY();
    ASSERT_GT(launched, 0.0f);
    const struct
    {
        int32_t side;
        float sign;
    } steps[] = {{0, -1.0f}, {0, -1.0f}, {1, -1.0f}, {2, 1.0f}, {0, -1.0f}, {1, -1.0f}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "into side " << s.side);
        side = s.side;
        emitter->update(kFrame);
        EXPECT_FLOAT_EQ(behaviourOf(*emitter).getParticles()[0].velocity.getY(), s.sign * launched);
    }
}

// A droplet that would enter a solid cell stays where it is with its speed reflected.
TEST(ShplutterSplash, DropletsBounceOffSolidCells)
{
    FakeLevel level;
    level.tileKind = [](float, float) { return 1; };
    ShplutterParameters p = plainSplash();
    p.maxAngle = 0.0f;
    p.speed = Range<float>(30.0f);
    auto emitter = splashOf(p, 1);
    // The droplet leaves (50.5, 20.5) to the right at 30 units per second: 1.5 units a frame.
    level.solid.insert({51, 20});
    emitter->update(kFrame);
    const ShplutterParticle& droplet = behaviourOf(*emitter).getParticles()[0];
    EXPECT_FLOAT_EQ(emitter->getArrays().positions[0].getX(), 0.0f);
    EXPECT_FLOAT_EQ(droplet.velocity.getX(), -30.0f);
    emitter->update(kFrame);
    EXPECT_FLOAT_EQ(emitter->getArrays().positions[0].getX(), -1.5f);
}

// Each droplet leaves the live count once, in the frame its life runs out; the splash is finished in
// the frame the last one dies, and stays at zero afterwards.
TEST(ShplutterSplash, FinishesInTheFrameTheLastDropletDies)
{
    FakeLevel level;
    auto emitter = splashOf(plainSplash(0.1f, 0.1f), 3);
    const struct
    {
        int32_t live;
        bool finished;
    } frames[] = {{3, false}, {2, false}, {2, false}, {0, true}, {0, true}, {0, true}};
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        emitter->update(kFrame);
        EXPECT_EQ(behaviourOf(*emitter).getLiveCount(), frames[i].live);
        EXPECT_EQ(emitter->getBehaviour()->isFinished(), frames[i].finished);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(emitter->getArrays().colours[i].getW(), 0.0f) << "droplet " << i;
    }
}

TEST(ShplutterSplash, PresetsComeFromTheirConstants)
{
    const struct
    {
        const char* name;
        ShplutterParameters parameters;
        std::vector<float> expected;
    } cases[] = {
        {"fin", makeFinShplutterParameters(), {0.6f, 1.4f, 2, 6, 25, 45, 35, 50, -60, 0.96f, 0}},
        {"head", makeHeadShplutterParameters(), {0.4f, 1.3f, 1, 3, 25, 35, 45, 30, -20, 0.9f, 0}},
        {"landing", makeLandingShplutterParameters(), {0.4f, 1.3f, 1, 3, 25, 35, 30, 30, -20, 0.9f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShplutterParameters& p = c.parameters;
        const std::vector<float> got = {p.lifetime.min, p.lifetime.max, p.size.min,     p.size.max,
                                        p.speed.min,    p.speed.max,    p.maxAngle,     p.fadePercent,
                                        p.gravity,      p.airFriction,  p.delayInterval};
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "field " << i;
        }
    }
}

// The head and landing splashes grow with the force between their triggers: the count and the
// speed's centre are clamped at both ends, the force first lowered to the maximum trigger; the
// speed range spreads half the centre to each side.
TEST_F(SplashFactory, HeadAndLandingSplashesGrowWithTheForce)
{
    const struct
    {
        const char* name;
        int32_t subKind;
        float force;
        int32_t count;
        float speedMin;
        float speedMax;
    } cases[] = {
        {"head below the minimum", 2, 20.0f, 14, 12.5f, 37.5f},
        {"head at the middle", 2, 70.0f, 22, 15.0f, 45.0f},
        {"head above the maximum", 2, 250.0f, 30, 17.5f, 52.5f},
        {"landing at the minimum", 1, 110.0f, 14, 12.5f, 37.5f},
        {"landing at the maximum", 1, 170.0f, 30, 17.5f, 52.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.clear();
        ShplutterParticlePacket packet;
        packet.kind = 1;
        packet.subKind = c.subKind;
        packet.position = Vector2(10.0f, 20.0f);
        packet.paletteCoordinate = Vector2i(1, 1);
        packet.force = c.force;
        factory.createFromPacket(packet);
        ASSERT_EQ(manager.getEmitters().size(), 1u);
        ParticleEmitter& emitter = *manager.getEmitters()[0];
        EXPECT_EQ(int32_t(emitter.getParticleCount()), c.count);
        EXPECT_EQ(emitter.getPaletteColumn(), 1);
        EXPECT_EQ(emitter.getPaletteRow(), 1);
        EXPECT_EQ(emitter.getTextureName(), "particle");
        const ShplutterParameters& p = behaviourOf(emitter).getParameters();
        EXPECT_FLOAT_EQ(p.speed.min, c.speedMin);
        EXPECT_FLOAT_EQ(p.speed.max, c.speedMax);
        EXPECT_FLOAT_EQ(p.maxAngle, c.subKind == 2 ? 45.0f : 30.0f);
    }
}

TEST_F(SplashFactory, FinSplashHasItsCountAndAForceThatIsNotANumberBuildsNothing)
{
    ParticleEmitter* fin = factory.createFinShplutter(4.0f, 5.0f, 9, 2);
    ASSERT_NE(fin, nullptr);
    EXPECT_EQ(fin->getParticleCount(), 30u);
    EXPECT_FLOAT_EQ(behaviourOf(*fin).getParameters().speed.max, 45.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(factory.createHeadShplutter(1.0f, 2.0f, 1, 1, nan), nullptr);
    EXPECT_EQ(factory.createLandingShplutter(1.0f, 2.0f, 1, 1, -inf), nullptr);
    EXPECT_EQ(manager.getEmitters().size(), 1u);
}
