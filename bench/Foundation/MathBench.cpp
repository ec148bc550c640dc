#include "Foundation/FastMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Angles a particle system feeds its sines in one frame: many turns either way.
std::vector<float> angles()
{
    std::vector<float> result(4096);
    for (size_t i = 0; i < result.size(); ++i) {
        result[i] = -40.0f + 80.0f * static_cast<float>(i) / static_cast<float>(result.size());
    }
    return result;
}

// Largest difference from std::sin over a fine sweep; one table step is 2π/1024 ≈ 0.0061.
float largestError()
{
    float largest = 0.0f;
    for (float x = -40.0f; x <= 40.0f; x += 0.0001f) {
        largest = std::max(largest, std::fabs(fastSine(x) - std::sin(x)));
    }
    return largest;
}

template <float (*Sine)(float)> void runSines(benchmark::State& state)
{
    initFastSine();
    const std::vector<float> input = angles();
    const auto start = std::chrono::steady_clock::now();
    std::vector<float> output(input.size());
    for (auto _ : state) {
        // Independent results, as particles use them: no chain of sums limits the rate.
        for (size_t i = 0; i < input.size(); ++i) {
            output[i] = Sine(input[i]);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(input.size());
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["calls_per_us"] = calls / elapsed.count();
}

float librarySine(float x)
{
    return std::sin(x);
}

void BM_FastSine(benchmark::State& state)
{
    runSines<fastSine>(state);
    state.counters["max_error"] = largestError();
}

void BM_StdSin(benchmark::State& state)
{
    runSines<librarySine>(state);
}

} // namespace

BENCHMARK(BM_FastSine);
BENCHMARK(BM_StdSin);
