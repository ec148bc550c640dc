#include "SceneConversionSupport.h"

#include "core/PDataType.h"
#include "core/PDatabaseIterator.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// What one import of a document holds, counted alike on both sides.
struct Counts
{
    uint32_t triangles = 0;
    uint32_t nodes = 0;
    uint32_t materials = 0;
    uint32_t cameras = 0;
    // The summed area of the triangles, which a polygon triangulated outside its outline changes.
    double area = 0.0;
    // Positions rounded to a millionth, so the float printing of either reader does not matter.
    std::set<std::array<long long, 3>> positions;
};

double triangleArea(const float* a, const float* b, const float* c)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

std::array<long long, 3> rounded(float x, float y, float z)
{
    return {std::llround(static_cast<double>(x) * 1e6), std::llround(static_cast<double>(y) * 1e6),
            std::llround(static_cast<double>(z) * 1e6)};
}

uint32_t countNodes(const aiNode* node)
{
    uint32_t n = 1;
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        n += countNodes(node->mChildren[i]);
    }
    return n;
}

// The oracle: assimp's own COLLADA import of the file, without post-processing.
Counts assimpCounts(const std::string& path)
{
    Counts counts;
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    EXPECT_NE(scene, nullptr) << aiGetErrorString();
    if (scene == nullptr) {
        return counts;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            counts.triangles += mesh->mFaces[f].mNumIndices >= 3 ? mesh->mFaces[f].mNumIndices - 2 : 0;
        }
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            counts.positions.insert(
                rounded(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z));
        }
    }
    counts.nodes = scene->mRootNode != nullptr ? countNodes(scene->mRootNode) : 0;
    counts.materials = scene->mNumMaterials;
    counts.cameras = scene->mNumCameras;
    aiReleaseImport(scene);
    // The area of the polygons as assimp's own triangulation cuts them.
    const aiScene* cut = aiImportFile(path.c_str(), aiProcess_Triangulate);
    for (unsigned m = 0; cut != nullptr && m < cut->mNumMeshes; ++m) {
        const aiMesh* mesh = cut->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            if (mesh->mFaces[f].mNumIndices == 3) {
                const unsigned* k = mesh->mFaces[f].mIndices;
                counts.area += triangleArea(&mesh->mVertices[k[0]].x, &mesh->mVertices[k[1]].x,
                                            &mesh->mVertices[k[2]].x);
            }
        }
    }
    aiReleaseImport(cut);
    return counts;
}

uint32_t countNodes(const PNode* node)
{
    uint32_t n = 1;
    for (const PNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        n += countNodes(child);
    }
    return n;
}

uint32_t indexAt(const PRenderIndexSource& indices, uint32_t i)
{
    const uint32_t type = indices.getIndexType()->getId();
    if (type == kDataTypeUchar) {
        return static_cast<const uint8_t*>(indices.getIndices())[i];
    }
    return type == kDataTypeUshort ? static_cast<const uint16_t*>(indices.getIndices())[i]
                                   : static_cast<const uint32_t*>(indices.getIndices())[i];
}

class ExporterCorpus : public SceneFixture
{
protected:
    // The engine's import, read back from the database the load filled.
    Counts engineCounts() const
    {
        Counts counts;
        for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
            PObject* object = it.getCurrent();
            if (object->getType() == &PRootNode::classDescriptor) {
                counts.nodes += countNodes(static_cast<PNode*>(object));
            } else if (object->getType() == &PCameraNode::classDescriptor) {
                ++counts.cameras;
            } else if (object->getType() == &PShaderGroup::classDescriptor) {
                ++counts.materials;
            } else if (object->getType() == &PSegmentSet::classDescriptor) {
                addSegments(*static_cast<PSegmentSet*>(object), counts);
            }
        }
        return counts;
    }

    static void addSegments(const PSegmentSet& set, Counts& counts)
    {
        for (uint32_t s = 0; s < set.getSegmentCount(); ++s) {
            const PRenderDataSource* source = set.getRenderDataSource(s);
            const uint32_t stream = source != nullptr ? source->findStream(&PRenderType::vertex, 0) : 0;
            if (source == nullptr || stream >= source->getStreamCount()) {
                continue;
            }
            const PRenderStream* positions = source->getStream(stream);
            const auto* values = reinterpret_cast<const float*>(positions->getData());
            const PRenderIndexSource* indices = source->getIndexSource();
            if (indices == nullptr) {
                continue;
            }
            // Only the corners drawn count: a position no triangle uses is not part of the shape.
            std::vector<uint32_t> drawn;
            for (uint32_t i = 0; i < indices->getCount(); ++i) {
                drawn.push_back(indexAt(*indices, i));
            }
            if (indices->getPrimitive() == kPrimitiveTriangles) {
                counts.triangles += indices->getCount() / 3;
                for (uint32_t i = 0; i + 2 < drawn.size(); i += 3) {
                    counts.area += triangleArea(values + drawn[i] * 3, values + drawn[i + 1] * 3,
                                                values + drawn[i + 2] * 3);
                }
            } else if (indices->getPrimitive() == kPrimitiveTriangleStrip && indices->getCount() >= 3) {
                counts.triangles += indices->getCount() - 2;
                for (uint32_t i = 0; i + 2 < drawn.size(); ++i) {
                    counts.area += triangleArea(values + drawn[i] * 3, values + drawn[i + 1] * 3,
                                                values + drawn[i + 2] * 3);
                }
            }
            for (const uint32_t k : drawn) {
                counts.positions.insert(rounded(values[k * 3], values[k * 3 + 1], values[k * 3 + 2]));
            }
        }
    }
};

// How the two readers differ on a document, by design of either: the engine's count minus
// assimp's.
struct CorpusCase
{
    const char* name;
    int nodes;
    int materials;
    const char* why;
    // The area the triangles cover where assimp's triangulation misses it (0: assimp's).
    double area = 0.0;
};

// Every document the exporter corpus holds (tests/data/collada/corpus, written by make-corpus.py
// with assimp's COLLADA exporter from models authored in other formats) imports with the triangles,
// cameras and distinct positions of assimp's own import of it, and its triangles cover the area of
// assimp's triangulation of the polygons; its nodes and materials differ only as the table says.
TEST_F(ExporterCorpus, DocumentsFromAnExporterImportAsAssimpReadsThem)
{
    // assimp adds a material of its own to a scene that holds none; the engine converts only
    // effects. A node placing several geometries is one node in assimp and, in the engine, a plain
    // node over one render node per geometry.
    const CorpusCase cases[] = {
        {"box-ply", 0, 0, ""},
        {"box-uv", 0, 0, ""},
        {"comb", 0, 0,
         "assimp's triangulation of the comb's outline covers 2.3125, reaching across its teeth; the "
         "outline's own (shoelace) area is 1.25",
         1.25},
        {"cylinder", 0, 0, ""},
        {"frames", 2, 0, "the crate places two geometries, one per material"},
        {"frames-via-x", 0, 0, ""},
        {"icosahedron", 0, 0, ""},
        {"lamp", 0, 0, ""},
        {"lamp-via-fbx", 0, 0, ""},
        {"octagon-prism", 0, 0, ""},
        {"pyramid", 0, 0, ""},
        {"rig", 0, 0, ""},
        {"rig-via-glb", 0, 0, ""},
        {"sphere-colours", 0, 0, ""},
        {"sphere-via-ply", 0, 0, ""},
        {"star", 0, 0, ""},
        {"terrain", 0, 0, ""},
        {"tetrahedra", 0, 0, ""},
        {"three-materials", 0, 0, ""},
        {"torus", 0, 0, ""},
        {"torus-via-3ds", 0, 0, ""},
        {"two-groups", 0, 0, ""},
        {"two-groups-via-fbx", 0, 0, ""},
        {"view", 2, 0, "the root places the two shapes"},
    };
    const std::filesystem::path folder =
        std::filesystem::path(PIMLOX_SOURCE_DIR) / "tests/data/collada/corpus";
    std::set<std::string> listed;
    for (const CorpusCase& c : cases) {
        listed.insert(c.name);
    }
    // A document added to the corpus is added to the table too.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".dae") {
            EXPECT_EQ(listed.count(entry.path().stem().string()), 1u) << entry.path();
        }
    }
    for (const CorpusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / (std::string(c.name) + ".dae")).string();
        const std::string document = readFile(path);
        ASSERT_FALSE(document.empty()) << path;
        database = makeDatabase(c.name);
        ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
        const Counts engine = engineCounts();
        const Counts oracle = assimpCounts(path);
        EXPECT_GT(oracle.triangles, 0u);
        EXPECT_EQ(engine.triangles, oracle.triangles);
        EXPECT_EQ(engine.cameras, oracle.cameras);
        EXPECT_EQ(static_cast<int>(engine.nodes) - static_cast<int>(oracle.nodes), c.nodes)
            << "engine " << engine.nodes << ", assimp " << oracle.nodes << "; " << c.why;
        EXPECT_EQ(static_cast<int>(engine.materials) - static_cast<int>(oracle.materials), c.materials)
            << "engine " << engine.materials << ", assimp " << oracle.materials << "; " << c.why;
        const double area = c.area != 0.0 ? c.area : oracle.area;
        EXPECT_NEAR(engine.area, area, 1e-4 * area) << c.why;
        EXPECT_EQ(engine.positions.size(), oracle.positions.size());
        EXPECT_TRUE(engine.positions == oracle.positions);
    }
}

} // namespace
} // namespace ColladaTest
