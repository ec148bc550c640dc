// A mesh written as exporters that index normals and texture coordinates per corner write it: a
// 100 x 100 grid of quads whose 40,000 corners each have a normal and a texture coordinate index of
// their own, while the values repeat at the 10,201 grid points. The load's vertex count is reported
// beside assimp's count after joining identical vertices (the peer), and both loads are timed.
#include "ColladaBenchSupport.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace Bench;
using namespace Ruviv;

// Writes one COLLADA text, then measures how far its separately indexed corners collapse into
// shared vertices on loading. The text is built once on first use, and the engine benchmark and
// the assimp benchmark read the same bytes. The engine side loads it into a database and adds up
// the elements of each segment's first stream; the assimp side imports it with identical vertices
// joined. The joined count is worked out once, kept, and used by both benchmarks, for the ratio in
// one and as a plain counter in the other.
constexpr int kSide = 100;
constexpr int kPoints = (kSide + 1) * (kSide + 1);
constexpr int kCorners = kSide * kSide * 4;

const std::string& document()
{
    // The static is filled by the lambda on the first call, so the text is generated once and the
    // returned reference stays valid for later callers.
    static const std::string text = [] {
        std::string positions;
        std::string normals;
        std::string uvs;
        std::string corners;
        std::string vcount;
        const auto point = [](int i, int j, double out[3]) {
            const double x = i / static_cast<double>(kSide);
            const double z = j / static_cast<double>(kSide);
            out[0] = x;
            out[1] = 0.1 * std::sin(6.0 * x) * std::cos(4.0 * z);
            out[2] = z;
        };
        // Row by row with i running fastest, so the point (i, j) gets index j * 101 + i. The
        // corner loop below computes its position indices by that same formula, and the two must
        // change together.
        for (int j = 0; j <= kSide; ++j) {
            for (int i = 0; i <= kSide; ++i) {
                double p[3];
                point(i, j, p);
                appendNumbers(positions, 6, {p[0], p[1], p[2]});
            }
        }
        // Runs over the whole grid without restarting, from 0 to 39,999, and so ends at kCorners,
        // the count that the normal and coordinate sources declare.
        int corner = 0;
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i < kSide; ++i) {
                vcount += "4 ";
                // The order goes along z first and then x, which turns the face towards +y, the
                // side the normals point to.
                const int quad[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
                for (const auto& q : quad) {
                    // The normal and the coordinate follow from the grid point alone, so corners
                    // at one point print the same values.
                    const double x = q[0] / static_cast<double>(kSide);
                    const double z = q[1] / static_cast<double>(kSide);
                    // The slopes of the height 0.1 sin(6x) cos(4z) along x and z. The normal is
                    // (-dx, 1, -dz) divided by its length, which is at least 1, so the division is
                    // always defined.
                    const double dx = 0.6 * std::cos(6.0 * x) * std::cos(4.0 * z);
                    const double dz = -0.4 * std::sin(6.0 * x) * std::sin(4.0 * z);
                    const double length = std::sqrt(dx * dx + 1.0 + dz * dz);
                    appendNumbers(normals, 6, {-dx / length, 1.0 / length, -dz / length});
                    appendNumbers(uvs, 6, {x, z});
                    // Three indices per corner: the shared position, then the corner's own number
                    // for the normal and again for the coordinate. The first quad gives 0 0 0, 101
                    // 1 1, 102 2 2 and 1 3 3.
                    corners += std::to_string(q[1] * (kSide + 1) + q[0]) + " " + std::to_string(corner) +
                               " " + std::to_string(corner) + " ";
                    ++corner;
                }
            }
        }
        // Wraps printed values as a source whose array id is the source id with "-a" added. The
        // array's count is in numbers and the accessor's in elements: the coordinates declare
        // 80,000 and 40,000 with stride 2. The parameter names are picked from "XYZ", so params
        // can be at most 3.
        const auto source = [](const std::string& id, int count, int params, const std::string& values) {
            std::string paramText;
            for (int p = 0; p < params; ++p) {
                paramText += std::string("<param name=\"") + "XYZ"[p] + "\" type=\"float\"/>";
            }
            return "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\" count=\"" +
                   std::to_string(count * params) + "\">" + values +
                   "</float_array><technique_common><accessor source=\"#" + id + "-a\" count=\"" +
                   std::to_string(count) + "\" stride=\"" + std::to_string(params) + "\">" + paramText +
                   "</accessor></technique_common></source>";
        };
        // The input offsets 0, 1 and 2 follow the order in which each corner's indices were
        // written. A changed order there needs the same change here, or normals and coordinates
        // would be looked up with position indices.
        return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries><geometry "
               "id=\"grid\">"
               "<mesh>" +
               source("p", kPoints, 3, positions) + source("n", kCorners, 3, normals) +
               source("t", kCorners, 2, uvs) +
               "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
               "<polylist count=\"" +
               std::to_string(kSide * kSide) +
               "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
               "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>"
               "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"2\" set=\"0\"/><vcount>" +
               vcount + "</vcount><p>" + corners +
               "</p></polylist></mesh></geometry></library_geometries><library_visual_scenes>"
               "<visual_scene id=\"s\"><node id=\"ground\"><instance_geometry url=\"#grid\"/></node>"
               "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
               "</COLLADA>\n";
    }();
    return text;
}

// assimp's vertices after joining identical ones: the count the load is held to.
unsigned assimpJoinedVertices()
{
    // Imported once and kept. The importer owns the scene and frees it when the lambda ends, so
    // only the number leaves it. A failed import gives a null scene and a count of 0.
    static const unsigned count = [] {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(document().data(), document().size(),
                                                           aiProcess_JoinIdenticalVertices, "dae");
        unsigned n = 0;
        for (unsigned m = 0; scene != nullptr && m < scene->mNumMeshes; ++m) {
            n += scene->mMeshes[m]->mNumVertices;
        }
        return n;
    }();
    return count;
}

void BM_CornerIndexedLoad(benchmark::State& state)
{
    const std::string& bytes = document();
    uint32_t vertices = 0;
    runDatabaseLoads(state, bytes, "grid", nullptr, [&vertices](PStream* stream, PDatabase* database) {
        const PResult result = database->loadFromStream(stream);
        // Cleared in each call, so the counter shows the vertices of the last load and not a sum
        // over the loads.
        vertices = 0;
        for (PDatabaseListableIterator<PSegmentSet> it(database); it.isValid(); it.next()) {
            for (uint32_t s = 0; s < it.getCurrent()->getSegmentCount(); ++s) {
                const PRenderDataSource* source = it.getCurrent()->getRenderDataSource(s);
                // Segments without a render data source or without streams add nothing. For the
                // others the length of stream 0 stands for the segment's vertex count.
                if (source != nullptr && source->getStreamCount() != 0) {
                    vertices += source->getStream(0)->getElementCount();
                }
            }
        }
        return result;
    });
    state.counters["vertices"] = vertices;
    state.counters["assimp_joined_vertices"] = assimpJoinedVertices();
    // The goal: at most 1.05.
    state.counters["vertices_vs_assimp"] =
        assimpJoinedVertices() != 0 ? static_cast<double>(vertices) / assimpJoinedVertices() : 0.0;
    state.counters["corners"] = kCorners;
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_CornerIndexedLoad)->Unit(benchmark::kMillisecond);

void BM_CornerIndexedAssimpJoinedPeer(benchmark::State& state)
{
    const std::string& bytes = document();
    // The document holds a single polylist under one node, so the check expects exactly one mesh.
    runAssimpImports(state, bytes, aiProcess_JoinIdenticalVertices,
                     [](const aiScene& scene) { return scene.mNumMeshes == 1; });
    state.counters["vertices"] = assimpJoinedVertices();
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_CornerIndexedAssimpJoinedPeer)->Unit(benchmark::kMillisecond);

} // namespace
