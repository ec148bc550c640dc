/*
 * Exercises data blocks, which describe a run of bytes as typed streams with an offset and a
 * stride. The tests build blocks in a database, derive or set the stream layout, and then check
 * the resulting sizes, the error results, the saved bytes and the cloned contents. Byte order is
 * covered twice: once through a save and load in both file forms, and once by comparing
 * swapStreamBytes with a simple reference routine. Streams have to exist before a type or a layout
 * can be set on them, so the tests that build layouts by hand set the count first.
 */
#include "RenderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;

class PDataBlockTest : public RenderTest::RenderFixture
{
protected:
    // Creates the block in the fixture's own database, the same one that tests save as a whole.
    // EXPECT records a failed creation without ending the test, so the caller goes on with
    // whatever pointer it gets.
    PDataBlock* makeBlock(const char* name)
    {
        PDataBlock* block = nullptr;
        EXPECT_EQ(database->createObject(name, block), PE_RESULT_NO_ERROR);
        return block;
    }
};

// One row of the layout table. The offsets run parallel to the types, while the single stride
// holds for the whole block because the streams are interleaved.
struct LayoutCase
{
    const char* name;
    uint32_t elements;
    std::vector<PDataBlockStreamType> types;
    std::vector<uint32_t> offsets;
    uint32_t stride;
    uint32_t size;
};

TEST_F(PDataBlockTest, StreamLayoutFromTypes)
{
    // Offsets are running sums of the type sizes, and the stride is their total. In the first row
    // float3 takes 12 bytes and float2 takes 8, so the second stream starts at 12, the stride is
    // 20 and 100 elements need 2000 bytes. In the mixed row 4 + 4 + 64 gives 72, and three
    // elements give 216.
    const LayoutCase kCases[] = {
        {"position and texture", 100, {{kDataTypeFloat3, &PRenderType::vertex}, {kDataTypeFloat2, &PRenderType::st}}, {0, 12}, 20, 2000},
        {"one byte stream", 7, {{kDataTypeUchar, &PRenderType::color}}, {0}, 1, 7},
        {"mixed", 3,
         {{kDataTypeUchar4, &PRenderType::color}, {kDataTypeHalf2, &PRenderType::st}, {kDataTypeFloat4x4, &PRenderType::null}},
         {0, 4, 8}, 72, 216},
        {"no elements", 0, {{kDataTypeFloat4, &PRenderType::vertex}}, {0}, 16, 0},
    };
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PDataBlock* block = makeBlock(c.name);
        ASSERT_EQ(block->setStreamsFromTypes(c.elements, static_cast<uint32_t>(c.types.size()), c.types.data()),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(block->getStreamCount(), c.types.size());
        for (uint32_t i = 0; i < block->getStreamCount(); ++i) {
            EXPECT_EQ(block->getStream(i)->offset, c.offsets[i]);
            EXPECT_EQ(block->getStream(i)->stride, c.stride);
            // Render types are compared by address, so the block has to keep the very pointer it
            // was given.
            EXPECT_EQ(block->getStream(i)->renderType, c.types[i].renderType);
        }
        EXPECT_EQ(block->getSize(), c.size);
        EXPECT_EQ(block->getElementCount(), c.elements);
        // This also runs for the row with no elements: a block of size 0 must still hand out a
        // pointer that is not null.
        EXPECT_NE(block->getData(), nullptr);
    }
}

TEST_F(PDataBlockTest, DefinitionErrors)
{
    // The block stays without streams through the refused calls below, which is why index 0 is
    // still out of range after them.
    PDataBlock* block = makeBlock("block");
    const PDataBlockStreamType unknown[] = {{kDataTypeNotFound, &PRenderType::vertex}};
    const PDataBlockStreamType unnamed[] = {{kDataTypeFloat, nullptr}};
    EXPECT_EQ(block->setStreamsFromTypes(1, 1, nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(block->setStreamsFromTypes(1, 1, unknown), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(block->setStreamsFromTypes(1, 1, unnamed), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(block->setStreams(1, 1, nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    // More than 4 GiB of data cannot be described by the 32-bit size.
    EXPECT_EQ(block->initSingleStream(0x20000000u, getRenderDataType(kDataTypeFloat4), &PRenderType::vertex),
              PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(block->setStreamRenderType(0, &PRenderType::normal), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(block->getStream(0), nullptr);

    ASSERT_EQ(block->setStreamCount(2), PE_RESULT_NO_ERROR);
    // Kept to show that asking for the count already in place does not rebuild the streams, so a
    // pointer obtained earlier still matches.
    const PDataBlockStream* before = block->getStream(0);
    // A new stream refers to the null render type and the null data type, which are real objects.
    // Code may therefore call methods on dataType before a type has been set.
    EXPECT_EQ(block->getStream(1)->renderType, &PRenderType::null);
    EXPECT_EQ(block->getStream(1)->dataType->getId(), uint32_t{kDataTypeNull});
    EXPECT_EQ(block->setStreamCount(2), PE_RESULT_NO_ERROR);
    EXPECT_EQ(block->getStream(0), before);
    EXPECT_EQ(block->setStreamCount(0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(block->getStreamCount(), 0u);
}

// Files hold multi-byte components most significant byte first, in both forms; memory keeps the
// machine's order after a load.
TEST_F(PDataBlockTest, ComponentByteOrderInFilesOfBothForms)
{
    // Pairs the bytes of one element in memory with the bytes expected in the file. The rows
    // describe a little-endian machine, where the two differ for components of more than one byte.
    struct OrderCase
    {
        uint32_t typeId;
        std::vector<uint8_t> memory;
        std::vector<uint8_t> file;
    };
    // The swap works on components, not on the element as a whole: ushort2 turns 01 02 03 04 into
    // 02 01 04 03, while float, a single component, is fully reversed. The uchar4 row must come
    // through unchanged.
    const OrderCase kCases[] = {
        {kDataTypeUshort2, {0x01, 0x02, 0x03, 0x04}, {0x02, 0x01, 0x04, 0x03}},
        {kDataTypeFloat, {0x11, 0x22, 0x33, 0x44}, {0x44, 0x33, 0x22, 0x11}},
        {kDataTypeUchar4, {0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04}},
        {kDataTypeHalf, {0xAB, 0xCD}, {0xCD, 0xAB}},
    };
    int n = 0;
    for (const OrderCase& c : kCases) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message() << getRenderDataType(c.typeId)->getName() << (binary ? " binary" : " XML"));
            // The counter advances only in the second name, so a pair shares its number, such as
            // order0 and orderCopy0, and the eight runs do not reuse a name.
            PDatabase* source = makeDatabase(("order" + std::to_string(n)).c_str());
            PDatabase* copy = makeDatabase(("orderCopy" + std::to_string(n++)).c_str());
            PDataBlock* block = nullptr;
            ASSERT_EQ(source->createObject("block", block), PE_RESULT_NO_ERROR);
            ASSERT_EQ(block->initSingleStream(1, getRenderDataType(c.typeId), &PRenderType::st), PE_RESULT_NO_ERROR);
            std::memcpy(block->getData(), c.memory.data(), c.memory.size());
            const std::vector<uint8_t> bytes = RenderTest::save(source, binary);
            // A writer that swaps the block in place has to swap it back, so the live bytes are
            // compared again after the save.
            EXPECT_EQ(std::memcmp(block->getData(), c.memory.data(), c.memory.size()), 0) << "save left memory swapped";
            if (binary) {
                // The bytes may turn up anywhere in the file, which keeps the check independent of
                // the binary form's layout.
                EXPECT_NE(std::search(bytes.begin(), bytes.end(), c.file.begin(), c.file.end()), bytes.end());
            } else {
                std::string values;
                // The XML form writes bytes as hexadecimal numbers.
                for (uint8_t b : c.file) {
                    // Room for two hexadecimal digits, the space and the terminator. The format
                    // does not pad, so 0x01 becomes "1 " and 0xAB becomes "ab ".
                    char text[4];
                    std::snprintf(text, sizeof(text), "%x ", b);
                    values += text;
                }
                EXPECT_NE(RenderTest::textOf(bytes).find(values), std::string::npos) << RenderTest::textOf(bytes);
            }
            // Loading into a second database makes sure that the block found by name below comes
            // from the file and is not the one that was saved.
            ASSERT_EQ(RenderTest::load(copy, bytes), PE_RESULT_NO_ERROR);
            auto* loaded = static_cast<PDataBlock*>(copy->findObject("block"));
            ASSERT_NE(loaded, nullptr);
            // Building the vector from getSize compares the length as well as the contents.
            EXPECT_EQ(std::vector<uint8_t>(loaded->getData(), loaded->getData() + loaded->getSize()), c.memory);
        }
    }
}

// The plain order change, component by component, that swapStreamBytes must match.
void swapLikeTheFileSays(const PDataBlock& block, std::vector<uint8_t>& bytes)
{
    // Walks the streams in index order and reverses bytes in place. Where two streams overlap, the
    // later one works on bytes the earlier one has already swapped.
    for (uint32_t i = 0; i < block.getStreamCount(); ++i) {
        const PDataBlockStream* stream = block.getStream(i);
        const uint32_t componentSize = stream->dataType->getComponentSize();
        // Single bytes have no order to change, and only widths of two and four are swapped here.
        if (componentSize != 2 && componentSize != 4) {
            continue;
        }
        for (uint32_t e = 0; e < block.getElementCount(); ++e) {
            for (uint32_t c = 0; c < stream->dataType->getComponentCount(); ++c) {
                // With the half3 stream at offset 90 and stride 6, component 1 of element 2 starts
                // at 90 + 12 + 2 = 104.
                uint8_t* component = bytes.data() + stream->offset + e * stream->stride + c * componentSize;
                std::reverse(component, component + componentSize);
            }
        }
    }
}

// Interleaved elements with streams of one to sixteen components, streams one after another, and a
// stream laid over another (its bytes swap twice).
TEST_F(PDataBlockTest, StreamBytesSwapAsComponentByComponent)
{
    struct Layout
    {
        uint32_t typeId;
        uint32_t stride;
        uint32_t offset;
    };
    struct Case
    {
        const char* name;
        uint32_t elements;
        std::vector<Layout> streams;
    };
    // The rows differ in how streams share the bytes. In the matrix row the last stream ends at
    // 114 of a 120-byte stride, leaving six bytes of padding that must not change. In the row of
    // consecutive streams, nine float2 values fill 72 bytes, so the next stream starts there.
    const Case cases[] = {
        {"interleaved vertex",
         7,
         {{kDataTypeFloat3, 36, 0}, {kDataTypeFloat3, 36, 12}, {kDataTypeHalf2, 36, 24}, {kDataTypeUchar4, 36, 28},
          {kDataTypeUshort2, 36, 32}}},
        {"one to four components and a matrix",
         5,
         {{kDataTypeFloat, 120, 0}, {kDataTypeShort2, 120, 4}, {kDataTypeUint3, 120, 8}, {kDataTypeHalf4, 120, 20},
          {kDataTypeFloat4, 120, 28}, {kDataTypeFloat4x4, 120, 44}, {kDataTypeShort3, 120, 108}}},
        {"streams one after another", 9, {{kDataTypeFloat2, 8, 0}, {kDataTypeUshort, 2, 72}, {kDataTypeHalf3, 6, 90}}},
        {"a stream over another", 4, {{kDataTypeFloat2, 8, 0}, {kDataTypeUint, 8, 4}}},
        {"no elements", 0, {{kDataTypeFloat3, 12, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDataBlock* block = makeBlock(c.name);
        ASSERT_EQ(block->setStreamCount(static_cast<uint32_t>(c.streams.size())), PE_RESULT_NO_ERROR);
        uint32_t size = 0;
        for (uint32_t i = 0; i < c.streams.size(); ++i) {
            const Layout& layout = c.streams[i];
            ASSERT_EQ(block->setStreamDataType(i, getRenderDataType(layout.typeId)), PE_RESULT_NO_ERROR);
            ASSERT_EQ(block->setStreamLayout(i, layout.stride, layout.offset), PE_RESULT_NO_ERROR);
            // With no elements the subtraction below would wrap around in unsigned arithmetic, so
            // the size stays 0.
            if (c.elements != 0) {
                // The last element needs only its type's size, not a full stride. The matrix row
                // ends at 108 + 4 * 120 + 6 = 594 bytes rather than 600, which puts the swap right
                // at the end of the data.
                size = std::max(size, layout.offset + (c.elements - 1) * layout.stride +
                                          getRenderDataType(layout.typeId)->getSize());
            }
        }
        block->setElementCount(c.elements);
        ASSERT_EQ(block->setDataSize(size), PE_RESULT_NO_ERROR);
        ASSERT_TRUE(block->streamsFitData());
        // A byte more than the data, so that even no data has a buffer; it stays as it is.
        std::vector<uint8_t> bytes(size + 1);
        for (uint32_t b = 0; b < bytes.size(); ++b) {
            // Seven shares no factor with 256, so values repeat only after 256 bytes. The bytes
            // within one component therefore differ, and a missed swap shows up.
            bytes[b] = static_cast<uint8_t>(b * 7 + 1);
        }
        std::vector<uint8_t> expected = bytes;
        swapLikeTheFileSays(*block, expected);
        // The block supplies only the layout here; the bytes that change are the caller's.
        // Comparing the whole buffer also covers padding and the spare byte.
        ASSERT_EQ(block->swapStreamBytes(bytes.data()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(bytes, expected);
    }
}

TEST_F(PDataBlockTest, WithoutLocalDataNoBufferIsKeptOrWritten)
{
    PDataBlock* block = makeBlock("block");
    ASSERT_EQ(block->initSingleStream(10, getRenderDataType(kDataTypeFloat3), &PRenderType::vertex), PE_RESULT_NO_ERROR);
    // Giving up local data drops the buffer but not the definition, so the size stays at 10
    // elements of 12 bytes.
    ASSERT_EQ(block->setLocalData(false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(block->getData(), nullptr);
    EXPECT_EQ(block->getSize(), 120u);
    const std::string xml = RenderTest::textOf(RenderTest::save(database, false));
    // The data element must be left out entirely, and the loaded block must then know its size
    // without holding a buffer.
    EXPECT_EQ(xml.find("DATABLOCKDATA"), std::string::npos);
    PDatabase* copy = makeDatabase("copy");
    ASSERT_EQ(RenderTest::load(copy, RenderTest::bytesOf(xml)), PE_RESULT_NO_ERROR);
    auto* loaded = static_cast<PDataBlock*>(copy->findObject("block"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->hasLocalData());
    EXPECT_EQ(loaded->getData(), nullptr);
    EXPECT_EQ(loaded->getSize(), 120u);
}

TEST_F(PDataBlockTest, ProcessBufferOwnedOrBorrowed)
{
    alignas(16) uint8_t memory[64];
    // Memory passed in is used as it is and stays the caller's. This array lives on the stack, so
    // it has to be replaced before the test returns, which the next call does.
    ASSERT_EQ(setProcessBuffer(64, memory), PE_RESULT_NO_ERROR);
    EXPECT_EQ(getProcessBuffer(), memory);
    // A size with a null pointer asks for a buffer allocated on the callee's side, which must be
    // aligned to 128 bytes. A size of zero with null, further down, leaves no buffer.
    ASSERT_EQ(setProcessBuffer(4096, nullptr), PE_RESULT_NO_ERROR);
    EXPECT_NE(getProcessBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(getProcessBuffer()) % 128, 0u);
    EXPECT_EQ(getProcessBufferSize(), 4096u);
    ASSERT_EQ(setProcessBuffer(0, nullptr), PE_RESULT_NO_ERROR);
    EXPECT_EQ(getProcessBuffer(), nullptr);
    EXPECT_EQ(getProcessBufferSize(), 0u);
}

TEST_F(PDataBlockTest, CloneCopiesDefinitionsAndData)
{
    PDataBlock* block = makeBlock("block");
    const PDataBlockStreamType types[] = {{kDataTypeUshort2, &PRenderType::st}, {kDataTypeFloat, &PRenderType::vertex}};
    ASSERT_EQ(block->setStreamsFromTypes(3, 2, types), PE_RESULT_NO_ERROR);
    // Two streams of four bytes give a stride of 8 and a size of 24, so the values run from 0 to
    // 69 without wrapping.
    for (uint32_t i = 0; i < block->getSize(); ++i) {
        block->getData()[i] = static_cast<uint8_t>(i * 3);
    }
    block->setRenderTarget(true);
    PObject* object = nullptr;
    ASSERT_EQ(block->clone(nullptr, object), PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PDataBlock*>(object);
    // The clone must have a buffer of its own. With a shared one the comparison of contents below
    // would pass without proving anything.
    EXPECT_NE(copy->getData(), block->getData());
    EXPECT_EQ(std::memcmp(copy->getData(), block->getData(), block->getSize()), 0);
    EXPECT_EQ(copy->getStream(1)->offset, 4u);
    EXPECT_EQ(copy->getElementCount(), 3u);
    EXPECT_TRUE(copy->isRenderTarget());
}

} // namespace
