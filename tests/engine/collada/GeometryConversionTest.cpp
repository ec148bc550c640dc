/*
 * Builds small COLLADA texts in memory, converts them to render data and checks the result down to
 * single floats and indices. The helpers nest from the inside out: a float source goes into a
 * mesh, the mesh into a geometry, the geometries into a document. Tests either send that text
 * through the fixture's whole load and read segment sets, streams and index sources back, or parse
 * it and drive single loader steps with the document tree at hand. Loads into one database add up,
 * so a test that needs a clean state puts a new database in place first.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domLibraries.h"
#include "collada/dom/domPrimitives.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "base/PPointerList.h"
#include "core/PBinaryObject.h"
#include "core/PBufferStream.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "scene/PJointNode.h"
#include "scene/PRootNode.h"
#include "support/PrintCapture.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// A float array source of `count` elements of `params` named params (x, y, z, w, v), value
// i x 10 + component, with an accessor stride (params when 0) and an optional source name.
std::string floatSource(const std::string& id, uint32_t count, uint32_t params, uint32_t stride = 0,
                        const std::string& name = "")
{
    // A stride wider than the params leaves floats no param names: with 3 params and stride 4,
    // element 1 is written 10 11 12 13 and the 13 belongs to no component. Zero params with a
    // stride of 3 gives a filled array whose accessor names nothing.
    const uint32_t width = stride != 0 ? stride : params;
    std::string values;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t c = 0; c < width; ++c) {
            // The value tells where it came from: 12 can only be component 2 of element 1. This
            // holds while an element has at most ten floats; the widest source here has five.
            values += std::to_string(i * 10 + c) + " ";
        }
    }
    std::string paramText;
    // The literal holds five letters, so params must not exceed 5; a sixth would take the
    // terminating zero as its name.
    for (uint32_t p = 0; p < params; ++p) {
        paramText += std::string("<param name='") + "xyzwv"[p] + "' type='float'/>";
    }
    // The two counts differ: the float array counts floats, the accessor counts elements. For 300
    // elements of 3 floats they are 900 and 300. The array's identifier is derived from the
    // source's, so one unique source identifier is enough for both.
    return "<source id='" + id + "'" + (name.empty() ? "" : " name='" + name + "'") + "><float_array id='" +
           id + "-a' count='" + std::to_string(count * width) + "'>" + values +
           "</float_array><technique_common>" + "<accessor source='#" + id + "-a' count='" +
           std::to_string(count) + "'" + " stride='" + std::to_string(width) + "'>" + paramText +
           "</accessor></technique_common></source>";
}

// An empty identifier leaves the attribute out altogether instead of writing an empty one, which
// gives the nameless meshes of the naming test. The body goes in unescaped, so it must already be
// well-formed markup.
std::string geometry(const std::string& id, const std::string& meshBody)
{
    return "<geometry" + (id.empty() ? std::string() : " id='" + id + "'") + "><mesh>" + meshBody +
           "</mesh></geometry>";
}

// Keeps the geometries in the order given. Tests count on that order when they take geometry 0 and
// 1 from the tree, or when they expect a good mesh to be converted before a broken one.
std::string geometries(const std::string& items)
{
    return colladaDocument("<library_geometries>" + items + "</library_geometries>");
}

// A mesh of `count` positions with a VERTEX input, and the body of its primitives.
std::string positionMesh(uint32_t count, const std::string& primitives)
{
    // The identifiers pos and v are fixed, so the primitives handed in must name '#v' in their
    // VERTEX input. No two positions are equal, since element i starts with i x 10, so corners of
    // different indices are not merged for having equal values.
    return floatSource("pos", count, 3) +
           "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices>" + primitives;
}

// Every number is followed by a blank, the last one too; an empty vector gives an empty text.
std::string indexList(const std::vector<uint32_t>& values)
{
    std::string text;
    for (const uint32_t v : values) {
        text += std::to_string(v) + " ";
    }
    return text;
}

// Holds the database a test converts into and the readers that turn its objects back into plain
// vectors. The readers work on whatever `database` points to at the time of the call, so a test
// may swap in a new one between loads.
class ConversionFixture : public ColladaFixture
{
protected:
    // The base is set up first, then every test starts with a database of its own, so nothing one
    // test converts is seen by the next.
    void SetUp() override
    {
        ColladaFixture::SetUp();
        database = makeDatabase("converted");
    }

    // Loads the document into the database as the database loader does; what was printed goes to
    // `printed`.
    PResult load(const std::string& document)
    {
        // The capture spans the whole load and its text is taken before it goes out of scope.
        // `printed` is overwritten by each call, so a check on it speaks of the latest load only.
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        // The load runs under the database's exclusive lock, taken and released here around the
        // call. The result is returned only after the unlock, so a failed load gives the lock back
        // as well.
        database->getLock().lockExclusive();
        const PResult result = database->loadFromStream(&stream);
        database->getLock().unlockExclusive();
        printed = capture.text();
        return result;
    }

    // Compares the exact class descriptor, so an object of a derived class is not counted as its
    // base. It walks the whole database, and objects that were there before a load count too.
    template <typename T> uint32_t countObjects() const
    {
        uint32_t n = 0;
        for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
            n += it.getCurrent()->getType() == &T::classDescriptor ? 1 : 0;
        }
        return n;
    }

    // Gives null both when no object has the name and when the one that has it is no segment set,
    // so a check for null covers either case. Unlike the count above, it accepts derived classes.
    PSegmentSet* segmentSet(const char* name) const
    {
        PObject* object = database->findObject(name);
        return object != nullptr && object->isA(&PSegmentSet::classDescriptor)
                   ? static_cast<PSegmentSet*>(object)
                   : nullptr;
    }

    // Reads the stream as tightly packed floats: 300 elements of type float3 give 900 values, and
    // component c of element i is at i x 3 + c. Only for streams of float types. The count is
    // widened before the product so that it is not formed in 32 bits.
    static std::vector<float> streamFloats(const PRenderStream* stream)
    {
        const auto* data = reinterpret_cast<const float*>(stream->getData());
        const size_t n = size_t{stream->getElementCount()} * stream->getDataType()->getComponentCount();
        return std::vector<float>(data, data + n);
    }

    // Widens 16-bit indices to 32 bits, so tests compare one vector type whichever width the
    // conversion chose. Everything that is not ushort is read as 32 bits, so an index source of
    // another width must not be passed, nor a null one.
    static std::vector<uint32_t> indices(const PRenderIndexSource* source)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < source->getCount(); ++i) {
            out.push_back(source->getIndexType()->getId() == kDataTypeUshort
                              ? static_cast<const uint16_t*>(source->getIndices())[i]
                              : static_cast<const uint32_t*>(source->getIndices())[i]);
        }
        return out;
    }

    // The database under test. Many tests replace it for each case, because a second load into the
    // same one would find its names taken.
    PDatabase* database = nullptr;
    std::string printed;
};

// Each of the 300 corners has an index triple of its own, so no two can share a vertex, and all
// three streams must come out with 300 elements, one for each corner.
TEST_F(ConversionFixture, ThreeOffsetsMakeThreeStreamsOfDistinctCorners)
{
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 300; ++i) {
        // The normal column runs backwards while the other two run forwards. A conversion that
        // used one column for all three streams would put the normals in the wrong order.
        p.insert(p.end(), {i, 299 - i, i});
    }
    const std::string mesh = floatSource("pos", 300, 3) + floatSource("nrm", 300, 3) +
                             floatSource("uv", 300, 2) +
                             "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices>"
                             "<triangles count='100'><input semantic='VERTEX' source='#v' offset='0'/>"
                             "<input semantic='NORMAL' source='#nrm' offset='1'/>"
                             "<input semantic='TEXCOORD' source='#uv' offset='2' set='0'/><p>" +
                             indexList(p) + "</p></triangles>";
    ASSERT_EQ(load(geometries(geometry("cube", mesh))), PE_RESULT_NO_ERROR) << printed;
    PSegmentSet* set = segmentSet("cube");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getSegmentCount(), 1u);
    PRenderDataSource* source = set->getRenderDataSource(0);
    ASSERT_EQ(source->getStreamCount(), 3u);
    // The expected types in input order. The third source has two params, which makes its stream
    // float2, and its TEXCOORD semantic becomes the type ST.
    const char* types[] = {"Vertex", "Normal", "ST"};
    const char* dataTypes[] = {"float3", "float3", "float2"};
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_STREQ(source->getStream(s)->getRenderType()->getName(), types[s]);
        EXPECT_STREQ(source->getStream(s)->getDataType()->getName(), dataTypes[s]);
        EXPECT_EQ(source->getStream(s)->getElementCount(), 300u);
    }
    const std::vector<float> normals = streamFloats(source->getStream(1));
    // Corner 0 names normal 299, whose first component is 299 x 10 = 2990. Corner 299 names normal
    // 0, whose third component is 2.
    EXPECT_EQ(normals[0], 2990.0f);
    EXPECT_EQ(normals[3 * 299 + 2], 2.0f);
    const PRenderIndexSource* index = source->getIndexSource();
    ASSERT_NE(index, nullptr);
    EXPECT_STREQ(index->getIndexType()->getName(), "ushort");
    EXPECT_EQ(index->getPrimitive(), kPrimitiveTriangles);
    EXPECT_EQ(index->getCount(), 300u);
    EXPECT_EQ(indices(index)[299], 299u);
}

// Exporters that index normals and texture coordinates per corner repeat their values: corners
// whose streams hold equal values share one vertex, drawn with the values each corner had. A mesh a
// skin weighs keeps apart the corners of different "vertices" entries, however equal their values.
TEST_F(ConversionFixture, CornersOfEqualValuesShareOneVertex)
{
    // Five positions, of which 4 repeats 0; six equal normals; six texture coordinates, of which 3
    // repeats 0 and 4 repeats 2. Equal values under different indices are what the test turns on.
    const std::string values =
        "<source id='pos'><float_array id='pos-a' count='15'>0 0 0 1 0 0 1 1 0 0 1 0 0 0 0</float_array>"
        "<technique_common><accessor source='#pos-a' count='5' stride='3'>"
        "<param name='X' type='float'/><param name='Y' type='float'/><param name='Z' "
        "type='float'/></accessor></technique_common></source>"
        "<source id='nrm'><float_array id='nrm-a' count='18'>0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 "
        "1</float_array>"
        "<technique_common><accessor source='#nrm-a' count='6' stride='3'>"
        "<param name='X' type='float'/><param name='Y' type='float'/><param name='Z' "
        "type='float'/></accessor></technique_common></source>"
        "<source id='uv'><float_array id='uv-a' count='12'>0 0 1 0 1 1 0 0 1 1 0 1</float_array>"
        "<technique_common><accessor source='#uv-a' count='6' stride='2'><param name='S' "
        "type='float'/><param name='T' type='float'/></accessor></technique_common></source>"
        "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices>"
        "<triangles count='2'><input semantic='VERTEX' source='#v' offset='0'/>"
        "<input semantic='NORMAL' source='#nrm' offset='1'/><input semantic='TEXCOORD' source='#uv' "
        "offset='2'/>";
    // The fourth corner names position 4, which repeats position 0's values.
    const std::string corners = "<p>0 0 0 1 1 1 2 2 2 4 3 3 2 4 4 3 5 5</p></triangles>";
    // This skin holds nothing but a reference to the geometry, and the reference alone has to be
    // enough to keep corners of different positions apart.
    const std::string skin = "<library_controllers><controller id='c'><skin source='#quad'/></controller>"
                             "</library_controllers>";
    struct Case
    {
        const char* what;
        bool skinned;
        uint32_t vertices;
        std::vector<uint32_t> indices;
    };
    // The six corners have six different index triples but four different sets of values. Plain,
    // corner 3 falls together with corner 0 and corner 4 with corner 2: 0 1 2 0 2 3. Under a skin
    // corner 3 names position 4, not 0, and gets vertex 3 of its own; corner 4 names position 2 as
    // corner 2 does and still shares; corner 5 becomes vertex 4.
    const Case cases[] = {
        {"plain", false, 4, {0, 1, 2, 0, 2, 3}},
        {"weighed by a skin", true, 5, {0, 1, 2, 3, 2, 4}},
    };
    // Position and texture coordinate of each corner in drawing order. Both cases use the same
    // table, since sharing vertices may change the numbering but not what is drawn.
    const std::vector<std::vector<float>> drawn = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1},
                                                   {0, 0, 0, 0, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases name their geometry quad. In a shared database the second set would get
        // another name, and the lookup below would find the first case's.
        database = makeDatabase(c.what);
        const std::string document =
            colladaDocument((c.skinned ? skin : "") + "<library_geometries>" +
                            geometry("quad", values + corners) + "</library_geometries>");
        ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
        PRenderDataSource* source = segmentSet("quad")->getRenderDataSource(0);
        ASSERT_EQ(source->getStreamCount(), 3u);
        for (uint32_t s = 0; s < 3; ++s) {
            EXPECT_EQ(source->getStream(s)->getElementCount(), c.vertices);
        }
        const std::vector<uint32_t> drawnIndices = indices(source->getIndexSource());
        EXPECT_EQ(drawnIndices, c.indices);
        const std::vector<float> positions = streamFloats(source->getStream(0));
        const std::vector<float> uvs = streamFloats(source->getStream(2));
        for (size_t i = 0; i < drawnIndices.size(); ++i) {
            const uint32_t k = drawnIndices[i];
            EXPECT_EQ((std::vector<float>{positions[k * 3], positions[k * 3 + 1], positions[k * 3 + 2],
                                          uvs[k * 2], uvs[k * 2 + 1]}),
                      drawn[i])
                << "corner " << i;
        }
    }
}

// UTF-16 units of a text of code points, in either byte order, with or without a byte-order mark.
std::string utf16(const std::vector<uint32_t>& points, bool bigEndian, bool mark)
{
    // The text is built as 16-bit units first and as bytes only afterwards, so the byte order
    // affects the mark, plain characters and surrogate pairs alike.
    std::vector<uint32_t> units;
    if (mark) {
        units.push_back(0xFEFF);
    }
    for (const uint32_t p : points) {
        if (p >= 0x10000) {
            // The ten high bits go into the first unit and the ten low bits into the second. For
            // 0x1F600 the offset is 0xF600, which gives 0xD83D and 0xDE00.
            units.push_back(0xD800 + ((p - 0x10000) >> 10));
            units.push_back(0xDC00 + ((p - 0x10000) & 0x3FF));
        } else {
            // A value from the surrogate range goes through unchanged, which lets a test write a
            // broken pair on purpose.
            units.push_back(p);
        }
    }
    std::string bytes;
    for (const uint32_t u : units) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// A document written in UTF-16, in either byte order, with a byte-order mark or without, loads as
// its UTF-8 form does, its declaration's encoding notwithstanding; older documents too. A UTF-16
// text with a broken character is refused and named, never taken as a binary object.
TEST_F(ConversionFixture, Utf16DocumentsLoadAsTheirUtf8Form)
{
    const std::string body = geometry("quad", positionMesh(4, "<triangles><input semantic='VERTEX' "
                                                              "source='#v' offset='0'/><p>0 1 2 0 2 3</p>"
                                                              "</triangles>"));
    // The document is kept as code points, so the same list can be written in each byte order and
    // with or without the mark.
    std::vector<uint32_t> points;
    for (const char c : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<COLLADA version=\"1.4.1\">"
                        "<asset><contributor><author>Zo") {
        // Looping over a string literal also visits its terminating zero, which must not end up in
        // the document. The second loop runs over a std::string and needs no such test.
        if (c != '\0') {
            // Goes through unsigned char so that a byte above 127 could not turn into a huge code
            // point where char is signed.
            points.push_back(static_cast<unsigned char>(c));
        }
    }
    // An e with diaeresis and a character beyond the first plane (a surrogate pair).
    points.insert(points.end(), {0xEB, 0x1F600});
    for (const char c :
         "</author></contributor></asset><library_geometries>" + body + "</library_geometries></COLLADA>\n") {
        points.push_back(static_cast<unsigned char>(c));
    }
    struct Case
    {
        const char* what;
        bool bigEndian;
        bool mark;
    };
    const Case cases[] = {{"little-endian with mark", false, true},
                          {"big-endian with mark", true, true},
                          {"little-endian without mark", false, false},
                          {"big-endian without mark", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        ASSERT_EQ(load(utf16(points, c.bigEndian, c.mark)), PE_RESULT_NO_ERROR) << printed;
        PSegmentSet* set = segmentSet("quad");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(indices(set->getRenderDataSource(0)->getIndexSource()),
                  (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(countObjects<PBinaryObject>(), 0u);
    }
    // The older reader takes the converted text as well.
    database = makeDatabase("older");
    // A 1.3.1 document has its up axis as the only content, so the check on the up vector shows
    // that the converted text was really read.
    std::vector<uint32_t> older;
    for (const char c : std::string("<?xml version='1.0' encoding='UTF-16'?><COLLADA version='1.3.1'>"
                                    "<asset><up_axis>Z_UP</up_axis></asset></COLLADA>")) {
        older.push_back(static_cast<unsigned char>(c));
    }
    ASSERT_EQ(load(utf16(older, false, true)), PE_RESULT_NO_ERROR) << printed;
    EXPECT_EQ(database->getUp()[2], 1.0f);
    // An unpaired surrogate, and a text cut inside a unit.
    database = makeDatabase("broken");
    std::vector<uint32_t> lone = points;
    // Point 10 becomes a low surrogate with no high one before it. The mark takes 2 bytes and the
    // ten units before it 20, hence byte 22 in the message.
    lone[10] = 0xDC00;
    EXPECT_EQ(load(utf16(lone, false, true)), PE_RESULT_CORRUPT_DATA);
    EXPECT_NE(printed.find("a UTF-16 text with a broken character at byte 22"), std::string::npos) << printed;
    // Dropping the last byte leaves an odd number of bytes, so the final unit is only half there.
    const std::string cut = utf16(points, true, false);
    EXPECT_EQ(load(cut.substr(0, cut.size() - 1)), PE_RESULT_CORRUPT_DATA);
    EXPECT_NE(printed.find("a UTF-16 text with a broken character"), std::string::npos) << printed;
    EXPECT_EQ(countObjects<PBinaryObject>(), 0u);
}

// Numbers written with a decimal comma, as one exporter writes them under some locales, read as
// the exporter meant them: the positions of the mesh and the unit's meters, with one warning for
// the document. A token of two commas is no number of that kind and reads as atof reads it.
TEST_F(ConversionFixture, DecimalCommasReadAsDecimalPoints)
{
    // Nine tokens for nine floats. The token 1,2,3 is read up to its first comma and gives 1,
    // while 1e-1 shows that ordinary notation may stand beside the comma form in the same array.
    const std::string document =
        "<?xml version='1.0'?>\n<COLLADA version='1.4.1'><asset><unit meter='0,010000'/></asset>"
        "<library_geometries><geometry id='tri'><mesh><source id='pos'><float_array id='pos-a' count='9'>"
        "10,964745 0 -2,5 1,2,3 1 0 0 0,5 1e-1</float_array><technique_common><accessor source='#pos-a' "
        "count='3' stride='3'><param name='X' type='float'/><param name='Y' type='float'/><param name='Z' "
        "type='float'/></accessor></technique_common></source><vertices id='v'><input semantic='POSITION' "
        "source='#pos'/></vertices><triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/>"
        "<p>0 1 2</p></triangles></mesh></geometry></library_geometries></COLLADA>\n";
    ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
    EXPECT_EQ(database->getScale()[0], 0.01f);
    EXPECT_EQ(streamFloats(segmentSet("tri")->getRenderDataSource(0)->getStream(0)),
              (std::vector<float>{10.964745f, 0, -2.5f, 1, 1, 0, 0, 0.5f, 0.1f}));
    const std::string warning = "numbers written with a decimal comma";
    // Four numbers have a decimal comma, the unit's meter and three in the array, yet the text may
    // turn up only once; the second search starts just behind the first hit.
    const size_t first = printed.find(warning);
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(warning, first + 1), std::string::npos) << printed;
    // The next document reports its own.
    database = makeDatabase("again");
    // Loading the same text again must print the warning again, so the memory of having warned may
    // not outlive a document.
    ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
    EXPECT_NE(printed.find(warning), std::string::npos) << printed;
}

// Widths and the remap table: the VERTEX input's own offset is the column the table reads.
TEST_F(ConversionFixture, IndexWidthFollowsTheDistinctCount)
{
    // The two sides of the limit. With 65535 distinct vertices the highest index is 65534, which
    // would still fit 16 bits, but the conversion already goes over to 32.
    const uint32_t counts[] = {65534, 65535};
    const char* widths[] = {"ushort", "uint"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(counts[k]);
        std::vector<uint32_t> p;
        // Whole triangles: repeat the last corner to fill the last one.
        for (uint32_t i = 0; i < counts[k]; ++i) {
            p.push_back(i);
        }
        // Fills up to whole triangles with corner 0, which is already in the list and so adds no
        // distinct vertex. 65534 leaves a remainder of 2 and gets one extra corner; 65535 divides
        // by 3 and gets none.
        while (p.size() % 3 != 0) {
            p.push_back(0);
        }
        // Both loads go into the same database, so each geometry needs its own name for the lookup
        // to find the right set.
        const std::string id = "g" + std::to_string(k);
        ASSERT_EQ(
            load(geometries(geometry(id, positionMesh(counts[k], "<triangles><input semantic='VERTEX' "
                                                                 "source='#v' offset='0'/><p>" +
                                                                     indexList(p) + "</p></triangles>")))),
            PE_RESULT_NO_ERROR)
            << printed;
        PRenderDataSource* source = segmentSet(id.c_str())->getRenderDataSource(0);
        EXPECT_STREQ(source->getIndexSource()->getIndexType()->getName(), widths[k]);
        EXPECT_EQ(source->getStream(0)->getElementCount(), counts[k]);
        // The last index is the one that a wrong width would spoil: 0 in the first case, 65534 in
        // the second.
        EXPECT_EQ(indices(source->getIndexSource()).back(), p.back());
    }
}

TEST_F(ConversionFixture, TheVertexColumnIsTheVertexInputsOffset)
{
    uint32_t distinct = 0;
    std::vector<uint32_t> remap;
    // The pairs are normal first, position second: 0 3, 1 2, 0 1, 0 3, 1 2, 1 1. Four are
    // distinct, so the indices are 0 1 2 0 1 3. Position 1 occurs with both normals and therefore
    // stands twice in the remap table.
    const std::string document = geometries(geometry(
        "g",
        floatSource("pos", 4, 3) + floatSource("nrm", 2, 3) +
            "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices>"
            "<triangles><input semantic='NORMAL' source='#nrm' offset='0'/>"
            "<input semantic='VERTEX' source='#v' offset='1'/><p>0 3 1 2 0 1 0 3 1 2 1 1</p></triangles>"));
    const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
        PColladaLoader1_4 loader(database, &context);
        auto* root = daeCast<domCOLLADA>(context.getRoot());
        ASSERT_EQ(loader.processGeometries(*root), PE_RESULT_NO_ERROR);
        const domTriangles* triangles =
            root->libraryGeometries.get(0)->geometry.get(0)->mesh->triangles.get(0);
        // Copied out here because the table hangs on the document's element, while the comparison
        // comes after parsing has returned. A failed ASSERT inside the lambda leaves only the
        // lambda, so the checks below it still run.
        distinct = triangles->distinctVertexCount;
        remap.assign(triangles->remapTable, triangles->remapTable + distinct);
        const auto* source = static_cast<PRenderDataSource*>(triangles->getUserObject());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(indices(source->getIndexSource()), (std::vector<uint32_t>{0, 1, 2, 0, 1, 3}));
        // Positions follow the VERTEX column: 3, 2, 1, 1.
        EXPECT_EQ(streamFloats(source->getStream(1))[0], 30.0f);
        // Streams follow the inputs, so stream 0 holds the normals here. Float 3 starts its second
        // vertex, which has normal 1, hence 10.
        EXPECT_EQ(streamFloats(source->getStream(0))[3], 10.0f);
    });
    ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
    EXPECT_EQ(distinct, 4u);
    EXPECT_EQ(remap, (std::vector<uint32_t>{3, 2, 1, 1}));
}

// One broken mesh: the markup of its body, the result the geometry step must return and a text
// that must be among what was printed.
struct FailureCase
{
    const char* what;
    std::string mesh;
    PResult result;
    const char* printed;
};

// Every failure ends the load with 6 and leaves no segment set, data source, stream or block.
TEST_F(ConversionFixture, BrokenMeshesFailAndLeaveNothing)
{
    const std::string vertexInput = "<input semantic='VERTEX' source='#v' offset='0'/>";
    // Each case breaks one thing in an otherwise small mesh. The meshes without a "vertices"
    // element feed a source straight into the triangles, so the fault in the input or the accessor
    // is met without going through VERTEX. The results differ by cause: data that contradicts
    // itself is reported as corrupt, five components as out of range, and the structural faults as
    // an unknown error.
    const FailureCase cases[] = {
        {"index past the array", positionMesh(3, "<triangles>" + vertexInput + "<p>0 1 3</p></triangles>"),
         PE_RESULT_CORRUPT_DATA, "outside its float array"},
        {"technique instead of technique_common",
         "<source id='pos'><float_array id='a' count='3'>1 2 3</float_array><technique profile='COMMON'>"
         "<accessor source='#a' count='1' stride='3'><param name='X' "
         "type='float'/></accessor></technique></source>"
         "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices><triangles>" +
             vertexInput + "<p>0 0 0</p></triangles>",
         PE_RESULT_UNKNOWN_ERROR, "which should be a <technique_common>"},
        {"negative offset",
         positionMesh(
             3, "<triangles><input semantic='VERTEX' source='#v' offset='-1'/><p>0 1 2</p></triangles>"),
         PE_RESULT_UNKNOWN_ERROR, "negative offset"},
        {"five params",
         floatSource("pos", 3, 5) +
             "<vertices id='v'><input semantic='POSITION' source='#pos'/>"
             "</vertices><triangles>" +
             vertexInput + "<p>0 1 2</p></triangles>",
         PE_RESULT_OUT_OF_RANGE, ""},
        {"no input", positionMesh(3, "<triangles><p>0 1 2</p></triangles>"), PE_RESULT_UNKNOWN_ERROR, ""},
        {"unresolved source",
         positionMesh(3, "<triangles><input semantic='VERTEX' source='#nothing' offset='0'/>"
                         "<p>0 1 2</p></triangles>"),
         PE_RESULT_UNKNOWN_ERROR, ""},
        {"no semantic",
         floatSource("pos", 3, 3) + "<triangles><input source='#pos' offset='0'/><p>0 1 2</p></triangles>",
         PE_RESULT_UNKNOWN_ERROR, ""},
        {"unknown semantic",
         floatSource("pos", 3, 3) + "<triangles><input semantic='SMELL' source='#pos' "
                                    "offset='0'/><p>0 1 2</p></triangles>",
         PE_RESULT_UNKNOWN_ERROR, ""},
        {"accessor without params",
         floatSource("pos", 3, 0, 3) + "<triangles><input semantic='POSITION' "
                                       "source='#pos' offset='0'/><p>0 1 2</p></triangles>",
         PE_RESULT_UNKNOWN_ERROR, ""},
        {"accessor stride 0",
         "<source id='pos'><float_array id='a' count='3'>1 2 3</float_array><technique_common>"
         "<accessor source='#a' count='1' stride='0'><param name='X' "
         "type='float'/></accessor></technique_common>"
         "</source><triangles><input semantic='POSITION' source='#pos' offset='0'/><p>0 0 0</p></triangles>",
         PE_RESULT_UNKNOWN_ERROR, ""},
        {"vcount past p",
         positionMesh(3, "<polylist>" + vertexInput + "<vcount>3 3</vcount><p>0 1 2</p></polylist>"),
         PE_RESULT_CORRUPT_DATA, "vcount claims 6 corners, its p holds 3"},
    };
    uint32_t n = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The running number gives each case a database name of its own.
        database = makeDatabase(("broken" + std::to_string(n++)).c_str());
        // A good geometry first, whose set stays; the failing one second.
        const std::string good =
            geometry("good", positionMesh(3, "<lines>" + vertexInput + "<p>0 1</p></lines>"));
        // Drives the geometry step directly instead of the whole load, so the good mesh stays and
        // only the failing one's objects may be gone. That is why each count below is exactly 1:
        // one line list makes one set, one data source, one stream, one block and one index
        // source.
        const Parsed parsed =
            parseDocument(geometries(good + geometry("bad", c.mesh)), [&](PColladaLoaderExpat& context) {
                PColladaLoader1_4 loader(database, &context);
                EXPECT_EQ(loader.processGeometries(*daeCast<domCOLLADA>(context.getRoot())), c.result);
            });
        EXPECT_NE(parsed.printed.find(c.printed), std::string::npos) << parsed.printed;
        EXPECT_NE(segmentSet("good"), nullptr);
        EXPECT_EQ(segmentSet("bad"), nullptr);
        EXPECT_EQ(countObjects<PSegmentSet>(), 1u);
        EXPECT_EQ(countObjects<PRenderDataSource>(), 1u);
        EXPECT_EQ(countObjects<PRenderStream>(), 1u);
        EXPECT_EQ(countObjects<PDataBlock>(), 1u);
        EXPECT_EQ(countObjects<PRenderIndexSource>(), 1u);
    }
    // Through the database loader the failure is the load's 6, and what the load made before it
    // failed is taken out again: the good geometry's set, its data source, index source, stream
    // and data block; what the database held before stays.
    database = makeDatabase("loaded");
    // Made before the load, to tell apart what the load created from what was already there.
    PSegmentSet* before = nullptr;
    ASSERT_EQ(database->createObject("before", before), PE_RESULT_NO_ERROR);
    const std::string good =
        geometry("good", positionMesh(3, "<lines>" + vertexInput + "<p>0 1</p></lines>"));
    EXPECT_EQ(load(geometries(good + geometry("bad", cases[0].mesh))), PE_RESULT_CORRUPT_DATA);
    EXPECT_NE(printed.find("the geometry step failed"), std::string::npos) << printed;
    EXPECT_NE(printed.find("the conversion failed; the 5 objects it made are removed"), std::string::npos)
        << printed;
    uint32_t left = 0;
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        ++left;
    }
    EXPECT_EQ(left, 1u);
    // Compares the pointer, not just the name, so an object removed and made anew would not pass.
    EXPECT_EQ(database->findObject("before"), before);
    EXPECT_EQ(countObjects<PSegmentSet>(), 1u);
}

// How sources name their streams, what each element type becomes and in which order.
TEST_F(ConversionFixture, StreamsTakeTheirTypesFromSourceNamesOrSemantics)
{
    // The input of semantic COLOR reads a source named st, so its stream must become ST: the
    // source's name wins over the semantic. The wide source has no name, so there the semantic
    // TEXCOORD decides.
    const std::string mesh =
        floatSource("pos", 4, 3) + floatSource("uv", 4, 2, 0, "st") + floatSource("wide", 4, 3, 4) +
        "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices>"
        "<triangles><input semantic='VERTEX' source='#v' offset='0'/>"
        "<input semantic='COLOR' source='#uv' offset='0'/><input semantic='TEXCOORD' source='#wide' "
        "offset='0' set='1'/>"
        "<input semantic='TEXCOORD' source='#uv' offset='0' set='0'/><p>0 1 2</p></triangles>"
        "<lines><input semantic='VERTEX' source='#v' offset='0'/><p>2 3</p></lines>"
        "<tristrips><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2 3</p></tristrips>";
    ASSERT_EQ(load(geometries(geometry("g", mesh))), PE_RESULT_NO_ERROR) << printed;
    PSegmentSet* set = segmentSet("g");
    ASSERT_EQ(set->getSegmentCount(), 3u);
    const char* names[] = {"source0", "source1", "source2"};
    // Segments are ordered by kind, not by place in the document: the lines come first although
    // the triangles are written before them. The names source0 to source2 follow this order as
    // well.
    const uint32_t primitives[] = {kPrimitiveLines, kPrimitiveTriangles, kPrimitiveTriangleStrip};
    const uint32_t streamCounts[] = {1, 4, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(set->getRenderDataSource(i)->getName(), names[i]);
        EXPECT_EQ(set->getRenderDataSource(i)->getIndexSource()->getPrimitive(), primitives[i]);
        EXPECT_EQ(set->getRenderDataSource(i)->getStreamCount(), streamCounts[i]);
    }
    PRenderDataSource* triangles = set->getRenderDataSource(1);
    const char* types[] = {"Vertex", "ST", "ST", "ST"};
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_STREQ(triangles->getStream(s)->getRenderType()->getName(), types[s]);
    }
    // Stride 4 with three params: the fourth float of every element is skipped.
    EXPECT_STREQ(triangles->getStream(2)->getDataType()->getName(), "float3");
    // Nine floats, not twelve: no triangle uses element 3 of the source, so the stream does not
    // hold it.
    EXPECT_EQ(streamFloats(triangles->getStream(2)), (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22}));
    // The lines draw positions 2 and 3, yet their indices are 0 and 1. Every segment numbers its
    // own vertices and holds just the ones it uses.
    EXPECT_EQ(indices(set->getRenderDataSource(0)->getIndexSource()), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(streamFloats(set->getRenderDataSource(0)->getStream(0)),
              (std::vector<float>{20, 21, 22, 30, 31, 32}));
}

// Elements without corners still make their segment: no vertices and no indices.
TEST_F(ConversionFixture, PrimitivesWithoutCornersMakeEmptySegments)
{
    const std::string vertexInput = "<input semantic='VERTEX' source='#v' offset='0'/>";
    // Covers three ways to have no corners: no p at all, a self-closed p and a p with nothing in
    // it. The two strips belong to one element and make one segment.
    ASSERT_EQ(load(geometries(
                  geometry("empty", positionMesh(2, "<triangles>" + vertexInput + "</triangles><tristrips>" +
                                                        vertexInput + "<p/><p></p></tristrips>")))),
              PE_RESULT_NO_ERROR)
        << printed;
    PSegmentSet* set = segmentSet("empty");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getSegmentCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(set->getRenderDataSource(i)->getIndexSource()->getCount(), 0u);
        EXPECT_EQ(set->getRenderDataSource(i)->getStream(0)->getElementCount(), 0u);
    }
}

// Names: the identifier when free, else its unique form; nameless meshes share a unique base.
TEST_F(ConversionFixture, SegmentSetsTakeFreeNames)
{
    const std::string mesh =
        positionMesh(2, "<lines><input semantic='VERTEX' source='#v' offset='0'/><p>0 1</p></lines>");
    PSegmentSet* taken = nullptr;
    // Takes the name before the load, so the geometry of the same identifier has to find another.
    ASSERT_EQ(database->createObject("cube", taken), PE_RESULT_NO_ERROR);
    ASSERT_EQ(load(geometries(geometry("", mesh) + geometry("", mesh) + geometry("cube", mesh) +
                              geometry("empty", "<source id='s'/>"))),
              PE_RESULT_NO_ERROR)
        << printed;
    std::vector<std::string> names;
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        // Skips the set made above by its pointer, so only the names that the load handed out are
        // collected.
        if (it.getCurrent()->getType() == &PSegmentSet::classDescriptor && it.getCurrent() != taken) {
            names.push_back(it.getCurrent()->getName());
        }
    }
    // Four geometries but three sets: the one whose mesh holds only a source has no primitives and
    // makes none.
    ASSERT_EQ(names.size(), 3u);
    // Exactly one nameless mesh gets the plain base name; the other must have got a different one,
    // whose form is left open here.
    EXPECT_EQ(std::count(names.begin(), names.end(), "UnnamedCOLLADAMesh"), 1);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("cube", 0) == 0 && n != "cube"; }),
              1);
    EXPECT_EQ(segmentSet("empty"), nullptr);
}

// Unindexed sets: one vertex per corner in drawing order; with another mesh's primitives the
// streams come from the geometry's own "vertices".
TEST_F(ConversionFixture, UnindexedSetsWriteEveryCorner)
{
    const std::string base = positionMesh(3, "<trifans><input semantic='VERTEX' source='#v' offset='0'/>"
                                             "<p>0 1 2</p></trifans>");
    // The target has positions but no primitives of its own, so it can be converted only by
    // walking those of the base mesh. Its floats equal the base's.
    const std::string target = floatSource("tpos", 3, 3, 0) +
                               "<vertices id='tv'><input semantic='POSITION' source='#tpos'/></vertices>";
    const Parsed parsed = parseDocument(
        geometries(geometry("base", base) + geometry("target", target)), [&](PColladaLoaderExpat& context) {
            PColladaLoader1_4 loader(database, &context);
            auto* root = daeCast<domCOLLADA>(context.getRoot());
            domGeometry* own = root->libraryGeometries.get(0)->geometry.get(0);
            domGeometry* other = root->libraryGeometries.get(0)->geometry.get(1);
            PResult result = PE_RESULT_UNKNOWN_ERROR;
            PSegmentSet* set = loader.getUnindexedSegmentSet(*own, &result, nullptr);
            ASSERT_EQ(result, PE_RESULT_NO_ERROR);
            ASSERT_NE(set, nullptr);
            EXPECT_STREQ(set->getName(), "Unindexed-base");
            // Asking again returns the same set; the conversion is not done twice.
            EXPECT_EQ(loader.getUnindexedSegmentSet(*own, &result, nullptr), set);
            PRenderDataSource* source = set->getRenderDataSource(0);
            // Without an index source the primitive is read from the data source itself. The fan
            // has been written out as triangles, here a single one with its three corners in
            // order.
            EXPECT_EQ(source->getIndexSource(), nullptr);
            EXPECT_EQ(source->getPrimitive(), kPrimitiveTriangles);
            EXPECT_EQ(streamFloats(source->getStream(0)),
                      (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22}));
            EXPECT_EQ(own->mesh->trifans.get(0)->getUserObject(), source);

            // The third argument names the mesh whose primitives are walked, while the first says
            // whose vertices are read. With null the geometry's own mesh serves for both.
            PSegmentSet* morphed = loader.getUnindexedSegmentSet(*other, &result, own->mesh);
            ASSERT_EQ(result, PE_RESULT_NO_ERROR);
            PRenderDataSource* morphedSource = morphed->getRenderDataSource(0);
            EXPECT_EQ(streamFloats(morphedSource->getStream(0)),
                      (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22}));
            // The walked mesh's element keeps its own data source.
            EXPECT_EQ(own->mesh->trifans.get(0)->getUserObject(), source);

            // Once made, the target's set is found even without the base mesh, although the target
            // could not be converted on its own.
            EXPECT_EQ(loader.getUnindexedSegmentSet(*other, &result, nullptr), morphed);
            // A geometry without a mesh gives null and a result of its own, so a caller can tell
            // it from a failed conversion.
            domGeometry meshless(&context);
            EXPECT_EQ(loader.getUnindexedSegmentSet(meshless, &result, nullptr), nullptr);
            EXPECT_EQ(result, PE_RESULT_NOT_FOUND);
            EXPECT_EQ(loader.getUnindexedSegmentSet(*root->libraryGeometries.get(0)->geometry.get(1), &result,
                                                    nullptr),
                      morphed);
        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
}

// The markup put into the asset and the up vector the database must have afterwards.
struct UpAxisCase
{
    const char* axis;
    float up[3];
};

// The asset's up axis and unit reach the database; visual scenes become scene roots.
TEST_F(ConversionFixture, TheRunRecordsTheAssetAndTheScenes)
{
    // A lower-case x without the suffix still means X. An unknown axis and an empty element both
    // give Y.
    const UpAxisCase cases[] = {
        {"<up_axis>Z_UP</up_axis>", {0, 0, 1}}, {"<up_axis>X_UP</up_axis>", {1, 0, 0}},
        {"<up_axis>x</up_axis>", {1, 0, 0}},    {"<up_axis>Y_UP</up_axis>", {0, 1, 0}},
        {"<up_axis>W_UP</up_axis>", {0, 1, 0}}, {"<up_axis></up_axis>", {0, 1, 0}},
    };
    uint32_t n = 0;
    for (const UpAxisCase& c : cases) {
        SCOPED_TRACE(c.axis);
        database = makeDatabase(("axis" + std::to_string(n++)).c_str());
        const float tilted[3] = {0.5f, 0.5f, 0.5f};
        // Starts from a vector that is no axis, so the cases expecting Y prove that the load wrote
        // it and did not merely leave an earlier value.
        database->setUp(tilted);
        ASSERT_EQ(load(colladaDocument(std::string("<asset>") + c.axis + "<unit meter='0.01'/></asset>")),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(std::vector<float>(database->getUp(), database->getUp() + 3),
                  std::vector<float>(c.up, c.up + 3));
        EXPECT_EQ(std::vector<float>(database->getScale(), database->getScale() + 3),
                  (std::vector<float>{0.01f, 0.01f, 0.01f}));
    }
    database = makeDatabase("untouched");
    const float tilted[3] = {0.5f, 0.5f, 0.5f};
    database->setUp(tilted);
    // An asset without an axis or a unit leaves the up vector as it was set, and the scale stays
    // 1.
    ASSERT_EQ(load(colladaDocument("<asset/>")), PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->getUp()[0], 0.5f);
    EXPECT_EQ(database->getScale()[0], 1.0f);

    database = makeDatabase("scenes");
    const std::string scenes =
        colladaDocument("<library_visual_scenes><visual_scene id='first'/><visual_scene/>"
                        "<visual_scene id='first'/></library_visual_scenes>");
    ASSERT_EQ(load(scenes), PE_RESULT_NO_ERROR) << printed;
    // Captures by reference, so each call reads the scenes of the database current at that moment,
    // also after the assignments further down.
    auto sceneNames = [&] {
        std::vector<std::string> names;
        for (PPointerList::Iterator it(database->getScenes()); it.isValid(); it.next()) {
            names.push_back(static_cast<PObject*>(it.get())->getName());
        }
        return names;
    };
    const std::vector<std::string> roots = sceneNames();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], "first");
    EXPECT_EQ(roots[1], "RuvivUnnamedScene");
    // The repeated identifier gets a name that begins with the identifier but differs from it; the
    // exact form is not fixed here.
    EXPECT_EQ(roots[2].rfind("first", 0), 0u);
    EXPECT_NE(roots[2], "first");
    // The same document again into the same database adds roots under free names.
    ASSERT_EQ(load(scenes), PE_RESULT_NO_ERROR) << printed;
    EXPECT_EQ(sceneNames().size(), 6u);

    // The scene's instance picks one visual scene; one that names a node fails the run with 9.
    database = makeDatabase("instanced");
    ASSERT_EQ(load(colladaDocument(
                  "<library_visual_scenes><visual_scene id='a'/><visual_scene id='b'><node id='n'/>"
                  "</visual_scene></library_visual_scenes>"
                  "<scene><instance_visual_scene url='#b'/></scene>")),
              PE_RESULT_NO_ERROR)
        << printed;
    EXPECT_EQ(sceneNames(), std::vector<std::string>{"b"});
    // The instance names a node, which exists but is no visual scene. The load fails, and the
    // scene list must be empty, so no root made on the way stays behind.
    database = makeDatabase("instancedNode");
    EXPECT_EQ(
        load(colladaDocument("<library_visual_scenes><visual_scene id='b'><node id='n'/></visual_scene>"
                             "</library_visual_scenes><scene><instance_visual_scene url='#n'/></scene>")),
        PE_RESULT_CORRUPT_DATA);
    EXPECT_NE(printed.find("names no visual scene"), std::string::npos) << printed;
    EXPECT_TRUE(sceneNames().empty());
    // An identifier with blanks is found whole; a reference that finds nothing gives the first visual
    // scene, with a warning, and the document loads.
    struct ReferenceCase
    {
        const char* url;
        const char* root;
        bool warned;
    };
    // The scene Array comes first on purpose: a lookup that stopped at the first blank would find
    // it instead of "Array Test 001". In the second case the same scene is the expected fallback.
    for (const ReferenceCase& c : {ReferenceCase{"#Array Test 001", "Array Test 001", false},
                                   ReferenceCase{"#Missing", "Array", true}}) {
        SCOPED_TRACE(c.url);
        database = makeDatabase(c.warned ? "unresolved" : "blanks");
        ASSERT_EQ(load(colladaDocument(std::string("<library_visual_scenes><visual_scene id='Array'/>") +
                                       "<visual_scene id='Array Test 001'><node id='n'/></visual_scene>"
                                       "</library_visual_scenes><scene><instance_visual_scene url='" +
                                       c.url + "'/></scene>")),
                  PE_RESULT_NO_ERROR)
            << printed;
        EXPECT_EQ(sceneNames(), std::vector<std::string>{c.root});
        EXPECT_EQ(printed.find("the first visual scene is used") != std::string::npos, c.warned) << printed;
    }

    // After the run a joint left with the empty box has a zero one; a joint with a box keeps it.
    database = makeDatabase("joints");
    PJointNode* bare = nullptr;
    PJointNode* boxed = nullptr;
    ASSERT_EQ(database->createObject("bare", bare), PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->createObject("boxed", boxed), PE_RESULT_NO_ERROR);
    // The empty box is an inverted one, minimum at the largest float and maximum at its negative,
    // so that a first point would replace both. These joints exist before the load, so the pass
    // covers the joints of the database, not only those a document makes.
    bare->setBounds(Vectormath::Aos::Point3(FLT_MAX, FLT_MAX, FLT_MAX),
                    Vectormath::Aos::Point3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    // Only one component has the empty value. Testing that component alone would wrongly reset
    // this box.
    boxed->setBounds(Vectormath::Aos::Point3(FLT_MAX, 0, 0), Vectormath::Aos::Point3(1, 1, 1));
    ASSERT_EQ(load(colladaDocument("<asset/>")), PE_RESULT_NO_ERROR);
    EXPECT_EQ(bare->getBoundsMinimum().getX(), 0.0f);
    EXPECT_EQ(bare->getBoundsMaximum().getZ(), 0.0f);
    EXPECT_EQ(boxed->getBoundsMinimum().getX(), FLT_MAX);
}

} // namespace
} // namespace ColladaTest

namespace ColladaTest {
namespace {

// A polygon laid out in its own plane (u, v), placed in space on a tilted plane.
struct PolygonCase
{
    const char* name;
    std::vector<double> outline; // u v pairs, counter-clockwise
    const char* element;         // "polylist" or "polygons"
    // For a convex outline the test also demands the exact order of the fan; for the others only
    // area and winding count.
    bool convex;
};

// Twice the signed area by the shoelace formula.
double shoelace(const std::vector<double>& uv)
{
    double twice = 0.0;
    const size_t n = uv.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        twice += uv[2 * i] * uv[2 * j + 1] - uv[2 * j] * uv[2 * i + 1];
    }
    // The loop sums twice the area, so what is returned is the signed area itself, positive for
    // counter-clockwise. The unit square has edge terms 0, 1, 1 and 0, a sum of 2 and a result of
    // 1.
    return twice / 2.0;
}

// A comb of `teeth` teeth: 4 corners a tooth and two for the back, so 4 x 16 + 2 = 66 corners.
std::vector<double> comb(uint32_t teeth)
{
    std::vector<double> uv;
    for (uint32_t t = 0; t < teeth; ++t) {
        const double x = 0.05 * t;
        // One step is a gap 0.02 wide with its floor at 0.1, then a tooth 0.03 wide up to 0.4. Its
        // area down to the back is 0.002 + 0.012 = 0.014, so 16 teeth make 0.224.
        uv.insert(uv.end(), {x, 0.1, x + 0.02, 0.1, x + 0.02, 0.4, x + 0.05, 0.4});
    }
    uv.insert(uv.end(), {0.05 * teeth, 0.0, 0.0, 0.0});
    // Counter-clockwise: the back runs right to left along v = 0, the teeth left to right above it.
    std::vector<double> reversed;
    // The index is tested before it is lowered, so the body sees 65 down to 0 for 66 corners and
    // the unsigned counter never wraps inside it.
    for (size_t i = uv.size() / 2; i-- > 0;) {
        reversed.insert(reversed.end(), {uv[2 * i], uv[2 * i + 1]});
    }
    // The sign of the area decides which order is counter-clockwise, so the test's winding check
    // can take that for granted.
    return shoelace(uv) > 0.0 ? uv : reversed;
}

// Corners on the unit circle from (1, 0) on, counter-clockwise; with n = 8, corner 2 lies at (0,
// 1).
std::vector<double> regular(uint32_t n)
{
    std::vector<double> uv;
    for (uint32_t i = 0; i < n; ++i) {
        uv.insert(uv.end(), {std::cos(6.283185307179586 * i / n), std::sin(6.283185307179586 * i / n)});
    }
    return uv;
}

// Takes the loading and reading helpers from the fixture and adds the polygon as a parameter, so
// every outline runs as a test of its own.
class PolygonClipping : public ConversionFixture, public testing::WithParamInterface<PolygonCase>
{
};

// Polygons of more than three corners: a concave one is clipped into ears that cover its own area
// and keep its winding; a convex one keeps the fan from its first corner.
TEST_P(PolygonClipping, TrianglesCoverThePolygonWoundAsItIs)
{
    const PolygonCase& polygon = GetParam();
    const uint32_t n = static_cast<uint32_t>(polygon.outline.size() / 2);
    // The plane through the origin spanned by e1 = (0.6, 0, 0.8) and e2 = (0, 1, 0): normal e1 x e2.
    const double e1[3] = {0.6, 0.0, 0.8};
    const double e2[3] = {0.0, 1.0, 0.0};
    // Both axes have length 1 and are perpendicular, so areas in space equal those in the plane
    // and can be compared with the shoelace value. The normal comes out as (-0.8, 0, 0.6).
    const double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
    std::string values;
    for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            // std::to_string writes six decimals, so the corners are off by up to half a
            // millionth; the area check below allows for that.
            values +=
                std::to_string(polygon.outline[2 * i] * e1[c] + polygon.outline[2 * i + 1] * e2[c]) + " ";
        }
    }
    std::vector<uint32_t> corners(n);
    for (uint32_t i = 0; i < n; ++i) {
        corners[i] = i;
    }
    // The same outline in either form: a polylist states the corner count in its vcount, whereas
    // in polygons each p is one polygon and its length is the count.
    const std::string primitive =
        std::string(polygon.element) == "polylist"
            ? "<polylist count='1'><input semantic='VERTEX' source='#v' offset='0'/><vcount>" +
                  std::to_string(n) + "</vcount><p>" + indexList(corners) + "</p></polylist>"
            : "<polygons count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>" +
                  indexList(corners) + "</p></polygons>";
    const std::string mesh = "<source id='pos'><float_array id='pos-a' count='" + std::to_string(3 * n) +
                             "'>" + values +
                             "</float_array><technique_common><accessor source='#pos-a' count='" +
                             std::to_string(n) + "' stride='3'><param name='X' type='float'/>" +
                             "<param name='Y' type='float'/><param name='Z' type='float'/></accessor>" +
                             "</technique_common></source><vertices id='v'><input semantic='POSITION' " +
                             "source='#pos'/></vertices>" + primitive;
    ASSERT_EQ(load(geometries(geometry("shape", mesh))), PE_RESULT_NO_ERROR) << printed;
    PSegmentSet* set = segmentSet("shape");
    ASSERT_NE(set, nullptr);
    const PRenderDataSource* source = set->getRenderDataSource(0);
    const std::vector<float> points = streamFloats(source->getStream(0));
    ASSERT_NE(source->getIndexSource(), nullptr);
    const std::vector<uint32_t> drawn = indices(source->getIndexSource());
    // A polygon of n corners cut along its diagonals gives n - 2 triangles, so the comb of 66
    // corners must give 64 triangles and 192 indices.
    ASSERT_EQ(drawn.size(), size_t{3} * (n - 2));

    double covered = 0.0;
    for (size_t t = 0; t < drawn.size(); t += 3) {
        const float* a = &points[3 * drawn[t]];
        const float* b = &points[3 * drawn[t + 1]];
        const float* c = &points[3 * drawn[t + 2]];
        const double ab[3] = {double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
        const double ac[3] = {double{c[0]} - a[0], double{c[1]} - a[1], double{c[2]} - a[2]};
        const double cross[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                                 ab[0] * ac[1] - ab[1] * ac[0]};
        const double facing = cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2];
        // Positive means the triangle faces the way the outline does. A triangle of no area has a
        // facing of 0 and fails too, so slivers on a straight line are not accepted.
        EXPECT_GT(facing, 0.0) << polygon.name << ": triangle " << t / 3 << " is wound backwards";
        covered += std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / 2.0;
    }
    // The areas are summed without sign, so triangles that overlap or reach outside the outline
    // make the sum too large and a gap makes it too small. The L must give 3.
    EXPECT_NEAR(covered, shoelace(polygon.outline), 1e-4) << polygon.name;
    if (polygon.convex) {
        std::vector<uint32_t> fan;
        // For four corners this is 0 1 2 0 2 3. The comparison works on plain corner numbers
        // because the corners are all different and the fan meets them in ascending order.
        for (uint32_t j = 1; j + 1 < n; ++j) {
            fan.insert(fan.end(), {0, j, j + 1});
        }
        EXPECT_EQ(drawn, fan) << polygon.name;
    }
}

// The combs are where a plain fan goes wrong: from the corner (0, 0) the triangle over (0.77, 0.4)
// and (0.77, 0.1) would be wound backwards. The second L starts at its inner corner, so the first
// corner cannot be clipped as an ear.
INSTANTIATE_TEST_SUITE_P(
    Polygons, PolygonClipping,
    testing::Values(PolygonCase{"comb of 66 corners", comb(16), "polylist", false},
                    PolygonCase{"comb in polygons", comb(16), "polygons", false},
                    PolygonCase{"L", {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}, "polylist", false},
                    PolygonCase{
                        "L from its reflex corner", {1, 1, 1, 2, 0, 2, 0, 0, 2, 0, 2, 1}, "polygons", false},
                    PolygonCase{"convex octagon", regular(8), "polylist", true},
                    PolygonCase{"square", {0, 0, 1, 0, 1, 1, 0, 1}, "polygons", true}),
    [](const testing::TestParamInfo<PolygonCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names and wants them
        // unique, so two polygon names must still differ once their blanks have become
        // underscores.
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

} // namespace
} // namespace ColladaTest
