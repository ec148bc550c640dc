// The level-object lists as the in-game state keeps them (lists searched with ObjectId equality) at
// 5,000 ids, beside an unordered set of the same ids.

#include "Play/GameState.h"

#include "Foundation/ObjectId.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kChunks = 50;

// range(0) ids spread over 50 chunks, as a level's removed objects are.
std::vector<ObjectId> makeIds(int64_t count)
{
    std::vector<ObjectId> ids;
    for (int64_t i = 0; i < count; ++i) {
        ids.emplace_back("chunks/w1_" + std::to_string(i % kChunks), static_cast<int32_t>(i / kChunks));
    }
    return ids;
}

struct IdHash
{
    size_t operator()(const ObjectId& id) const
    {
        return std::hash<std::string>()(id.chunkName) ^
               (static_cast<size_t>(id.number) * 0x9E3779B97F4A7C15u);
    }
};

// The removed-object list filled one id at a time, each checked against those listed before.
void BM_RemovedListFill(benchmark::State& state)
{
    std::vector<ObjectId> ids = makeIds(state.range(0));
    for (auto _ : state) {
        GameState game({});
        for (const ObjectId& id : ids) {
            game.addRemovedObject(id);
        }
        benchmark::DoNotOptimize(game.getRemovedIds().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemovedListFill)->Arg(5000)->Unit(benchmark::kMillisecond);

// Peer: the same ids into an unordered set.
void BM_UnorderedSetFill(benchmark::State& state)
{
    std::vector<ObjectId> ids = makeIds(state.range(0));
    for (auto _ : state) {
        std::unordered_set<ObjectId, IdHash> set;
        for (const ObjectId& id : ids) {
            set.insert(id);
        }
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedSetFill)->Arg(5000)->Unit(benchmark::kMillisecond);

// One enemy asking whether it was respawned, against a full list (the id is the last one listed).
void BM_RespawnedListLookup(benchmark::State& state)
{
    std::vector<ObjectId> ids = makeIds(state.range(0));
    GameState game({});
    for (const ObjectId& id : ids) {
        game.markRespawned(id);
    }
    const ObjectId& last = ids.back();
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.wasRespawned(last));
    }
}
BENCHMARK(BM_RespawnedListLookup)->Arg(5000);

void BM_UnorderedSetLookup(benchmark::State& state)
{
    std::vector<ObjectId> ids = makeIds(state.range(0));
    std::unordered_set<ObjectId, IdHash> set(ids.begin(), ids.end());
    const ObjectId& last = ids.back();
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.count(last));
    }
}
BENCHMARK(BM_UnorderedSetLookup)->Arg(5000);

} // namespace
