#include "sound/Mixer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kVoices = 32;
constexpr int kRate = 48000;
// 10 ms of output.
constexpr size_t kFrames = kRate / 100;

// 32 looping mono samples of different lengths (0.5 s to 1.2 s), as music stems and effects are.
std::vector<std::shared_ptr<const Platform::MixSample>> makeSamples()
{
    std::vector<std::shared_ptr<const Platform::MixSample>> samples;
    for (int v = 0; v < kVoices; ++v) {
        auto sample = std::make_shared<Platform::MixSample>();
        sample->channels = 1;
        sample->frames.resize(static_cast<size_t>(kRate / 2 + v * 1000));
        for (size_t i = 0; i < sample->frames.size(); ++i)
            sample->frames[i] = 0.02f * std::sin(0.01f * static_cast<float>(i * (v + 1)));
        samples.push_back(sample);
    }
    return samples;
}

// The floor: the same samples, gains and looping positions summed by a plain loop, no glides, fades,
// feeds or echo.
void plainSum(const std::vector<std::shared_ptr<const Platform::MixSample>>& samples, std::vector<size_t>& positions,
              const float (*gains)[2], float* out)
{
    std::fill(out, out + kFrames * 2, 0.0f);
    for (int v = 0; v < kVoices; ++v) {
        const std::vector<float>& frames = samples[v]->frames;
        size_t position = positions[v];
        for (size_t i = 0; i < kFrames; ++i) {
            if (position == frames.size())
                position = 0;
            const float s = frames[position++];
            out[i * 2] += s * gains[v][0];
            out[i * 2 + 1] += s * gains[v][1];
        }
        positions[v] = position;
    }
}

// Each iteration mixes 10 ms of 32 voices through the mixer and then sums the same samples in the
// plain loop, so both figures come from the same moments of a noisy machine.
void BM_MixerAgainstPlainSum(benchmark::State& state)
{
    const auto samples = makeSamples();
    Platform::Mixer mixer(kVoices);
    float gains[kVoices][2];
    for (int v = 0; v < kVoices; ++v) {
        gains[v][0] = 0.5f + 0.01f * static_cast<float>(v);
        gains[v][1] = 0.8f - 0.01f * static_cast<float>(v);
        mixer.startSample(v, samples[v], true, gains[v][0], gains[v][1]);
    }
    std::vector<size_t> positions(kVoices, 0);
    std::vector<float> mixed(kFrames * 2);
    std::vector<float> summed(kFrames * 2);
    using Clock = std::chrono::steady_clock;
    Clock::duration mixerTime{};
    Clock::duration plainTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        mixer.mix(mixed.data(), kFrames);
        benchmark::DoNotOptimize(mixed.data());
        const Clock::time_point middle = Clock::now();
        plainSum(samples, positions, gains, summed.data());
        benchmark::DoNotOptimize(summed.data());
        benchmark::ClobberMemory();
        mixerTime += middle - start;
        plainTime += Clock::now() - middle;
    }
    const double n = static_cast<double>(state.iterations());
    const double mixerUs = std::chrono::duration<double, std::micro>(mixerTime).count() / n;
    const double plainUs = std::chrono::duration<double, std::micro>(plainTime).count() / n;
    state.counters["mixer_us_per_10ms"] = mixerUs;
    state.counters["plain_us_per_10ms"] = plainUs;
    state.counters["mixer_over_plain"] = mixerUs / plainUs;
    // The share of the output's own time the mixer takes: far below 1 leaves the game its frame.
    state.counters["share_of_real_time"] = mixerUs / 10000.0;
    // Both ways sum the same samples at the same gains.
    double difference = 0.0;
    for (size_t i = 0; i < mixed.size(); ++i)
        difference = std::max(difference, static_cast<double>(std::fabs(mixed[i] - summed[i])));
    state.counters["largest_difference"] = difference;
}

} // namespace

BENCHMARK(BM_MixerAgainstPlainSum);
