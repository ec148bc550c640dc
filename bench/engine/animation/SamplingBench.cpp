#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationModule.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

// Sampling 100,000 channels of 100 translation keys each, at random times and at times that grow
// by a small step (an animation playing). Beside them, the limit: a plain loop that reads the same
// number of keys and blends two of them with no search.
namespace {

constexpr uint32_t kChannels = 100000;
constexpr uint32_t kKeys = 100;

uint32_t nextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// The engine and one database of channels for the length of one benchmark.
class Channels
{
public:
    Channels()
    {
        (void)Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule());
        (void)Ruviv::initialise();
        uint32_t id = 0;
        (void)Ruviv::PDatabase::createDatabase("bench", nullptr, id);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
        uint32_t state = 1;
        for (uint32_t c = 0; c < kChannels; ++c) {
            const std::string tag = std::to_string(c);
            Ruviv::PAnimationChannelDataBlock* times = nullptr;
            Ruviv::PAnimationChannelDataBlock* values = nullptr;
            Ruviv::PAnimationChannel* channel = nullptr;
            (void)database->createObject(("t" + tag).c_str(), times);
            (void)database->createObject(("v" + tag).c_str(), values);
            (void)database->createObject(("c" + tag).c_str(), channel);
            (void)times->setKeyCount(Ruviv::PAnimationChannelType::find("Time"), kKeys);
            (void)values->setKeyCount(Ruviv::PAnimationChannelType::find("Translation"), kKeys);
            for (uint32_t k = 0; k < kKeys; ++k) {
                times->getKeys()[k] = static_cast<float>(k) / 30.0f;
                for (uint32_t i = 0; i < 3; ++i) {
                    values->getKeys()[k * 3 + i] = static_cast<float>(nextRandom(state)) / 100.0f;
                }
            }
            (void)channel->setTimeBlock(times);
            (void)channel->setValueBlock(values);
            channels.push_back(channel);
        }
    }
    ~Channels() { Ruviv::terminate(); }

    Ruviv::PDatabase* database = nullptr;
    std::vector<Ruviv::PAnimationChannel*> channels;
};

constexpr float kDuration = static_cast<float>(kKeys - 1) / 30.0f;

void BM_SampleRandomTimes(benchmark::State& state)
{
    Channels set;
    std::vector<float> times(kChannels);
    uint32_t seed = 7;
    for (float& t : times) {
        t = kDuration * static_cast<float>(nextRandom(seed)) / 32767.0f;
    }
    float out[4];
    for (auto _ : state) {
        for (uint32_t c = 0; c < kChannels; ++c) {
            set.channels[c]->sample(times[c], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}

// Each pass moves every channel one frame on and searches from the key found the frame before.
void BM_SampleIncreasingTimes(benchmark::State& state)
{
    Channels set;
    std::vector<uint32_t> hints(kChannels, 0);
    float time = 0.0f;
    float out[4];
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        if (time > kDuration) {
            time = 0.0f;
        }
        for (uint32_t c = 0; c < kChannels; ++c) {
            set.channels[c]->sample(time, out, hints[c]);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}

// The limit: the same keys read and blended at a known index, without search or dispatch.
void BM_PlainBlendLimit(benchmark::State& state)
{
    Channels set;
    std::vector<const float*> values(kChannels);
    for (uint32_t c = 0; c < kChannels; ++c) {
        values[c] = set.channels[c]->getValueBlock()->getKeys();
    }
    uint32_t index = 0;
    float out[4];
    for (auto _ : state) {
        index = (index + 1) % (kKeys - 1);
        for (uint32_t c = 0; c < kChannels; ++c) {
            const float* a = values[c] + index * 3;
            for (int i = 0; i < 4; ++i) {
                out[i] = a[i] + 0.5f * (a[i + 3] - a[i]);
            }
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}

BENCHMARK(BM_SampleRandomTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleIncreasingTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBlendLimit)->Unit(benchmark::kMillisecond);

} // namespace
