#include "ColladaTestSupport.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PFileStream.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// One drawn corner: the components of its streams, one after the other.
using Corner = std::vector<float>;
using Corners = std::vector<Corner>;

// An OBJ file of two groups whose faces index positions, coordinates and normals apart: quads,
// triangles and a five-corner polygon, values in eighths so every printing is exact.
struct ObjGroups
{
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<float, 3>> normals;
    // Per group, faces of (v, vt, vn) corners.
    std::vector<std::vector<std::vector<std::array<uint32_t, 3>>>> groups;
};

ObjGroups makeGroups()
{
    ObjGroups obj;
    for (uint32_t i = 0; i < 12; ++i) {
        obj.positions.push_back({static_cast<float>(i % 4) / 8.0f, static_cast<float>(i / 4) / 8.0f,
                                 static_cast<float>(i % 3) / 8.0f});
    }
    for (uint32_t i = 0; i < 5; ++i) {
        obj.uvs.push_back({static_cast<float>(i) / 8.0f, static_cast<float>(4 - i) / 8.0f});
    }
    obj.normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    obj.groups = {
        {{{0, 0, 2}, {1, 1, 2}, {5, 2, 2}, {4, 3, 2}}, {{1, 1, 2}, {2, 4, 2}, {6, 0, 2}}, {{2, 4, 0}, {3, 1, 0}, {7, 2, 0}, {6, 0, 0}}},
        {{{4, 0, 1}, {5, 1, 1}, {9, 2, 1}, {10, 3, 1}, {8, 4, 1}}, {{8, 4, 1}, {9, 2, 1}, {11, 0, 2}}},
    };
    return obj;
}

void writeObj(const ObjGroups& obj, const std::string& path)
{
    std::ofstream out(path);
    for (const auto& p : obj.positions) {
        out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (const auto& t : obj.uvs) {
        out << "vt " << t[0] << ' ' << t[1] << '\n';
    }
    for (const auto& n : obj.normals) {
        out << "vn " << n[0] << ' ' << n[1] << ' ' << n[2] << '\n';
    }
    for (size_t g = 0; g < obj.groups.size(); ++g) {
        out << "g part" << g << '\n';
        for (const auto& face : obj.groups[g]) {
            out << 'f';
            for (const auto& c : face) {
                out << ' ' << c[0] + 1 << '/' << c[1] + 1 << '/' << c[2] + 1;
            }
            out << '\n';
        }
    }
}

Corner cornerOf(const ObjGroups& obj, const std::array<uint32_t, 3>& c)
{
    const auto& p = obj.positions[c[0]];
    const auto& t = obj.uvs[c[1]];
    const auto& n = obj.normals[c[2]];
    return {p[0], p[1], p[2], n[0], n[1], n[2], t[0], t[1]};
}

// The corners of one stream's element i, as far as the stream has components (up to `count`).
void readElement(const PRenderStream* stream, uint32_t i, float* out, uint32_t count)
{
    const uint32_t components = stream->getDataType()->getComponentCount();
    const auto* data = reinterpret_cast<const float*>(stream->getData());
    for (uint32_t c = 0; c < count && c < components; ++c) {
        out[c] = data[size_t{i} * components + c];
    }
}

// A stream a corner is read from, and how many of its components.
struct CornerPart
{
    const PRenderType* type;
    uint32_t components;
};

// The triangle corners of every segment set of the database (sorted per set), the sets sorted,
// and the vertex count of each set.
void readSegments(PDatabase* database, const std::vector<CornerPart>& parts, std::vector<Corners>& sets,
                  std::multiset<uint32_t>& vertexCounts)
{
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        if (!it.getCurrent()->isA(&PSegmentSet::classDescriptor)) {
            continue;
        }
        const auto* set = static_cast<const PSegmentSet*>(it.getCurrent());
        Corners corners;
        for (uint32_t s = 0; s < set->getSegmentCount(); ++s) {
            const PRenderDataSource* source = set->getRenderDataSource(s);
            const PRenderIndexSource* index = source->getIndexSource();
            ASSERT_NE(index, nullptr);
            EXPECT_EQ(index->getPrimitive(), kPrimitiveTriangles);
            std::vector<const PRenderStream*> streams;
            uint32_t width = 0;
            for (const CornerPart& part : parts) {
                const uint32_t found = source->findStream(part.type, 0);
                ASSERT_LT(found, source->getStreamCount()) << part.type->getName();
                streams.push_back(source->getStream(found));
                width += part.components;
            }
            vertexCounts.insert(streams[0]->getElementCount());
            for (uint32_t i = 0; i < index->getCount(); ++i) {
                const uint32_t v = static_cast<const uint16_t*>(index->getIndices())[i];
                Corner corner(width, 0.0f);
                uint32_t at = 0;
                for (size_t k = 0; k < parts.size(); ++k) {
                    readElement(streams[k], v, &corner[at], parts[k].components);
                    at += parts[k].components;
                }
                corners.push_back(corner);
            }
        }
        std::sort(corners.begin(), corners.end());
        sets.push_back(corners);
    }
    std::sort(sets.begin(), sets.end());
}

// assimp's export of the file (with -jiv: identical vertices joined), loaded as a database.
PDatabase* exportAndLoad(const std::string& input, const std::string& output, bool joined,
                         PDatabase* database)
{
    std::vector<std::string> command = {"/usr/bin/assimp", "export", input, output};
    if (joined) {
        command.push_back("-jiv");
    }
    const TestSupport::ChildOutcome exported = TestSupport::runProgram(command);
    EXPECT_EQ(exported.exitCode, 0) << "the oracle, assimp export (Debian package assimp-utils), is needed here\n"
                                    << exported.output << exported.errors;
    PFileStream stream(output.c_str(), nullptr, true);
    EXPECT_TRUE(stream.isOpen());
    database->getLock().lockExclusive();
    EXPECT_EQ(database->loadFromStream(&stream), PE_RESULT_NO_ERROR);
    database->getLock().unlockExclusive();
    return database;
}

// assimp's export of the OBJ file, loaded as a database: per segment set the triangle corners equal
// the groups' faces fanned from their first corner; joined, the vertices are the distinct triples.
TEST_F(ColladaFixture, MeshesAssimpExportsConvertToTheirFilesCorners)
{
    const ObjGroups obj = makeGroups();
    std::vector<Corners> expected;
    std::multiset<uint32_t> distinctTriples;
    for (const auto& group : obj.groups) {
        Corners corners;
        std::set<std::array<uint32_t, 3>> triples;
        for (const auto& face : group) {
            for (size_t j = 1; j + 1 < face.size(); ++j) {
                corners.push_back(cornerOf(obj, face[0]));
                corners.push_back(cornerOf(obj, face[j]));
                corners.push_back(cornerOf(obj, face[j + 1]));
            }
            triples.insert(face.begin(), face.end());
        }
        std::sort(corners.begin(), corners.end());
        expected.push_back(corners);
        distinctTriples.insert(static_cast<uint32_t>(triples.size()));
    }
    std::sort(expected.begin(), expected.end());

    TestSupport::TempDir folder;
    const std::string input = folder.file("groups.obj");
    writeObj(obj, input);
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "joined" : "as read");
        PDatabase* database = exportAndLoad(input, folder.file(joined ? "joined.dae" : "plain.dae"), joined,
                                            makeDatabase(joined ? "joined" : "plain"));
        std::vector<Corners> sets;
        std::multiset<uint32_t> vertexCounts;
        readSegments(database, {{&PRenderType::vertex, 3}, {&PRenderType::normal, 3}, {&PRenderType::st, 2}}, sets,
                     vertexCounts);
        ASSERT_EQ(sets.size(), expected.size());
        for (size_t s = 0; s < sets.size(); ++s) {
            EXPECT_EQ(sets[s].size() / 3, expected[s].size() / 3);
            EXPECT_EQ(sets[s], expected[s]);
        }
        if (joined) {
            EXPECT_EQ(vertexCounts, distinctTriples);
        }
    }
}

// A PLY file of vertex colours, a triangle and a quad: per corner the position and colour drawn are
// the file's, the quad fanned from its first corner.
TEST_F(ColladaFixture, VertexColouredPlyMeshesKeepTheirColours)
{
    TestSupport::TempDir folder;
    const std::string input = folder.file("coloured.ply");
    std::ofstream(input) << "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                            "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                            "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0 255 255 255\n3 0 1 2\n4 0 2 3 1\n";
    const float vertices[4][6] = {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0}, {1, 1, 0, 0, 0, 1}, {0, 1, 0, 1, 1, 1}};
    Corners expected;
    for (const uint32_t v : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 3u, 1u}) {
        expected.emplace_back(vertices[v], vertices[v] + 6);
    }
    std::sort(expected.begin(), expected.end());
    PDatabase* database =
        exportAndLoad(input, folder.file("coloured.dae"), true, makeDatabase("colouredPly"));
    std::vector<Corners> sets;
    std::multiset<uint32_t> vertexCounts;
    readSegments(database, {{&PRenderType::vertex, 3}, {&PRenderType::color, 3}}, sets, vertexCounts);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0], expected);
    EXPECT_EQ(vertexCounts, std::multiset<uint32_t>{4});
}

} // namespace
} // namespace ColladaTest
