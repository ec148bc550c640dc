// The COLLADA 1.4 import front over a generated document of 100,352 textured, lit triangles, beside
// expat alone with empty handlers over the same 2048-byte blocks (the limit) and assimp's import of
// the same bytes without post-processing (the peer). The whole load into a database (parse, geometry
// conversion, shared vertices) runs beside assimp's import joining identical vertices (its peer),
// and the vertex table's numbering of index tuples is measured for realistic sharing and for every
// tuple on one hash.
#include "ColladaBenchSupport.h"

#include "collada/loader/PVertexAttributeTable.h"
#include "core/PBufferStream.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using namespace Bench;

constexpr int kGrid = 224;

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
    runImportFront(state, bytes);
    setBytesProcessed(state, bytes);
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
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_ExpatAloneLimit)->Unit(benchmark::kMillisecond);

// The one mesh of the grid, as assimp imports it.
bool holdsTheGrid(const aiScene& scene)
{
    return scene.mNumMeshes == 1;
}

void BM_AssimpImportPeer(benchmark::State& state)
{
    const std::string& bytes = document();
    runAssimpImports(state, bytes, 0, holdsTheGrid);
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_AssimpImportPeer)->Unit(benchmark::kMillisecond);

void BM_ColladaLoad(benchmark::State& state)
{
    const std::string& bytes = document();
    runDatabaseLoads(state, bytes);
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_ColladaLoad)->Unit(benchmark::kMillisecond);

void BM_AssimpJoinIdenticalVerticesPeer(benchmark::State& state)
{
    const std::string& bytes = document();
    runAssimpImports(state, bytes, aiProcess_JoinIdenticalVertices, holdsTheGrid);
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_AssimpJoinIdenticalVerticesPeer)->Unit(benchmark::kMillisecond);

constexpr uint32_t kCorners = 1000000;

// Three-column tuples of a million corners: with sharing, each of about a sixth as many distinct
// tuples is met six times, in a grid's order; on one hash, every tuple is distinct and hashes alike
// (columns a, b, c with a x 131^2 + b x 131 + c fixed).
std::vector<uint32_t> cornerTuples(bool oneHash)
{
    std::vector<uint32_t> tuples(size_t{kCorners} * 3);
    for (uint32_t i = 0; i < kCorners; ++i) {
        uint32_t* t = &tuples[size_t{i} * 3];
        if (oneHash) {
            t[0] = i;
            t[1] = 0u - i * 131u;
            t[2] = 0;
        } else {
            const uint32_t vertex = (i / 6) + (i % 6) * 7 % 3;
            t[0] = vertex;
            t[1] = vertex % 4096;
            t[2] = vertex;
        }
    }
    return tuples;
}

void runAddVertex(benchmark::State& state, bool oneHash)
{
    const std::vector<uint32_t> tuples = cornerTuples(oneHash);
    const uint32_t corners = oneHash ? static_cast<uint32_t>(state.range(0)) : kCorners;
    for (auto _ : state) {
        PVertexIntAttributeTable table(3);
        uint32_t last = 0;
        for (uint32_t i = 0; i < corners; ++i) {
            last = table.addVertex(&tuples[size_t{i} * 3]);
        }
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * corners);
}

void BM_AddVertexShared(benchmark::State& state)
{
    runAddVertex(state, false);
}
BENCHMARK(BM_AddVertexShared)->Unit(benchmark::kMillisecond);

// Records of one hash share one chain, so each new one walks all before it: quadratic, measured on
// fewer corners.
void BM_AddVertexOneHash(benchmark::State& state)
{
    runAddVertex(state, true);
}
BENCHMARK(BM_AddVertexOneHash)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
