/*
 * Measures what one frame of three moving particle trails costs in the particle manager, set
 * against a hand-written loop over flat arrays that runs the same life cycle. Each benchmark
 * iteration first moves the trails' points off the clock, then times the manager's update and the
 * plain loop back to back, both fed the same frame number and time step. The two sums become
 * per-frame counters and a ratio, after a check that the emitters really held full, working pools.
 */
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleTrailBehavior.h"
#include "Particles/TrailManager.h"

#include "TrailCharacters.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kTrails = 3;

using ParticleBench::TrailCharacters;
using Vectormath::Aos::Vector4;

// The trails' cycle as plain arrays: the budget of the frame's move, then per particle the wait, the
// lay-down on the path with its offsets, the fade in, the shown life, the fade out and the new cycle,
// drawing the same numbers; positions and colours in the emitter's record layout.
struct PlainTrails
{
    PlainTrails()
    {
        // One flat pool serves all trails: trail t owns the indices from t * TRAIL_PARTICLE_COUNT
        // up to the next trail's first.
        const size_t n = static_cast<size_t>(kTrails) * TRAIL_PARTICLE_COUNT;
        life.assign(n, 0.0f);
        delay.assign(n, 0.0f);
        fadeDuration.assign(n, 0.0f);
        alpha.assign(n, 0.0f);
        fadeTime.assign(n, 0.0f);
        positions.assign(n, Vector4(0.0f));
        colours.assign(n, Vector4(0.0f));
        for (size_t i = 0; i < n; ++i) {
            prepare(i);
        }
        for (int32_t t = 0; t < kTrails; ++t) {
            previous[t] = current[t] = TrailCharacters::start(t);
        }
    }

    // Puts a particle back to waiting. No state is stored: frame() reads it from delay, life and
    // alpha, so all three must be reset together. The colour record carries phase, multiplier,
    // size and, in w, the alpha.
    void prepare(size_t i)
    {
        positions[i].setXYZ(Vectormath::Aos::Vector3(0.0f));
        life[i] = 0.0f;
        alpha[i] = 0.0f;
        fadeTime[i] = 0.0f;
        delay[i] = randomFloat(TRAIL_PARTICLE_DELAY_MIN, TRAIL_PARTICLE_DELAY_MAX);
        fadeDuration[i] = randomFloat(TRAIL_PARTICLE_FADE_DURATION_MIN, TRAIL_PARTICLE_FADE_DURATION_MAX);
        const float phase = randomFloat(0.0f, 1.0f);
        const float multiplier =
            randomFloat(PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MIN, PARTICLE_PLAYERDEATH_COLOR_MULTIPLIER_MAX);
        colours[i] = Vector4(phase, multiplier,
                             randomAround(TRAIL_PARTICLE_SIZE, TRAIL_PARTICLE_SIZE_VARIATION), 0.0f);
    }

    void frame(int64_t number, float dt)
    {
        for (int32_t t = 0; t < kTrails; ++t) {
            previous[t] = current[t];
            current[t] = TrailCharacters::pointAt(t, number);
            // The budget grows with the distance moved, so a resting trail lays nothing, and is
            // capped at the pool size. The fraction is settled by chance: b = 2.3 gives 2
            // particles, and a third in about 30% of frames.
            const float b = std::min((current[t] - previous[t]).length() * TRAIL_PARTICLE_DENSITY,
                                     static_cast<float>(TRAIL_PARTICLE_COUNT));
            int32_t budget = static_cast<int32_t>(b);
            budget += randomFloat(0.0f, 1.0f) < b - static_cast<float>(budget) ? 1 : 0;
            const size_t first = static_cast<size_t>(t) * TRAIL_PARTICLE_COUNT;
            for (size_t i = first; i < first + TRAIL_PARTICLE_COUNT; ++i) {
                if (delay[i] > 0.0f) {
                    delay[i] -= dt;
                    if (delay[i] <= 0.0f) {
                        if (budget < 1) {
                            // A tiny positive wait keeps the particle in this branch to try again
                            // next frame. At zero or below, with life and alpha still 0, it would
                            // fall through to prepare() and draw a whole new wait.
                            delay[i] = 0.0001f;
                        } else {
                            // A random point on the frame's move spreads the particles along the
                            // path instead of bunching them at its end.
                            const float s = randomFloat(0.0f, 1.0f);
                            const float x = lerpClamped(previous[t].x, current[t].x, s);
                            const float y = lerpClamped(previous[t].y, current[t].y, s);
                            const float ox =
                                randomFloat(TRAIL_POSITION_OFFSET_X_MIN, TRAIL_POSITION_OFFSET_X_MAX);
                            const float oy =
                                randomFloat(TRAIL_POSITION_OFFSET_Y_MIN, TRAIL_POSITION_OFFSET_Y_MAX);
                            // The path's y is negated before the offset is added: y = 12 with oy =
                            // 0.5 lands at -11.5.
                            positions[i].setXYZ(Vectormath::Aos::Vector3(x + ox, -y + oy, 0.0f));
                            life[i] = randomFloat(TRAIL_PARTICLE_LIFETIME_MIN, TRAIL_PARTICLE_LIFETIME_MAX);
                            --budget;
                        }
                    }
                } else if (life[i] > 0.0f && alpha[i] < 1.0f) {
                    // Life stands still during the fade in. With a fade of 0.5 s, 0.125 s gives
                    // alpha 0.25; the clamp makes it reach exactly 1, which ends this branch.
                    fadeTime[i] += dt;
                    alpha[i] = std::clamp(inverseLerp(0.0f, fadeDuration[i], fadeTime[i]), 0.0f, 1.0f);
                    colours[i].setW(alpha[i]);
                } else if (life[i] > 0.0f) {
                    // Cleared here so the fade out counts from zero; a particle passes through
                    // this branch at least once before its life runs out.
                    fadeTime[i] = 0.0f;
                    life[i] -= dt;
                } else if (alpha[i] > 0.0f) {
                    fadeTime[i] += dt;
                    // The swapped bounds run the fade backwards: 0.125 s into 0.5 s gives 0.75,
                    // and alpha 0 sends the particle to prepare() next frame.
                    alpha[i] = std::clamp(inverseLerp(fadeDuration[i], 0.0f, fadeTime[i]), 0.0f, 1.0f);
                    colours[i].setW(alpha[i]);
                } else {
                    prepare(i);
                }
            }
        }
        // Makes the arrays count as used, so the optimizer can't drop the loop's writes.
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(colours.data());
    }

    std::vector<float> life, delay, fadeDuration, alpha, fadeTime;
    std::vector<Vector4> positions, colours;
    Vector2 previous[kTrails];
    Vector2 current[kTrails];
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Three emitting trails of TRAIL_PARTICLE_COUNT particles circling their characters, a frame of the
// particle manager each, against the plain loop over the same 3,000 particles.
void BM_TrailsAgainstPlainLoop(benchmark::State& state)
{
    TrailCharacters characters;
    ParticleManager manager;
    ParticleFactory factory(&manager);
    TrailManager trails(&factory);
    // Seeded before the plain loop's constructor draws its waits and fades, so runs start from the
    // same sequence.
    seedRandom(87);
    for (int32_t t = 0; t < kTrails; ++t) {
        ParticleEmitter* emitter = factory.createTrail(10, 1, static_cast<uint32_t>(t));
        trails.getTrail(t)->setPosition(TrailCharacters::start(t));
        emitter->getBehaviour()->startEmitting();
    }
    PlainTrails plain;
    double ours = 0;
    double peer = 0;
    int64_t frame = 0;
    for (auto _ : state) {
        for (int32_t t = 0; t < kTrails; ++t) {
            // Uses the frame number that plain.frame() gets below, so both sides follow the same
            // path.
            trails.getTrail(t)->setPosition(TrailCharacters::pointAt(t, frame));
        }
        const auto start = std::chrono::steady_clock::now();
        manager.update(kFrameTime);
        const auto middle = std::chrono::steady_clock::now();
        plain.frame(frame, kFrameTime);
        const auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(middle, end);
        ++frame;
    }
    // Counts particles with life left; this and the check below must read the emitters before
    // manager.clear().
    int32_t shown = 0;
    for (const ParticleEmitter* emitter : manager.getEmitters()) {
        for (const TrailParticle& p :
             static_cast<ParticleTrailBehavior*>(emitter->getBehaviour())->getParticles()) {
            shown += p.life > 0.0f ? 1 : 0;
        }
    }
    // The size test comes first so that index 0 exists when it is read. Short runs may end while
    // particles still wait, so an empty count only matters after 60 frames.
    if (manager.getEmitters().size() != size_t(kTrails) ||
        manager.getEmitters()[0]->getParticleCount() != uint32_t(TRAIL_PARTICLE_COUNT) ||
        (frame > 60 && shown == 0)) {
        state.SkipWithError("the trails were not three emitting emitters of a full pool");
    }
    manager.clear();
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kTrails * TRAIL_PARTICLE_COUNT);
    // Mean per frame in microseconds: 0.09 s over 1,000 iterations reports 90.
    state.counters["ours_us_per_frame"] = ours / iterations * 1e6;
    state.counters["peer_us_per_frame"] = peer / iterations * 1e6;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_peer"] = 1.5;
}
BENCHMARK(BM_TrailsAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
