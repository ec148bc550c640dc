#include "BenchSupport.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "scene/PNode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;

// Children per node of the generated trees: about nine levels for 50k nodes.
constexpr uint32_t kBranching = 4;

uint32_t createDatabase(const char* name)
{
    uint32_t id = 0;
    if (PDatabase::createDatabase(name, nullptr, id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    return id;
}

// Fills the database with a tree of `count` named nodes, breadth-first with kBranching children each;
// false when the engine refused a node.
bool buildTree(PDatabase* database, uint32_t count)
{
    std::vector<Ruviv::PNode*> nodes;
    nodes.reserve(count);
    char name[32];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof(name), "node%u", i);
        Ruviv::PNode* node = nullptr;
        if (database->createObject(name, node) != PE_RESULT_NO_ERROR ||
            (i > 0 && nodes[(i - 1) / kBranching]->appendChild(node) != PE_RESULT_NO_ERROR)) {
            return false;
        }
        nodes.push_back(node);
    }
    return true;
}

// The binary file of a tree of `count` nodes, made once per size by an engine started for that alone.
const std::vector<uint8_t>& getTreeFile(uint32_t count)
{
    static std::map<uint32_t, std::vector<uint8_t>> files;
    std::vector<uint8_t>& file = files[count];
    if (file.empty()) {
        Bench::ScopedEngine engine;
        PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(createDatabase("tree"));
        Bench::MemoryStream stream(nullptr);
        if (!buildTree(database, count) || database->saveToStream(&stream, true) != PE_RESULT_NO_ERROR ||
            !stream.close()) {
            std::abort();
        }
        file = std::move(stream.written);
    }
    return file;
}

// One untimed round of building and removing the tree, so every size is measured on a heap that
// already holds the pages it needs: a first round pays the kernel for fresh memory, at a cost that
// depends on the machine more than on the engine.
void warmUp(uint32_t count)
{
    const uint32_t id = createDatabase("warm-up");
    if (!buildTree(Ruviv::PDatabaseRegistry::getDatabase(id), count)) {
        std::abort();
    }
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
}

void reportNodes(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Building a tree in code: object creation, naming and linking of every node.
void BM_BuildNodeTree(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    Bench::ScopedEngine engine;
    warmUp(count);
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t id = createDatabase("built");
        PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
        state.ResumeTiming();
        if (!buildTree(database, count)) {
            state.SkipWithError("the tree could not be built");
        }
        state.PauseTiming();
        (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
        state.ResumeTiming();
    }
    reportNodes(state);
}

// Loading the tree's binary file into a new database.
void BM_LoadNodeTree(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t>& file = getTreeFile(count);
    Bench::ScopedEngine engine;
    warmUp(count);
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t id = createDatabase("loaded");
        PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
        Bench::MemoryStream stream(&file);
        state.ResumeTiming();
        if (database->loadFromStream(&stream) != PE_RESULT_NO_ERROR) {
            state.SkipWithError("the load failed");
        }
        state.PauseTiming();
        (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
        state.ResumeTiming();
    }
    reportNodes(state);
}

// Removing a database that holds the tree: every node unlinked, unnamed and freed.
void BM_UnloadNodeTree(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    Bench::ScopedEngine engine;
    warmUp(count);
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t id = createDatabase("unloaded");
        if (!buildTree(Ruviv::PDatabaseRegistry::getDatabase(id), count)) {
            state.SkipWithError("the tree could not be built");
        }
        state.ResumeTiming();
        (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    }
    reportNodes(state);
}

// The three steps of one operation timed side by side, 5k, 50k and 500k nodes in every iteration,
// so the growth compares runs made within a fraction of a second of each other, which holds on a
// machine whose speed drifts from minute to minute: x10From5k is the time at 50k over the time at
// 5k, x10From50k that at 500k over that at 50k.
enum class TreeOperation
{
    Build,
    Load,
    Unload
};

constexpr uint32_t kGrowthSizes[] = {5000, 50000, 500000};

// The time of the operation alone on a tree of `count` nodes; negative when the engine failed.
double timeTreeOperation(TreeOperation operation, uint32_t count)
{
    const uint32_t id = createDatabase("growing");
    PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    bool done = true;
    double seconds = 0.0;
    switch (operation) {
    case TreeOperation::Build:
        seconds = Bench::secondsOf([&] { done = buildTree(database, count); });
        break;
    case TreeOperation::Load: {
        Bench::MemoryStream stream(&getTreeFile(count));
        seconds = Bench::secondsOf([&] { done = database->loadFromStream(&stream) == PE_RESULT_NO_ERROR; });
        break;
    }
    case TreeOperation::Unload:
        if (!buildTree(database, count)) {
            done = false;
            break;
        }
        return Bench::secondsOf([id] { (void)Ruviv::PDatabaseRegistry::removeDatabase(id); });
    }
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    return done ? seconds : -1.0;
}

void growthBenchmark(benchmark::State& state, TreeOperation operation)
{
    if (operation == TreeOperation::Load) {
        for (const uint32_t count : kGrowthSizes) {
            (void)getTreeFile(count);
        }
    }
    Bench::ScopedEngine engine;
    warmUp(kGrowthSizes[2]);
    double total[3] = {};
    for (auto _ : state) {
        double iteration = 0.0;
        for (uint32_t i = 0; i < 3; ++i) {
            const double seconds = timeTreeOperation(operation, kGrowthSizes[i]);
            if (seconds < 0.0) {
                state.SkipWithError("the engine refused the tree");
                return;
            }
            total[i] += seconds;
            iteration += seconds;
        }
        state.SetIterationTime(iteration);
    }
    if (total[0] > 0.0 && total[1] > 0.0) {
        state.counters["x10From5k"] = total[1] / total[0];
        state.counters["x10From50k"] = total[2] / total[1];
    }
}

void BM_BuildGrowth(benchmark::State& state)
{
    growthBenchmark(state, TreeOperation::Build);
}
void BM_LoadGrowth(benchmark::State& state)
{
    growthBenchmark(state, TreeOperation::Load);
}
void BM_UnloadGrowth(benchmark::State& state)
{
    growthBenchmark(state, TreeOperation::Unload);
}

BENCHMARK(BM_BuildNodeTree)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNodeTree)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadNodeTree)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildGrowth)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGrowth)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadGrowth)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
