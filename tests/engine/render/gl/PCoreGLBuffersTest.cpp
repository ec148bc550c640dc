/*
 * Checks how the GL render interface fills buffer objects and tracks which of them is bound. The
 * fixture's helpers ask GL itself for the contents and size of a buffer, then bind again what the
 * interface believes to be current, so that looking does not upset its cache. Data blocks and
 * index sources reach the device through bind(), while dynamic buffers are created, mapped,
 * written and unmapped, after which a client address is translated into a buffer name and an
 * offset.
 */
#include "GLTestSupport.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/PDataBlock.h"
#include "render/PDynamicIndexSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;
using Binding = PCoreGLRenderInterface::PCoreGLBufferBinding;

using GetBufferSubData = void (*)(GLenum, GLintptr, GLsizeiptr, void*);
using GetBufferParameteriv = void (*)(GLenum, GLenum, GLint*);

class PCoreGLBuffersTest : public GLTest::GLFixture
{
protected:
    // The bytes of a buffer object and its size.
    std::vector<uint8_t> bufferBytes(GLenum target, uint32_t name, size_t count)
    {
        auto getSubData = GLTest::glFunction<GetBufferSubData>("glGetBufferSubData");
        auto bindBuffer = PCoreGLExtensions::get().glBindBuffer;
        // The filler makes bytes that GL did not write stand out in a comparison.
        std::vector<uint8_t> bytes(count, 0xEE);
        bindBuffer(target, name);
        getSubData(target, 0, static_cast<GLsizeiptr>(count), bytes.data());
        // The binding above went straight to GL, past the interface's cache. Without this step a
        // later bind of the cached buffer could be skipped as redundant while GL still has another
        // one bound.
        bindBuffer(target, target == GL_ARRAY_BUFFER ? renderInterface->getCurrentArrayBuffer()
                                                     : renderInterface->getCurrentElementBuffer());
        return bytes;
    }
    GLint bufferSize(GLenum target, uint32_t name)
    {
        auto getParameter = GLTest::glFunction<GetBufferParameteriv>("glGetBufferParameteriv");
        // Stays -1 if the query fails, which no real buffer size can equal.
        GLint size = -1;
        PCoreGLExtensions::get().glBindBuffer(target, name);
        getParameter(target, GL_BUFFER_SIZE, &size);
        PCoreGLExtensions::get().glBindBuffer(target, target == GL_ARRAY_BUFFER
                                                          ? renderInterface->getCurrentArrayBuffer()
                                                          : renderInterface->getCurrentElementBuffer());
        return size;
    }
    // One stream only, so the block's size is elements times the size of the type: 5 elements of
    // three floats make 60 bytes.
    PDataBlock* makeBlock(const char* name, uint32_t elements, uint32_t dataTypeId)
    {
        auto* block = make<PDataBlock>(name);
        EXPECT_EQ(block->initSingleStream(elements, getRenderDataType(dataTypeId), &PRenderType::vertex),
                  PE_RESULT_NO_ERROR);
        return block;
    }
};

TEST_F(PCoreGLBuffersTest, DataBlocksUploadTheirWholeData)
{
    PDataBlock* block = makeBlock("block", 5, kDataTypeFloat3);
    auto* floats = reinterpret_cast<float*>(block->getData());
    // Five elements of three floats are 15 values, which fill the block's 60 bytes completely.
    for (int i = 0; i < 15; ++i) {
        floats[i] = static_cast<float>(i) * 0.5f;
    }
    auto* binding = static_cast<Binding*>(block->bind(*renderInterface));
    ASSERT_NE(binding, nullptr);
    EXPECT_NE(binding->bufferName, 0u);
    // bind() leaves the buffer current in the interface's cache, which the unbind at the end of
    // the test depends on.
    EXPECT_EQ(renderInterface->getCurrentArrayBuffer(), binding->bufferName);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, binding->bufferName), 60);
    std::vector<uint8_t> device = bufferBytes(GL_ARRAY_BUFFER, binding->bufferName, 60);
    EXPECT_EQ(std::memcmp(device.data(), block->getData(), 60), 0);

    // A change is uploaded at the next bind.
    floats[14] = -7.0f;
    // The float was changed through a raw pointer, which the block cannot notice, so it has to be
    // told. The changed value is the last one, bytes 56 to 59, and thus also shows that the upload
    // reaches the end.
    block->markBindingsDirty(true, false);
    // The same binding comes back: the existing buffer is refilled and not replaced by a second
    // one.
    ASSERT_EQ(block->bind(*renderInterface), binding);
    device = bufferBytes(GL_ARRAY_BUFFER, binding->bufferName, 60);
    EXPECT_EQ(std::memcmp(device.data(), block->getData(), 60), 0);

    // Releasing the buffer that is bound binds 0 through the cache.
    block->unbind(*renderInterface);
    EXPECT_EQ(renderInterface->getCurrentArrayBuffer(), 0u);
}

TEST_F(PCoreGLBuffersTest, EightBitIndicesAreWidenedToSixteen)
{
    auto* source = make<PRenderIndexSource>("indices");
    ASSERT_EQ(source->setIndexFormat(getRenderDataType(kDataTypeUchar), 5, kPrimitiveTriangles),
              PE_RESULT_NO_ERROR);
    // 200 and 255 lie above the signed 8-bit range, so they reveal a wrong sign extension: 200
    // would turn into 65480.
    const uint8_t narrow[5] = {0, 1, 2, 200, 255};
    std::memcpy(source->getIndices(), narrow, sizeof narrow);
    auto* binding = static_cast<Binding*>(source->bind(*renderInterface));
    ASSERT_NE(binding, nullptr);
    // Five one-byte indices take ten bytes on the device, two for each.
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, binding->bufferName), 10);
    std::vector<uint8_t> device = bufferBytes(GL_ELEMENT_ARRAY_BUFFER, binding->bufferName, 10);
    uint16_t wide[5];
    std::memcpy(wide, device.data(), sizeof wide);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(wide[i], narrow[i]) << i;
    }
}

TEST_F(PCoreGLBuffersTest, AnUpdateWithoutTheSizeBitOnlyRewritesTheIndices)
{
    auto* source = make<PRenderIndexSource>("indices");
    ASSERT_EQ(source->setIndexFormat(getRenderDataType(kDataTypeUshort), 4, kPrimitiveTriangles),
              PE_RESULT_NO_ERROR);
    const uint16_t first[4] = {1, 2, 3, 4};
    std::memcpy(source->getIndices(), first, sizeof first);
    auto* binding = static_cast<Binding*>(source->bind(*renderInterface));
    ASSERT_NE(binding, nullptr);
    // Every value differs from the one it replaces, so a stale index would fail the comparison.
    const uint16_t second[4] = {9, 8, 7, 6};
    std::memcpy(source->getIndices(), second, sizeof second);
    // Called directly with the data bit alone instead of through another bind. The buffer keeps
    // its 4 x 2 = 8 bytes and only the contents change.
    renderInterface->updateIndexSourceData(source, binding, PRenderInterfaceBound::kDirtyData);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, binding->bufferName), 8);
    std::vector<uint8_t> device = bufferBytes(GL_ELEMENT_ARRAY_BUFFER, binding->bufferName, 8);
    EXPECT_EQ(std::memcmp(device.data(), second, 8), 0);
}

TEST_F(PCoreGLBuffersTest, DynamicIndexSourcesNeverGetABuffer)
{
    auto* source = make<PDynamicIndexSource>("dynamic");
    EXPECT_EQ(renderInterface->getBufferBinding(source), nullptr);
    auto* block = makeBlock("block", 2, kDataTypeFloat);
    // Has to come before the first getBufferBinding, which could otherwise create the binding
    // whose absence is checked next.
    block->setAutomaticBind(false);
    // Without automatic bind only an existing binding counts.
    EXPECT_EQ(renderInterface->getBufferBinding(block), nullptr);
    // An explicit bind still works with automatic binding off, and from then on the lookup returns
    // the handle the block stores.
    ASSERT_NE(block->bind(*renderInterface), nullptr);
    EXPECT_EQ(renderInterface->getBufferBinding(block), block->getFirstBinding().handle);
}

// The vertex input is in bytes while the two index inputs are counts; all expected values are
// bytes. The region is the part of the index buffer set aside for 16-bit indices.
struct DynamicSizeCase
{
    const char* name;
    uint32_t vertexBytes, indices16, indices32;
    uint32_t expectedVertex, expectedIndex, expectedRegion;
};

TEST_F(PCoreGLBuffersTest, DynamicBufferSizes)
{
    // The 16-bit part is rounded up to a multiple of 128 bytes: 64 indices are exactly 128, while
    // 65 need 130 and get 256. The index total adds four bytes for each 32-bit index and, if there
    // are indices at all, 16 more. One 16-bit and ten 32-bit indices thus make 128 + 40 + 16 =
    // 184.
    const DynamicSizeCase kCases[] = {
        {"vertices only", 4096, 0, 0, 4096, 0, 0},
        {"one 16-bit index", 4096, 1, 0, 4096, 144, 128},
        {"64 16-bit indices fill a region", 4096, 64, 0, 4096, 144, 128},
        {"65 16-bit indices take two", 4096, 65, 0, 4096, 272, 256},
        {"32-bit indices after the region", 4096, 1, 10, 4096, 184, 128},
        {"only 32-bit indices", 4096, 0, 4, 4096, 32, 0},
        {"everything off", 0, 0, 0, 0, 0, 0},
    };
    for (const DynamicSizeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases run on one interface without a reset, so each call has to replace the sizes of
        // the previous one, down to zero in the last case.
        ASSERT_EQ(renderInterface->createDynamicBuffers(c.vertexBytes, c.indices16, c.indices32),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(renderInterface->getDynamicVertexBytes(), c.expectedVertex);
        EXPECT_EQ(renderInterface->getDynamicIndexBytes(), c.expectedIndex);
        EXPECT_EQ(renderInterface->getDynamic16BitRegionBytes(), c.expectedRegion);
    }
}

TEST_F(PCoreGLBuffersTest, DynamicRegionsAndPointerTranslation)
{
    // Ten 16-bit indices need 20 bytes and get a region of 128, which is why the 32-bit indices
    // are expected 128 bytes after the 16-bit ones below.
    ASSERT_EQ(renderInterface->createDynamicBuffers(256, 10, 4), PE_RESULT_NO_ERROR);
    void* vertices[2] = {};
    uint16_t* indices16[2] = {};
    uint32_t* indices32[2] = {};
    for (uint32_t set = 0; set < 2; ++set) {
        renderInterface->mapDynamicBuffers(set, &vertices[set], &indices16[set], &indices32[set]);
        ASSERT_NE(vertices[set], nullptr);
        ASSERT_NE(indices16[set], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(indices16[set]) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(indices32[set]) - reinterpret_cast<uint8_t*>(indices16[set]),
                  128);
        // Set 0 is filled with 0x10 and set 1 with 0x11, and the 32-bit indices also differ by
        // set, so a later read-back tells which buffer it came from.
        std::memset(vertices[set], 0x10 + static_cast<int>(set), 256);
        for (int i = 0; i < 4; ++i) {
            indices32[set][i] = 1000u + static_cast<uint32_t>(i) + set;
        }
        // After this the stored addresses serve only as keys for the lookups and must not be
        // written through any more.
        ASSERT_EQ(renderInterface->unmapDynamicBuffers(set), PE_RESULT_NO_ERROR);
    }
    struct PointerCase
    {
        const char* name;
        const void* pointer;
        bool vertex;
        bool translated;
        uintptr_t offset;
        int set;
    };
    // The cases probe both ends of the 256-byte range: offset 255 still belongs to the buffer, 256
    // does not. The address of the table itself stands for a pointer that lies in no dynamic
    // buffer.
    const PointerCase kCases[] = {
        {"start of set 0", vertices[0], true, true, 0, 0},
        {"inside set 1", static_cast<uint8_t*>(vertices[1]) + 100, true, true, 100, 1},
        {"last byte", static_cast<uint8_t*>(vertices[0]) + 255, true, true, 255, 0},
        {"just past the end", static_cast<uint8_t*>(vertices[0]) + 256, true, false, 0, 0},
        {"not a dynamic pointer", &kCases, true, false, 0, 0},
    };
    uint32_t vertexNames[2] = {};
    uint32_t indexNames[2] = {};
    for (int set = 0; set < 2; ++set) {
        // The lookup overwrites the pointer it is given with an offset, so it works on a copy and
        // the original address stays available.
        const void* pointer = vertices[set];
        ASSERT_TRUE(renderInterface->findDynamicVertexBuffer(pointer, vertexNames[set]));
        pointer = indices16[set];
        ASSERT_TRUE(renderInterface->findDynamicIndexBuffer(pointer, indexNames[set]));
    }
    // Each set has a buffer of its own; with a shared one, the set expected in each case could not
    // be told from the name.
    EXPECT_NE(vertexNames[0], vertexNames[1]);
    for (const PointerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const void* pointer = c.pointer;
        uint32_t name = 0;
        const bool found = c.vertex ? renderInterface->findDynamicVertexBuffer(pointer, name)
                                    : renderInterface->findDynamicIndexBuffer(pointer, name);
        EXPECT_EQ(found, c.translated);
        if (c.translated) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), c.offset);
            EXPECT_EQ(name, c.vertex ? vertexNames[c.set] : indexNames[c.set]);
        } else {
            // A failed lookup must leave both the pointer and the name as they were, so a caller
            // can go on using the client address.
            EXPECT_EQ(pointer, c.pointer);
            EXPECT_EQ(name, 0u);
        }
    }
    // What was written through the mapping is the device copy.
    std::vector<uint8_t> device = bufferBytes(GL_ARRAY_BUFFER, vertexNames[1], 256);
    EXPECT_EQ(device[0], 0x11);
    EXPECT_EQ(device[255], 0x11);
    // A translated index pointer is an offset into the buffer that GL reads the same indices at.
    const void* translated = indices32[1];
    uint32_t name = 0;
    ASSERT_TRUE(renderInterface->findDynamicIndexBuffer(translated, name));
    const auto offset = reinterpret_cast<uintptr_t>(translated);
    device = bufferBytes(GL_ELEMENT_ARRAY_BUFFER, name, 144);
    // Guards the copy below: the four indices take 16 bytes, so with 144 bytes read the offset may
    // be 128 at most.
    ASSERT_LE(offset + 16, device.size());
    uint32_t stored[4];
    std::memcpy(stored, device.data() + offset, sizeof stored);
    // Set 1 stored 1000 + i + 1, hence 1001 for the first index and 1004 for the fourth.
    EXPECT_EQ(stored[0], 1001u);
    EXPECT_EQ(stored[3], 1004u);

    // The pointers start out non-null so that the nulls checked below must come from the call.
    // Only sets 0 and 1 exist, so 2 is the first index out of range.
    void* vertex = reinterpret_cast<void*>(1);
    uint16_t* i16 = reinterpret_cast<uint16_t*>(1);
    uint32_t* i32 = reinterpret_cast<uint32_t*>(1);
    renderInterface->mapDynamicBuffers(2, &vertex, &i16, &i32);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(i16, nullptr);
    EXPECT_EQ(i32, nullptr);
    EXPECT_EQ(renderInterface->unmapDynamicBuffers(2), PE_RESULT_OUT_OF_RANGE);
}

TEST_F(PCoreGLBuffersTest, MappedDataBlocksWriteTheDeviceCopy)
{
    PDataBlock* block = makeBlock("block", 4, kDataTypeUint);
    auto* mapped = static_cast<uint32_t*>(renderInterface->mapDataBlock(block));
    ASSERT_NE(mapped, nullptr);
    for (uint32_t i = 0; i < 4; ++i) {
        mapped[i] = 0xA0B0C0D0u + i;
    }
    renderInterface->unmapDataBlock(block);
    // This bind follows a write that went to the device alone. It must not upload the block's
    // client data over it, or the words read back would be different.
    auto* binding = static_cast<Binding*>(block->bind(*renderInterface));
    std::vector<uint8_t> device = bufferBytes(GL_ARRAY_BUFFER, binding->bufferName, 16);
    uint32_t words[4];
    std::memcpy(words, device.data(), sizeof words);
    EXPECT_EQ(words[0], 0xA0B0C0D0u);
    EXPECT_EQ(words[3], 0xA0B0C0D3u);
}

TEST_F(PCoreGLBuffersTest, ClientArraysPointIntoTheBlocksBuffer)
{
    PDataBlock* block = make<PDataBlock>("block");
    // Three floats and four bytes interleave to 16 bytes per element, with the colour 12 bytes in.
    // These are the stride and the pointer that GL is asked for below.
    const PDataBlockStreamType pairs[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                          {kDataTypeUchar4, &PRenderType::color}};
    ASSERT_EQ(block->setStreamsFromTypes(3, 2, pairs), PE_RESULT_NO_ERROR);
    auto* colours = make<PRenderStream>("colours");
    // Index 1 picks the colour, the second stream of the block.
    ASSERT_EQ(colours->setDataBlock(block, 1, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    renderInterface->setColourArray(colours);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    GLint value = 0;
    glGetIntegerv(GL_COLOR_ARRAY_SIZE, &value);
    EXPECT_EQ(value, 4);
    glGetIntegerv(GL_COLOR_ARRAY_TYPE, &value);
    EXPECT_EQ(value, GL_UNSIGNED_BYTE);
    glGetIntegerv(GL_COLOR_ARRAY_STRIDE, &value);
    EXPECT_EQ(value, 16);
    glGetIntegerv(GL_COLOR_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<uint32_t>(value), static_cast<Binding*>(block->bind(*renderInterface))->bufferName);
    void* pointer = nullptr;
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &pointer);
    // With a buffer bound to the array, GL's pointer is a byte offset into that buffer, not an
    // address.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 12u);
    glDisableClientState(GL_COLOR_ARRAY);
    // A stream without a block sets nothing.
    auto* empty = make<PRenderStream>("empty");
    renderInterface->setVertexArray(empty);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(PCoreGLBuffersTest, ReadPixelsToDataBlockChecksTheBlock)
{
    PDataBlock* rgb = makeBlock("rgb", 16, kDataTypeUchar3);
    PDataBlock* two = makeBlock("two", 16, kDataTypeUchar2);
    // The read covers 4 x 4 = 16 pixels, so 15 elements are one too few even though each is large
    // enough.
    PDataBlock* small = makeBlock("small", 15, kDataTypeUchar4);
    PDataBlock* streams = make<PDataBlock>("streams");
    const PDataBlockStreamType pairs[] = {{kDataTypeUchar4, &PRenderType::vertex},
                                          {kDataTypeUchar4, &PRenderType::color}};
    ASSERT_EQ(streams->setStreamsFromTypes(16, 2, pairs), PE_RESULT_NO_ERROR);
    struct Case
    {
        const char* name;
        PDataBlock* block;
        PResult result;
    } kCases[] = {
        {"fewer elements than pixels", small, PE_RESULT_INSUFFICIENT_DATA},
        {"two streams", streams, PE_RESULT_INVALID_ARGUMENT},
        {"two components", two, PE_RESULT_INVALID_ARGUMENT},
        {"rgb", rgb, PE_RESULT_NO_ERROR},
    };
    // Pure green has exact 8-bit values and its one set channel in the middle, so a shift by a
    // byte would show in the check.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The accepted block comes last, and only its contents are examined after the loop.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderInterface->readPixelsToDataBlock(c.block, 4, 4, 0, 0), c.result);
    }
    auto* binding = static_cast<Binding*>(rgb->bind(*renderInterface));
    // Sixteen pixels of three bytes make 48. A row takes 12 bytes, already a multiple of four, so
    // GL's default row alignment adds no padding and pixel n starts at byte 3n.
    std::vector<uint8_t> device = bufferBytes(GL_PIXEL_PACK_BUFFER, binding->bufferName, 48);
    for (int pixel = 0; pixel < 16; ++pixel) {
        EXPECT_EQ(device[3 * pixel], 0);
        EXPECT_EQ(device[3 * pixel + 1], 255);
        EXPECT_EQ(device[3 * pixel + 2], 0);
    }
}

} // namespace
