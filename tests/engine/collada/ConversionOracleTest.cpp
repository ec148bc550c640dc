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

// One drawn corner: position, normal and texture coordinates.
using Corner = std::array<float, 8>;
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

// The triangle corners of every segment set of the database (sorted per set), the sets sorted,
// and the vertex count of each set.
void readSegments(PDatabase* database, std::vector<Corners>& sets, std::multiset<uint32_t>& vertexCounts)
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
            const PRenderStream* streams[3] = {nullptr, nullptr, nullptr};
            const PRenderType* types[3] = {&PRenderType::vertex, &PRenderType::normal, &PRenderType::st};
            for (int k = 0; k < 3; ++k) {
                const uint32_t found = source->findStream(types[k], 0);
                ASSERT_LT(found, source->getStreamCount()) << types[k]->getName();
                streams[k] = source->getStream(found);
            }
            vertexCounts.insert(streams[0]->getElementCount());
            for (uint32_t i = 0; i < index->getCount(); ++i) {
                const uint32_t v = static_cast<const uint16_t*>(index->getIndices())[i];
                Corner corner{};
                readElement(streams[0], v, &corner[0], 3);
                readElement(streams[1], v, &corner[3], 3);
                readElement(streams[2], v, &corner[6], 2);
                corners.push_back(corner);
            }
        }
        std::sort(corners.begin(), corners.end());
        sets.push_back(corners);
    }
    std::sort(sets.begin(), sets.end());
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
        const std::string output = folder.file(joined ? "joined.dae" : "plain.dae");
        std::vector<std::string> command = {"/usr/bin/assimp", "export", input, output};
        if (joined) {
            command.push_back("-jiv");
        }
        const TestSupport::ChildOutcome exported = TestSupport::runProgram(command);
        ASSERT_EQ(exported.exitCode, 0) << "the oracle, assimp export (Debian package assimp-utils), is needed here\n"
                                        << exported.output << exported.errors;
        PDatabase* database = makeDatabase(joined ? "joined" : "plain");
        PFileStream stream(output.c_str(), nullptr, true);
        ASSERT_TRUE(stream.isOpen());
        database->getLock().lockExclusive();
        ASSERT_EQ(database->loadFromStream(&stream), PE_RESULT_NO_ERROR);
        database->getLock().unlockExclusive();
        std::vector<Corners> sets;
        std::multiset<uint32_t> vertexCounts;
        readSegments(database, sets, vertexCounts);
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

} // namespace
} // namespace ColladaTest
