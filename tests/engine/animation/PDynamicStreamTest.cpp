/*
 * Checks a set of dynamic streams and the data block behind it, from creation to serialisation. A
 * resize creates the streams and, on request, one block they share; the static calls then give
 * that block its types, sizes and storage, and the streams see the result through it. The order
 * matters: element types must be set before storage is laid out, and the block must exist before
 * either. The last test looks at a single stream and what survives a clone or a save.
 */
#include "animation/PDynamicStream.h"

#include "ModifierTestSupport.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;

using PDynamicStreamTest = AnimationTest::ModifierFixture;

// Resizing to the same count keeps the objects, while a larger count builds new ones, so stream
// pointers held from before a growing resize must be fetched again.
TEST_F(PDynamicStreamTest, GrowingReplacesEveryStreamAndShrinkingKeepsTheRest)
{
    // The owner stands in for the instance that keeps the set.
    PDataBlock* owner = make<PDataBlock>("owner");
    {
        // The inner scope ends the life of the set before the database lookup below, which could
        // not show the clean-up while the set was alive.
        PDynamicStreamArray set;
        ASSERT_EQ(set.resize(owner, 2, true), PE_RESULT_NO_ERROR);
        ASSERT_NE(set.getBlock(), nullptr);
        EXPECT_EQ(set.getBlock()->getOwner(), owner);
        EXPECT_FALSE(set.getBlock()->isAutomaticBind());
        EXPECT_EQ(set.getBlock()->getStreamCount(), 2u);
        PDynamicStream* first = set.getStream(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getDataBlock(), set.getBlock());
        EXPECT_EQ(set.getStream(1)->getSubStream(), 1);
        EXPECT_EQ(first->getOwner(), owner);
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the name differs from stream to stream.
        EXPECT_EQ(std::string(first->getName()).rfind("dynamicStream", 0), 0u);
        // The id marks this object. It tells a kept stream from a replaced one even if the
        // allocator hands out the old address again.
        first->setId(5);

        ASSERT_EQ(set.resize(owner, 2, true), PE_RESULT_NO_ERROR);
        EXPECT_EQ(set.getStream(0), first);
        EXPECT_EQ(first->getId(), 5u);

        // A new object starts with id 0; a kept one would still carry 5.
        ASSERT_EQ(set.resize(owner, 3, true), PE_RESULT_NO_ERROR);
        EXPECT_EQ(set.getStream(0)->getId(), 0u);
        EXPECT_STRNE(set.getStream(0)->getName(), set.getStream(2)->getName());
        EXPECT_EQ(set.getBlock()->getStreamCount(), 3u);
        EXPECT_EQ(set.getStream(2)->getSubStream(), 2);

        // Shrinking must trim the block along with the streams, and a count of 0 empties both but
        // leaves the block itself in place.
        ASSERT_EQ(set.resize(owner, 1, true), PE_RESULT_NO_ERROR);
        EXPECT_EQ(set.getCount(), 1u);
        EXPECT_EQ(set.getBlock()->getStreamCount(), 1u);
        ASSERT_EQ(set.resize(owner, 0, true), PE_RESULT_NO_ERROR);
        EXPECT_EQ(set.getCount(), 0u);
        EXPECT_EQ(set.getBlock()->getStreamCount(), 0u);
    }
    // The set deleted its streams and block with it.
    EXPECT_EQ(database->findObject("dynamicBlock"), nullptr);

    PDynamicStreamArray withoutBlock;
    ASSERT_EQ(withoutBlock.resize(owner, 2, false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(withoutBlock.getBlock(), nullptr);
    EXPECT_EQ(withoutBlock.getStream(1)->getDataBlock(), nullptr);
}

// Follows one block through typing, allocation, a capacity check and a switch to outside memory.
// The stream count is 2, so index 2 is the first one refused.
TEST_F(PDynamicStreamTest, StorageLaysStreamsOutOn128ByteBoundaries)
{
    PDataBlock* owner = make<PDataBlock>("owner");
    PDynamicStreamArray set;
    ASSERT_EQ(set.resize(owner, 2, true), PE_RESULT_NO_ERROR);
    PDataBlock& block = *set.getBlock();
    ASSERT_EQ(PDynamicStreamArray::setStreamDataType(block, 0, getRenderDataType(kDataTypeFloat3)),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(PDynamicStreamArray::setStreamDataType(block, 1, getRenderDataType(kDataTypeUchar4)),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(PDynamicStreamArray::setStreamRenderType(block, 1, &PRenderType::color), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PDynamicStreamArray::setStreamRenderType(block, 2, &PRenderType::color),
              PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(PDynamicStreamArray::setStreamDataType(block, 2, getRenderDataType(kDataTypeFloat)),
              PE_RESULT_OUT_OF_RANGE);

    // Ten Float3 elements take 120 bytes, rounded up to 128, which is where stream 1 starts. Its
    // ten Uchar4 elements take 40 bytes, again rounded to 128, giving 256 in total. The final
    // argument 0 sets no limit here.
    ASSERT_EQ(PDynamicStreamArray::allocateStorage(block, 10, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(block.getStream(0)->offset, 0u);
    EXPECT_EQ(block.getStream(0)->stride, 12u);
    EXPECT_EQ(block.getStream(1)->offset, 128u);
    EXPECT_EQ(block.getStream(1)->stride, 4u);
    EXPECT_EQ(block.getSize(), 256u);
    EXPECT_EQ(block.getElementCount(), 10u);
    EXPECT_TRUE(block.streamsFitData());
    EXPECT_EQ(set.getStream(1)->getRenderType(), &PRenderType::color);

    // A nonzero last argument is the room available: 255 is one byte short and leaves the size as
    // it was, 256 fits exactly.
    EXPECT_EQ(PDynamicStreamArray::allocateStorage(block, 10, 255), PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(block.getSize(), 256u);
    EXPECT_EQ(PDynamicStreamArray::allocateStorage(block, 10, 256), PE_RESULT_NO_ERROR);

    std::vector<uint8_t> frame(256);
    // The block now points into the vector without owning it. The offsets stay, so stream 1 reads
    // at byte 128 of the new memory. The vector is destroyed before the set, which therefore must
    // not free these bytes.
    PDynamicStreamArray::attachExternalStorage(block, frame.data(), 256);
    EXPECT_FALSE(block.ownsData());
    EXPECT_EQ(set.getStream(1)->getData(), frame.data() + 128);
}

// The id is run-time state: a clone and a loaded stream both start at 0, while the link to the
// data block is kept.
TEST_F(PDynamicStreamTest, IdIsNeitherSavedNorCopied)
{
    PDataBlock* block = make<PDataBlock>("block");
    ASSERT_EQ(block->initSingleStream(4, getRenderDataType(kDataTypeFloat3), &PRenderType::vertex),
              PE_RESULT_NO_ERROR);
    PDynamicStream* stream = make<PDynamicStream>("stream");
    ASSERT_EQ(stream->setDataBlock(block, 0, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    stream->setId(7);
    PObject* clone = nullptr;
    ASSERT_EQ(stream->clone(nullptr, clone), PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PDynamicStream*>(clone);
    EXPECT_EQ(copy->getId(), 0u);
    // The clone refers to the same block as its source; the vertex data is not duplicated.
    EXPECT_EQ(copy->getDataBlock(), block);
    const std::vector<uint8_t> bytes = AnimationTest::save(database, false);
    PDatabase* loaded = makeDatabase("loaded");
    ASSERT_EQ(AnimationTest::load(loaded, bytes), PE_RESULT_NO_ERROR);
    auto* back = static_cast<PDynamicStream*>(loaded->findObject("stream"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getType(), &PDynamicStream::classDescriptor);
    EXPECT_EQ(back->getId(), 0u);
    // The count comes from the block, so 4 shows that the link was restored on load as well as the
    // stream.
    EXPECT_EQ(back->getElementCount(), 4u);
}

} // namespace
