#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"

#include "SplitGridLevel.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kSouls = 60;

using ParticleBench::SplitGridLevel;

// The wisps' frame as plain arrays: life, the side by a direct array lookup, friction, gravity by the
// side, the move's cell comparison, the size and the life fade; a dead wisp starts again at its source
// with a fresh velocity, as a soul's wisp does. A velocity kept over lives would shrink into denormal
// values after some thousand frames and slow this loop down the longer the run.
struct PlainWisps
{
    explicit PlainWisps(const SplitGridLevel& level) : level(level)
    {
        for (int32_t soul = 0; soul < kSouls; ++soul) {
            for (int32_t i = 0; i < PARTICLE_SOUL_COUNT; ++i) {
                sourceX.push_back(3.0f * float(soul) + 5.0f);
                sourceY.push_back(soul % 2 == 0 ? 20.0f : 40.0f);
                x.push_back(sourceX.back());
                y.push_back(sourceY.back());
                vx.push_back(randomFloat(-0.5f, 0.5f));
                vy.push_back(randomFloat(-0.5f, 0.5f));
                life.push_back(randomFloat(0.1f, 0.5f));
                lifetime.push_back(life.back());
                size.push_back(randomFloat(1.0f, 6.0f));
                alpha.push_back(1.0f);
            }
        }
    }

    void frame(float frameTime)
    {
        const float friction = std::pow(PARTICLE_SOUL_AIRFRICTION_EFFECT, frameTime * 60.0f);
        const float s = 1.0f - PARTICLE_SOUL_LIFETIME_FADEOUT_PERCENTAGE / 100.0f;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!(life[i] >= 0.0f)) {
                life[i] = lifetime[i];
                x[i] = sourceX[i];
                y[i] = sourceY[i];
                vx[i] = randomFloat(-0.5f, 0.5f);
                vy[i] = randomFloat(-0.5f, 0.5f);
                alpha[i] = 1.0f;
                continue;
            }
            life[i] -= frameTime;
            const int32_t side = level.sideAt(x[i], y[i]);
            vx[i] *= friction;
            vy[i] = vy[i] * friction + (side == 1 ? 1.0f : -1.0f) * -PARTICLE_SOUL_GRAVITY_EFFECT * frameTime;
            const float nx = x[i] + vx[i] * frameTime;
            const float ny = y[i] - vy[i] * frameTime;
            benchmark::DoNotOptimize(std::floor(nx) == std::floor(x[i]) &&
                                     std::floor(ny) == std::floor(y[i]));
            x[i] = nx;
            y[i] = ny;
            const float r = life[i] / lifetime[i];
            if (r <= s) {
                alpha[i] *= r / s;
            }
        }
        benchmark::DoNotOptimize(alpha.data());
        benchmark::DoNotOptimize(size.data());
    }

    const SplitGridLevel& level;
    std::vector<float> sourceX, sourceY, x, y, vx, vy, life, lifetime, size, alpha;
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Sixty souls of fifty wisps, each wisp asking the level for its side every frame, against the plain
// loop over the same 3,000 wisps with a direct array lookup.
void BM_SoulWispsAgainstPlainLoop(benchmark::State& state)
{
    SplitGridLevel level;
    ParticleManager manager;
    ParticleFactory factory(&manager);
    seedRandom(75);
    for (int32_t soul = 0; soul < kSouls; ++soul) {
        (void)factory.createSoul(3.0f * float(soul) + 5.0f, soul % 2 == 0 ? 20.0f : 40.0f,
                                 Vector2(1.0f, 1.0f), 0.0f);
    }
    PlainWisps plain(level);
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
    if (manager.getEmitters().size() != size_t(kSouls) ||
        manager.getEmitters()[0]->getParticleCount() != uint32_t(PARTICLE_SOUL_COUNT)) {
        state.SkipWithError("the souls were not sixty emitters of fifty wisps");
    }
    manager.clear();
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSouls * PARTICLE_SOUL_COUNT);
    state.counters["ours_us_per_frame"] = ours / iterations * 1e6;
    state.counters["peer_us_per_frame"] = peer / iterations * 1e6;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_peer"] = 2.0;
}
BENCHMARK(BM_SoulWispsAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
