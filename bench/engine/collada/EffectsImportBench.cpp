// The load of a generated document of 500 profile_COMMON effects, each with its material bound to
// one triangle, and 50 images of 64 x 64 TGA files into a database (parse, images read into
// textures, effects made into shader groups, the triangles and their bindings), beside the import
// front alone over the same bytes (the limit) and assimp's import of the document without
// post-processing (the peer).
#include "ColladaBenchSupport.h"

#include "framework/PUtilityImages.h"

#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using namespace Bench;

constexpr int kEffects = 500;
constexpr int kImages = 50;
constexpr int kImageSide = 64;

// The folder of the images, made once and removed at exit.
const std::string& imageFolder()
{
    static const std::string folder = [] {
        const std::string path = temporaryFolder("ruviv_effects_bench");
        const unsigned char header[18] = {0, 0, 2, 0,          0, 0,          0, 0,  0,
                                          0, 0, 0, kImageSide, 0, kImageSide, 0, 32, 8};
        for (int i = 0; i < kImages; ++i) {
            std::vector<unsigned char> texels(size_t{kImageSide} * kImageSide * 4);
            for (size_t t = 0; t < texels.size(); ++t) {
                texels[t] = static_cast<unsigned char>(t * 7 + static_cast<size_t>(i));
            }
            std::ofstream file(path + "/image" + std::to_string(i) + ".tga", std::ios::binary);
            file.write(reinterpret_cast<const char*>(header), sizeof(header));
            file.write(reinterpret_cast<const char*>(texels.data()),
                       static_cast<std::streamsize>(texels.size()));
        }
        return path;
    }();
    return folder;
}

// Every fifth effect a lambert colour, the others phongs and blinns whose diffuse texture comes
// from an image through a sampler and a surface, every seventh blinn also transparent by it.
const std::string& document()
{
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_images>";
        for (int i = 0; i < kImages; ++i) {
            const std::string n = std::to_string(i);
            out += "<image id=\"image" + n + "\"><init_from>image" + n + ".tga</init_from></image>";
        }
        out += "</library_images><library_effects>";
        for (int e = 0; e < kEffects; ++e) {
            const std::string n = std::to_string(e);
            const std::string image = "image" + std::to_string(e % kImages);
            out += "<effect id=\"effect" + n + "\"><profile_COMMON>";
            if (e % 5 == 0) {
                out += "<technique sid=\"common\"><lambert><emission><color>0 0 0 1</color></emission>"
                       "<diffuse><color>0.5 0.25 " +
                       std::to_string(e % 10 / 10.0) + " 1</color></diffuse></lambert></technique>";
            } else {
                const char* model = e % 2 == 0 ? "phong" : "blinn";
                const bool transparent = e % 7 == 0;
                out +=
                    "<newparam sid=\"surface\"><surface type=\"2D\"><init_from>" + image +
                    "</init_from></surface></newparam><newparam sid=\"sampler\"><sampler2D><source>surface"
                    "</source></sampler2D></newparam><technique sid=\"common\"><" +
                    model +
                    "><ambient><color>0.1 0.1 0.1 1</color></ambient><diffuse><texture texture=\"sampler\" "
                    "texcoord=\"UV\"/></diffuse><specular><color>1 1 1 1</color></specular>"
                    "<shininess><float>20</float></shininess>" +
                    (transparent ? "<transparent><texture texture=\"sampler\" texcoord=\"UV\"/></transparent>"
                                 : "") +
                    "</" + model + "></technique>";
            }
            out += "</profile_COMMON></effect>";
        }
        out += "</library_effects><library_materials>";
        for (int e = 0; e < kEffects; ++e) {
            const std::string n = std::to_string(e);
            out +=
                "<material id=\"material" + n + "\"><instance_effect url=\"#effect" + n + "\"/></material>";
        }
        // One triangle per material, all bound on one node, since assimp keeps only bound materials.
        out += "</library_materials><library_geometries><geometry id=\"tris\"><mesh><source id=\"p\">"
               "<float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common>"
               "<accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
               "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor>"
               "</technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
               "</vertices>";
        for (int e = 0; e < kEffects; ++e) {
            out += "<triangles count=\"1\" material=\"m" + std::to_string(e) +
                   "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
        }
        out += "</mesh></geometry></library_geometries><library_visual_scenes><visual_scene id=\"s\">"
               "<node id=\"n\"><instance_geometry url=\"#tris\"><bind_material><technique_common>";
        for (int e = 0; e < kEffects; ++e) {
            const std::string n = std::to_string(e);
            out += "<instance_material symbol=\"m" + n + "\" target=\"#material" + n + "\"/>";
        }
        out += "</technique_common></bind_material></instance_geometry></node></visual_scene>"
               "</library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
        return out;
    }();
    return text;
}

void BM_EffectsLoad(benchmark::State& state)
{
    const std::string& bytes = document();
    static PUtilityTGA tga;
    const std::string folder = "file:" + imageFolder();
    runDatabaseLoads(state, bytes, "image49", folder.c_str());
    state.counters["effects"] = kEffects;
    state.counters["images"] = kImages;
}
BENCHMARK(BM_EffectsLoad)->Unit(benchmark::kMillisecond);

void BM_EffectsFrontLimit(benchmark::State& state)
{
    const std::string& bytes = document();
    runImportFront(state, bytes);
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_EffectsFrontLimit)->Unit(benchmark::kMillisecond);

void BM_EffectsAssimpImportPeer(benchmark::State& state)
{
    const std::string& bytes = document();
    runAssimpImports(state, bytes, 0, [](const aiScene& scene) { return scene.mNumMaterials >= kEffects; });
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_EffectsAssimpImportPeer)->Unit(benchmark::kMillisecond);

} // namespace
