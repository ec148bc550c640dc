/*
 * Times the setting of ten parameters on 1,000 shader instances, once by index and once by name,
 * so that the two figures can be compared. Both benchmarks build their own Materials before the
 * timed loop: it starts the engine, creates a database and a group, defines the parameters and
 * then makes the instances from that group. The definitions come before the first instance is
 * made. The struct's destructor shuts the engine down, so one benchmark's engine is gone before
 * the next one starts its own. A failed setup step aborts the process instead of timing a smaller
 * scene.
 */
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Ruviv::PE_RESULT_NO_ERROR;
using Vectormath::Aos::Vector4;

// One frame of animated materials: 1,000 instances of a group of ten colour and constant
// parameters, every parameter of every instance set once: 10,000 setter calls.
constexpr uint32_t kInstances = 1000;
constexpr uint32_t kParameters = 10;
// The position in this array is the parameter's index in the group, so the by-name loop reaches
// the same parameters in the same order as the by-index loop.
const char* const kNames[kParameters] = {"diffuse", "specular",  "emissive", "tint",    "fade",
                                         "glow",    "rimColour", "shadow",   "wetness", "dust"};

// The engine, the group and its instances; terminated when it goes.
struct Materials
{
    std::vector<Ruviv::PShaderInstance*> instances;

    Materials()
    {
        uint32_t id = 0;
        Ruviv::PShaderGroup* group = nullptr;
        // The || chain runs left to right and stops at the first failure: the render module is
        // registered before the engine is initialised, and the database is created last.
        if (Ruviv::registerEngineModule(Ruviv::getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
            Ruviv::initialise() != PE_RESULT_NO_ERROR ||
            Ruviv::PDatabase::createDatabase("materials", nullptr, id) != PE_RESULT_NO_ERROR) {
            std::abort();
        }
        Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
        if (database->createObject("group", group) != PE_RESULT_NO_ERROR ||
            group->setParameterCount(kParameters) != PE_RESULT_NO_ERROR) {
            std::abort();
        }
        for (uint32_t i = 0; i < kParameters; ++i) {
            // The third argument alternates 0, 1, 0, 1 and so on, which gives five parameters of
            // either sort.
            if (group->setParameterDefinition(i, kNames[i], i % 2, Ruviv::kDataTypeFloat4) !=
                PE_RESULT_NO_ERROR) {
                std::abort();
            }
        }
        for (uint32_t i = 0; i < kInstances; ++i) {
            Ruviv::PShaderInstance* instance =
                group->createShaderInstance(database, ("instance" + std::to_string(i)).c_str(), nullptr);
            if (instance == nullptr) {
                std::abort();
            }
            instances.push_back(instance);
        }
    }
    ~Materials() { Ruviv::terminate(); }
    // A copy would call terminate a second time for the same engine.
    Materials(const Materials&) = delete;
    Materials& operator=(const Materials&) = delete;
};

// The peer: the same values set by index.
void BM_SetParametersByIndex(benchmark::State& state)
{
    Materials materials;
    float t = 0.0f;
    for (auto _ : state) {
        // The value moves on with each iteration, so an iteration does not simply write again what
        // the one before it stored.
        t += 0.01f;
        for (Ruviv::PShaderInstance* instance : materials.instances) {
            for (uint32_t i = 0; i < kParameters; ++i) {
                benchmark::DoNotOptimize(instance->setParameterVector4(i, Vector4(t, 0.5f, 0.25f, 1.0f)));
            }
        }
    }
    // 1,000 x 10 items an iteration, so the reported rate is setter calls per second.
    state.SetItemsProcessed(state.iterations() * kInstances * kParameters);
}
BENCHMARK(BM_SetParametersByIndex)->Unit(benchmark::kMicrosecond);

// What the game does: by name from index 0. The goal: at most 4 times the by-index time.
void BM_SetParametersByName(benchmark::State& state)
{
    Materials materials;
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.01f;
        for (Ruviv::PShaderInstance* instance : materials.instances) {
            for (const char* name : kNames) {
                benchmark::DoNotOptimize(
                    instance->setParameterVector4ByName(name, Vector4(t, 0.5f, 0.25f, 1.0f), 0));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstances * kParameters);
}
BENCHMARK(BM_SetParametersByName)->Unit(benchmark::kMicrosecond);

} // namespace
