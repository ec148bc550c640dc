#include "Networking/VoiceAudioStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kReadSamples = 512;
// One frame of received voice at 60 frames a second.
constexpr uint32_t kWriteSamples = 184;

// The mixer's read of 512 samples; with contention a thread writes voice into the ring all the
// while, as the main thread does when packets arrive. Reports the 99th percentile of the read's
// duration (lock wait included) in microseconds.
void readWithWriter(benchmark::State& state, bool contended)
{
    VoiceAudioStream stream;
    std::atomic<bool> running{true};
    std::thread writer;
    if (contended) {
        writer = std::thread([&] {
            std::vector<int16_t> voice(kWriteSamples, 1000);
            while (running.load(std::memory_order_relaxed)) {
                stream.write(voice.data(), kWriteSamples * sizeof(int16_t));
            }
        });
    }
    std::vector<int16_t> out(kReadSamples);
    std::vector<double> durations;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        stream.fill(out.data(), kReadSamples * sizeof(int16_t));
        durations.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        benchmark::DoNotOptimize(out.data());
    }
    running = false;
    if (writer.joinable()) {
        writer.join();
    }
    std::sort(durations.begin(), durations.end());
    state.counters["p99_us"] = durations.empty() ? 0.0 : durations[durations.size() * 99 / 100];
}

void BM_VoiceReadWithAWriterContending(benchmark::State& state)
{
    readWithWriter(state, true);
}
BENCHMARK(BM_VoiceReadWithAWriterContending)->Unit(benchmark::kMicrosecond);

void BM_VoiceReadUncontended(benchmark::State& state)
{
    readWithWriter(state, false);
}
BENCHMARK(BM_VoiceReadUncontended)->Unit(benchmark::kMicrosecond);

} // namespace
