/*
 * Checks what makeRenderDataSourceUnique does to an indexed data source: it drops degenerate
 * primitives, merges equal vertices, narrows the index type and turns unsuitable sources away. The
 * tests build their input with makeSource, call the function on it and read the rewritten source
 * back through indicesOf and floatsOf.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PRenderDataSourceUnique.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"

#include <cstring>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

class UniqueFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        ColladaFixture::SetUp();
        database = makeDatabase("unique");
    }

    // A data source with one stream per vertex list (one float each) and the indices.
    PRenderDataSource* makeSource(const std::vector<std::vector<float>>& streams, uint32_t primitive,
                                  const std::vector<uint32_t>& indices)
    {
        PRenderDataSource* source = nullptr;
        // EXPECT is used here because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a pointer.
        EXPECT_EQ(database->createObject(("source" + std::to_string(made++)).c_str(), source), PE_RESULT_NO_ERROR);
        EXPECT_EQ(source->setStreamCount(static_cast<uint32_t>(streams.size()), false), PE_RESULT_NO_ERROR);
        for (uint32_t s = 0; s < streams.size(); ++s) {
            PDataBlock* block = source->getStream(s)->getDataBlock();
            EXPECT_EQ(block->initSingleStream(static_cast<uint32_t>(streams[s].size()), getRenderDataType(kDataTypeFloat),
                                              &PRenderType::vertex),
                      PE_RESULT_NO_ERROR);
            std::memcpy(block->getData(), streams[s].data(), streams[s].size() * sizeof(float));
        }
        PRenderIndexSource* index = nullptr;
        EXPECT_EQ(database->createObject(("index" + std::to_string(made++)).c_str(), index), PE_RESULT_NO_ERROR);
        // Indices start out as uint for every source, so a narrower type afterwards proves a
        // rewrite, and uint on a small source proves it was left alone. The format also fixes the
        // count, which writeIndicesFromUnsigned is not given.
        EXPECT_EQ(index->setIndexFormat(getRenderDataType(kDataTypeUint), static_cast<uint32_t>(indices.size()),
                                        primitive),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(writeIndicesFromUnsigned(index, indices.data()), PE_RESULT_NO_ERROR);
        source->setIndexSource(index);
        return source;
    }

    static std::vector<uint32_t> indicesOf(const PRenderDataSource* source)
    {
        std::vector<uint32_t> out(source->getIndexSource()->getCount());
        EXPECT_EQ(readIndicesAsUnsigned(source->getIndexSource(), out.data()), PE_RESULT_NO_ERROR);
        return out;
    }

    static std::vector<float> floatsOf(const PRenderStream* stream)
    {
        // Reads one tightly packed float per element, which fits the streams makeSource builds and
        // no wider format.
        const auto* data = reinterpret_cast<const float*>(stream->getData());
        return std::vector<float>(data, data + stream->getElementCount());
    }

    PDatabase* database = nullptr;
    // Shared by sources and index sources, so names in the one database do not collide: source0,
    // index1, source2, index3.
    uint32_t made = 0;
};

struct DegenerateCase
{
    const char* what;
    uint32_t primitive;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> kept;
};

TEST_F(UniqueFixture, DegeneratePrimitivesAreDropped)
{
    const std::vector<float> distinct = {0, 1, 2, 3, 4, 5, 6, 7};
    // Eight distinct floats keep merging out of these cases. Triangles {0, 1, 1, 2, 3, 4} lose (0,
    // 1, 1) and keep (2, 3, 4) under the old numbers, so vertices 0 and 1 are not squeezed out
    // although nothing uses them any more.
    const DegenerateCase cases[] = {
        {"points sorted once each", kPrimitivePoints, {3, 1, 3, 2}, {1, 2, 3}},
        {"lines of equal ends", kPrimitiveLines, {0, 0, 1, 2}, {1, 2}},
        {"triangles with a repeated corner", kPrimitiveTriangles, {0, 1, 1, 2, 3, 4}, {2, 3, 4}},
        {"line strip runs", kPrimitiveLineStrip, {5, 5, 5, 6, 6, 7}, {5, 6, 7}},
        {"fan runs", kPrimitiveTriangleFan, {0, 0, 1, 2}, {0, 1, 2}},
        {"strips unchanged", kPrimitiveTriangleStrip, {0, 1, 1, 2}, {0, 1, 1, 2}},
    };
    for (const DegenerateCase& c : cases) {
        SCOPED_TRACE(c.what);
        PRenderDataSource* source = makeSource({distinct}, c.primitive, c.indices);
        ASSERT_EQ(makeRenderDataSourceUnique(source), PE_RESULT_NO_ERROR);
        EXPECT_EQ(indicesOf(source), c.kept);
        EXPECT_STREQ(source->getIndexSource()->getIndexType()->getName(), "uchar");
        EXPECT_EQ(source->getIndexSource()->getPrimitive(), c.primitive);
    }
}

// Vertices equal in every stream merge; equal in one stream only they stay apart.
TEST_F(UniqueFixture, IdenticalVerticesMergeAcrossAllStreams)
{
    // The vertices are (1,5), (2,6), (1,5), (3,7) and (1,8). Vertex 2 repeats vertex 0 and merges
    // into it; vertex 4 matches it in the first stream alone and stays. The old numbers 0 to 4
    // therefore become 0, 1, 0, 2, 3.
    PRenderDataSource* source = makeSource({{1, 2, 1, 3, 1}, {5, 6, 5, 7, 8}}, kPrimitiveLines, {0, 1, 2, 3, 4, 1});
    ASSERT_EQ(makeRenderDataSourceUnique(source), PE_RESULT_NO_ERROR);
    EXPECT_EQ(indicesOf(source), (std::vector<uint32_t>{0, 1, 0, 2, 3, 1}));
    EXPECT_EQ(floatsOf(source->getStream(0)), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(floatsOf(source->getStream(1)), (std::vector<float>{5, 6, 7, 8}));
}

TEST_F(UniqueFixture, IndexWidthFollowsTheDistinctCount)
{
    // Both sides of each limit are tried. The width goes by the vertex count and not by the
    // largest index: 256 vertices have indices up to 255 and still get ushort. The indices are
    // ascending and distinct, so the sorting of points leaves them as they were.
    for (const uint32_t n : {255u, 256u, 65535u, 65536u}) {
        SCOPED_TRACE(n);
        std::vector<float> values(n);
        std::vector<uint32_t> indices(n);
        for (uint32_t i = 0; i < n; ++i) {
            values[i] = static_cast<float>(i);
            indices[i] = i;
        }
        PRenderDataSource* source = makeSource({values}, kPrimitivePoints, indices);
        ASSERT_EQ(makeRenderDataSourceUnique(source), PE_RESULT_NO_ERROR);
        EXPECT_STREQ(source->getIndexSource()->getIndexType()->getName(),
                     n < 256 ? "uchar" : n < 65536 ? "ushort" : "uint");
        EXPECT_EQ(indicesOf(source), indices);
    }
}

TEST_F(UniqueFixture, UnsuitableSourcesAreRefusedOrLeftAlone)
{
    // Streams of 3 and 2 elements do not describe the same vertices. The call still reports
    // success, but the equal first two vertices stay apart and the indices stay uint.
    PRenderDataSource* uneven = makeSource({{1, 1, 2}, {1, 1}}, kPrimitiveLines, {0, 1});
    EXPECT_EQ(makeRenderDataSourceUnique(uneven), PE_RESULT_NO_ERROR);
    EXPECT_EQ(uneven->getStream(0)->getElementCount(), 3u);
    EXPECT_STREQ(uneven->getIndexSource()->getIndexType()->getName(), "uint");

    PRenderDataSource* unindexed = makeSource({{1, 1}}, kPrimitiveLines, {0, 1});
    unindexed->setIndexSource(nullptr);
    EXPECT_EQ(makeRenderDataSourceUnique(unindexed), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(makeRenderDataSourceUnique(nullptr), PE_RESULT_INVALID_ARGUMENT);

    // Allocated packets make the call fail, and the two equal vertices must still both be there
    // afterwards.
    PRenderDataSource* packets = makeSource({{1, 1}}, kPrimitiveLines, {0, 1});
    ASSERT_EQ(packets->allocatePackets(1, 1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(makeRenderDataSourceUnique(packets), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(packets->getStream(0)->getElementCount(), 2u);
}

} // namespace
} // namespace ColladaTest
