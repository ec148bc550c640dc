#include "GridLevel.h"

#include "Foundation/Timer.h"
#include "Server/Server.h"
#include "Server/ServerGravityLeak.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

// A grown gravity leak of radius 13 testing the cells ahead of it for solid ones (the 27 × 27 cells of
// its square, those on its rising side within its radius), against a plain loop reading the same
// cells through the level seam with the same circle test, timed in the same run and reported as
// "overPlain" (the goal: at most 2). No cell is solid, so every test walks the whole square.

namespace {

constexpr float kRadius = 13.0f;

struct LeakWorld
{
    LeakWorld() : grid(64, 64)
    {
        setCurrentTimerManager(&TimerManager::getInstance());
        Server::getInstance().clear();
        // Spawned on the mirrored side at row 24, the grown leak sits at y 37 and tests the rows 25 to
        // 50 of its square, those past the spawner's row; the plain loop reads the same rows.
        grid.fillSide(0, 0, 64, 64, 0);
        leak = Server::getInstance().getFactory()->createGravityLeak(grid.level(), Vector2(32.0f, 24.0f),
                                                                     kRadius, 0.0f, Vector2(), Vector2(),
                                                                     true, ServerObject::nextRuntimeId());
        Server::getInstance().getCollection()->flushPending();
    }
    ~LeakWorld() { Server::getInstance().clear(); }

    GridLevel grid;
    ServerGravityLeak* leak;
};

// The cells the leak tests, read as plainly as the seam allows; the count of solid ones.
int32_t plainCheck(GridLevel& grid, const Vector2& centre, int32_t firstRow)
{
    int32_t solid = 0;
    const float radiusSquared = kRadius * kRadius;
    const int32_t left = int32_t(centre.x - kRadius);
    const int32_t right = int32_t(centre.x + kRadius);
    const int32_t bottom = int32_t(centre.y + kRadius);
    for (int32_t y = firstRow; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            const float dx = float(x) + 0.5f - centre.x;
            const float dy = float(y) + 0.5f - centre.y;
            if (dx * dx + dy * dy <= radiusSquared) {
                solid += grid.getCellKind(*grid.level(), x, y) != 0 ? 1 : 0;
            }
        }
    }
    return solid;
}

void BM_GravityLeakCheckTiles(benchmark::State& state)
{
    LeakWorld world;
    const Vector2 centre = world.leak->getPosition();
    const int64_t queriesBefore = world.grid.getQueryCount();
    double leakTime = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.leak->checkTiles();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        leakTime += seconds;
    }
    leakTime /= double(state.iterations());
    const double cellsPerCheck =
        double(world.grid.getQueryCount() - queriesBefore) / double(state.iterations());

    constexpr int kPlainChecks = 20000;
    int32_t solid = 0;
    const auto plainStart = std::chrono::steady_clock::now();
    for (int check = 0; check < kPlainChecks; ++check) {
        solid += plainCheck(world.grid, centre, 25);
        benchmark::DoNotOptimize(solid);
    }
    const double plainTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count() / kPlainChecks;
    state.counters["cellsPerCheck"] = cellsPerCheck;
    state.counters["plainNs"] = plainTime * 1e9;
    state.counters["overPlain"] = leakTime / plainTime;
}
BENCHMARK(BM_GravityLeakCheckTiles)->UseManualTime()->Unit(benchmark::kNanosecond);

} // namespace
