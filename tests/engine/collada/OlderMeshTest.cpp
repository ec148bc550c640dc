/*
 * Loads COLLADA 1.3.1 meshes and checks the segments they become: primitive, index list and the
 * streams behind it. Source values encode their own element and component, so a float read back
 * from a stream tells which element it came from. The fixture loads a text into its database,
 * finds the segment set by the geometry's name and flattens a segment into plain values for
 * comparison. Malformed meshes are checked by result code and by what a failed parse leaves in the
 * database. The last test writes the same shapes for the 1.3.1 and the 1.4 reader and compares the
 * corners drawn, whatever the vertex numbering.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEMesh.h"
#include "core/PBufferStream.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PFileStream.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "scene/PNode.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// Which reader's form a document is written in.
enum class Form { older, current };

// A source of `count` elements of `params` floats, value i x 10 + component, in either form.
std::string floatSource(Form form, const std::string& id, uint32_t count, uint32_t params)
{
    // With three components, value 7 is 7 / 3 * 10 + 7 % 3 = 21: element 2, component 1. This
    // stays readable while an element has fewer than ten components.
    std::string values;
    for (uint32_t i = 0; i < count * params; ++i) {
        values += std::to_string(i / params * 10 + i % params) + " ";
    }
    std::string paramText;
    for (uint32_t p = 0; p < params; ++p) {
        // The component names come from a string of four letters, so params must not exceed 4.
        paramText += std::string("<param name='") + "XYZW"[p] + "' type='float'/>";
    }
    const std::string accessor = "<accessor source='#" + id + "-a' count='" + std::to_string(count) +
                                 "' stride='" + std::to_string(params) + "'>" + paramText + "</accessor>";
    // The array and the accessor are the same in both forms. Only the element around the accessor
    // differs: a technique with the COMMON profile in the older form, technique_common in the
    // current one.
    return "<source id='" + id + "'><float_array id='" + id + "-a' count='" + std::to_string(count * params) +
           "'>" + values + "</float_array>" +
           (form == Form::older ? "<technique profile='COMMON'>" + accessor + "</technique>"
                                : "<technique_common>" + accessor + "</technique_common>") +
           "</source>";
}

// An empty vector gives an empty p element, a list of no corners.
std::string list(const std::vector<uint32_t>& values)
{
    std::string text;
    for (const uint32_t v : values) {
        text += (text.empty() ? "" : " ") + std::to_string(v);
    }
    return "<p>" + text + "</p>";
}

// Extra libraries come before the geometry library, so a mesh that fails in the body does so after
// their contents were read. The geometry has the id "g" and the name "shape": the loader finds it
// by the first, the database finds its segment set by the second.
std::string olderDocument(const std::string& meshBody, const std::string& libraries = "")
{
    return "<?xml version='1.0'?>\n<COLLADA version='1.3.1'>" + libraries +
           "<library type='GEOMETRY'><geometry id='g' name='shape'><mesh>" + meshBody +
           "</mesh></geometry></library></COLLADA>\n";
}

// Positions (float3) and coordinates (float2) of six elements, read through one "vertices".
std::string olderSources(uint32_t positions = 6)
{
    // Only the positions are reachable through "v"; a primitive that wants the coordinates must
    // name "#uv" in an input of its own.
    return floatSource(Form::older, "pos", positions, 3) + floatSource(Form::older, "uv", 6, 2) +
           "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices>";
}

const char* const kVertexInput = "<input semantic='VERTEX' source='#v'/>";

// What one segment of a set draws.
struct Drawn
{
    // Keeps this value when the source has no index source, which tells such a segment from an
    // indexed one.
    uint32_t primitive = kPrimitiveNone;
    std::string indexType;
    std::vector<uint32_t> indices;
    // Per stream, its render type and element count.
    std::vector<std::string> streams;
};

// Offers two ways to load: with a loader of the caller, when its objects are examined afterwards,
// or with a temporary one, when the database alone matters.
class OlderMeshFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        ColladaFixture::SetUp();
        database = makeDatabase("older-mesh");
    }

    // Loads into the current database and keeps the printed text for failure messages. The loader
    // stays with the caller, whose pointers from findDAEObject depend on it.
    PResult load(PColladaLoader& loader, const std::string& document)
    {
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        const PResult result = loader.load(&stream, database);
        printed = capture.text();
        return result;
    }

    // The loader is gone when this returns, so what is checked afterwards has to live in the
    // database.
    PResult load(const std::string& document)
    {
        PColladaLoader loader;
        return load(loader, document);
    }

    // Null if nothing has the name or if the object is of another class, so a test can also assert
    // that no set was made.
    PSegmentSet* segmentSet(const char* name) const
    {
        PObject* object = database->findObject(name);
        return object != nullptr && object->isA(&PSegmentSet::classDescriptor)
                   ? static_cast<PSegmentSet*>(object)
                   : nullptr;
    }

    // Copies a segment's drawing data into values that can be compared and printed by the test
    // library.
    static Drawn drawn(const PRenderDataSource* source)
    {
        Drawn out;
        const PRenderIndexSource* index = source->getIndexSource();
        if (index == nullptr) {
            return out;
        }
        out.primitive = index->getPrimitive();
        out.indexType = index->getIndexType()->getName();
        for (uint32_t i = 0; i < index->getCount(); ++i) {
            // The index buffer is untyped and its element width varies, so the type has to choose
            // the pointer. Reading 16-bit indices as 32-bit ones would merge pairs and run past
            // the end.
            out.indices.push_back(index->getIndexType()->getId() == kDataTypeUshort
                                      ? static_cast<const uint16_t*>(index->getIndices())[i]
                                      : static_cast<const uint32_t*>(index->getIndices())[i]);
        }
        for (uint32_t s = 0; s < source->getStreamCount(); ++s) {
            const PRenderStream* stream = source->getStream(s);
            // Gives texts such as "Vertex:5". A stream without a render type is reported by words
            // and not dereferenced.
            out.streams.push_back(std::string(stream->getRenderType() != nullptr
                                                  ? stream->getRenderType()->getName()
                                                  : "no type") +
                                  ":" + std::to_string(stream->getElementCount()));
        }
        return out;
    }

    // For streams of floats only, as the data type is not checked. The length is elements times
    // components, computed in size_t, so five float2 elements give ten values.
    static std::vector<float> floats(const PRenderStream* stream)
    {
        const auto* data = reinterpret_cast<const float*>(stream->getData());
        return std::vector<float>(data, data + size_t{stream->getElementCount()} *
                                                   stream->getDataType()->getComponentCount());
    }

    PDatabase* database = nullptr;
    std::string printed;
};

TEST_F(OlderMeshFixture, PrimitivesDrawTheirListsAsCornersOfDistinctTuples)
{
    // Tuples of (vertex, coordinate); corner k of a list is (k, 5 - k) so every corner is distinct.
    const std::string inputs = std::string(kVertexInput) + "<input semantic='TEXCOORD' source='#uv'/>";
    // Each element has two columns, so the ten values of the polygon are five corners. The strips
    // have two lists, and the lines have an odd fifth corner that finds no partner.
    ASSERT_EQ(load(olderDocument(olderSources() + "<polygons count='1'>" + inputs +
                                 list({0, 5, 1, 4, 2, 3, 3, 2, 4, 1}) + "</polygons><tristrips count='2'>" +
                                 inputs + list({0, 0, 1, 1, 2, 2}) + list({3, 3, 4, 4, 5, 5}) +
                                 "</tristrips><lines count='1'>" + inputs +
                                 list({0, 0, 1, 1, 1, 1, 2, 2, 5, 5}) + "</lines><linestrips count='1'>" +
                                 inputs + list({0, 0, 1, 1, 2, 2}) + "</linestrips><trifans count='1'>" +
                                 inputs + list({0, 0, 1, 1, 2, 2, 3, 3}) + "</trifans>")),
              PE_RESULT_NO_ERROR)
        << printed;
    PSegmentSet* set = segmentSet("shape");
    ASSERT_NE(set, nullptr);
    // One segment per element, in the order they are written here; the expected table below is
    // indexed by that order.
    ASSERT_EQ(set->getSegmentCount(), 5u);
    struct Expected
    {
        uint32_t primitive;
        std::vector<uint32_t> indices;
    };
    // The strips repeat the last corner of the first and the first corner of the second, 2 2 3 3,
    // which yields triangles without area between them. A line strip of three corners becomes the
    // pairs 0 1 and 1 2, and a fan of four corners the triangles 0 1 2 and 0 2 3.
    const Expected expected[] = {
        // A five-corner polygon is a fan of three triangles.
        {kPrimitiveTriangles, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        // Two strips a b c and d e f are joined into a b c c d d e f.
        {kPrimitiveTriangleStrip, {0, 1, 2, 2, 3, 3, 4, 5}},
        // Lines take pairs; the odd corner is not drawn; the repeated corner is one vertex.
        {kPrimitiveLines, {0, 1, 1, 2}},
        {kPrimitiveLines, {0, 1, 1, 2}},
        {kPrimitiveTriangles, {0, 1, 2, 0, 2, 3}},
    };
    for (uint32_t s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        const Drawn d = drawn(set->getRenderDataSource(s));
        EXPECT_EQ(d.primitive, expected[s].primitive);
        EXPECT_EQ(d.indexType, "ushort");
        EXPECT_EQ(d.indices, expected[s].indices);
    }
    // The polygon's positions and coordinates, in the order the corners were first met.
    const PRenderDataSource* polygon = set->getRenderDataSource(0);
    EXPECT_EQ(drawn(polygon).streams, (std::vector<std::string>{"Vertex:5", "ST:5"}));
    // Corner 0 of the polygon uses coordinate 5, hence 50 51 first, and corner 4 uses coordinate
    // 1, hence 10 11 last.
    EXPECT_EQ(floats(polygon->getStream(1)), (std::vector<float>{50, 51, 40, 41, 30, 31, 20, 21, 10, 11}));
    // The odd corner of the lines is still numbered.
    EXPECT_EQ(floats(set->getRenderDataSource(2)->getStream(0)),
              (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22, 50, 51, 52}));
}

struct BrokenMesh
{
    const char* name;
    // The contents of the mesh element, sources included, so that a case can also spoil or leave
    // out the sources.
    std::string body;
    PResult result;
};

TEST_F(OlderMeshFixture, MalformedMeshesFailWithoutReadingPastTheirData)
{
    const std::string sources = olderSources();
    const std::string two = std::string(kVertexInput) + "<input semantic='TEXCOORD' source='#uv'/>";
    // The count of an element must equal its number of lists, and both directions of the mismatch
    // are tried. With six positions the last valid index is 5, so 6 is the first one outside.
    // 4294967295 is the largest 32-bit value, where adding one would wrap to 0 and pass a careless
    // range check. The last case has a vertices element that names itself as its source: the
    // reference resolves, but not to a source.
    const BrokenMesh cases[] = {
        {"7 values in 2 columns",
         sources + "<triangles count='1'>" + two + list({0, 0, 1, 1, 2, 2, 3}) + "</triangles>",
         PE_RESULT_CORRUPT_DATA},
        {"count 2 with three lists",
         sources + "<polygons count='2'>" + kVertexInput + list({0, 1, 2}) + list({0, 1, 2}) +
             list({0, 1, 2}) + "</polygons>",
         PE_RESULT_CORRUPT_DATA},
        {"count 2 with one list",
         sources + "<polygons count='2'>" + kVertexInput + list({0, 1, 2}) + "</polygons>",
         PE_RESULT_CORRUPT_DATA},
        {"no vertices", floatSource(Form::older, "pos", 3, 3) + "<triangles count='0'/>",
         PE_RESULT_CORRUPT_DATA},
        {"a child of another kind", sources + "<triangles count='0'/><quads count='0'/>",
         PE_RESULT_INSUFFICIENT_INFORMATION},
        // Without any primitive element nothing else is looked at.
        {"only another kind", sources + "<quads count='0'/>", PE_RESULT_NO_ERROR},
        {"an input of nothing",
         sources + "<triangles count='1'><input semantic='VERTEX' source='#none'/>" + list({0, 1, 2}) +
             "</triangles>",
         PE_RESULT_CORRUPT_DATA},
        {"an input without semantic",
         sources + "<triangles count='1'><input source='#v'/>" + list({0, 1, 2}) + "</triangles>",
         PE_RESULT_CORRUPT_DATA},
        {"a material that is not there",
         sources + "<triangles count='1' material='#red'>" + kVertexInput + list({0, 1, 2}) + "</triangles>",
         PE_RESULT_CORRUPT_DATA},
        {"an index past the positions",
         sources + "<triangles count='1'>" + kVertexInput + list({0, 1, 6}) + "</triangles>",
         PE_RESULT_CORRUPT_DATA},
        {"a huge index",
         sources + "<triangles count='1'>" + kVertexInput + list({0, 1, 4294967295u}) + "</triangles>",
         PE_RESULT_CORRUPT_DATA},
        {"a vertices of no source",
         "<vertices id='v'><input semantic='POSITION' source='#v'/></vertices>"
         "<triangles count='0'/>",
         PE_RESULT_CORRUPT_DATA},
    };
    for (const BrokenMesh& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(olderDocument(c.body)), c.result);
    }
    // Through the parse function the database loader calls, a document that fails after a good
    // geometry made its set leaves nothing of it in the database.
    const std::string good = "<library type='GEOMETRY'><geometry id='ok' name='good'><mesh>" + sources +
                             "<triangles count='1'>" + kVertexInput + list({0, 1, 2}) +
                             "</triangles></mesh></geometry></library>";
    // Picks the out-of-range index case by position, so a case inserted before it changes what is
    // tested here. The good geometry is put in front and has been turned into a set by the time
    // the bad one is reached.
    const std::string document = olderDocument(cases[9].body, good);
    // A fresh database is needed because the check at the end expects no object at all, and the
    // loop above has used the other one.
    database = makeDatabase("rolled back");
    TestSupport::PrintCapture capture;
    PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    EXPECT_EQ(colladaParse(&stream, database), PE_RESULT_CORRUPT_DATA);
    // The message carries the number of objects removed, so it changes if the loader makes more or
    // fewer objects for the good geometry.
    EXPECT_NE(capture.text().find("the read failed; the 6 objects it made are removed"), std::string::npos)
        << capture.text();
    EXPECT_EQ(database->findObject("good"), nullptr);
    PDatabaseListableIterator<PObject> left(database);
    // An iterator over the base class PObject that is invalid from the start means the database is
    // empty, not merely free of the set looked up by name.
    EXPECT_FALSE(left.isValid());
}

TEST_F(OlderMeshFixture, ListsTooShortForTheirPrimitiveDrawNothing)
{
    // Each element has lists of 0, 1 and 2 corners (and a strip a third of 3): only that one draws.
    std::string body = olderSources();
    for (const char* kind : {"lines", "linestrips", "triangles", "trifans", "tristrips", "polygons"}) {
        // The three lists match the count of 3, so the elements are well formed and only their
        // length keeps them from drawing. Two corners are enough for lines and line strips but not
        // for the other kinds.
        body += std::string("<") + kind + " count='3'>" + kVertexInput + "<p/>" + list({1}) + list({1, 2}) +
                "</" + kind + ">";
    }
    // The one usable list stands between a single corner and a blank list. Neither may join the
    // strip: a leftover of corner 4 would show up as additional indices.
    body += std::string("<tristrips count='3'>") + kVertexInput + list({4}) + list({0, 1, 2}) +
            "<p> </p></tristrips>";
    ASSERT_EQ(load(olderDocument(body)), PE_RESULT_NO_ERROR) << printed;
    PSegmentSet* set = segmentSet("shape");
    ASSERT_NE(set, nullptr);
    // Two-corner lists draw a line each; the rest make no segment.
    ASSERT_EQ(set->getSegmentCount(), 3u);
    // The list 1 2 is drawn as 0 1, since indices count the vertices in the order they are met and
    // the one-corner list before it took no number.
    EXPECT_EQ(drawn(set->getRenderDataSource(0)).indices, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(drawn(set->getRenderDataSource(1)).indices, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(drawn(set->getRenderDataSource(2)).indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(drawn(set->getRenderDataSource(2)).primitive, kPrimitiveTriangleStrip);
}

TEST_F(OlderMeshFixture, ColumnsAreSharedByVerticesAndBySources)
{
    // A vertices of two inputs and a coordinate input: tuples of two values, both vertices entries
    // reading the first.
    const std::string sources = floatSource(Form::older, "pos", 6, 3) +
                                floatSource(Form::older, "nrm", 6, 3) + floatSource(Form::older, "uv", 6, 2) +
                                floatSource(Form::older, "odd", 6, 1) +
                                "<vertices id='v'><input semantic='POSITION' source='#pos'/>"
                                "<input semantic='NORMAL' source='#nrm'/></vertices>";
    // Four inputs are written but each corner has three values: one for "v", one shared by both
    // coordinate inputs and one for the unknown semantic. Nine values are thus three corners;
    // counting a column per input would leave a remainder.
    ASSERT_EQ(load(olderDocument(
                  sources + "<triangles count='1'>" + kVertexInput +
                  "<input semantic='TEXCOORD' source='#uv'/><input semantic='TEXCOORD1' source='#uv'/>"
                  "<input semantic='MYSTERY' source='#odd'/>" +
                  list({0, 5, 3, 1, 4, 2, 2, 3, 1}) + "</triangles>")),
              PE_RESULT_NO_ERROR)
        << printed;
    PSegmentSet* set = segmentSet("shape");
    ASSERT_NE(set, nullptr);
    const PRenderDataSource* source = set->getRenderDataSource(0);
    // The two coordinate inputs of one source without idx share a column; the unknown semantic
    // keeps its place with an empty stream.
    EXPECT_EQ(drawn(source).streams,
              (std::vector<std::string>{"Vertex:3", "Normal:3", "ST:3", "ST:3", "NULL:0"}));
    // The first column holds 0, 1 and 2, and the normals follow it just as the positions do.
    EXPECT_EQ(floats(source->getStream(1)), (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22}));
    // The second column holds 5, 4 and 3, which gives the coordinates 50 51, 40 41 and 30 31.
    EXPECT_EQ(floats(source->getStream(3)), (std::vector<float>{50, 51, 40, 41, 30, 31}));
    EXPECT_EQ(floats(source->getStream(2)), floats(source->getStream(3)));
}

TEST_F(OlderMeshFixture, IndexWidthFollowsTheCornerCount)
{
    // A strip draws every corner of its list, here over three distinct vertices.
    for (const uint32_t corners : {65534u, 65535u}) {
        SCOPED_TRACE(corners);
        std::vector<uint32_t> p(corners);
        for (uint32_t i = 0; i < corners; ++i) {
            // Cycles through three vertices, so the largest index is 2 in both cases. Any
            // difference in width must then come from the number of corners and not from the index
            // values.
            p[i] = i % 3;
        }
        // Both documents make a set named "shape", so each gets its own database for the lookup.
        database = makeDatabase(corners == 65534u ? "narrow" : "wide");
        ASSERT_EQ(load(olderDocument(olderSources() + "<tristrips count='1'>" + kVertexInput + list(p) +
                                     "</tristrips>")),
                  PE_RESULT_NO_ERROR);
        const PSegmentSet* set = segmentSet("shape");
        ASSERT_NE(set, nullptr);
        const Drawn d = drawn(set->getRenderDataSource(0));
        EXPECT_EQ(d.indices.size(), corners);
        // Checks the far end of the list: index 65533 % 3 = 1 for the short strip and 65534 % 3 =
        // 2 for the long one.
        EXPECT_EQ(d.indices.back(), (corners - 1) % 3);
        // The switch lies between 65534 corners, still 16 bits wide, and 65535, which are stored
        // with 32 bits.
        EXPECT_EQ(d.indexType, corners == 65534u ? "ushort" : "uint");
        EXPECT_EQ(d.streams, (std::vector<std::string>{"Vertex:3"}));
    }
}

TEST_F(OlderMeshFixture, AMeshWithoutPrimitivesHasNoSegmentSet)
{
    // Kept in the test and passed to load, because the mesh examined below belongs to it.
    PColladaLoader loader;
    ASSERT_EQ(load(loader, olderDocument(olderSources())), PE_RESULT_NO_ERROR);
    EXPECT_EQ(segmentSet("shape"), nullptr);
    // The id may be given with the leading "#" of a reference. The class is confirmed by the
    // assertion that follows, before the mesh is used.
    auto* mesh = static_cast<PCollada::DAEMesh*>(loader.findDAEObject("#g"));
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->isA(&PCollada::DAEMesh::classDescriptor));
    EXPECT_STREQ(mesh->getName(), "shape");
    PNode* node = nullptr;
    ASSERT_EQ(database->createObject("holder", node), PE_RESULT_NO_ERROR);
    // The mesh was read but draws nothing, so there are no positions to take a box from and the
    // call reports insufficient data.
    EXPECT_EQ(mesh->setNodeBounds(node, &PRenderType::vertex), PE_RESULT_INSUFFICIENT_DATA);
    // The same empty mesh with a null type gives the argument error, so the argument is checked
    // before the missing data.
    EXPECT_EQ(mesh->setNodeBounds(node, nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);

    // A second loader, since the first already holds a geometry with the id "g".
    PColladaLoader drawing;
    ASSERT_EQ(load(drawing, olderDocument(olderSources() + "<triangles count='1'>" + kVertexInput +
                                          list({0, 2, 5}) + "</triangles>")),
              PE_RESULT_NO_ERROR);
    // Hides the fixture's drawn function for the rest of this test.
    auto* drawn = static_cast<PCollada::DAEMesh*>(drawing.findDAEObject("#g"));
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(drawn->setNodeBounds(node, &PRenderType::vertex), PE_RESULT_NO_ERROR);
    const Vectormath::Aos::Point3& low = node->getBoundsMinimum();
    const Vectormath::Aos::Point3& high = node->getBoundsMaximum();
    // The triangle uses vertices 0, 2 and 5, whose positions run from 0 1 2 to 50 51 52, and these
    // are the corners of the box.
    EXPECT_EQ((std::vector<float>{low.getX(), low.getY(), low.getZ(), high.getX(), high.getY(), high.getZ()}),
              (std::vector<float>{0, 1, 2, 50, 51, 52}));
    // A nameless geometry's mesh draws into a set of the shared base name.
    ASSERT_EQ(load("<COLLADA version='1.3.1'><library type='GEOMETRY'><geometry><mesh>" + olderSources() +
                   "<triangles count='1'>" + kVertexInput + list({0, 1, 2}) +
                   "</triangles></mesh><nurbs/></geometry>"
                   "</library></COLLADA>"),
              PE_RESULT_NO_ERROR);
    EXPECT_NE(segmentSet("UnnamedCOLLADAMesh"), nullptr);
}

// One primitive element of the oracle, as lists of (position, coordinate) tuples.
struct OracleCase
{
    const char* element;
    // Each inner vector becomes one p element, with position and coordinate indices alternating.
    std::vector<std::vector<uint32_t>> lists;
    // The 1.4 "count": primitives for "triangles" and "lines" (one list), else lists.
    uint32_t currentCount;
};

// Writes the case as a whole document for one reader. Both documents have the same values, lists
// and geometry name, so differences in the result come from the readers.
std::string oracleDocument(Form form, const OracleCase& c)
{
    // In the older form an input's column follows from its place among the inputs, while the
    // current form states it as an offset. Both lay out the tuple as position, then coordinate.
    const std::string inputs = form == Form::older
                                   ? std::string(kVertexInput) + "<input semantic='TEXCOORD' source='#uv'/>"
                                   : "<input semantic='VERTEX' source='#v' offset='0'/>"
                                     "<input semantic='TEXCOORD' source='#uv' offset='1' set='0'/>";
    std::string lists;
    for (const std::vector<uint32_t>& values : c.lists) {
        lists += list(values);
    }
    // The single triangles list of six corners counts as 1 in the older form and as 2 triangles in
    // the current one.
    const uint32_t count = form == Form::older ? static_cast<uint32_t>(c.lists.size()) : c.currentCount;
    const std::string mesh = floatSource(form, "pos", 6, 3) + floatSource(form, "uv", 6, 2) +
                             "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices><" +
                             c.element + " count='" + std::to_string(count) + "'>" + inputs + lists + "</" +
                             c.element + ">";
    if (form == Form::older) {
        return olderDocument(mesh);
    }
    return colladaDocument("<library_geometries><geometry id='shape' name='shape'><mesh>" + mesh +
                           "</mesh></geometry></library_geometries>");
}

// What every segment of a database's sets draws: per drawn corner its position and coordinates,
// and the box of the positions.
struct OracleSegment
{
    uint32_t primitive = kPrimitiveNone;
    // Five floats per corner: x, y and z, then the two coordinates. With the values resolved, two
    // readers may number their vertices differently and still compare equal.
    std::vector<std::vector<float>> corners;
    std::vector<float> bounds;
};

// Walks all objects of the database and not a set of known name, so it does not depend on how
// either reader names its sets.
std::vector<OracleSegment> oracleSegments(PDatabase* database)
{
    std::vector<OracleSegment> segments;
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        if (!it.getCurrent()->isA(&PSegmentSet::classDescriptor)) {
            continue;
        }
        const auto* set = static_cast<const PSegmentSet*>(it.getCurrent());
        for (uint32_t s = 0; s < set->getSegmentCount(); ++s) {
            const PRenderDataSource* source = set->getRenderDataSource(s);
            const PRenderStream* position = source->getStream(source->findStream(&PRenderType::vertex, 0));
            const PRenderStream* coordinate = source->getStream(source->findStream(&PRenderType::st, 0));
            // Reported without ending the function, so the remaining segments are still collected;
            // the sizes compared by the caller then differ as well.
            if (position == nullptr || coordinate == nullptr) {
                ADD_FAILURE() << "segment " << s << " lacks a stream";
                continue;
            }
            OracleSegment segment;
            const PRenderIndexSource* index = source->getIndexSource();
            // Without an index source the vertices are drawn in stored order, so the corner number
            // itself serves as the vertex.
            const uint32_t drawnCount = index != nullptr ? index->getCount() : position->getElementCount();
            segment.primitive = index != nullptr ? index->getPrimitive() : kPrimitiveNone;
            const auto* xyz = reinterpret_cast<const float*>(position->getData());
            const auto* st = reinterpret_cast<const float*>(coordinate->getData());
            for (uint32_t i = 0; i < drawnCount; ++i) {
                uint32_t v = i;
                if (index != nullptr) {
                    v = index->getIndexType()->getId() == kDataTypeUshort
                            ? static_cast<const uint16_t*>(index->getIndices())[i]
                            : static_cast<const uint32_t*>(index->getIndices())[i];
                }
                // Steps by three floats for a position and two for a coordinate, the sizes
                // oracleDocument gives its sources.
                segment.corners.push_back(
                    {xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], st[2 * v], st[2 * v + 1]});
            }
            // Starts as an inverted box near the limits of float, so that the first position
            // replaces both corners.
            Vectormath::Aos::Point3 low(3.4e38f, 3.4e38f, 3.4e38f);
            Vectormath::Aos::Point3 high(-3.4e38f, -3.4e38f, -3.4e38f);
            EXPECT_EQ(PColladaLoader::growBoundsFromDataSource(&PRenderType::vertex, source, low, high),
                      PE_RESULT_NO_ERROR);
            segment.bounds = {low.getX(), low.getY(), low.getZ(), high.getX(), high.getY(), high.getZ()};
            segments.push_back(segment);
        }
    }
    return segments;
}

// Each primitive kind written for both readers and loaded from files as the database loader does
// (the 1.3.1 one declined by the 1.4 reader first) draws the same corners.
TEST_F(OlderMeshFixture, BothReadersDrawTheSameCorners)
{
    // Every case comes to two primitives or two lists. The polygons have four and five corners, so
    // both readers must split them into triangles in the same way for the corners to agree.
    const OracleCase cases[] = {
        {"triangles", {{0, 5, 1, 4, 2, 3, 2, 3, 3, 2, 0, 5}}, 2},
        {"polygons", {{0, 0, 1, 1, 2, 2, 3, 3}, {1, 5, 2, 4, 3, 3, 4, 2, 5, 1}}, 2},
        {"lines", {{0, 0, 1, 1, 1, 1, 5, 2}}, 2},
        {"linestrips", {{0, 0, 1, 1, 2, 2}, {3, 3, 4, 4, 5, 5, 0, 0}}, 2},
        {"trifans", {{0, 0, 1, 1, 2, 2, 3, 3}, {5, 5, 4, 4, 3, 3}}, 2},
        {"tristrips", {{0, 0, 1, 1, 2, 2, 3, 3}, {5, 5, 4, 4, 3, 3}}, 2},
    };
    TestSupport::TempDir folder;
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.element);
        // Slot 0 holds the older form's segments and slot 1 the current form's.
        std::vector<OracleSegment> read[2];
        for (const Form form : {Form::older, Form::current}) {
            const std::string path =
                folder.file(std::string(c.element) + (form == Form::older ? "-131" : "-141") + ".dae");
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before it is opened for reading.
            std::ofstream(path) << oracleDocument(form, c);
            PDatabase* target = makeDatabase(path.c_str());
            PFileStream stream(path.c_str(), nullptr, true);
            TestSupport::PrintCapture capture;
            // The load runs under the database's exclusive lock. The check inside is an EXPECT
            // because an ASSERT would return from the test with the lock still held.
            target->getLock().lockExclusive();
            EXPECT_EQ(target->loadFromStream(&stream), PE_RESULT_NO_ERROR) << capture.text();
            target->getLock().unlockExclusive();
            read[form == Form::older ? 0 : 1] = oracleSegments(target);
        }
        // The sizes are asserted first, as the comparisons below take element 0 of both results.
        ASSERT_EQ(read[0].size(), 1u);
        ASSERT_EQ(read[1].size(), 1u);
        EXPECT_EQ(read[0][0].primitive, read[1][0].primitive);
        EXPECT_EQ(read[0][0].corners, read[1][0].corners);
        EXPECT_EQ(read[0][0].bounds, read[1][0].bounds);
        // Two readers that both drew nothing would agree as well, so the corners must also not be
        // empty.
        EXPECT_FALSE(read[0][0].corners.empty());
    }
}

} // namespace
} // namespace ColladaTest
