/*
 * Checks the Extra functions that reshape the streams of a data source: compression to smaller
 * types, unpacking to floats, extraction of packed elements, de-indexing and interleaving. A
 * typical test fills a source through makeStreamSource or makeSource, attaches indices with
 * setIndices where they matter, calls the Extra function, then reads the stream back with
 * elementsOf or storedComponents. The functions that reshape a stream give it a new data block and
 * leave the old one in the database. So block pointers and the number of PDataBlock objects tell a
 * conversion from a refusal, which must change neither.
 */
#include "ExtraTestSupport.h"

#include "base/PMemory.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "framework/PExtraGeometry.h"
#include "framework/PExtraRenderInstances.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PVisibleRenderNode.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using ExtraTest::countObjects;

// Deleter for buffers that Extra hands over to the caller. They go back through
// PMemory::freeAligned, so plain delete or free must not be used on them. A unique_ptr skips its
// deleter when it holds null, so a null result can be wrapped as well.
struct EngineFree
{
    void operator()(void* p) const { PMemory::freeAligned(p); }
};
template <typename T> using EngineBuffer = std::unique_ptr<T, EngineFree>;

// Fixture that builds one-stream sources and index sources from literal values and reads streams
// back as packed vectors. It also owns the index bytes, because the index sources it makes refer
// to external memory.
class GeometryReshapeTest : public ExtraTest::ExtraFixture
{
protected:
    // A data source of one stream of that type and element count, filled with the bytes of values.
    template <typename T>
    PRenderDataSource* makeStreamSource(const char* name, uint32_t typeId, const PRenderType* renderType,
                                        const std::vector<T>& values)
    {
        const Extra::StreamDefinition definition{typeId, renderType};
        // The element count comes from the byte size, so T need not be the stream's own type: four
        // uint8_t values with kDataTypeUchar4 give 4 * 1 / 4 = 1 element, and six floats with
        // kDataTypeFloat3 give 24 / 12 = 2. The values must fill whole elements, since the
        // division rounds down while the copy below takes every byte.
        const uint32_t count =
            static_cast<uint32_t>(values.size() * sizeof(T) / getRenderDataType(typeId)->getSize());
        PRenderDataSource* source = Extra::createRenderDataSource(database, name, count, 0, 0,
                                                                  kPrimitiveTriangleStrip, 1, &definition);
        EXPECT_NE(source, nullptr);
        // One copy is enough because the definition holds a single stream, so no other stream's
        // bytes lie between its elements.
        std::memcpy(source->getStream(0)->getData(), values.data(), values.size() * sizeof(T));
        return source;
    }

    // Gives the source an index source of the type over caller memory kept by the fixture.
    template <typename T>
    PRenderIndexSource* setIndices(PRenderDataSource* source, uint32_t typeId, uint32_t primitive,
                                   const std::vector<T>& indices)
    {
        // The index source is named after its data source, which keeps the names apart when a test
        // indexes several sources, as with badIndices and goodIndices.
        auto* indexSource = make<PRenderIndexSource>((std::string(source->getName()) + "Indices").c_str());
        indexSource->setPrimitive(primitive);
        // A new inner vector is added for each call. When the outer vector grows, it moves the
        // inner ones, which keep their heap buffers, so pointers given to earlier index sources
        // stay valid.
        auto& kept = indexMemory.emplace_back(indices.size() * sizeof(T));
        // An empty vector may return null from data(), and memcpy must not be given null even for
        // zero bytes. The empty strip case takes this path.
        if (!kept.empty()) {
            std::memcpy(kept.data(), indices.data(), kept.size());
        }
        // The count is in indices, not bytes, so T must have the size of the type named by typeId.
        // DeindexingByIndexType switches on that size to keep the two in step.
        EXPECT_EQ(indexSource->setExternalIndices(static_cast<uint32_t>(indices.size()),
                                                  getRenderDataType(typeId), kept.data()),
                  PE_RESULT_NO_ERROR);
        source->setIndexSource(indexSource);
        return indexSource;
    }

    // Returns the stream's elements side by side as values of T, whatever the stride in the block.
    // The packed buffer belongs to this function and is freed on return, after the copy.
    template <typename T> static std::vector<T> elementsOf(const PRenderStream* stream)
    {
        uint32_t count = 0;
        EngineBuffer<uint8_t> packed(Extra::extractStreamData(stream, &count));
        // Converts elements to values of T: two float3 elements read as float give 2 * 12 / 4 = 6
        // values.
        const size_t n = count * stream->getDataType()->getSize() / sizeof(T);
        std::vector<T> out(n);
        // An emptied stream gives n = 0, and then the packed pointer is not touched.
        if (n != 0) {
            std::memcpy(out.data(), packed.get(), n * sizeof(T));
        }
        return out;
    }

    // Bytes behind the external indices, one entry per setIndices call. Entries must not be
    // removed or resized while an index source still refers to them.
    std::vector<std::vector<uint8_t>> indexMemory;
};

// One conversion: the float input, the kind asked for, and the type name and stored integers that
// must result. The expected values are int32_t so that signed shorts, unsigned shorts, bytes and
// raw half bits all fit in one table.
struct CompressCase
{
    const char* what;
    uint32_t sourceType;
    std::vector<float> values;
    uint32_t targetKind;
    const char* expectedType;
    std::vector<int32_t> expected;
};

// Each stored component read back as an integer of the new type's component size and signedness.
std::vector<int32_t> storedComponents(const PRenderStream* stream)
{
    const PDataType* type = stream->getDataType();
    // Components per element are the element size over the component size, so two short3 elements
    // give 2 * (6 / 2) = 6. The loop then indexes straight through the data, which works only for
    // a stream that is alone in its block.
    const uint32_t n = stream->getElementCount() * (type->getSize() / type->getComponentSize());
    const uint8_t* data = stream->getData();
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; ++i) {
        // Signedness matters here. Short kinds are read as int16_t, so a stored 0x8000 comes back
        // as -32768. Halves are read as raw unsigned bits, so -2.0 comes back as 0xC000 and not as
        // a negative number. The default reads single unsigned bytes.
        switch (type->getBaseType()) {
        case Extra::kStreamKindShort:
        case Extra::kStreamKindShortun:
            out.push_back(reinterpret_cast<const int16_t*>(data)[i]);
            break;
        case Extra::kStreamKindUshort:
        case Extra::kStreamKindHalf:
            out.push_back(reinterpret_cast<const uint16_t*>(data)[i]);
            break;
        default:
            out.push_back(data[i]);
            break;
        }
    }
    return out;
}

TEST_F(GeometryReshapeTest, CompressionConvertsEachComponent)
{
    // The expected values pin down scale, clamp and rounding. Short scales by 32768 and clamps:
    // 0.5 gives 16384, while 1.0 would give 32768 and is held at 32767. Ushort and uchar scale by
    // 65535 and 255 and drop the fraction: 0.5 gives 32767.5, stored as 32767, and 0.999 gives
    // 254.7, stored as 254. Negative input to an unsigned type stores 0. Shortun is not scaled,
    // only truncated towards zero and clamped, so -1.7 gives -1 and 40000 gives 32767.
    const CompressCase cases[] = {
        {"normalised short",
         kDataTypeFloat3,
         {1.0f, -1.0f, 0.5f, 0.0f, -0.25f, 2.0f},
         Extra::kStreamKindShort,
         "short3",
         {32767, -32768, 16384, 0, -8192, 32767}},
        {"normalised ushort",
         kDataTypeFloat2,
         {1.0f, 0.5f, 0.0f, 1.5f},
         Extra::kStreamKindUshort,
         "ushort2",
         {65535, 32767, 0, 65535}},
        {"normalised uchar",
         kDataTypeFloat,
         {1.5f, 0.999f, 0.0f, 0.5f},
         Extra::kStreamKindUchar,
         "uchar",
         {255, 254, 0, 127}},
        {"negative unsigned values store 0",
         kDataTypeFloat2,
         {-0.5f, -1.0f},
         Extra::kStreamKindUchar,
         "uchar2",
         {0, 0}},
        {"half",
         kDataTypeFloat4,
         {1.0f, -2.0f, 0.5f, 0.0f},
         Extra::kStreamKindHalf,
         "half4",
         {0x3C00, 0xC000, 0x3800, 0x0000}},
        {"plain short",
         kDataTypeFloat2,
         {40000.0f, -1.7f, 12.9f, -40000.0f},
         Extra::kStreamKindShortun,
         "shortun2",
         {32767, -1, 12, -32768}},
    };
    for (const CompressCase& c : cases) {
        SCOPED_TRACE(c.what);
        PRenderDataSource* source = makeStreamSource(c.what, c.sourceType, &PRenderType::normal, c.values);
        PRenderStream* stream = source->getStream(0);
        // Kept before the call, because afterwards the stream refers to its new block and no
        // longer leads to this one.
        PDataBlock* old = stream->getDataBlock();
        ASSERT_EQ(Extra::compressStream(stream, c.targetKind), PE_RESULT_NO_ERROR);
        EXPECT_STREQ(stream->getDataType()->getName(), c.expectedType);
        EXPECT_EQ(stream->getRenderType(), &PRenderType::normal);
        EXPECT_NE(stream->getDataBlock(), old);
        EXPECT_TRUE(old->isFiled()) << "the old block stays in the database";
        // Only the first 16 characters, the length of the prefix, are compared, so the block's
        // name may carry any ending.
        EXPECT_EQ(std::strncmp(stream->getDataBlock()->getName(), "compressedStream", 16), 0);
        EXPECT_EQ(storedComponents(stream), c.expected);
    }
}

TEST_F(GeometryReshapeTest, PackedNormalsRoundTrip)
{
    // Three elements: both ends of the range, zero, and fractions of either sign, so that each of
    // the three packed fields meets a positive value and zero, and y and z a negative one.
    PRenderDataSource* source =
        makeStreamSource("normals", kDataTypeFloat3, &PRenderType::normal,
                         std::vector<float>{1.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f, -0.5f});
    PRenderStream* stream = source->getStream(0);
    ASSERT_EQ(Extra::compressStream(stream, Extra::kStreamKind11_11_10), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(stream->getDataType()->getName(), "11_11_10");
    // Starts at 0 so that the later check for 3 shows that the call wrote the count.
    uint32_t components = 0;
    EngineBuffer<float> floats(Extra::unpackStreamToFloats(stream, &components));
    ASSERT_NE(floats, nullptr);
    ASSERT_EQ(components, 3u);
    const float expected[] = {1.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f, -0.5f};
    for (int i = 0; i < 9; ++i) {
        // 10 bits of magnitude for x and y, 9 for z.
        EXPECT_NEAR(floats.get()[i], expected[i], 1.0 / 511.0) << i;
    }
    // The ends of the range must come back exactly, which is stricter than the tolerance in the
    // loop. A scale that was off by one step would pass there and fail here.
    EXPECT_EQ(floats.get()[0], 1.0f);
    EXPECT_EQ(floats.get()[1], -1.0f);
}

TEST_F(GeometryReshapeTest, CompressionRefusals)
{
    // One float2 element and one uchar4 element, each in a block of its own. These are the two
    // blocks that the count at the end expects.
    PRenderDataSource* pair =
        makeStreamSource("pair", kDataTypeFloat2, &PRenderType::st, std::vector<float>{0, 1});
    PRenderDataSource* bytes =
        makeStreamSource("bytes", kDataTypeUchar4, &PRenderType::color, std::vector<uint8_t>{1, 2, 3, 4});
    PRenderStream* st = pair->getStream(0);
    PDataBlock* block = st->getDataBlock();
    // Asking for the kind a stream already has succeeds without work, for floats and for bytes
    // alike. Any other target needs float input, so bytes to short is refused. Uint and char are
    // refused as targets even though this stream holds floats.
    EXPECT_EQ(Extra::compressStream(st, Extra::kStreamKindFloat), PE_RESULT_NO_ERROR) << "already float";
    EXPECT_EQ(Extra::compressStream(bytes->getStream(0), Extra::kStreamKindUchar), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::compressStream(bytes->getStream(0), Extra::kStreamKindShort),
              PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(Extra::compressStream(st, Extra::kStreamKind11_11_10), PE_RESULT_INVALID_ARGUMENT)
        << "fewer than three components";
    EXPECT_EQ(Extra::compressStream(st, Extra::kStreamKindUint), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(Extra::compressStream(st, Extra::kStreamKindChar), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(Extra::compressStream(nullptr, Extra::kStreamKindHalf), PE_RESULT_NULL_POINTER_ARGUMENT);
    // Covers the calls on st so far, the successful one included: neither the no-op nor a refusal
    // may swap the block.
    EXPECT_EQ(st->getDataBlock(), block);
    // Must come after the other calls on st, since from here on its block has no local data. The
    // stream's type is still float2, so the next call is refused for the missing bytes and not for
    // its type.
    ASSERT_EQ(block->setLocalData(false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::compressStreamToHalf(st), PE_RESULT_INSUFFICIENT_INFORMATION) << "no data";
    EXPECT_EQ(countObjects<PDataBlock>(database), 2u) << "no block was made";
}

// The reverse of CompressCase: raw stored bytes go in, and the component count per element and the
// floats come out.
struct UnpackCase
{
    const char* what;
    uint32_t type;
    std::vector<uint8_t> bytes;
    uint32_t components;
    std::vector<float> expected;
};

// Copies the values in the machine's own byte order, which is how a stream holds them in memory.
// This lets UnpackCase keep inputs of different widths in one byte vector.
template <typename T> std::vector<uint8_t> bytesOfValues(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

TEST_F(GeometryReshapeTest, UnpackingScalesBack)
{
    // Normalised kinds are divided by the factor that compression multiplies by: 16384 / 32768 =
    // 0.5, 65535 / 65535 = 1 and 51 / 255 = 0.2. Half bits are decoded, so 0xB800 gives -0.5, and
    // shortun values pass through unscaled. The ushort row has one component and two elements,
    // which keeps the component count apart from the number of floats.
    const UnpackCase cases[] = {
        {"float", kDataTypeFloat2, bytesOfValues<float>({0.25f, -3.0f}), 2, {0.25f, -3.0f}},
        {"short", kDataTypeShort2, bytesOfValues<int16_t>({16384, -32768}), 2, {0.5f, -1.0f}},
        {"ushort", kDataTypeUshort, bytesOfValues<uint16_t>({65535, 0}), 1, {1.0f, 0.0f}},
        {"uchar", kDataTypeUchar4, bytesOfValues<uint8_t>({255, 0, 51, 102}), 4, {1.0f, 0.0f, 0.2f, 0.4f}},
        {"half", kDataTypeHalf2, bytesOfValues<uint16_t>({0x3C00, 0xB800}), 2, {1.0f, -0.5f}},
        {"shortun", kDataTypeShortun2, bytesOfValues<int16_t>({-7, 300}), 2, {-7.0f, 300.0f}},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.what);
        PRenderDataSource* source = makeStreamSource(c.what, c.type, &PRenderType::color, c.bytes);
        uint32_t components = 0;
        EngineBuffer<float> floats(Extra::unpackStreamToFloats(source->getStream(0), &components));
        ASSERT_NE(floats, nullptr);
        EXPECT_EQ(components, c.components);
        // The comparison is exact, with no tolerance, so the unpacking must give the same float as
        // the literal, 0.2f included.
        EXPECT_EQ(std::vector<float>(floats.get(), floats.get() + c.expected.size()), c.expected);
    }
    PRenderDataSource* integers =
        makeStreamSource("integers", kDataTypeInt, &PRenderType::color, bytesOfValues<int32_t>({1, 2}));
    uint32_t components = 0;
    EXPECT_EQ(Extra::unpackStreamToFloats(integers->getStream(0), &components), nullptr)
        << "no conversion is defined for integers";
    EXPECT_EQ(Extra::unpackStreamToFloats(make<PRenderStream>("loose"), &components), nullptr);
}

TEST_F(GeometryReshapeTest, ExtractionPacksInterleavedElements)
{
    PRenderDataSource* source = makeSource("pair", {&PRenderType::vertex, &PRenderType::normal}, 2);
    // Both streams share one block, so writing from the start of stream 0 fills the two together.
    // An element is six floats, a position and then a normal, which puts the normals at values 3
    // to 5 and 9 to 11.
    auto* data = reinterpret_cast<float*>(source->getStream(0)->getDataBlock()->getData());
    for (int i = 0; i < 12; ++i) {
        data[i] = static_cast<float>(i);
    }
    EXPECT_EQ(elementsOf<float>(source->getStream(1)), (std::vector<float>{3, 4, 5, 9, 10, 11}));
    EXPECT_EQ(Extra::extractStreamData(nullptr), nullptr);
}

TEST_F(GeometryReshapeTest, StripDeindexingJoinsStripsWithRepeats)
{
    PRenderDataSource* source =
        makeStreamSource("strip", kDataTypeFloat, &PRenderType::vertex, std::vector<float>{10, 11, 12, 13});
    PRenderIndexSource* indices =
        setIndices<uint16_t>(source, kDataTypeUshort, kPrimitiveTriangleStrip, {0, 1, 2, 3});
    PRenderStream* stream = source->getStream(0);
    ASSERT_EQ(Extra::deindexStream(stream, indices), PE_RESULT_NO_ERROR);
    // A strip of n indices becomes n + 4 elements. The first is stored three times and the last
    // three times, so 0, 1, 2, 3 becomes 0, 0, 0, 1, 2, 3, 3, 3. The repeats form triangles
    // without area, so strips drawn one after another do not join visibly.
    EXPECT_EQ(stream->getElementCount(), 8u);
    EXPECT_EQ(elementsOf<float>(stream), (std::vector<float>{10, 10, 10, 11, 12, 13, 13, 13}));
    EXPECT_EQ(std::strncmp(stream->getDataBlock()->getName(), "deindexedBlock", 14), 0);
}

// One index list with its type and primitive, the result expected, and the elements the stream
// must then hold. For refusals the elements stay empty and are not compared.
struct DeindexCase
{
    const char* what;
    uint32_t indexType;
    std::vector<uint32_t> indices;
    uint32_t primitive;
    PResult expected;
    std::vector<float> elements;
};

// Converts each index to T, the width of the index type. The values must fit: 0xFFFF survives as
// uint16_t but would turn into 0xFF as uint8_t.
template <typename T> std::vector<T> narrowed(const std::vector<uint32_t>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

TEST_F(GeometryReshapeTest, DeindexingByIndexType)
{
    // The source has four elements, so 3 is the last valid index and 4 the first refused. Only
    // strips gain repeats: lines, triangles and fans give one element per index. 0xFFFF gets no
    // special treatment as a strip restart and fails the same range check. An empty strip succeeds
    // and stays empty, as there is no first or last element to repeat.
    const DeindexCase cases[] = {
        {"uint triangles", kDataTypeUint, {2, 0, 1}, kPrimitiveTriangles, PE_RESULT_NO_ERROR, {12, 10, 11}},
        {"ushort lines", kDataTypeUshort, {3, 3}, kPrimitiveLines, PE_RESULT_NO_ERROR, {13, 13}},
        {"uchar fan",
         kDataTypeUchar,
         {0, 1, 2, 3},
         kPrimitiveTriangleFan,
         PE_RESULT_NO_ERROR,
         {10, 11, 12, 13}},
        {"index past the elements",
         kDataTypeUshort,
         {0, 4, 1},
         kPrimitiveTriangles,
         PE_RESULT_CORRUPT_DATA,
         {}},
        {"restart value is out of range",
         kDataTypeUshort,
         {0, 0xFFFF},
         kPrimitiveTriangleStrip,
         PE_RESULT_CORRUPT_DATA,
         {}},
        {"float indices", kDataTypeFloat, {0, 1, 2}, kPrimitiveTriangles, PE_RESULT_INVALID_ARGUMENT, {}},
        {"empty strip", kDataTypeUshort, {}, kPrimitiveTriangleStrip, PE_RESULT_NO_ERROR, {}},
    };
    for (const DeindexCase& c : cases) {
        SCOPED_TRACE(c.what);
        PRenderDataSource* source = makeStreamSource(c.what, kDataTypeFloat, &PRenderType::vertex,
                                                     std::vector<float>{10, 11, 12, 13});
        PRenderIndexSource* indices = nullptr;
        switch (getRenderDataType(c.indexType)->getSize()) {
        case 1:
            indices = setIndices(source, c.indexType, c.primitive, narrowed<uint8_t>(c.indices));
            break;
        case 2:
            indices = setIndices(source, c.indexType, c.primitive, narrowed<uint16_t>(c.indices));
            break;
        // Four-byte types need no narrowing. The float case comes here too; its bytes are the
        // plain integers, and the refusal is about the type.
        default:
            indices = setIndices(source, c.indexType, c.primitive, c.indices);
            break;
        }
        PRenderStream* stream = source->getStream(0);
        PDataBlock* old = stream->getDataBlock();
        EXPECT_EQ(Extra::deindexStream(stream, indices), c.expected);
        if (c.expected == PE_RESULT_NO_ERROR) {
            EXPECT_EQ(elementsOf<float>(stream), c.elements);
        } else {
            // The pointer shows that no block was swapped in, and the elements show that the old
            // block was not partly overwritten.
            EXPECT_EQ(stream->getDataBlock(), old) << "a refused index source leaves the stream";
            EXPECT_EQ(elementsOf<float>(stream), (std::vector<float>{10, 11, 12, 13}));
        }
    }
    // Seven cases make one block each, and the four that succeed add one more. The replaced blocks
    // still count, since they stay in the database.
    EXPECT_EQ(countObjects<PDataBlock>(database), 7u + 4u) << "refusals make no block";
}

TEST_F(GeometryReshapeTest, DeindexedSourceDrawsItsPrimitive)
{
    auto* set = make<PSegmentSet>("set");
    ASSERT_EQ(set->setSegmentCount(2), PE_RESULT_NO_ERROR);
    PRenderDataSource* source = makeSource("pair", {&PRenderType::vertex, &PRenderType::normal}, 3);
    auto* data = reinterpret_cast<float*>(source->getStream(0)->getDataBlock()->getData());
    // Three elements of six floats: element i has its position at 6 * i and its normal at 6 * i +
    // 3.
    for (int i = 0; i < 18; ++i) {
        data[i] = static_cast<float>(i);
    }
    // The strip runs backwards, so the result cannot be mistaken for the elements in their stored
    // order.
    setIndices<uint8_t>(source, kDataTypeUchar, kPrimitiveTriangleStrip, {2, 1, 0});
    ASSERT_EQ(set->setRenderDataSource(1, source), PE_RESULT_NO_ERROR);
    // Fetched before de-indexing, which moves the two streams to separate blocks. It must then
    // still be filed in the database.
    PDataBlock* shared = source->getStream(0)->getDataBlock();

    PShaderInstance* material = makeMaterial("material", makeGroup("group", {&PRenderType::normal}));
    PVisibleRenderNode* node = makeNode("node");
    ASSERT_EQ(Extra::createRenderInstance(node, source, material), PE_RESULT_NO_ERROR);
    auto* instance = static_cast<PRenderStreamInstance*>(node->getFirstRenderInstance());
    ASSERT_EQ(instance->getVertexCount(), 3u);

    ASSERT_EQ(Extra::deindexAllDatabases(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getIndexSource(), nullptr);
    EXPECT_EQ(countObjects<PRenderIndexSource>(database), 0u) << "the index source is deleted";
    EXPECT_EQ(source->getPrimitive(), kPrimitiveTriangleStrip);
    EXPECT_TRUE(shared->isFiled());
    EXPECT_NE(source->getStream(0)->getDataBlock(), source->getStream(1)->getDataBlock());
    // Indices 2, 1, 0 become 2, 2, 2, 1, 0, 0, 0 with the strip repeats, seven elements in all.
    // Element 2 has its position at 12 to 14 and its normal from 15, which is the first value
    // checked in the other stream.
    EXPECT_EQ(elementsOf<float>(source->getStream(0)),
              (std::vector<float>{12, 13, 14, 12, 13, 14, 12, 13, 14, 6, 7, 8, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(elementsOf<float>(source->getStream(1)).front(), 15.0f);

    // The instance still draws the normals of its source, now seven of them.
    EXPECT_TRUE(instance->isStreamMapValid());
    EXPECT_EQ(instance->getArrayEntry(0), source->getStream(1));
    EXPECT_EQ(instance->getStreamMapEntry(0).streamIndex, 1u);
    EXPECT_EQ(instance->getVertexCount(), 7u);
    EXPECT_EQ(Extra::deindexDataSource(source), PE_RESULT_NO_ERROR) << "nothing left to de-index";
    EXPECT_EQ(Extra::deindexSegmentSet(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(GeometryReshapeTest, SegmentSetDeindexingStopsAtTheFirstFailure)
{
    auto* set = make<PSegmentSet>("set");
    ASSERT_EQ(set->setSegmentCount(2), PE_RESULT_NO_ERROR);
    PRenderDataSource* bad =
        makeStreamSource("bad", kDataTypeFloat, &PRenderType::vertex, std::vector<float>{1, 2});
    // The source has two elements, so index 2 is out of range. It sits in segment 0, ahead of the
    // source whose indices are all valid.
    setIndices<uint16_t>(bad, kDataTypeUshort, kPrimitiveTriangles, {0, 1, 2});
    PRenderDataSource* good =
        makeStreamSource("good", kDataTypeFloat, &PRenderType::vertex, std::vector<float>{1, 2});
    setIndices<uint16_t>(good, kDataTypeUshort, kPrimitiveTriangles, {1, 0, 1});
    ASSERT_EQ(set->setRenderDataSource(0, bad), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->setRenderDataSource(1, good), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::deindexSegmentSet(set), PE_RESULT_CORRUPT_DATA);
    EXPECT_NE(bad->getIndexSource(), nullptr) << "the refused source keeps its indices";
    EXPECT_NE(good->getIndexSource(), nullptr) << "the walk stopped";
    // The failed source still has its indices, so a walk over the databases meets the same error
    // and passes it on.
    EXPECT_EQ(Extra::deindexAllDatabases(), PE_RESULT_CORRUPT_DATA);
}

TEST_F(GeometryReshapeTest, InterleavingPutsTheOddSizedStreamLast)
{
    // The element sizes are 12, 3 and 8 bytes. The 3-byte stream is defined in the middle, so it
    // has to move to the end to keep the floats after it on 4-byte offsets.
    const Extra::StreamDefinition definitions[] = {
        {kDataTypeFloat3, &PRenderType::vertex},
        {kDataTypeUchar3, &PRenderType::color},
        {kDataTypeFloat2, &PRenderType::st},
    };
    auto* set = make<PSegmentSet>("set");
    ASSERT_EQ(set->setSegmentCount(1), PE_RESULT_NO_ERROR);
    PRenderDataSource* source =
        Extra::createRenderDataSource(database, "mesh", 2, 0, 0, kPrimitiveLines, 3, definitions);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(set->setRenderDataSource(0, source), PE_RESULT_NO_ERROR);
    const std::vector<float> positions{1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> colours{7, 8, 9, 10, 11, 12};
    const std::vector<float> st{0.5f, 0.25f, 0.75f, 1.0f};
    // The byte counts are those of two elements: 2 * 12, 2 * 3 and 2 * 8.
    std::memcpy(source->getStream(0)->getData(), positions.data(), 24);
    std::memcpy(source->getStream(1)->getData(), colours.data(), 6);
    std::memcpy(source->getStream(2)->getData(), st.data(), 16);

    ASSERT_EQ(Extra::interleaveSegmentSet(set), PE_RESULT_NO_ERROR);
    PDataBlock* block = source->getStream(0)->getDataBlock();
    EXPECT_EQ(std::strncmp(block->getName(), "interleavedBlock", 16), 0);
    ASSERT_EQ(block->getStreamCount(), 3u);
    // Order inside the new block. Offsets are running sums, 0, 12 and 12 + 8 = 20, and the stride
    // is 20 + 3 = 23 with no padding after the last stream. The source keeps its own stream order,
    // so its stream 1, the colours, maps to sub-stream 2 and its stream 2 to sub-stream 1.
    const PRenderType* order[] = {&PRenderType::vertex, &PRenderType::st, &PRenderType::color};
    const uint32_t offsets[] = {0, 12, 20};
    const int32_t subStreams[] = {0, 2, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block->getStream(i)->renderType, order[i]);
        EXPECT_EQ(block->getStream(i)->offset, offsets[i]);
        EXPECT_EQ(block->getStream(i)->stride, 23u);
        EXPECT_EQ(source->getStream(i)->getDataBlock(), block);
        EXPECT_EQ(source->getStream(i)->getSubStream(), subStreams[i]);
    }
    EXPECT_EQ(elementsOf<float>(source->getStream(0)), positions);
    EXPECT_EQ(elementsOf<uint8_t>(source->getStream(1)), colours);
    EXPECT_EQ(elementsOf<float>(source->getStream(2)), st);
    // Three original blocks, one per stream, and the interleaved one.
    EXPECT_EQ(countObjects<PDataBlock>(database), 4u) << "the old blocks stay";
}

TEST_F(GeometryReshapeTest, InterleavingRefusals)
{
    // Sizes 3 and 1 are both not multiples of 4. Only one such stream can be placed last, so the
    // pair is refused.
    const Extra::StreamDefinition twoOdd[] = {{kDataTypeUchar3, &PRenderType::color},
                                              {kDataTypeUchar, &PRenderType::st}};
    PRenderDataSource* odd =
        Extra::createRenderDataSource(database, "odd", 2, 0, 0, kPrimitiveLines, 2, twoOdd);
    EXPECT_EQ(Extra::interleaveDataSource(odd), PE_RESULT_INVALID_ARGUMENT);

    PRenderDataSource* uneven =
        makeStreamSource("uneven", kDataTypeFloat, &PRenderType::vertex, std::vector<float>{1, 2});
    ASSERT_EQ(uneven->setStreamCount(2, true), PE_RESULT_NO_ERROR);
    // Gives the second stream three elements against two in the first. Interleaving needs one
    // element count for all streams.
    ASSERT_EQ(uneven->getStream(1)->getDataBlock()->initSingleStream(3, getRenderDataType(kDataTypeFloat),
                                                                     &PRenderType::normal),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::interleaveDataSource(uneven), PE_RESULT_INVALID_ARGUMENT);

    auto* empty = make<PRenderDataSource>("empty");
    // The refusal depends on how far the source is set up: without streams it is not initialised,
    // and with a stream whose block has no data the information is insufficient.
    EXPECT_EQ(Extra::interleaveDataSource(empty), PE_RESULT_NOT_INITIALIZED);
    ASSERT_EQ(empty->setStreamCount(1, false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::interleaveDataSource(empty), PE_RESULT_INSUFFICIENT_INFORMATION)
        << "a block without data";
    EXPECT_EQ(Extra::interleaveDataSource(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    // Two blocks from the first source, two from the uneven one and one from the stream added to
    // the empty source.
    EXPECT_EQ(countObjects<PDataBlock>(database), 5u) << "refusals make no block";
}

} // namespace
