/*
 * Parses small documents that hold one primitive element each and runs three visitors over it: one
 * counts the indices, one numbers the distinct corners, and one copies the raw index tuples. The
 * count comes first because it sizes the buffers of the other two. The tests compare all three
 * outputs with patterns written out by hand, and check that a polylist with impossible counts
 * fails in each visitor.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PPolygonVisitors.h"
#include "collada/loader/PVertexAttributeTable.h"

#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// What the three visitors give for one element: the counted indices, the distinct numbers of the
// index getter and the tuples of the vertex getter, each with its result.
struct Visited
{
    PResult countResult = PE_RESULT_NO_ERROR;
    // Counts corners written, not values: the tuple list holds this many times the stride.
    uint64_t indexCount = 0;
    PResult indexResult = PE_RESULT_NO_ERROR;
    // Only what the getter wrote, up to its cursor, so a getter that stops early gives a shorter
    // list than indexCount.
    std::vector<uint32_t> indices;
    PResult vertexResult = PE_RESULT_NO_ERROR;
    std::vector<uint32_t> tuples;
};

// Walks the same element three times. The stride is the number of index columns per corner. A
// failed count does not end the function: the getters still run, with buffers sized from whatever
// was counted, so that their own results can be compared.
template <typename T> Visited visitElement(T& element, uint32_t stride)
{
    Visited visited;
    PPolygonIndexCounter<T> counter(element, stride);
    visited.countResult = walkPolygonLists(element, counter);
    visited.indexCount = counter.getIndexCount();
    // One guard slot past the end shows a getter writing beyond what was counted.
    std::vector<uint32_t> indices(visited.indexCount + 1, 0xDEADu);
    // Gives equal tuples the same number, in order of first appearance. With stride 2, the values
    // 1 2 3 4 1 2 become 0, 1, 0.
    PVertexIntAttributeTable table(stride);
    PPolygonIndexGetter<T> indexGetter(element, stride, indices.data(), indices.data() + visited.indexCount, &table);
    visited.indexResult = walkPolygonLists(element, indexGetter);
    // The guard slot must keep its value, or the getter wrote past the end it was given.
    EXPECT_EQ(indices.back(), 0xDEADu);
    visited.indices.assign(indices.data(), indexGetter.getCursor());
    // Each counted corner needs stride values here, plus the guard slot: three corners of stride 3
    // take 9 + 1.
    std::vector<uint32_t> tuples(visited.indexCount * stride + 1, 0xDEADu);
    PPolygonVertexGetter<T> vertexGetter(element, stride, tuples.data(), tuples.data() + visited.indexCount * stride);
    visited.vertexResult = walkPolygonLists(element, vertexGetter);
    EXPECT_EQ(tuples.back(), 0xDEADu);
    visited.tuples.assign(tuples.data(), vertexGetter.getCursor());
    return visited;
}

// Wraps the primitive in a mesh and visits the first element of the first kind present, so the
// text should hold one primitive only. An ASSERT inside the callback leaves just the callback; the
// failure is recorded and the untouched default result is returned.
Visited visitFirstPrimitive(const std::string& primitive, uint32_t stride)
{
    Visited visited;
    const std::string document = colladaDocument("<library_geometries><geometry id='g'><mesh>" + primitive +
                                                 "</mesh></geometry></library_geometries>");
    const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
        auto* root = daeCast<domCOLLADA>(context.getRoot());
        ASSERT_NE(root, nullptr);
        domMesh* mesh = root->libraryGeometries.get(0)->geometry.get(0)->mesh;
        ASSERT_NE(mesh, nullptr);
        if (mesh->lines.getCount() != 0) {
            visited = visitElement(*mesh->lines.get(0), stride);
        } else if (mesh->linestrips.getCount() != 0) {
            visited = visitElement(*mesh->linestrips.get(0), stride);
        } else if (mesh->polygons.getCount() != 0) {
            visited = visitElement(*mesh->polygons.get(0), stride);
        } else if (mesh->polylist.getCount() != 0) {
            visited = visitElement(*mesh->polylist.get(0), stride);
        } else if (mesh->triangles.getCount() != 0) {
            visited = visitElement(*mesh->triangles.get(0), stride);
        } else if (mesh->trifans.getCount() != 0) {
            visited = visitElement(*mesh->trifans.get(0), stride);
        } else {
            // The last kind left, so an empty list here means the mesh held none of the seven.
            ASSERT_NE(mesh->tristrips.getCount(), 0u);
            visited = visitElement(*mesh->tristrips.get(0), stride);
        }
    });
    // Parsing has to succeed even where the visitors are expected to fail, which keeps the two
    // kinds of error apart.
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
    return visited;
}

// One expected result serves all three visitors, and the length of indices doubles as the expected
// count.
struct PatternCase
{
    const char* what;
    std::string primitive;
    uint32_t stride;
    PResult result;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> tuples;
};

// Corners are written a = 10, b = 11 ... so distinct numbers and tuples are told apart.
TEST_F(ColladaFixture, PrimitivesAreCountedAndWrittenInTheirPattern)
{
    // Polygons split into fans around their first corner, so n corners give 3 * (n - 2) indices: 4
    // and 3 corners give 6 + 3. Strips are joined by repeating the last corner of one and the
    // first of the next, so 4 and 3 corners give 4 + 2 + 3. A line strip of n corners gives 2 * (n
    // - 1). Corners of skipped lists or polygons can still use up numbers: after a two-corner
    // polygon the next triangle is 2, 3, 4.
    const PatternCase cases[] = {
        {"polylist 4 3 over seven corners", "<polylist count='2'><vcount>4 3</vcount><p>10 11 12 13 14 15 16</p></polylist>", 1,
         PE_RESULT_NO_ERROR, {0, 1, 2, 0, 2, 3, 4, 5, 6}, {10, 11, 12, 10, 12, 13, 14, 15, 16}},
        {"two strips joined", "<tristrips><p>10 11 12 13</p><p>14 15 16</p></tristrips>", 1, PE_RESULT_NO_ERROR,
         {0, 1, 2, 3, 3, 4, 4, 5, 6}, {10, 11, 12, 13, 13, 14, 14, 15, 16}},
        {"one strip", "<tristrips><p>10 11 12 13</p></tristrips>", 1, PE_RESULT_NO_ERROR, {0, 1, 2, 3},
         {10, 11, 12, 13}},
        {"empty lists in strips are skipped", "<tristrips><p/><p>10 11 12</p><p></p><p>13 14 15</p><p/></tristrips>",
         1, PE_RESULT_NO_ERROR, {0, 1, 2, 2, 3, 3, 4, 5}, {10, 11, 12, 12, 13, 13, 14, 15}},
        {"strips of empty lists only", "<tristrips><p/><p/></tristrips>", 1, PE_RESULT_NO_ERROR, {}, {}},
        {"line strip of three", "<linestrips><p>10 11 12</p></linestrips>", 1, PE_RESULT_NO_ERROR, {0, 1, 1, 2},
         {10, 11, 11, 12}},
        {"line strip of one corner", "<linestrips><p>10</p><p>11 12</p></linestrips>", 1, PE_RESULT_NO_ERROR, {1, 2},
         {11, 12}},
        {"polygons of 4 and 5", "<polygons><p>10 11 12 13</p><p>20 21 22 23 24</p></polygons>", 1,
         PE_RESULT_NO_ERROR, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 7, 8},
         {10, 11, 12, 10, 12, 13, 20, 21, 22, 20, 22, 23, 20, 23, 24}},
        {"polygons with holes only", "<polygons><ph><p>10 11 12</p><h>1 2 3</h></ph></polygons>", 1,
         PE_RESULT_NO_ERROR, {}, {}},
        {"triangles ignore a partial corner", "<triangles><p>1 2 3 4 5 6 7 8 9 10</p></triangles>", 3,
         PE_RESULT_NO_ERROR, {0, 1, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"lines without p", "<lines count='3'/>", 1, PE_RESULT_NO_ERROR, {}, {}},
        {"fans share corners between lists", "<trifans><p>10 11 12</p><p>12 13 10</p></trifans>", 1,
         PE_RESULT_NO_ERROR, {0, 1, 2, 2, 3, 0}, {10, 11, 12, 12, 13, 10}},
        {"one-corner fans", "<trifans><p>10</p><p>11 12</p></trifans>", 1, PE_RESULT_NO_ERROR, {}, {}},
        {"polylist vcount short polygons", "<polylist><vcount>2 3</vcount><p>10 11 12 13 14</p></polylist>", 1,
         PE_RESULT_NO_ERROR, {2, 3, 4}, {12, 13, 14}},
        {"polylist without vcount", "<polylist><p>10 11 12</p></polylist>", 1, PE_RESULT_NO_ERROR, {}, {}},
        {"tuples of two columns", "<lines><p>1 2 3 4 1 2</p></lines>", 2, PE_RESULT_NO_ERROR, {0, 1, 0},
         {1, 2, 3, 4, 1, 2}},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Visited visited = visitFirstPrimitive(c.primitive, c.stride);
        EXPECT_EQ(visited.countResult, c.result);
        EXPECT_EQ(visited.indexResult, c.result);
        EXPECT_EQ(visited.vertexResult, c.result);
        // Ties the counter to the getters: buffers sized by the count must fit the pattern
        // exactly.
        EXPECT_EQ(visited.indexCount, c.indices.size());
        EXPECT_EQ(visited.indices, c.indices);
        EXPECT_EQ(visited.tuples, c.tuples);
    }
}

// A vcount claiming corners past the list fails every visitor alike, writing nothing.
TEST_F(ColladaFixture, PolylistCountsPastTheListFail)
{
    // The counts claim 3 + 4 = 7 corners, but the list has 5. The first triangle alone would fit,
    // yet nothing may be written, so the total has to be checked before any output.
    const Visited visited = visitFirstPrimitive("<polylist><vcount>3 4</vcount><p>10 11 12 13 14</p></polylist>", 1);
    EXPECT_EQ(visited.countResult, PE_RESULT_CORRUPT_DATA);
    EXPECT_EQ(visited.indexResult, PE_RESULT_CORRUPT_DATA);
    EXPECT_EQ(visited.vertexResult, PE_RESULT_CORRUPT_DATA);
    EXPECT_TRUE(visited.indices.empty());
    EXPECT_TRUE(visited.tuples.empty());
}

} // namespace
} // namespace ColladaTest
