#pragma once

#include "base/PThreadPool.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Bench {

// The engine with the scene and render modules and one database "bench" for a benchmark's scene,
// started for the scene's lifetime; objects are made with generated names ("n1", "n2", ...) unless
// named. Any failure aborts: a benchmark has no way to report a broken set-up.
class RenderBenchDatabase
{
public:
    // workerThreads: the worker pool's thread count set before the engine starts; negative keeps
    // the engine's own choice.
    explicit RenderBenchDatabase(int32_t workerThreads = -1)
    {
        if (workerThreads >= 0) {
            Ruviv::setWorkerThreadCount(static_cast<uint32_t>(workerThreads));
        }
        check(Ruviv::registerEngineModule(Ruviv::getSceneEngineModule()));
        check(Ruviv::registerEngineModule(Ruviv::getRenderEngineModule()));
        check(Ruviv::initialise());
        check(Ruviv::PDatabase::createDatabase("bench", nullptr, databaseId));
        database = Ruviv::PDatabaseRegistry::getDatabase(databaseId);
    }
    ~RenderBenchDatabase()
    {
        (void)Ruviv::PDatabaseRegistry::removeDatabase(databaseId);
        Ruviv::terminate();
    }
    RenderBenchDatabase(const RenderBenchDatabase&) = delete;
    RenderBenchDatabase& operator=(const RenderBenchDatabase&) = delete;

protected:
    template <typename T> T* make(const char* name)
    {
        char generated[32];
        if (name == nullptr) {
            std::snprintf(generated, sizeof(generated), "n%u", ++made);
            name = generated;
        }
        T* object = nullptr;
        check(database->createObject(name, object));
        return object;
    }
    static void check(Ruviv::PResult result)
    {
        if (result != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
    }

    Ruviv::PDatabase* database = nullptr;

private:
    uint32_t databaseId = 0;
    uint32_t made = 0;
};

} // namespace Bench
