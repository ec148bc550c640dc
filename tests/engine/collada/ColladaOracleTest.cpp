/*
 * Checks the loader against documents written by another program. A generated mesh is saved as PLY
 * or OBJ, the assimp command-line tool converts it to COLLADA, and the parsed tree is compared
 * with the numbers the mesh was made from. exportAndParse does the conversion and the parse, then
 * hands the single mesh to the test's callback, which follows the links from inputs to sources.
 * The two tests expect different vertex layouts, because the PLY route keeps shared vertices and
 * the OBJ route splits them by corner.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domLibraries.h"
#include "collada/dom/domPrimitives.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PFileStream.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// A mesh the test writes as OBJ and PLY: positions, normals and texture coordinates in eighths
// (exact in any printing), and faces of three to five corners.
struct OracleMesh
{
    // Positions and normals are flat lists of three floats per vertex, uvs of two. The faces hold
    // vertex numbers from 0 that address all three lists alike.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::vector<uint32_t>> faces;
};

OracleMesh makeMesh()
{
    // A constant seed keeps the number sequence the same from run to run, so a failure can be
    // repeated.
    std::mt19937 random(101);
    std::uniform_int_distribution<int> eighths(-40, 40);
    std::uniform_int_distribution<int> sizes(3, 5);
    OracleMesh mesh;
    const uint32_t vertexCount = 37;
    for (uint32_t i = 0; i < vertexCount * 3; ++i) {
        // Gives values from -5 to 5 in steps of 0.125. The longest, such as -4.875, need four
        // digits, which fits the six that a stream prints by default.
        mesh.positions.push_back(static_cast<float>(eighths(random)) / 8.0f);
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float n[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // The normals cycle through the three axes: vertex 4 takes row 1, which is (0, 1, 0).
        mesh.normals.insert(mesh.normals.end(), n[i % 3], n[i % 3] + 3);
        // The two remainders repeat together only after 40 vertices, so the 37 vertices have 37
        // different pairs. Vertex 9, for example, gets 0.125 and 0.5.
        mesh.uvs.push_back(static_cast<float>(i % 8) / 8.0f);
        mesh.uvs.push_back(static_cast<float>(i % 5) / 8.0f);
    }
    std::uniform_int_distribution<uint32_t> vertex(0, vertexCount - 1);
    for (int f = 0; f < 29; ++f) {
        std::vector<uint32_t> face;
        // The size is drawn anew at each pass, and the face ends once it has at least that many
        // corners. With three corners a draw of 3 ends it and a draw of 5 goes on; with five
        // corners any draw ends it.
        while (face.size() < static_cast<size_t>(sizes(random))) {
            const uint32_t v = vertex(random);
            // A vertex already in the face is drawn again, so the corners of one face are
            // distinct.
            if (std::find(face.begin(), face.end(), v) == face.end()) {
                face.push_back(v);
            }
        }
        mesh.faces.push_back(face);
    }
    return mesh;
}

void writeObj(const OracleMesh& mesh, const std::string& path)
{
    std::ofstream out(path);
    // i steps over floats, so i / 3 is the vertex number: at i = 6 the vertex is 2 and its uvs are
    // entries 4 and 5.
    for (size_t i = 0; i < mesh.positions.size(); i += 3) {
        out << "v " << mesh.positions[i] << ' ' << mesh.positions[i + 1] << ' ' << mesh.positions[i + 2]
            << '\n';
        out << "vn " << mesh.normals[i] << ' ' << mesh.normals[i + 1] << ' ' << mesh.normals[i + 2] << '\n';
        out << "vt " << mesh.uvs[i / 3 * 2] << ' ' << mesh.uvs[i / 3 * 2 + 1] << '\n';
    }
    for (const auto& face : mesh.faces) {
        out << 'f';
        for (uint32_t v : face) {
            // OBJ numbers from 1 and orders a corner as position, texture coordinate, normal. One
            // number serves for the three because each vertex wrote one line of each kind.
            out << ' ' << v + 1 << '/' << v + 1 << '/' << v + 1;
        }
        out << '\n';
    }
}

void writePly(const OracleMesh& mesh, const std::string& path)
{
    // The stream closes when the function returns, so the file is complete before the converter
    // reads it.
    std::ofstream out(path);
    // The counts in the header must match the rows below, since a PLY reader takes them as the
    // number of lines to read.
    out << "ply\nformat ascii 1.0\nelement vertex " << mesh.positions.size() / 3
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << mesh.faces.size()
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (size_t i = 0; i < mesh.positions.size(); i += 3) {
        out << mesh.positions[i] << ' ' << mesh.positions[i + 1] << ' ' << mesh.positions[i + 2] << '\n';
    }
    for (const auto& face : mesh.faces) {
        // A face row is its corner count followed by vertex numbers from 0, such as "3 7 2 30".
        out << face.size();
        for (uint32_t v : face) {
            out << ' ' << v;
        }
        out << '\n';
    }
}

// The document assimp writes from the file, parsed; the geometry checks run on the tree.
void exportAndParse(const std::string& input, const std::string& output,
                    const std::function<void(const domMesh&)>& check)
{
    const TestSupport::ChildOutcome exported =
        TestSupport::runProgram({"/usr/bin/assimp", "export", input, output});
    // On failure this leaves the function at once, so no stale or missing output is parsed.
    ASSERT_EQ(exported.exitCode, 0)
        << "the oracle, assimp export (Debian package assimp-utils), is needed here\n"
        << exported.output << exported.errors;
    PFileStream stream(output.c_str(), nullptr, true);
    ASSERT_TRUE(stream.isOpen());
    // A fatal assertion inside the callback leaves just the callback. The flag shows afterwards
    // that the checks were reached.
    bool checked = false;
    const Parsed parsed = parseStream(&stream, [&](PColladaLoaderExpat& context) {
        const auto* root = daeCast<domCOLLADA>(context.getRoot());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->libraryGeometries.getCount(), 1u);
        const domGeometryLibrary* library = root->libraryGeometries.get(0);
        ASSERT_EQ(library->geometry.getCount(), 1u);
        ASSERT_NE(library->geometry.get(0)->mesh, nullptr);
        check(*library->geometry.get(0)->mesh);
        checked = true;
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
    EXPECT_TRUE(checked);
}

// The source a semantic's input names, through its resolved link.
const domSource* sourceOf(const domInput* input)
{
    return daeCast<domSource>(input->source.getTarget());
}

void expectSource(const domSource* source, const std::vector<float>& values, int stride)
{
    // positionsOf returns null when it fails, and that null stops the checks here.
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->floatArray, nullptr);
    EXPECT_EQ(source->floatArray->count.value, static_cast<int32_t>(values.size()));
    EXPECT_EQ(source->floatArray->getValues(), values);
    ASSERT_NE(source->techniqueCommon, nullptr);
    const domAccessor* accessor = source->techniqueCommon->accessor;
    ASSERT_NE(accessor, nullptr);
    // The accessor counts elements and the array counts floats: 37 vertices make 111 floats, and
    // at stride 3 the accessor holds 37.
    EXPECT_EQ(accessor->count.value, static_cast<int32_t>(values.size()) / stride);
    EXPECT_EQ(accessor->stride.value, stride);
    EXPECT_EQ(accessor->source.getTarget(), source->floatArray);
    // There is one param for each component of an element.
    EXPECT_EQ(accessor->param.getCount(), static_cast<uint32_t>(stride));
}

// The polylist: one input per semantic, all reading column 0; vcount the face sizes.
const domInput* expectPolylist(const domMesh& mesh, const OracleMesh& oracle,
                               const std::vector<uint32_t>& indices, const char* semantic)
{
    EXPECT_EQ(mesh.polylist.getCount(), 1u);
    const domPolylist* polylist = mesh.polylist.get(0);
    // GoogleTest's fatal assertions need a function returning void, so this one reports the
    // failure and returns null for the caller to test.
    if (polylist == nullptr || polylist->vcount == nullptr || polylist->p == nullptr) {
        ADD_FAILURE() << "no polylist with vcount and p";
        return nullptr;
    }
    EXPECT_EQ(polylist->count.value, static_cast<int32_t>(oracle.faces.size()));
    std::vector<uint32_t> sizes;
    for (const auto& face : oracle.faces) {
        sizes.push_back(static_cast<uint32_t>(face.size()));
    }
    EXPECT_EQ(polylist->vcount->getValues(), sizes);
    // The total is the sum of the face sizes, which must equal the number of corners in p: faces
    // of 3 and 5 corners give 8.
    EXPECT_EQ(polylist->vcount->total, indices.size());
    EXPECT_EQ(polylist->p->getValues(), indices);
    const domInput* found = nullptr;
    for (uint32_t i = 0; i < polylist->input.getCount(); ++i) {
        const domInput* input = polylist->input.get(i);
        EXPECT_EQ(input->offset.value, 0);
        if (std::string(input->semantic.get()) == "VERTEX") {
            // VERTEX leads to the vertices element rather than to a source; positionsOf takes the
            // further step to the positions.
            EXPECT_EQ(input->source.getTarget(), mesh.vertices);
        }
        if (std::string(input->semantic.get()) == semantic) {
            found = input;
        }
    }
    EXPECT_NE(found, nullptr) << semantic;
    return found;
}

const domSource* positionsOf(const domMesh& mesh)
{
    if (mesh.vertices == nullptr || mesh.vertices->input.getCount() != 1) {
        ADD_FAILURE() << "no vertices with one input";
        return nullptr;
    }
    // Positions hang one level deeper than normals and uvs: the vertices element has an input of
    // its own that names the source.
    const domInput* position = mesh.vertices->input.get(0);
    EXPECT_STREQ(position->semantic.get(), "POSITION");
    return sourceOf(position);
}

TEST_F(ColladaFixture, DocumentsExportedFromAPlyFileHoldItsValues)
{
    const OracleMesh oracle = makeMesh();
    TestSupport::TempDir folder;
    const std::string ply = (folder.path() / "mesh.ply").string();
    writePly(oracle, ply);
    std::vector<uint32_t> indices;
    for (const auto& face : oracle.faces) {
        // One index per corner, face after face, is the order in which p lists them.
        indices.insert(indices.end(), face.begin(), face.end());
    }
    exportAndParse(ply, (folder.path() / "mesh.dae").string(), [&](const domMesh& mesh) {
        // The vertices are expected in the order they were written, so the mesh's own positions
        // serve as the expected list.
        expectSource(positionsOf(mesh), oracle.positions, 3);
        (void)expectPolylist(mesh, oracle, indices, "VERTEX");
    });
}

TEST_F(ColladaFixture, DocumentsExportedFromAnObjFileHoldItsValues)
{
    const OracleMesh oracle = makeMesh();
    TestSupport::TempDir folder;
    const std::string obj = (folder.path() / "mesh.obj").string();
    writeObj(oracle, obj);
    // The OBJ importer gives every corner a vertex of its own, in face order.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<uint32_t> indices;
    for (const auto& face : oracle.faces) {
        for (uint32_t v : face) {
            // The size is read before the push, so the indices simply run 0, 1, 2 and so on, while
            // the values of a shared vertex are copied once per use. If the first face is 7, 2,
            // 30, its indices are 0, 1, 2 and the first position copied is that of vertex 7.
            indices.push_back(static_cast<uint32_t>(indices.size()));
            positions.insert(positions.end(), &oracle.positions[v * 3], &oracle.positions[v * 3] + 3);
            normals.insert(normals.end(), &oracle.normals[v * 3], &oracle.normals[v * 3] + 3);
            uvs.insert(uvs.end(), &oracle.uvs[v * 2], &oracle.uvs[v * 2] + 2);
        }
    }
    exportAndParse(obj, (folder.path() / "mesh.dae").string(), [&](const domMesh& mesh) {
        expectSource(positionsOf(mesh), positions, 3);
        // A null input has already been reported as a failure, so the source check is skipped.
        if (const domInput* normal = expectPolylist(mesh, oracle, indices, "NORMAL")) {
            expectSource(sourceOf(normal), normals, 3);
        }
        if (const domInput* uv = expectPolylist(mesh, oracle, indices, "TEXCOORD")) {
            expectSource(sourceOf(uv), uvs, 2);
        }
    });
}

} // namespace
} // namespace ColladaTest
