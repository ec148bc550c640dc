// The load of a generated scene of 10,000 nodes, each placing one of 50 geometries with its material
// bound to one of 50 profile_COMMON effects, into a database (parse, effects, geometries, the node
// graph and every binding's shader and render instance), beside assimp's import of the same bytes
// without post-processing (the peer).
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
#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Ruviv;

constexpr int kNodes = 10000;
constexpr int kGeometries = 50;
constexpr int kEffects = 50;

const std::string& document()
{
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_effects>";
        for (int e = 0; e < kEffects; ++e) {
            out += "<effect id=\"effect" + std::to_string(e) +
                   "\"><profile_COMMON><technique sid=\"common\"><lambert><diffuse><color>0.5 " +
                   std::to_string(e % 10 / 10.0) +
                   " 0.25 1</color></diffuse></lambert></technique>"
                   "</profile_COMMON></effect>";
        }
        out += "</library_effects><library_materials>";
        for (int e = 0; e < kEffects; ++e) {
            const std::string n = std::to_string(e);
            out +=
                "<material id=\"material" + n + "\"><instance_effect url=\"#effect" + n + "\"/></material>";
        }
        out += "</library_materials><library_geometries>";
        for (int g = 0; g < kGeometries; ++g) {
            const std::string n = "g" + std::to_string(g);
            const std::string z = std::to_string(g);
            out += "<geometry id=\"" + n + "\"><mesh><source id=\"" + n + "p\"><float_array id=\"" + n +
                   "a\" count=\"12\">0 0 " + z + " 1 0 " + z + " 0 1 " + z + " 1 1 " + z +
                   "</float_array><technique_common><accessor source=\"#" + n +
                   "a\" count=\"4\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
                   "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
                   "<source id=\"" +
                   n + "n\"><float_array id=\"" + n +
                   "na\" count=\"3\">0 0 1</float_array><technique_common><accessor source=\"#" + n +
                   "na\" count=\"1\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
                   "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
                   "<vertices id=\"" +
                   n + "v\"><input semantic=\"POSITION\" source=\"#" + n +
                   "p\"/></vertices><triangles count=\"2\" material=\"m\"><input semantic=\"VERTEX\" "
                   "source=\"#" +
                   n + "v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#" + n +
                   "n\" offset=\"1\"/><p>0 0 1 0 2 0 2 0 1 0 3 0</p></triangles></mesh></geometry>";
        }
        out += "</library_geometries><library_visual_scenes><visual_scene id=\"s\">";
        for (int i = 0; i < kNodes; ++i) {
            out += "<node id=\"n" + std::to_string(i) + "\"><translate>" + std::to_string(i % 100) + " " +
                   std::to_string(i / 100) + " 0</translate><instance_geometry url=\"#g" +
                   std::to_string(i % kGeometries) +
                   "\"><bind_material><technique_common><instance_material symbol=\"m\" target=\"#material" +
                   std::to_string(i * 7 % kEffects) +
                   "\"/></technique_common></bind_material></instance_geometry></node>";
        }
        out += "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
               "</COLLADA>\n";
        return out;
    }();
    return text;
}

void BM_SceneLoad(benchmark::State& state)
{
    const std::string& bytes = document();
    registerColladaUtilities();
    if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
        Ruviv::initialise() != PE_RESULT_NO_ERROR) {
        state.SkipWithError("the engine did not start");
        return;
    }
    for (auto _ : state) {
        uint32_t id = 0;
        if (PDatabase::createDatabase("bench", nullptr, id) != PE_RESULT_NO_ERROR) {
            state.SkipWithError("no database");
            break;
        }
        PDatabase* database = PDatabaseRegistry::getDatabase(id);
        PBufferStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        database->getLock().lockExclusive();
        const PResult result = database->loadFromStream(&stream);
        const bool placed = database->findObject(("n" + std::to_string(kNodes - 1)).c_str()) != nullptr;
        database->getLock().unlockExclusive();
        state.PauseTiming();
        (void)PDatabaseRegistry::removeDatabase(id);
        state.ResumeTiming();
        if (result != PE_RESULT_NO_ERROR || !placed) {
            state.SkipWithError("the document did not load with its nodes");
            break;
        }
    }
    Ruviv::terminate();
    state.counters["nodes"] = kNodes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

void BM_SceneAssimpImportPeer(benchmark::State& state)
{
    const std::string& bytes = document();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "dae");
        if (scene == nullptr || scene->mRootNode == nullptr || scene->mRootNode->mNumChildren < kNodes) {
            state.SkipWithError("assimp refused the document");
            break;
        }
        benchmark::DoNotOptimize(scene->mRootNode->mNumChildren);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SceneAssimpImportPeer)->Unit(benchmark::kMillisecond);

} // namespace
