/*
 * Measures the particle system from the inside out: one emitter's update, the upload of its quads,
 * the allocations of a steady frame, and whole enemy deaths and landing splashes. Four of the
 * benchmarks time the real code beside a plain loop or a memcpy and report the ratio next to a
 * goal; the allocation one counts calls to operator new instead. They share process-wide state,
 * namely the level services, the particle draw order, the scene stack, the main render database
 * and the random seed, so each puts back or clears what it registers before its local objects die.
 * The main function starts the engine and the content catalogue before any benchmark runs and ends
 * the engine after the last.
 */
#include "Particles/ParticleBehavior.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/TrailManager.h"

#include "TrailCharacters.h"

#include "Presentation/ContentManager.h"
#include "Presentation/LevelServices.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PAnimationTransitionController.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Random.h"
#include "Foundation/RootDirectory.h"

#include "support/AllocationCounter.h"

#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ParticleBench::TrailCharacters;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t kParticles = 10000;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kGravity = 60.0f;
constexpr float kFriction = 0.98f;
constexpr float kLifetime = 4.0f;

// A level without solid cells, as the move test of an open stretch of level sees it.
class OpenLevel final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    // False means nothing solid was met; the hit argument is left as it was.
    bool findSolidAlongAxis(const Vector2&, const Vector2&, int32_t, Vector2&) override { return false; }
};

// Each frame: integrate with gravity and friction, move (no level: every move is free), fade with
// the life; the particles start on a grid with an outward velocity and come back to life when spent.
class SprayBehavior : public ParticleBehavior
{
public:
    // The arrays must be as long as the emitter's particle count, since updateParticle indexes
    // them with the emitter's index and no range check.
    explicit SprayBehavior(uint32_t count = kParticles) : velocities(count), lives(count), positions(count)
    {
        gravity = kGravity;
        airFriction = kFriction;
        for (uint32_t i = 0; i < count; ++i) {
            restart(i);
        }
    }
    // Uses no random numbers, so every instance of the same size starts out identical, which
    // PlainSpray relies on.
    void restart(uint32_t i)
    {
        // A step of 0.618 radians from one index to the next spreads the directions round the
        // circle.
        const float a = static_cast<float>(i) * 0.618f;
        velocities[i] = Vector3(std::cos(a) * 20.0f, std::sin(a) * 20.0f, 0.0f);
        // Rows of 100: particle 250 starts at (50, 2).
        positions[i] = Vector3(static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f);
        // Lives are staggered from 4/97 s, about 0.04, for index 0 up to the full 4 s for index
        // 96, so the restarts spread over many frames. The + 1 keeps a life from starting at zero.
        lives[i] = kLifetime * static_cast<float>(i % 97 + 1) / 97.0f;
    }
    void updateParticle(uint32_t index, float frameTime, Vector4* position, Vector4* colour) override
    {
        // The target is only taken when moveParticle returns true; otherwise the particle keeps
        // its position for this frame.
        const Vector3 to = integrate(velocities[index], frameTime, 1, positions[index]);
        if (moveParticle(positions[index], to, 1, velocities[index])) {
            positions[index] = to;
        }
        lives[index] -= frameTime;
        // Restarting before the output is written means a spent particle already shows at its new
        // start in this frame, and the fade below gets a positive life.
        if (lives[index] <= 0.0f) {
            restart(index);
        }
        *colour = Vector4(0.0f, 1.0f, 4.0f, 1.0f);
        // Has to follow the assignment of the colour, because it changes that colour in place. The
        // plain loop's counterpart is the alpha that drops once half the life is gone.
        applyLifeFade(colour, lives[index], kLifetime, 50.0f);
        *position = Vector4(positions[index], 0.0f);
    }

    std::vector<Vector3> velocities;
    std::vector<float> lives;
    std::vector<Vector3> positions;
};

// The same arithmetic written as one plain loop over the same kind of arrays: friction power,
// gravity, the move, the fade and the every-fourth bounds.
struct PlainSpray
{
    // Each initialiser builds a temporary behaviour of 10,000 particles and takes one array from
    // it. As the start values are fixed, the three arrays belong together and match those of the
    // emitter.
    std::vector<Vector3> velocities = SprayBehavior().velocities;
    std::vector<Vector3> positions = SprayBehavior().positions;
    std::vector<float> lives = SprayBehavior().lives;
    std::vector<Vector4> outPositions = std::vector<Vector4>(kParticles);
    std::vector<Vector4> outColours = std::vector<Vector4>(kParticles);

    void frame(float frameTime)
    {
        // The same for every particle, so it is worked out once per frame; at a sixtieth of a
        // second the exponent is 1 and the factor 0.98.
        const float friction = std::pow(kFriction, frameTime * 60.0f);
        for (uint32_t i = 0; i < kParticles; ++i) {
            velocities[i] *= friction;
            velocities[i].setY(velocities[i].getY() + kGravity * frameTime);
            const Vector3 to = positions[i] + velocities[i] * frameTime;
            // The move test's cell comparison (every cell open).
            const bool sameCell = std::floor(to.getX()) == std::floor(positions[i].getX()) &&
                                  std::floor(to.getY()) == std::floor(positions[i].getY());
            // Nothing reads the result; this keeps the comparison, and so its cost, in the loop.
            benchmark::DoNotOptimize(sameCell);
            positions[i] = to;
            lives[i] -= frameTime;
            if (lives[i] <= 0.0f) {
                lives[i] = kLifetime;
            }
            const float r = lives[i] / kLifetime;
            // Full alpha down to half the life, then linear to zero: with 1 s of 4 left r is 0.25
            // and alpha 0.5.
            outColours[i] = Vector4(0.0f, 1.0f, 4.0f, r <= 0.5f ? r / 0.5f : 1.0f);
            outPositions[i] = Vector4(positions[i], 0.0f);
        }
        // Both corners start at zero, so the bounds take in the origin even if no particle is near
        // it. Only every fourth particle is sampled, 2,500 of the 10,000.
        Vector3 minimum(0.0f, 0.0f, 0.0f);
        Vector3 maximum(0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < kParticles; i += 4) {
            minimum = Vectormath::Aos::minPerElem(minimum, outPositions[i].getXYZ());
            maximum = Vectormath::Aos::maxPerElem(maximum, outPositions[i].getXYZ());
        }
        benchmark::DoNotOptimize(minimum);
        benchmark::DoNotOptimize(maximum);
    }
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The behaviour pass and the bounds of an emitter of 10,000 particles (one without a scene, so
// nothing is uploaded) against the plain loop; both run every iteration and the ratio is reported.
void BM_ParticleUpdateAgainstPlainLoop(benchmark::State& state)
{
    // Declared first, so it outlives the emitter whose move test may ask it.
    OpenLevel level;
    setLevelServices(&level);
    ParticleEmitter emitter(kParticles, "particle", 10, 1);
    // The behaviour is handed over as a raw pointer; nothing in this function deletes it.
    emitter.setBehaviour(new SprayBehavior());
    PlainSpray plain;
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        emitter.update(kFrameTime);
        const auto middle = std::chrono::steady_clock::now();
        plain.frame(kFrameTime);
        const auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(middle, end);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us_per_frame"] = ours / iterations * 1e6;
    state.counters["peer_us_per_frame"] = peer / iterations * 1e6;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
    // A number to read beside the ratio. Missing it does not fail the run.
    state.counters["goal_ours_over_peer"] = 1.5;
    setLevelServices(nullptr);
}
BENCHMARK(BM_ParticleUpdateAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

// uploadQuads of 10,000 particles in the particle layer against a memcpy of the same 1.44 MB.
void BM_UploadQuadsAgainstMemcpy(benchmark::State& state)
{
    uint32_t layer = 0;
    // The failure is handled before any global is touched, so returning here leaves nothing to
    // undo.
    if (Ruviv::PDatabase::createDatabase("benchParticles", nullptr, layer) != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no database");
        return;
    }
    // The draw order is a changeable global. It is saved here and put back after the block, so
    // later benchmarks see the value they would have seen without this one.
    const int32_t drawOrder = DRAW_ORDER_PARTICLES;
    DRAW_ORDER_PARTICLES = 0;
    {
        // The inner block makes sure that the emitter and the scene are gone before
        // releaseDatabase gives up the layer they use.
        Scene scene(layer);
        SceneStack::getInstance().pushScene(&scene);
        setMainRenderDatabase(layer);
        ParticleEmitter emitter(kParticles, "particle", 10, 1);
        emitter.setBehaviour(new SprayBehavior());
        // One update fills in the positions and colours. None follows in the loop, so every upload
        // sends the same particles.
        emitter.update(kFrameTime);
        // 10,000 particles × 4 × 36 bytes = 1,440,000 bytes.
        const size_t bytes = static_cast<size_t>(kParticles) * 4 * (12 + 8 + 16);
        // Both buffers are written as they are built, so the timed copies do not pay for touching
        // their pages the first time.
        std::vector<unsigned char> from(bytes, 1);
        std::vector<unsigned char> to(bytes);
        double ours = 0;
        double peer = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            emitter.uploadQuads();
            const auto middle = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
            const auto end = std::chrono::steady_clock::now();
            ours += seconds(start, middle);
            peer += seconds(middle, end);
        }
        const double iterations = static_cast<double>(state.iterations());
        state.counters["ours_us"] = ours / iterations * 1e6;
        state.counters["memcpy_us"] = peer / iterations * 1e6;
        state.counters["ours_over_memcpy"] = peer > 0 ? ours / peer : 0;
        state.counters["goal_ours_over_memcpy"] = 2.0;
        // The stack holds a pointer to the local scene, so the scene is popped before the block
        // ends.
        SceneStack::getInstance().popScene();
        setMainRenderDatabase(0);
    }
    DRAW_ORDER_PARTICLES = drawOrder;
    releaseDatabase(layer);
}
BENCHMARK(BM_UploadQuadsAgainstMemcpy)->Unit(benchmark::kMicrosecond);

constexpr int kSteadyEmitters = 20;
constexpr uint32_t kSteadyEmitterParticles = 64;
constexpr int kWarmUpFrames = 10;
constexpr int kSteadyFrames = 600;

// Operator new calls per frame of the manager with 20 emitters of 64 particles and the three players'
// emitting trails drawn in the particle layer: each iteration is a pass of 600 frames, after 10
// warm-up frames; the goal is none.
void BM_SteadyFrameAllocations(benchmark::State& state)
{
    uint32_t layer = 0;
    if (Ruviv::PDatabase::createDatabase("benchSteadyParticles", nullptr, layer) !=
        Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no database");
        return;
    }
    OpenLevel level;
    setLevelServices(&level);
    const int32_t drawOrder = DRAW_ORDER_PARTICLES;
    DRAW_ORDER_PARTICLES = 0;
    uint64_t allocations = 0;
    int64_t frames = 0;
    {
        Scene scene(layer);
        SceneStack::getInstance().pushScene(&scene);
        setMainRenderDatabase(layer);
        ParticleManager manager;
        ParticleFactory factory(&manager);
        TrailCharacters characters;
        TrailManager trails(&factory);
        // These trails join the manager's emitters, which is why the check after the loop expects
        // kTrailCount more than the 20 made below.
        for (int32_t t = 0; t < TrailManager::kTrailCount; ++t) {
            factory.createTrail(10, 1, static_cast<uint32_t>(t))->getBehaviour()->startEmitting();
        }
        // Everything is built before the first counted frame, so the allocations of the setup stay
        // out of the result.
        for (int i = 0; i < kSteadyEmitters; ++i) {
            auto* emitter = new ParticleEmitter(kSteadyEmitterParticles, "particle", 10, 1);
            emitter->setPosition(Vector3(static_cast<float>(i), -10.0f, 8.0f));
            emitter->setBehaviour(new SprayBehavior(kSteadyEmitterParticles));
            manager.add(emitter);
        }
        // Keeps growing through the warm-up and every pass, so the trails follow one unbroken path
        // and do not jump back when a new pass begins.
        int64_t number = 0;
        const auto frame = [&manager, &trails, &number] {
            // The trails are moved before the update so that it works with this frame's points.
            for (int32_t t = 0; t < TrailManager::kTrailCount; ++t) {
                trails.getTrail(t)->setPosition(TrailCharacters::pointAt(t, number));
            }
            ++number;
            // Part of the measured frame. Should it remove one of the emitters, the count check
            // after the loop reports it, since fewer emitters would make the result look better
            // than it is.
            manager.removeEmittersOutsideLevel();
            manager.update(kFrameTime);
        };
        // Gives buffers that grow on first use the time to reach their lasting size; these frames
        // are not counted.
        for (int i = 0; i < kWarmUpFrames; ++i) {
            frame();
        }
        for (auto _ : state) {
            // Only the difference across the 600 frames is added, so what happens between passes
            // does not count.
            const uint64_t before = TestSupport::allocationCount();
            for (int i = 0; i < kSteadyFrames; ++i) {
                frame();
            }
            allocations += TestSupport::allocationCount() - before;
            frames += kSteadyFrames;
        }
        if (manager.getEmitters().size() != size_t(kSteadyEmitters + TrailManager::kTrailCount)) {
            state.SkipWithError("an emitter was removed during the pass");
        }
        // The emitters go first, while the scene and the layer still exist; then the scene is
        // popped, and the layer is released after the block.
        manager.clear();
        SceneStack::getInstance().popScene();
        setMainRenderDatabase(0);
    }
    DRAW_ORDER_PARTICLES = drawOrder;
    releaseDatabase(layer);
    setLevelServices(nullptr);
    // Items are frames here, so the item rate reads as frames per second.
    state.SetItemsProcessed(frames);
    state.counters["allocations_per_frame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0;
    state.counters["goal_allocations_per_frame"] = 0;
}
BENCHMARK(BM_SteadyFrameAllocations)->Unit(benchmark::kMillisecond);

// The big enemy's burst: 240 fragments.
constexpr int32_t kBigEnemy = 2;
// Used by the plain loop alone. The factory picks its own number from the enemy kind, so the two
// have to be kept equal by hand.
constexpr uint32_t kFragments = 240;

// The burst's arithmetic over plain arrays: the ring, the draws, then per frame friction, gravity,
// the move, the every-third-frame cell comparison, the spin and the fade, until every life is spent.
// Returns the frames it ran.
int plainBurst()
{
    struct Arrays
    {
        std::vector<float> x, y, vx, vy, life, lifetime, spin, turn, alpha;
        std::vector<int> phase;
    };
    // Static so that the arrays keep their memory: assign resets every value on each call, but
    // only the first call has to allocate. This also means that two calls must not overlap.
    static Arrays a;
    const uint32_t n = kFragments;
    for (auto* v : {&a.x, &a.y, &a.vx, &a.vy, &a.life, &a.lifetime, &a.spin, &a.turn, &a.alpha}) {
        v->assign(n, 0.0f);
    }
    a.phase.assign(n, 0);
    // A full circle over 240 fragments, so 1.5 degrees from one to the next.
    const float step = 6.2831854820251465f / float(n);
    for (uint32_t i = 0; i < n; ++i) {
        // One draw sets both the distance and the speed, so the outer fragments are the faster
        // ones: r 0.5 gives a distance of 6.875 and a speed of 85.
        const float r = randomFloat(0.0f, 1.0f);
        const float speed = 20.0f + 130.0f * r;
        a.x[i] = std::cos(float(i) * step) * r * 13.75f;
        a.y[i] = std::sin(float(i) * step) * r * 13.75f;
        a.vx[i] = std::cos(float(i) * step) * speed;
        a.vy[i] = std::sin(float(i) * step) * speed;
        // At 60 frames a second this makes lives of about 30 to 138 frames; the longest decides
        // how long the loop below runs.
        a.life[i] = a.lifetime[i] = randomFloat(0.5f, 2.3f);
        // The value is not kept, but the call still costs one draw and moves the random sequence
        // on, so without it every later spin, phase and fragment would come out different.
        randomFloat(2.0f, 10.0f);
        a.spin[i] = randomFloat(-20.0f, 20.0f);
        // Different starting phases spread the cell comparison, so that in any one frame only some
        // of the fragments make it.
        a.phase[i] = randomBelow(4);
        a.alpha[i] = 1.0f;
    }
    int frames = 0;
    // Ends because every life starts above zero and shrinks each frame, and each fragment is taken
    // off live exactly once.
    for (uint32_t live = n; live > 0; ++frames) {
        const float friction = std::pow(0.94f, kFrameTime * 60.0f);
        for (uint32_t i = 0; i < n; ++i) {
            if (!(a.life[i] > 0.0f)) {
                continue;
            }
            a.life[i] -= kFrameTime;
            if (a.life[i] <= 0.0f) {
                // Zero makes the test at the top of the loop skip this fragment from now on, so it
                // cannot lower live a second time.
                a.life[i] = 0.0f;
                --live;
                continue;
            }
            a.vx[i] *= friction;
            // Friction first, then gravity, which takes 60 / 60 = 1 a frame: a vy of 10 becomes
            // 9.4 and then 8.4.
            a.vy[i] = a.vy[i] * friction - 60.0f * kFrameTime;
            const float nx = a.x[i] + a.vx[i] * kFrameTime;
            const float ny = a.y[i] + a.vy[i] * kFrameTime;
            // The comparison is due whenever the count comes round to 0, every third frame. A
            // start of 2 is due at once, a start of 3 goes to 1 and is due two frames later.
            a.phase[i] = (a.phase[i] + 1) % 3;
            if (a.phase[i] == 0) {
                benchmark::DoNotOptimize(std::floor(nx) == std::floor(a.x[i]) &&
                                         std::floor(ny) == std::floor(a.y[i]));
            }
            a.x[i] = nx;
            a.y[i] = ny;
            // Counted in whole turns and not radians: a spin of 20 radians a second adds about
            // 0.053 a frame.
            a.turn[i] += a.spin[i] * kFrameTime / 6.2831854820251465f;
            if (a.turn[i] > 1.0f) {
                a.turn[i] -= 1.0f;
            }
            const float r = a.life[i] / a.lifetime[i];
            if (r <= 0.5f) {
                // Multiplies the alpha of the frame before, so the fade compounds: r 0.4 takes a
                // fifth off what is left, not off the full value.
                a.alpha[i] *= r / 0.5f;
            }
        }
        benchmark::DoNotOptimize(a.x.data());
    }
    // Includes the frame in which the last fragment died.
    return frames;
}

// A big enemy's death built by the factory, run by the manager until it finishes and is deleted,
// beside the plain loop over the same burst; and the building plus deleting alone against ten of
// the burst's frames.
void BM_EnemyDeathLifeAgainstPlainLoop(benchmark::State& state)
{
    OpenLevel level;
    setLevelServices(&level);
    ParticleManager manager;
    ParticleFactory factory(&manager);
    double ours = 0;
    double peer = 0;
    double buildDelete = 0;
    double tenFrames = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Seeding before each side makes every iteration replay the same burst, however many draws
        // the rest of the iteration used.
        seedRandom(99);
        // The clock starts before the burst is built, since plainBurst sets up its arrays inside
        // its own timed span too.
        auto start = std::chrono::steady_clock::now();
        (void)factory.createEnemyDeath(50.0f, 20.0f, 1.0f, 12, 1, Vector2(3.0f, -2.0f), kBigEnemy, false,
                                       true);
        int ran = 0;
        // Stops only when the manager holds no emitter at all, so it must be empty when the
        // iteration starts; the clear at the end of the iteration sees to that.
        while (!manager.getEmitters().empty()) {
            manager.update(kFrameTime);
            ++ran;
        }
        auto middle = std::chrono::steady_clock::now();
        seedRandom(99);
        benchmark::DoNotOptimize(plainBurst());
        auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(middle, end);
        frames += ran;

        start = std::chrono::steady_clock::now();
        // Removed without a single update, so this span holds the building and the deleting alone.
        manager.remove(factory.createEnemyDeath(50.0f, 20.0f, 1.0f, 12, 1, Vector2(3.0f, -2.0f), kBigEnemy,
                                                false, true));
        middle = std::chrono::steady_clock::now();
        (void)factory.createEnemyDeath(50.0f, 20.0f, 1.0f, 12, 1, Vector2(3.0f, -2.0f), kBigEnemy, false,
                                       true);
        // One update before the clock starts keeps any work of the first frame out of the ten that
        // are timed.
        manager.update(kFrameTime);
        const auto framesStart = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) {
            manager.update(kFrameTime);
        }
        end = std::chrono::steady_clock::now();
        // After eleven frames, under 0.2 s, the burst is still alive. Left in place it would be
        // run on into the next iteration's first measurement.
        manager.clear();
        buildDelete += seconds(start, middle);
        tenFrames += seconds(framesStart, end);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["frames_per_life"] = static_cast<double>(frames) / iterations;
    state.counters["ours_us_per_life"] = ours / iterations * 1e6;
    state.counters["peer_us_per_life"] = peer / iterations * 1e6;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_peer"] = 1.6;
    state.counters["build_delete_us"] = buildDelete / iterations * 1e6;
    state.counters["ten_frames_us"] = tenFrames / iterations * 1e6;
    state.counters["build_delete_over_ten_frames"] = tenFrames > 0 ? buildDelete / tenFrames : 0;
    state.counters["goal_build_delete_over_ten_frames"] = 1.0;
    setLevelServices(nullptr);
}
BENCHMARK(BM_EnemyDeathLifeAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

// A level of 200 × 60 cells held in two arrays, the side of the split (rows from 30 down are the
// mirrored world) and the solid cells (the floor rows 28 and 29), for the splash and its peer alike.
class GridLevel final : public LevelServices
{
public:
    static constexpr int32_t kWidth = 200;
    static constexpr int32_t kHeight = 60;

    // Cells are stored row by row: cell (x, y) is at y × 200 + x. The start values are
    // placeholders, as the loops write every cell.
    GridLevel() : sides(kWidth * kHeight, 1), solid(kWidth * kHeight, 0)
    {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                sides[size_t(y * kWidth + x)] = y < 30 ? 1 : 0;
                solid[size_t(y * kWidth + x)] = y == 28 || y == 29 ? 1 : 0;
            }
        }
    }
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    // The address of 16 plain bytes, so that callers get a pointer that is not null. There is no
    // Level object behind it, and getTileKindAt below leaves its Level argument unused.
    Level* getLevel() override { return reinterpret_cast<Level*>(standIn); }
    int32_t getTileKindAt(const Level&, float x, float y) override { return sideAt(x, y); }
    bool findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit) override
    {
        return solidAlong(from, to, axis, hit);
    }

    // Clamps to the grid, so a point outside reads the nearest edge cell and the index stays in
    // range: with a limit of 200, -0.2 gives 0 and 205.5 gives 199.
    static int32_t cell(float v, int32_t limit)
    {
        const auto c = static_cast<int32_t>(std::floor(v));
        return c < 0 ? 0 : (c >= limit ? limit - 1 : c);
    }
    int32_t sideAt(float x, float y) const
    {
        return sides[size_t(cell(y, kHeight) * kWidth + cell(x, kWidth))];
    }
    // Walks the cells along one axis from the start cell to the end cell, both included, and
    // ignores how far the other axis moves. From (10.5, 27.6) to (10.5, 28.1) on axis 1 it tests
    // rows 27 and 28 and stops at the solid 28 with hit (10, 28). The hit is the cell's corner,
    // not the point of contact, and is only written when the result is true.
    bool solidAlong(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit) const
    {
        const int32_t x0 = cell(from.x, kWidth);
        const int32_t y0 = cell(from.y, kHeight);
        const int32_t x1 = cell(to.x, kWidth);
        const int32_t y1 = cell(to.y, kHeight);
        const int32_t steps = axis == 0 ? std::abs(x1 - x0) : std::abs(y1 - y0);
        const int32_t direction = axis == 0 ? (x1 >= x0 ? 1 : -1) : (y1 >= y0 ? 1 : -1);
        // Less-or-equal, so a segment that stays within one cell, with steps 0, still tests that
        // cell.
        for (int32_t i = 0; i <= steps; ++i) {
            const int32_t x = axis == 0 ? x0 + i * direction : x0;
            const int32_t y = axis == 0 ? y0 : y0 + i * direction;
            if (solid[size_t(y * kWidth + x)] != 0) {
                hit = Vector2(float(x), float(y));
                return true;
            }
        }
        return false;
    }

private:
    std::vector<int32_t> sides;
    std::vector<uint8_t> solid;
    alignas(16) unsigned char standIn[16] = {};
};

constexpr int32_t kSplashes = 100;
constexpr int32_t kSplashFrames = 30;
// The landing force of the biggest splash: 30 droplets each.
constexpr float kHardLanding = 170.0f;

Vector2 splashPosition(int32_t i)
{
    // Five rows of 20: splash 23 lies at (37, 23.5). The lowest index row, y 27.5, is half a cell
    // from the solid row 28, and all positions are on side 1 of the split.
    return Vector2(10.0f + float(i % 20) * 9.0f, 27.5f - float(i / 20) * 4.0f);
}

// The splashes' arithmetic over plain arrays: the same launch draws, then per frame the life, the
// side lookup and the flip, friction and gravity by side, the segment test against the solid cells
// (vertical leg, then horizontal) and the fade, for kSplashFrames frames.
void plainSplashes(const GridLevel& level)
{
    struct Arrays
    {
        std::vector<float> x, y, vx, vy, life, lifetime, size, alpha;
        std::vector<int32_t> side;
    };
    // Static for the same reason as in plainBurst: later calls reuse the memory.
    static Arrays a;
    const size_t n = size_t(kSplashes) * 30;
    for (auto* v : {&a.x, &a.y, &a.vx, &a.vy, &a.life, &a.lifetime, &a.size, &a.alpha}) {
        v->assign(n, 0.0f);
    }
    // Every droplet starts above row 30, where the side is 1, so none is flipped in its first
    // frame.
    a.side.assign(n, 1);
    for (size_t i = 0; i < n; ++i) {
        // Thirty droplets in a row share a splash: droplet 95 belongs to splash 3.
        const Vector2 p = splashPosition(int32_t(i / 30));
        a.x[i] = p.x;
        a.y[i] = p.y;
        const float angle = randomFloat(0.0f, 30.0f * 0.01745329238474369f);
        const float speed = randomFloat(17.5f, 52.5f);
        // Neighbouring droplets fly to opposite sides, the first of a splash towards larger x.
        a.vx[i] = std::cos(angle) * speed * ((i % 30 + 1) % 2 == 0 ? -1.0f : 1.0f);
        // Zero or negative, so the launch leads away from the floor rows, which have the larger y.
        a.vy[i] = -std::sin(angle) * speed;
        a.life[i] = a.lifetime[i] = randomFloat(0.4f, 1.3f);
        a.size[i] = randomFloat(1.0f, 3.0f);
        a.alpha[i] = 1.0f;
    }
    const float friction = std::pow(0.9f, kFrameTime * 60.0f);
    for (int frame = 0; frame < kSplashFrames; ++frame) {
        for (size_t i = 0; i < n; ++i) {
            // Lives start between 0.4 and 1.3 s and the run lasts 0.5 s, so most droplets outlast
            // it. A spent one stays in the arrays with alpha 0 and is passed over each frame.
            a.life[i] -= kFrameTime;
            if (a.life[i] <= 0.0f) {
                a.alpha[i] = 0.0f;
                continue;
            }
            const int32_t side = level.sideAt(a.x[i], a.y[i]);
            if (side != a.side[i]) {
                // Only the crossing into side 0 turns vy round; the way back multiplies by 1.
                a.vy[i] *= side == 1 ? 1.0f : -1.0f;
                a.side[i] = side;
            }
            a.vx[i] *= friction;
            // The pull changes sign with the side, so on both sides it points towards the split at
            // row 30.
            a.vy[i] = a.vy[i] * friction + (side == 1 ? 20.0f : -20.0f) * kFrameTime;
            const float nx = a.x[i] + a.vx[i] * kFrameTime;
            const float ny = a.y[i] + a.vy[i] * kFrameTime;
            Vector2 hit;
            // A move within one cell skips both walks over the solid cells, which is the cheap and
            // common case.
            const bool sameCell =
                std::floor(nx) == std::floor(a.x[i]) && std::floor(ny) == std::floor(a.y[i]);
            // The vertical leg runs at the old x, the horizontal one at the new y. A hit reverses
            // that part of the velocity and the droplet stays where it is for the frame: at y 27.9
            // a step to 28.1 meets row 28, so vy changes sign and y stays 27.9.
            if (!sameCell && level.solidAlong(Vector2(a.x[i], a.y[i]), Vector2(a.x[i], ny), 1, hit)) {
                a.vy[i] = -a.vy[i];
            } else if (!sameCell && level.solidAlong(Vector2(a.x[i], ny), Vector2(nx, ny), 0, hit)) {
                a.vx[i] = -a.vx[i];
            } else {
                a.x[i] = nx;
                a.y[i] = ny;
            }
            const float r = a.life[i] / a.lifetime[i];
            if (r <= 0.7f) {
                a.alpha[i] *= r / 0.7f;
            }
        }
        benchmark::DoNotOptimize(a.x.data());
        benchmark::DoNotOptimize(a.alpha.data());
    }
}

// 100 hard landings of 30 droplets each (3,000 droplets, a side lookup and a segment test each per
// frame) run by the manager for 30 frames, beside the plain loop over the same droplets.
void BM_LandingSplashesAgainstPlainLoop(benchmark::State& state)
{
    GridLevel level;
    setLevelServices(&level);
    ParticleManager manager;
    ParticleFactory factory(&manager);
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        seedRandom(5);
        // The splashes are built before the clock starts, so the manager's time is that of the 30
        // updates alone.
        for (int32_t i = 0; i < kSplashes; ++i) {
            const Vector2 p = splashPosition(i);
            (void)factory.createLandingShplutter(p.x, p.y, 1, 1, kHardLanding);
        }
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kSplashFrames; ++frame) {
            manager.update(kFrameTime);
        }
        auto middle = std::chrono::steady_clock::now();
        // Half a second is too short for all droplets to be spent, so the splashes are cleared, or
        // the next iteration would add its 100 to them. The clearing and the seeding fall between
        // two clock readings and count for neither side.
        manager.clear();
        seedRandom(5);
        const auto peerStart = std::chrono::steady_clock::now();
        plainSplashes(level);
        auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(peerStart, end);
    }
    const double iterations = static_cast<double>(state.iterations());
    // Worked out from the constants, not read back from the manager.
    state.counters["droplets"] = kSplashes * 30;
    // An iteration holds 30 frames, hence the second division.
    state.counters["ours_us_per_frame"] = ours / iterations / kSplashFrames * 1e6;
    state.counters["peer_us_per_frame"] = peer / iterations / kSplashFrames * 1e6;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_peer"] = 2.5;
    // The level is a local object, so it is unregistered before it goes out of scope.
    setLevelServices(nullptr);
}
BENCHMARK(BM_LandingSplashesAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

// The content catalogue keeps its databases until the process ends, as in the game: the engine stays
// initialised for the whole run, on the tree's staged root.
int main(int argc, char** argv)
{
    // Takes the benchmark library's own flags out of argv before anything else runs.
    benchmark::Initialize(&argc, argv);
    // Both registrations come before the engine is initialised.
    Ruviv::registerFrameworkUtilities();
    PAnimationTransitionController::registerClass();
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "the engine cannot be initialised\n");
        return 1;
    }
    // The root is set before the content manager starts, so that the catalogue is looked for under
    // the staged tree. The macro must expand to a string.
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager::getInstance().init();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark, when their local scenes, emitters and managers are already
    // gone.
    Ruviv::terminate();
    return 0;
}
