/*
 * Checks how render data sources hold streams, how streams look into data blocks, and how packets,
 * indices and segment sets attach to them. Ownership is the common thread: a source takes streams
 * and an index source, and a segment set takes sources, with a second owner being refused. Data
 * blocks behave differently, since several streams can refer to one block. The tests build their
 * objects in the fixture's database, which lets them look up by name whether an object has been
 * deleted.
 */
#include "RenderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"

#include <gtest/gtest.h>

namespace {

using namespace Ruviv;

class PRenderDataSourceTest : public RenderTest::RenderFixture
{
protected:
    // The type is given explicitly at the call, and createObject receives a pointer of that type,
    // so one helper serves sources, streams, blocks and sets.
    template <typename T> T* make(const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR);
        return object;
    }
};

TEST_F(PRenderDataSourceTest, StreamOutsideItsBlockReportsNull)
{
    PDataBlock* block = make<PDataBlock>("block");
    ASSERT_EQ(block->initSingleStream(4, getRenderDataType(kDataTypeFloat3), &PRenderType::normal), PE_RESULT_NO_ERROR);
    PRenderStream* stream = make<PRenderStream>("stream");
    EXPECT_EQ(stream->getRenderType(), &PRenderType::null);
    // The block has one stream, so only sub-stream 0 exists. Setting another index still succeeds;
    // the mismatch shows only in the getters, which fall back to the null types and a null data
    // pointer.
    for (int32_t subStream : {-1, 1, 7}) {
        SCOPED_TRACE(subStream);
        ASSERT_EQ(stream->setDataBlock(block, subStream, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(stream->getRenderType(), &PRenderType::null);
        EXPECT_EQ(stream->getDataType()->getId(), uint32_t{kDataTypeNull});
        EXPECT_EQ(stream->getData(), nullptr);
    }
    ASSERT_EQ(stream->setDataBlock(block, 0, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(stream->getRenderType(), &PRenderType::normal);
    // The only stream starts at offset 0, so its data pointer equals the block's.
    EXPECT_EQ(stream->getData(), block->getData());
    EXPECT_EQ(stream->getElementCount(), 4u);
}

TEST_F(PRenderDataSourceTest, StreamCountWithKeepCreatesAndDeletesOnlyTheDifference)
{
    PRenderDataSource* source = make<PRenderDataSource>("source");
    ASSERT_EQ(source->setStreamCount(2, false), PE_RESULT_NO_ERROR);
    // Held across the changes of count, to show that streams which are kept remain the same
    // objects.
    PRenderStream* first = source->getStream(0);
    ASSERT_EQ(source->setStreamCount(3, true), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getStream(0), first);
    PRenderStream* added = source->getStream(2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getOwner(), source);
    EXPECT_EQ(added->getSubStream(), 0);
    // A stream added by count gets a single-stream block of its own rather than a further stream
    // in its neighbour's block.
    EXPECT_NE(added->getDataBlock(), source->getStream(1)->getDataBlock());
    EXPECT_EQ(added->getDataBlock()->getStreamCount(), 1u);

    const char* secondName = source->getStream(1)->getName();
    // The name is copied because the shrink below deletes the stream it belongs to, and the
    // pointer could not be used after that.
    const std::string kept = secondName;
    ASSERT_EQ(source->setStreamCount(1, true), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getStreamCount(), 1u);
    EXPECT_EQ(source->getStream(0), first);
    EXPECT_EQ(database->findObject(kept.c_str()), nullptr);
}

TEST_F(PRenderDataSourceTest, DeletedStreamLeavesANullEntry)
{
    PRenderDataSource* source = make<PRenderDataSource>("source");
    ASSERT_EQ(source->setStreamCount(2, false), PE_RESULT_NO_ERROR);
    // Deleting a stream directly clears its entry in the source but does not close the gap, so the
    // count stays at 2 and code that walks the streams must expect null.
    delete source->getStream(1);
    EXPECT_EQ(source->getStreamCount(), 2u);
    EXPECT_EQ(source->getStream(1), nullptr);
    PRenderStream* foreign = make<PRenderStream>("foreign");
    PRenderDataSource* other = make<PRenderDataSource>("other");
    ASSERT_EQ(other->resizeStreams(1, false), PE_RESULT_NO_ERROR);
    ASSERT_EQ(other->setStream(0, foreign), PE_RESULT_NO_ERROR);
    // The stream already belongs to the other source, and taking it over is refused even though
    // entry 1 is empty.
    EXPECT_EQ(source->setStream(1, foreign), PE_RESULT_INVALID_ARGUMENT);
    // The index is checked even when the new entry is null: with two entries, 2 is one past the
    // end.
    EXPECT_EQ(source->setStream(2, nullptr), PE_RESULT_OUT_OF_RANGE);
}

TEST_F(PRenderDataSourceTest, FindStreamByRenderType)
{
    PRenderDataSource* source = make<PRenderDataSource>("source");
    const PDataBlockStreamType types[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                          {kDataTypeFloat3, &PRenderType::normal},
                                          {kDataTypeFloat3, &PRenderType::normal}};
    ASSERT_EQ(source->setInterleavedStreams(3, types, 5), PE_RESULT_NO_ERROR);
    // The search includes the start index: from 2 it returns stream 2. If nothing matches, the
    // result is the stream count, here 3, and a start beyond the end gives the same answer instead
    // of an error.
    const struct
    {
        uint32_t start;
        uint32_t found;
    } kCases[] = {{0, 1}, {2, 2}, {3, 3}, {9, 3}};
    for (const auto& c : kCases) {
        EXPECT_EQ(source->findStream(&PRenderType::normal, c.start), c.found) << c.start;
    }
    // Interleaved streams share one block and differ by sub-stream, which here equals the stream's
    // own index.
    EXPECT_EQ(source->getStream(2)->getSubStream(), 2);
    EXPECT_EQ(source->getStream(0)->getDataBlock(), source->getStream(2)->getDataBlock());
}

TEST_F(PRenderDataSourceTest, BindAllBindsIndicesAndEveryBlock)
{
    RenderTest::RecordingRenderInterface renderInterface;
    PRenderDataSource* source = make<PRenderDataSource>("source");
    ASSERT_EQ(source->setStreamCount(2, false), PE_RESULT_NO_ERROR);
    PRenderIndexSource* indices = make<PRenderIndexSource>("indices");
    ASSERT_EQ(indices->setIndexFormat(getRenderDataType(kDataTypeUshort), 3, kPrimitiveTriangles), PE_RESULT_NO_ERROR);
    source->setIndexSource(indices);
    EXPECT_EQ(indices->getOwner(), source);
    EXPECT_EQ(source->bindAll(renderInterface), PE_RESULT_NO_ERROR);
    // Two streams with a block each plus the index source make three buffers, and unbinding has to
    // release the same number.
    EXPECT_EQ(renderInterface.creates, 3);
    EXPECT_EQ(source->unbindAll(renderInterface), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface.releases, 3);
}

TEST_F(PRenderDataSourceTest, PacketTables)
{
    PRenderDataSource* source = make<PRenderDataSource>("source");
    ASSERT_EQ(source->setStreamCount(2, false), PE_RESULT_NO_ERROR);
    // A table with no packets is refused. The first argument is the number of packets in a list
    // and the second the number of lists, as the index checks below show.
    EXPECT_EQ(source->allocatePackets(0, 1), PE_RESULT_EMPTY_STRING);
    ASSERT_EQ(source->allocatePackets(5, 2), PE_RESULT_NO_ERROR);
    // New tables assign no list to a stream; that takes a separate setStreamPacketList call.
    EXPECT_EQ(source->getStreamPacketList(1), PRenderDataSource::kNoPacketList);
    // The array holds one size for each of the five packets. setPacketList takes no length, so the
    // caller has to provide as many entries as were allocated. The maximum, 9, is in the middle,
    // not at either end.
    const uint32_t sizes[] = {4, 9, 1, 0, 3};
    EXPECT_EQ(source->setPacketList(1, sizes), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getPacketListMaximum(1), 9u);
    EXPECT_EQ(source->setPacketList(2, sizes), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(source->setPacketList(0, nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(source->setPacketListElementCount(0, 6), PE_RESULT_NO_ERROR);
    // One count was given for the list, and the last of its five packets is read to see that the
    // count reaches the end.
    EXPECT_EQ(source->getPacketSizes(0)[4], 6u);
    // The two refusals differ in the argument at fault: list 2 does not exist here, and stream 2
    // does not exist in the next call.
    EXPECT_EQ(source->setStreamPacketList(1, 2), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(source->setStreamPacketList(2, 0), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(source->setStreamPacketList(1, 1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getStreamPacketList(1), 1u);
    // A stream added after the tables were made follows no list and takes none.
    ASSERT_EQ(source->setStreamCount(3, true), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getStreamPacketList(2), PRenderDataSource::kNoPacketList);
    // List 0 does exist, so the refusal concerns the stream: the tables were made when the source
    // had two.
    EXPECT_EQ(source->setStreamPacketList(2, 0), PE_RESULT_OUT_OF_RANGE);
}

TEST_F(PRenderDataSourceTest, CloneCopiesStreamsIndicesAndPackets)
{
    PRenderDataSource* source = make<PRenderDataSource>("source");
    ASSERT_EQ(source->setStreamCount(2, false), PE_RESULT_NO_ERROR);
    PRenderIndexSource* indices = make<PRenderIndexSource>("indices");
    ASSERT_EQ(indices->setIndexFormat(getRenderDataType(kDataTypeUint), 2, kPrimitiveLines), PE_RESULT_NO_ERROR);
    source->setIndexSource(indices);
    // Differs from the lines set on the index source, so the clone's primitive cannot be mistaken
    // for that of its indices.
    source->setPrimitive(kPrimitiveQuads);
    ASSERT_EQ(source->allocatePackets(2, 1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(source->setPacketListElementCount(0, 7), PE_RESULT_NO_ERROR);
    ASSERT_EQ(source->setStreamPacketList(1, 0), PE_RESULT_NO_ERROR);
    PObject* object = nullptr;
    ASSERT_EQ(source->clone(nullptr, object), PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PRenderDataSource*>(object);
    ASSERT_NE(copy->getIndexSource(), nullptr);
    // The index source is duplicated, and its owner must be the clone, not the original.
    EXPECT_NE(copy->getIndexSource(), indices);
    EXPECT_EQ(copy->getIndexSource()->getOwner(), copy);
    EXPECT_EQ(copy->getPrimitive(), uint32_t{kPrimitiveQuads});
    ASSERT_EQ(copy->getStreamCount(), 2u);
    EXPECT_NE(copy->getStream(1), source->getStream(1));
    // The streams are new objects, but they refer to the same data blocks. Changing vertex data
    // through the clone therefore changes it for the original as well.
    EXPECT_EQ(copy->getStream(1)->getDataBlock(), source->getStream(1)->getDataBlock());
    EXPECT_EQ(copy->getPacketSizes(0)[1], 7u);
    EXPECT_EQ(copy->getStreamPacketList(1), 0u);
    EXPECT_EQ(copy->getStreamPacketList(0), PRenderDataSource::kNoPacketList);
}

TEST_F(PRenderDataSourceTest, SegmentSetOwnsItsSources)
{
    PSegmentSet* set = make<PSegmentSet>("set");
    PRenderDataSource* source = make<PRenderDataSource>("source");
    // A new set has no segments, so even index 0 is out of range until a count is set.
    EXPECT_EQ(set->setRenderDataSource(0, source), PE_RESULT_OUT_OF_RANGE);
    ASSERT_EQ(set->setSegmentCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->setRenderDataSource(1, source), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getOwner(), set);
    // The source already sits in segment 1, and an owned source is refused in another segment of
    // the same set too.
    EXPECT_EQ(set->setRenderDataSource(0, source), PE_RESULT_INVALID_ARGUMENT);
    // A source cut off the end stays in the database as a library object of its own.
    ASSERT_EQ(set->setSegmentCount(1), PE_RESULT_NO_ERROR);
    // This differs from shrinking a data source with keep, where the streams cut off are deleted:
    // here only the ownership ends.
    EXPECT_EQ(source->getOwner(), nullptr);
    EXPECT_EQ(database->findObject("source"), source);
}

} // namespace
