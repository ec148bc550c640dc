/*
 * Times two level effects as the manager runs them, region motes and warp strips, each against a
 * hand-written loop that does comparable arithmetic over plain arrays. Each benchmark builds its
 * level, camera world, manager and factory locally, lets the factory fill the manager, then in
 * every iteration times one manager update and one plain frame back to back with three clock
 * readings. The summed times become microseconds per frame and a ratio, with the goal reported
 * beside them but not enforced. Since the library's own timing covers both sides together, the
 * counters are the figures to compare. Emitter and particle counts are checked after the loop, so
 * a changed setup shows as an error and not as a speed-up.
 */
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"

#include "SplitGridLevel.h"

#include "Foundation/Constants.h"
#include "Foundation/FastMath.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Vectormath::Aos::Vector3;

constexpr float kFrameTime = 1.0f / 60.0f;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

using ParticleBench::SplitGridLevel;

// The client world as the region motes see it: a camera that pans.
class PanningClient final : public ClientServices
{
public:
    // The camera is set up before the object registers itself as the client services. The
    // registration is a plain pointer to this object, so it must outlive every manager update, and
    // a second instance would replace the first.
    PanningClient()
    {
        camera.setZoom(240.0f);
        camera.setPosition(Vector2(100.0f, 30.0f));
        setClientServices(this);
    }
    // Runs before the camera member is destroyed, so the registered pointer never leads to a dead
    // camera.
    ~PanningClient() override { setClientServices(nullptr); }
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    Camera* getCamera() override { return &camera; }

    // Public so that the benchmark can pan it and hand the same position and zoom to the plain
    // loop.
    Camera camera;
};

// One area of 100 × 30 cells at density 1: three emitters of 1,000 motes.
ParticleAreaData benchArea()
{
    ParticleAreaData a;
    a.area = Rectanglei(50, 15, 100, 30);
    a.speedMin = -6.0f;
    a.speedMax = -1.0f;
    a.depthMin = 1.0f;
    a.depthMax = 4.0f;
    a.lifetimeMin = 2.0f;
    a.lifetimeMax = 8.0f;
    a.airFriction = 0.98f;
    a.gravityEffect = -1.0f;
    // 100 × 30 cells × 1 gives 3,000 motes. PlainMotes::kCount, the count check and the item count
    // of the benchmark all rest on this product, so they have to change with it.
    a.density = 1.0f;
    // Both fades are measured on the life that remains: the plain loop fades in while more than 90
    // percent is left and out once 50 percent or less is left.
    a.fadeInPercent = 90.0f;
    a.fadeOutPercent = 50.0f;
    a.reappearanceMin = 0.0f;
    a.reappearanceMax = 0.2f;
    a.sizeMin = 3.0f;
    a.sizeMax = 6.0f;
    return a;
}

// The motes' frame as plain arrays: the side of the split by a direct array lookup, the parallax,
// the size-picked friction power, gravity, the move's cell comparison, the fade in and out.
struct PlainMotes
{
    // Only a reference to the level is kept, so the level must outlive this object. The ranges
    // drawn below repeat those of benchArea by hand.
    explicit PlainMotes(const SplitGridLevel& level) : level(level)
    {
        const ParticleAreaData a = benchArea();
        for (uint32_t i = 0; i < kCount; ++i) {
            const float depth = randomFloat(a.depthMin, a.depthMax);
            // Maps depth 1 to 4 onto q 1 to 2. Depth 1 gives a parallax of 1 - 1/1 = 0, depth 4
            // gives 1 - 1/2 = 0.5.
            const float q = (depth - 1.0f) / 3.0f + 1.0f;
            x.push_back(randomFloat(50.0f, 150.0f));
            y.push_back(randomFloat(15.0f, 45.0f));
            startX.push_back(x.back());
            vy.push_back(randomFloat(1.0f, 6.0f));
            life.push_back(randomFloat(2.0f, 8.0f));
            lifetime.push_back(life.back());
            frictionSize.push_back(randomFloat(3.0f, 6.0f));
            parallax.push_back(depth < 1.0f ? 0.0f : 1.0f - 1.0f / q);
            alpha.push_back(0.0f);
        }
    }

    void frame(float frameTime, float cameraX, float zoom)
    {
        const float z = zoom / 240.0f;
        // At zoom 240 z is 1 and k is 1; at zoom 480 z is 2 and k falls to 0.75, which weakens the
        // parallax.
        const float k = 1.0f - 0.5f + 0.5f / z;
        for (uint32_t i = 0; i < kCount; ++i) {
            life[i] -= frameTime;
            if (life[i] < 0.0f) {
                life[i] = lifetime[i];
            }
            const int32_t side = level.sideAt(x[i], y[i]);
            // The parallax position is worked out afresh from startX each frame, so no error
            // builds up. With the camera at 120, startX 100, parallax 0.5 and k 1 the mote stands
            // at 110. Zero parallax leaves x alone.
            const float nx = parallax[i] != 0.0f ? (cameraX - startX[i]) * parallax[i] * k + startX[i] : x[i];
            // Size 3 to 6 picks a friction of 0.97 to 0.99; size 4.5 gives 0.98. The power of
            // frameTime × 60 makes that the loss per sixtieth of a second, whatever the frame
            // length.
            const float t = inverseLerp(3.0f, 6.0f, frictionSize[i]);
            const float f = lerpClamped(0.97f, 0.99f, t);
            vy[i] = vy[i] * std::pow(f, frameTime * 60.0f) + (side == 1 ? -1.0f : 1.0f) * frameTime;
            // The velocity is subtracted, so a positive vy lowers y.
            const float ny = y[i] - vy[i] * frameTime;
            // The move is made whatever the comparison says; DoNotOptimize keeps the compiler from
            // dropping the work whose cost is being measured.
            benchmark::DoNotOptimize(std::floor(nx) == std::floor(x[i]) &&
                                     std::floor(ny) == std::floor(y[i]));
            x[i] = nx;
            y[i] = ny;
            // r runs from 1 down to 0. At 0.95 alpha is 0.5, at 0.7 it is 1. From 0.5 down the
            // previous alpha is multiplied again each frame, so the fade-out compounds and falls
            // faster than r does.
            const float r = life[i] / lifetime[i];
            alpha[i] = r > 0.9f ? 1.0f - (r - 0.9f) / 0.1f : (r > 0.5f ? 1.0f : alpha[i] * (r / 0.5f));
        }
        benchmark::DoNotOptimize(alpha.data());
    }

    static constexpr uint32_t kCount = 3000;
    const SplitGridLevel& level;
    std::vector<float> x, y, startX, vy, life, lifetime, frictionSize, parallax, alpha;
};

// Three region emitters of 1,000 motes with parallax, each mote asking the level for its side every
// frame, against the plain loop over the same count with a direct array lookup.
void BM_RegionMotesAgainstPlainLoop(benchmark::State& state)
{
    // The level and the client come before the manager so that they are destroyed after it.
    SplitGridLevel level;
    PanningClient client;
    ParticleManager manager;
    ParticleFactory factory(&manager);
    seedRandom(12);
    factory.createRegionParticles(benchArea());
    PlainMotes plain(level);
    double ours = 0;
    double peer = 0;
    float pan = 0.0f;
    for (auto _ : state) {
        // The camera swings between x 80 and 120, so the parallax has a new result to find each
        // frame. It moves before the first clock reading and is charged to neither side.
        pan += 0.1f;
        client.camera.setPosition(Vector2(100.0f + std::sin(pan) * 20.0f, 30.0f));
        const auto start = std::chrono::steady_clock::now();
        manager.update(kFrameTime);
        const auto middle = std::chrono::steady_clock::now();
        plain.frame(kFrameTime, client.camera.getPosition().x, client.camera.getZoom());
        const auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(middle, end);
    }
    // The size is tested first, so the first emitter is only indexed when there are three.
    if (manager.getEmitters().size() != 3 || manager.getEmitters()[0]->getParticleCount() != 1000) {
        state.SkipWithError("the area did not make three emitters of 1,000 motes");
    }
    manager.clear();
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 3000);
    state.counters["ours_us_per_frame"] = ours / iterations * 1e6;
    state.counters["peer_us_per_frame"] = peer / iterations * 1e6;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_peer"] = 2.0;
}
BENCHMARK(BM_RegionMotesAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

constexpr int kStrips = 20;
constexpr uint32_t kStripParticles = 100;

// The strips' frame as plain arrays: the pull, the move, the bounce at the ends and the wobble with
// std::sin.
struct PlainStrips
{
    PlainStrips()
    {
        for (uint32_t i = 0; i < kStrips * kStripParticles; ++i) {
            x.push_back(randomFloat(0.0f, 10.0f));
            y.push_back(0.0f);
            startY.push_back(y.back());
            vx.push_back(randomFloat(-2.0f, 2.0f));
            vy.push_back(randomFloat(-2.0f, 2.0f));
            // The launch speed becomes the limit that the pull may never exceed.
            maxVy.push_back(std::fabs(vy.back()));
            outX.push_back(0.0f);
            outY.push_back(0.0f);
        }
    }

    void frame(float frameTime)
    {
        time += frameTime;
        for (size_t i = 0; i < x.size(); ++i) {
            // Above its start line a particle is pulled down by 7 a second, otherwise up, so it
            // swings around startY. At y 0.5 and vy 1 one frame leaves vy at about 0.883.
            const float sign = startY[i] < y[i] ? 1.0f : -1.0f;
            vy[i] = std::fmin(std::fmax(vy[i] + sign * -7.0f * frameTime, -maxVy[i]), maxVy[i]);
            float nx = x[i] + vx[i] * frameTime;
            const float ny = y[i] + vy[i] * frameTime;
            // A particle past an end turns round and is put just inside, 10.02 becoming 9.999, so
            // the next step starts within the strip.
            if (nx > 10.0f) {
                vx[i] = -vx[i];
                nx = 10.0f - 0.001f;
            } else if (nx < 0.0f) {
                vx[i] = -vx[i];
                nx = 0.001f;
            }
            x[i] = nx;
            y[i] = ny;
            // The wobble goes into outY alone. Were it added to y, it would feed back into the
            // pull and the move of the next frame.
            const float d = 1.2f * std::sin(time + nx * 0.8f) * std::sin(time);
            outX[i] = nx;
            outY[i] = ny + d;
        }
        benchmark::DoNotOptimize(outY.data());
    }

    float time = 0.0f;
    std::vector<float> x, y, startY, vx, vy, maxVy, outX, outY;
};

// Twenty horizontal warp strips of 100 particles each, in view, against the plain loop with std::sin.
void BM_WarpStripsAgainstPlainLoop(benchmark::State& state)
{
    SplitGridLevel level;
    PanningClient client;
    // The strips made below reach from x 10 to 39 and y 10 to 49, so the camera moves over from
    // the constructor's x of 100.
    client.camera.setPosition(Vector2(50.0f, 30.0f));
    ParticleManager manager;
    ParticleFactory factory(&manager);
    initFastSine();
    seedRandom(13);
    for (int i = 0; i < kStrips; ++i) {
        // Ten units of the general preset's ten particles a unit.
        const float y = 10.0f + static_cast<float>(i) * 2.0f;
        (void)factory.createNeutralWarpTile(Vector2(10.0f + i, y), Vector2(20.0f + i, y + 1.0f), 4, 1, 0);
    }
    PlainStrips plain;
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        manager.update(kFrameTime);
        const auto middle = std::chrono::steady_clock::now();
        plain.frame(kFrameTime);
        const auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(middle, end);
    }
    if (manager.getEmitters().size() != size_t(kStrips) ||
        manager.getEmitters()[0]->getParticleCount() != kStripParticles) {
        state.SkipWithError("the strips did not make twenty emitters of 100 particles");
    }
    manager.clear();
    const double iterations = static_cast<double>(state.iterations());
    // 20 strips × 100 particles, so the item rate counts particles and not strips.
    state.SetItemsProcessed(state.iterations() * kStrips * kStripParticles);
    state.counters["ours_us_per_frame"] = ours / iterations * 1e6;
    state.counters["peer_us_per_frame"] = peer / iterations * 1e6;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_peer"] = 1.5;
}
BENCHMARK(BM_WarpStripsAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
