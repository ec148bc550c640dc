// The load of a generated scene of 10,000 nodes, each placing one of 50 geometries with its material
// bound to one of 50 profile_COMMON effects, into a database (parse, effects, geometries, the node
// graph and every binding's shader and render instance), beside assimp's import of the same bytes
// without post-processing (the peer).
#include "ColladaBenchSupport.h"

#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Bench;

// Generates one COLLADA scene whose size lies in its node count and not in its meshes, and times
// loading it in the engine and in assimp. The text is built once, in the order effects, materials,
// geometries, nodes, so that each part refers by id to parts already written. Both benchmarks take
// the same stored text, and each passes its helper something to recognise a complete result by:
// the last node's name for the engine, a child count for assimp.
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
            // A unit square at height z = g, so no two geometries have the same positions. The
            // geometry's name starts each inner id, which keeps ids such as g3p and g3v unique in
            // the document. Indices come in pairs of position and normal: the triangles are 0 1 2
            // and 2 1 3, and all corners use the single normal 0.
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
            // Nodes lie in rows of 100. Node 123 is placed at 23 1 0 with geometry g23 and, as 861
            // % 50 is 11, material11. Since 7 and 50 share no factor, fifty nodes in a row use all
            // fifty materials; the pairing then repeats, so a geometry always meets the same
            // material. The symbol m must match the material attribute of the triangles.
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
    // Gives n9999, the node written last; it has to follow the id form used in the document.
    const std::string lastNode = "n" + std::to_string(kNodes - 1);
    runDatabaseLoads(state, bytes, lastNode.c_str());
    state.counters["nodes"] = kNodes;
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

void BM_SceneAssimpImportPeer(benchmark::State& state)
{
    const std::string& bytes = document();
    // The nodes are siblings at the top of the visual scene, so they are counted as children of
    // the root. The root is tested for null first, and additional children are accepted.
    runAssimpImports(state, bytes, 0, [](const aiScene& scene) {
        return scene.mRootNode != nullptr && scene.mRootNode->mNumChildren >= kNodes;
    });
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_SceneAssimpImportPeer)->Unit(benchmark::kMillisecond);

} // namespace
