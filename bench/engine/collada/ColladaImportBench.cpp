// The COLLADA 1.4 import front over a generated document of 100,352 textured, lit triangles, beside
// expat alone with empty handlers over the same 2048-byte blocks (the limit) and assimp's import of
// the same bytes without post-processing (the peer).
#include "base/PSmallBlockPool.h"
#include "collada/dom/daeElementFactory.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

using namespace Ruviv;

constexpr int kGrid = 224;

// Appends up to three numbers, each with its number of decimals and a space after it.
void appendNumbers(std::string& out, int decimals, std::initializer_list<double> values)
{
    for (double value : values) {
        char text[32];
        const int n = std::snprintf(text, sizeof(text), "%.*f ", decimals, value);
        out.append(text, static_cast<size_t>(n));
    }
}

// A grid of kGrid x kGrid quads, two triangles each, as one mesh with positions, normals and
// texture coordinates; the triangles index the vertex at offset 0 and normal and coordinates at 1.
const std::string& document()
{
    static const std::string text = [] {
        const int side = kGrid + 1;
        const int vertices = side * side;
        std::string out = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries>"
                          "<geometry id=\"grid\"><mesh>";
        out += "<source id=\"p\"><float_array id=\"pa\" count=\"" + std::to_string(vertices * 3) + "\">";
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                appendNumbers(out, 7, {x * 0.0625, y * 0.0625, (x * y % 17) * 0.03125});
            }
        }
        out += "</float_array><technique_common><accessor source=\"#pa\" count=\"" +
               std::to_string(vertices) +
               "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
               "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>";
        out += "<source id=\"n\"><float_array id=\"na\" count=\"" + std::to_string(vertices * 3) + "\">";
        for (int i = 0; i < vertices; ++i) {
            appendNumbers(out, 6, {0.0, (i % 7) * 0.125, 0.875});
        }
        out += "</float_array><technique_common><accessor source=\"#na\" count=\"" +
               std::to_string(vertices) +
               "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
               "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>";
        out += "<source id=\"t\"><float_array id=\"ta\" count=\"" + std::to_string(vertices * 2) + "\">";
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                appendNumbers(out, 7, {x / double(kGrid), y / double(kGrid)});
            }
        }
        out += "</float_array><technique_common><accessor source=\"#ta\" count=\"" +
               std::to_string(vertices) +
               "\" stride=\"2\"><param name=\"S\" type=\"float\"/><param name=\"T\" type=\"float\"/>"
               "</accessor></technique_common></source>";
        out += "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>";
        out += "<triangles count=\"" + std::to_string(kGrid * kGrid * 2) +
               "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
               "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>"
               "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\" set=\"0\"/><p>";
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                const int a = y * side + x;
                const int corners[6] = {a, a + 1, a + side, a + 1, a + side + 1, a + side};
                for (int corner : corners) {
                    out += std::to_string(corner) + ' ' + std::to_string(corner) + ' ';
                }
            }
        }
        out +=
            "</p></triangles></mesh></geometry></library_geometries>"
            "<library_visual_scenes><visual_scene id=\"s\"><node id=\"g\"><instance_geometry url=\"#grid\"/>"
            "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
            "</COLLADA>\n";
        return out;
    }();
    return text;
}

void BM_ColladaFront(benchmark::State& state)
{
    const std::string& bytes = document();
    if (PSmallBlockPool::initialise(65536) != PE_RESULT_NO_ERROR) {
        state.SkipWithError("no small-block pool");
        return;
    }
    fillElementFactoryMap();
    for (auto _ : state) {
        PBufferStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const PResult result = colladaImportParse(&stream, nullptr);
        if (result != PE_RESULT_NO_ERROR) {
            state.SkipWithError("the document did not parse");
            break;
        }
    }
    elementFactoryMap().clear();
    PSmallBlockPool::terminate();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ColladaFront)->Unit(benchmark::kMillisecond);

void XMLCALL ignoreStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL ignoreEnd(void*, const XML_Char*) {}
void XMLCALL ignoreText(void*, const XML_Char*, int) {}

void BM_ExpatAloneLimit(benchmark::State& state)
{
    const std::string& bytes = document();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, &ignoreStart, &ignoreEnd);
        XML_SetCharacterDataHandler(parser, &ignoreText);
        PBufferStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        char block[2048];
        size_t n = sizeof(block);
        bool ok = true;
        while (ok && n == sizeof(block)) {
            n = stream.read(block, sizeof(block));
            ok = XML_Parse(parser, block, static_cast<int>(n), n < sizeof(block)) == XML_STATUS_OK;
        }
        XML_ParserFree(parser);
        if (!ok) {
            state.SkipWithError("expat refused the document");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ExpatAloneLimit)->Unit(benchmark::kMillisecond);

void BM_AssimpImportPeer(benchmark::State& state)
{
    const std::string& bytes = document();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "dae");
        if (scene == nullptr || scene->mNumMeshes != 1) {
            state.SkipWithError("assimp refused the document");
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mNumFaces);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AssimpImportPeer)->Unit(benchmark::kMillisecond);

} // namespace
