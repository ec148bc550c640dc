/*
 * Provides the scaffolding in which the COLLADA benchmarks run. Database loads go through
 * startColladaEngine, a new database per iteration and Ruviv::terminate; the import front sets up
 * only a pool and a factory map, and the assimp path needs none of these. A failing iteration
 * marks the benchmark as skipped and breaks out of its loop, so the teardown after the loop still
 * runs.
 */
#include "ColladaBenchSupport.h"

#include "base/PSmallBlockPool.h"
#include "collada/dom/daeElementFactory.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace Bench {

using namespace Ruviv;

// Each number brings its own separator, so lists can grow over repeated calls: 0.1 with 2 decimals
// adds 0.10 and a space.
void appendNumbers(std::string& out, int decimals, std::initializer_list<double> values)
{
    for (double value : values) {
        char text[32];
        const int n = std::snprintf(text, sizeof(text), "%.*f ", decimals, value);
        out.append(text, static_cast<size_t>(n));
    }
}

// Call it after the loop, when iterations() holds the count that ran.
void setBytesProcessed(benchmark::State& state, const std::string& bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

bool startColladaEngine(benchmark::State& state)
{
    registerColladaUtilities();
    // The chain stops at the first failure, so the engine is initialised only with both modules
    // registered.
    if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
        Ruviv::initialise() != PE_RESULT_NO_ERROR) {
        state.SkipWithError("the engine did not start");
        return false;
    }
    return true;
}

void runDatabaseLoads(benchmark::State& state, const std::string& bytes, const char* expectedObject,
                      const char* folder, const DatabaseLoad& load)
{
    if (!startColladaEngine(state)) {
        return;
    }
    // Built ahead of the loop to stay out of the timing. The null test is needed because a
    // std::string cannot be made from a null pointer.
    const std::string missing =
        std::string("the load did not make ") + (expectedObject != nullptr ? expectedObject : "");
    for (auto _ : state) {
        uint32_t id = 0;
        if (PDatabase::createDatabase("bench", folder, id) != PE_RESULT_NO_ERROR) {
            state.SkipWithError("no database");
            break;
        }
        PDatabase* database = PDatabaseRegistry::getDatabase(id);
        PBufferStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        database->getLock().lockExclusive();
        const PResult result = load ? load(&stream, database) : database->loadFromStream(&stream);
        // Looked up while the database still exists and is locked.
        const bool made = expectedObject == nullptr || database->findObject(expectedObject) != nullptr;
        database->getLock().unlockExclusive();
        state.PauseTiming();
        (void)PDatabaseRegistry::removeDatabase(id);
        // Resumed before the checks, so that a break never leaves the timer paused.
        state.ResumeTiming();
        if (result != PE_RESULT_NO_ERROR) {
            state.SkipWithError("the document did not load");
            break;
        }
        if (!made) {
            state.SkipWithError(missing.c_str());
            break;
        }
    }
    Ruviv::terminate();
}

void runImportFront(benchmark::State& state, const std::string& bytes)
{
    if (PSmallBlockPool::initialise(65536) != PE_RESULT_NO_ERROR) {
        state.SkipWithError("no small-block pool");
        return;
    }
    fillElementFactoryMap();
    for (auto _ : state) {
        PBufferStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (colladaImportParse(&stream, nullptr) != PE_RESULT_NO_ERROR) {
            state.SkipWithError("the document did not parse");
            break;
        }
    }
    // Undone in the reverse order of the setup.
    elementFactoryMap().clear();
    PSmallBlockPool::terminate();
}

void runAssimpImports(benchmark::State& state, const std::string& bytes, unsigned steps,
                      const std::function<bool(const aiScene&)>& accepted)
{
    for (auto _ : state) {
        // Owns the scene, so with one importer per iteration the freeing of the scene is timed
        // too.
        Assimp::Importer importer;
        // Bytes in memory have no file name, so the hint tells assimp the format.
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), steps, "dae");
        if (scene == nullptr || !accepted(*scene)) {
            state.SkipWithError("assimp refused the document");
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
}

std::string temporaryFolder(const char* stem)
{
    // The folders made, removed when the program ends.
    static struct Made
    {
        ~Made()
        {
            for (const std::string& folder : folders) {
                // Given an error code, remove_all reports a failure there instead of throwing, so
                // one folder that cannot be removed does not stop the others.
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        }
        std::vector<std::string> folders;
    } made;
    std::string path = (std::filesystem::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
    // mkdtemp replaces the six X in place, so path holds the real name afterwards.
    if (mkdtemp(path.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    made.folders.push_back(path);
    return path;
}

} // namespace Bench
