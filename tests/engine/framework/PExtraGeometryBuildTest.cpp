/*
 * Exercises the Extra helpers that build render data sources and segment sets, destroy sets, and
 * inspect or rebind single streams. The tests create geometry from a table of stream definitions,
 * then follow the result from set to source to streams, blocks and indices, checking ownership on
 * the way. Failure and destruction are judged by counting the objects of each type in the
 * fixture's database. Those counts need a known starting state, so leftovers from one step would
 * upset the next.
 */
#include "ExtraTestSupport.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "framework/PExtraGeometry.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"

#include <cstring>

namespace {

using namespace Ruviv;
using ExtraTest::countObjects;

// Adds nothing to the shared fixture; it gives the tests below a suite name of their own.
class GeometryBuildTest : public ExtraTest::ExtraFixture
{
};

// Callers pass the number of rows to use next to this table: 1 takes the vertex row alone and 3
// takes all. The array carries no end marker, so that number must not exceed three.
const Extra::StreamDefinition kParticleStreams[] = {
    {kDataTypeFloat3, &PRenderType::vertex},
    {kDataTypeFloat2, &PRenderType::st},
    {kDataTypeFloat4, &PRenderType::color},
};

TEST_F(GeometryBuildTest, DataSourceGetsOneBlockPerStream)
{
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    // The index count of 0 is what makes this source unindexed. It then has no index source, and
    // the primitive is kept on the data source itself.
    PRenderDataSource* source = Extra::createRenderDataSource(database, "quads", 8, 0, kDataTypeUshort,
                                                              kPrimitiveQuads, 3, kParticleStreams, &result);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR);
    EXPECT_STREQ(source->getName(), "quads");
    EXPECT_EQ(source->getIndexSource(), nullptr);
    EXPECT_EQ(source->getPrimitive(), kPrimitiveQuads) << "without indices the source draws the primitive";
    ASSERT_EQ(source->getStreamCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PRenderStream* stream = source->getStream(i);
        ASSERT_NE(stream, nullptr);
        // Each stream is the first and only sub-stream of its block. The stride therefore equals
        // the size of its data type, whereas an interleaved block would give a larger one.
        EXPECT_EQ(stream->getSubStream(), 0);
        EXPECT_EQ(stream->getElementCount(), 8u);
        EXPECT_EQ(stream->getRenderType(), kParticleStreams[i].renderType);
        EXPECT_EQ(stream->getDataType()->getId(), kParticleStreams[i].dataTypeId);
        EXPECT_NE(stream->getData(), nullptr);
        EXPECT_EQ(Extra::getStreamStride(stream), stream->getDataType()->getSize()) << "one stream per block";
        // Compares with all earlier streams, so the three streams are checked in the pairs 1-0,
        // 2-0 and 2-1, and no two may share a block.
        for (uint32_t j = 0; j < i; ++j) {
            EXPECT_NE(source->getStream(j)->getDataBlock(), stream->getDataBlock());
        }
    }
}

TEST_F(GeometryBuildTest, IndexedDataSourceOwnsItsIndexSource)
{
    PRenderDataSource* source = Extra::createRenderDataSource(database, "mesh", 4, 6, kDataTypeUshort,
                                                              kPrimitiveTriangles, 1, kParticleStreams);
    ASSERT_NE(source, nullptr);
    const PRenderIndexSource* indices = source->getIndexSource();
    ASSERT_NE(indices, nullptr);
    // Compares just the 11 characters of "indexSource", so the name may carry a suffix.
    EXPECT_EQ(std::strncmp(indices->getName(), "indexSource", 11), 0);
    EXPECT_EQ(indices->getOwner(), source);
    EXPECT_EQ(indices->getCount(), 6u);
    EXPECT_EQ(indices->getIndexType()->getId(), kDataTypeUshort);
    // With indices the primitive is read from the index source, not from the data source as in the
    // unindexed test.
    EXPECT_EQ(indices->getPrimitive(), kPrimitiveTriangles);
    EXPECT_NE(indices->getIndices(), nullptr);
}

// One refused call: what labels the trace, and definition is the single stream passed. When
// nullDefinitions is set, a null pointer is passed in its place and definition is ignored.
struct BadSourceCase
{
    const char* what;
    const char* name;
    uint32_t elementCount;
    uint32_t indexCount;
    uint32_t indexType;
    Extra::StreamDefinition definition;
    bool nullDefinitions;
    PResult expected;
};

// Each row spoils one argument and keeps the others valid, so the expected code belongs to that
// argument. The two rows about index types ask for 6 indices, because the type matters only when
// there are some: a later test passes 0 for both and gets its set.
const BadSourceCase kBadSources[] = {
    {"null name",
     nullptr,
     4,
     0,
     kDataTypeUshort,
     {kDataTypeFloat3, &PRenderType::vertex},
     false,
     PE_RESULT_NULL_POINTER_ARGUMENT},
    {"null definitions", "s", 4, 0, kDataTypeUshort, {}, true, PE_RESULT_NULL_POINTER_ARGUMENT},
    {"no elements",
     "s",
     0,
     0,
     kDataTypeUshort,
     {kDataTypeFloat3, &PRenderType::vertex},
     false,
     PE_RESULT_INVALID_ARGUMENT},
    {"unknown data type",
     "s",
     4,
     0,
     kDataTypeUshort,
     {kDataTypeNotFound, &PRenderType::vertex},
     false,
     PE_RESULT_INVALID_ARGUMENT},
    {"null render type",
     "s",
     4,
     0,
     kDataTypeUshort,
     {kDataTypeFloat3, nullptr},
     false,
     PE_RESULT_INVALID_ARGUMENT},
    {"float indices",
     "s",
     4,
     6,
     kDataTypeFloat,
     {kDataTypeFloat3, &PRenderType::vertex},
     false,
     PE_RESULT_INVALID_ARGUMENT},
    {"unknown index type",
     "s",
     4,
     6,
     kDataTypeNotFound,
     {kDataTypeFloat3, &PRenderType::vertex},
     false,
     PE_RESULT_INVALID_ARGUMENT},
};

TEST_F(GeometryBuildTest, RefusedDefinitionsLeaveNothingBehind)
{
    for (const BadSourceCase& c : kBadSources) {
        SCOPED_TRACE(c.what);
        // Starts as success, so the expected error can only come from the call.
        PResult result = PE_RESULT_NO_ERROR;
        EXPECT_EQ(Extra::createRenderDataSource(database, c.name, c.elementCount, c.indexCount, c.indexType,
                                                kPrimitiveTriangles, 1,
                                                c.nullDefinitions ? nullptr : &c.definition, &result),
                  nullptr);
        EXPECT_EQ(result, c.expected);
        // The set is created under a fixed name, so the row with the null name would have nothing
        // wrong with it here and is skipped.
        if (c.name != nullptr) {
            PResult setResult = PE_RESULT_NO_ERROR;
            EXPECT_EQ(Extra::createSegmentSet(database, "set", c.elementCount, c.indexCount, c.indexType,
                                              kPrimitiveTriangles, 1,
                                              c.nullDefinitions ? nullptr : &c.definition, &setResult),
                      nullptr);
            EXPECT_EQ(setResult, c.expected);
        }
        // Counted after every row because all rows use the same database: a leftover shows up
        // under the row that caused it. Zero in all five types means that a refusal leaves no
        // half-built parts.
        EXPECT_EQ(countObjects<PRenderDataSource>(database), 0u);
        EXPECT_EQ(countObjects<PRenderIndexSource>(database), 0u);
        EXPECT_EQ(countObjects<PDataBlock>(database), 0u);
        EXPECT_EQ(countObjects<PRenderStream>(database), 0u);
        EXPECT_EQ(countObjects<PSegmentSet>(database), 0u);
    }
}

TEST_F(GeometryBuildTest, NameTakenRefusesTheSource)
{
    // The name is held by an object of another type. Names are thus unique within the database
    // across types, not per type.
    make<PRenderStream>("taken");
    PResult result = PE_RESULT_NO_ERROR;
    EXPECT_EQ(Extra::createRenderDataSource(database, "taken", 4, 6, kDataTypeUshort, kPrimitiveTriangles, 1,
                                            kParticleStreams, &result),
              nullptr);
    // A name clash surfaces as the out-of-memory code, so callers cannot tell it from a real
    // shortage by the result alone.
    EXPECT_EQ(result, PE_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(countObjects<PRenderIndexSource>(database), 0u) << "the index source made first is deleted";
    EXPECT_EQ(Extra::createSegmentSet(database, "taken", 4, 0, kDataTypeUshort, kPrimitiveTriangles, 1,
                                      kParticleStreams, &result),
              nullptr);
    EXPECT_EQ(result, PE_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(countObjects<PRenderDataSource>(database), 0u) << "a set that cannot be made builds nothing";
}

TEST_F(GeometryBuildTest, SegmentSetHoldsOneSource)
{
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    PSegmentSet* set = Extra::createSegmentSet(database, "particles", 16, 24, kDataTypeUshort,
                                               kPrimitiveTriangles, 3, kParticleStreams, &result);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->getSegmentCount(), 1u);
    PRenderDataSource* source = set->getRenderDataSource(0);
    ASSERT_NE(source, nullptr);
    // Compares only the 6 characters of "source", again leaving room for a suffix. The set owns
    // this source, as the next check shows.
    EXPECT_EQ(std::strncmp(source->getName(), "source", 6), 0);
    EXPECT_EQ(source->getOwner(), set);
    EXPECT_EQ(source->getStreamCount(), 3u);
    EXPECT_EQ(source->getIndexSource()->getCount(), 24u);
}

TEST_F(GeometryBuildTest, DestroyingASetDeletesItsBlocks)
{
    PSegmentSet* separate =
        Extra::createSegmentSet(database, "separate", 4, 0, 0, kPrimitivePoints, 3, kParticleStreams);
    ASSERT_NE(separate, nullptr);
    // Three streams with a block each give three blocks. Confirming this first gives the zero
    // after the destruction its meaning.
    EXPECT_EQ(countObjects<PDataBlock>(database), 3u);
    Extra::destroySegmentSet(separate);
    EXPECT_EQ(countObjects<PDataBlock>(database), 0u);
    EXPECT_EQ(countObjects<PRenderStream>(database), 0u);
    EXPECT_EQ(countObjects<PRenderDataSource>(database), 0u);
    EXPECT_EQ(database->findObject("separate"), nullptr);

    // Two sources whose three streams share one interleaved block: the block goes once.
    auto* shared = make<PSegmentSet>("shared");
    // Of the three slots only 0 and 2 are filled below, so the destruction also has to cope with
    // an unset slot in the middle.
    ASSERT_EQ(shared->setSegmentCount(3), PE_RESULT_NO_ERROR);
    PRenderDataSource* first = makeSource("first", {&PRenderType::vertex, &PRenderType::normal}, 4);
    PRenderDataSource* second = make<PRenderDataSource>("second");
    ASSERT_EQ(second->resizeStreams(1, false), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setStream(0, make<PRenderStream>("secondStream")), PE_RESULT_NO_ERROR);
    // Binds the stream to sub-stream 1, the normals, of the block that already serves both streams
    // of the first source. One block is now reached from two sources, which is the case where
    // deleting per stream would hit it more than once.
    ASSERT_EQ(
        second->getStream(0)->setDataBlock(first->getStream(0)->getDataBlock(), 1, getDefaultLinkHandler()),
        PE_RESULT_NO_ERROR);
    addIndices(first, "firstIndices", {0, 1, 2});
    ASSERT_EQ(shared->setRenderDataSource(0, first), PE_RESULT_NO_ERROR);
    ASSERT_EQ(shared->setRenderDataSource(2, second), PE_RESULT_NO_ERROR);
    EXPECT_EQ(countObjects<PDataBlock>(database), 1u);
    Extra::destroySegmentSet(shared);
    EXPECT_EQ(countObjects<PDataBlock>(database), 0u);
    EXPECT_EQ(countObjects<PRenderIndexSource>(database), 0u);
    EXPECT_EQ(countObjects<PRenderDataSource>(database), 0u);
    // A null set is accepted; the call passes by returning.
    Extra::destroySegmentSet(nullptr);
}

TEST_F(GeometryBuildTest, SubStreamSetterChecksTheBlock)
{
    // The helper places both render types in one interleaved block, with vertex as sub-stream 0
    // and normal as sub-stream 1.
    PRenderDataSource* source = makeSource("pair", {&PRenderType::vertex, &PRenderType::normal}, 4);
    PRenderStream* stream = source->getStream(0);
    // Moving the stream within its block also changes its render type, as the next check shows.
    EXPECT_EQ(Extra::setStreamSubStream(stream, 1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(stream->getRenderType(), &PRenderType::normal);
    // The block has two sub-streams, so 0 and 1 are valid and 2 is the first index out of range.
    EXPECT_EQ(Extra::setStreamSubStream(stream, 2), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(Extra::setStreamSubStream(stream, -1), PE_RESULT_NO_ERROR) << "negative indices detach";
    // Once detached, the stream has no block to describe, and its stride is reported as 0 rather
    // than as an error.
    EXPECT_EQ(Extra::getStreamBlockDescription(stream), nullptr);
    EXPECT_EQ(Extra::getStreamStride(stream), 0u);
    auto* loose = make<PRenderStream>("loose");
    // This stream never had a block, so even index 0 is refused, and with a different code from an
    // index beyond the end.
    EXPECT_EQ(Extra::setStreamSubStream(loose, 0), PE_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(Extra::getStreamBlockDescription(loose), nullptr);
    EXPECT_EQ(Extra::setStreamSubStream(nullptr, 0), PE_RESULT_NULL_POINTER_ARGUMENT);
}

} // namespace
