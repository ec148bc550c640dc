/*
 * Sets up the engine with its render module for a test, saves and loads databases through memory
 * streams, and fills a database with sample render objects. RenderFixture records the id of each
 * database it makes and removes them before the engine terminates. save and load turn a database
 * into a byte vector and back, so a test can compare whole files. generate builds its content from
 * fixed names, sizes and seeds through the helpers in the unnamed namespace, which makes the data
 * repeatable from one call to the next.
 */
#include "RenderTestSupport.h"

#include "support/StreamFixtures.h"

#include "base/PMemory.h"
#include "core/PBufferStream.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PRuviv.h"
#include "render/PCubeMapTexture.h"
#include "render/PDataBlock.h"
#include "render/PDynamicIndexSource.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderModule.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PTexture.h"

#include <cstring>

namespace RenderTest {

using namespace Ruviv;

// The render module is registered before initialise, and the database is made last because it
// needs the running engine. A failed ASSERT leaves at once with database still null; gtest then
// skips the test body but still calls TearDown.
void RenderFixture::SetUp()
{
    ASSERT_EQ(registerEngineModule(getRenderEngineModule()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
    database = makeDatabase("render");
}

PDatabase* RenderFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(PDatabase::createDatabase(name, nullptr, id), PE_RESULT_NO_ERROR);
    // Recording the id here is what makes TearDown remove the database, so callers need not clean
    // up themselves.
    ids.push_back(id);
    return PDatabaseRegistry::getDatabase(id);
}

// Databases go first, while the engine is still up, and terminate comes last. The result of each
// removal is dropped, so an id that a test has already removed does not count as a failure.
void RenderFixture::TearDown()
{
    for (uint32_t id : ids) {
        (void)PDatabaseRegistry::removeDatabase(id);
    }
    ids.clear();
    terminate();
}

std::vector<uint8_t> save(PDatabase* database, bool binary)
{
    TestSupport::MemoryStream stream(std::vector<uint8_t>{});
    EXPECT_EQ(database->saveToStream(&stream, binary), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(stream.close());
    return stream.written;
}

// Both streams are built over the same bytes, but just one is read; the cast gives the two
// branches of the conditional a common pointer type. The lock is released before setLoaded.
// Marking and link resolution also run after a failed load, and the caller gets the result of
// loadFromStream alone, so unresolved links do not show in it.
PResult load(PDatabase* database, const std::vector<uint8_t>& bytes, bool sizeKnown)
{
    TestSupport::MemoryStream unknown(bytes);
    PBufferStream known(bytes.data(), bytes.size());
    database->getLock().lockExclusive();
    PResult result = database->loadFromStream(sizeKnown ? static_cast<PStream*>(&known) : &unknown);
    database->getLock().unlockExclusive();
    database->setLoaded();
    (void)PLinkResolver::resolvePendingLinksOfDatabase(database->getId());
    return result;
}

// Copies by length and not up to a terminator, so zero bytes survive the trip through text and
// back in bytesOf.
std::string textOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

namespace {

template <typename T> T* make(PDatabase* database, const char* name)
{
    T* object = nullptr;
    EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR) << name;
    return object;
}

// Writes the low eight bits of the halved sum, so equal seeds give equal bytes. With seed 1 the
// data starts 8, 74, 139: 17 >> 1, 148 >> 1 and 279 >> 1.
void fill(uint8_t* data, size_t size, uint32_t seed)
{
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<uint8_t>((i * 131u + seed * 17u) >> 1);
    }
}

PDataBlock* makeBlock(PDatabase* database, const char* name, uint32_t elements, std::initializer_list<PDataBlockStreamType> types,
                      uint32_t seed)
{
    PDataBlock* block = make<PDataBlock>(database, name);
    // The layout has to be set before the fill below, which asks the block for its data pointer
    // and size.
    EXPECT_EQ(block->setStreamsFromTypes(elements, static_cast<uint32_t>(types.size()), types.begin()), PE_RESULT_NO_ERROR);
    fill(block->getData(), block->getSize(), seed);
    return block;
}

// Steps through the vertices by 7 and wraps: with 24 vertices the indices run 0, 7, 14, 21, 4. As
// 7 and 24 share no factor, the first 24 indices reach each vertex once. vertices must not be
// zero, and its largest index must fit the index type.
PRenderIndexSource* makeIndices(PDatabase* database, const char* name, uint32_t typeId, uint32_t count, uint32_t vertices)
{
    PRenderIndexSource* source = make<PRenderIndexSource>(database, name);
    EXPECT_EQ(source->setIndexFormat(getRenderDataType(typeId), count, kPrimitiveTriangles), PE_RESULT_NO_ERROR);
    const uint32_t size = getRenderDataType(typeId)->getSize();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = (i * 7u) % vertices;
        // Copies just the first size bytes of a 32-bit value, which are its low bytes on a
        // little-endian machine; size may be at most 4.
        std::memcpy(static_cast<uint8_t*>(source->getIndices()) + i * size, &value, size);
    }
    // The range comes from the stored indices, so it is computed after the loop has written them.
    EXPECT_EQ(source->computeIndexRange(), PE_RESULT_NO_ERROR);
    return source;
}

// Takes a texture that already exists, so a subclass such as the cube map can pass through the
// same steps. A mips of 0 turns automipmap on before initialise. Each image block is filled with
// its own seed, so swapped blocks would show up as different bytes.
PTexture* makeTexture(PTexture* texture, uint32_t w, uint32_t h, uint32_t d, uint32_t format, uint32_t mips, uint32_t seed)
{
    texture->setAutomipmap(mips == 0);
    EXPECT_EQ(texture->initialise(w, h, d, format, mips), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < texture->getImageBlockCount(); ++i) {
        const PTextureImageBlock* block = texture->getImageBlock(i);
        fill(block->data, block->size, seed + i);
    }
    return texture;
}

} // namespace

void generate(PDatabase* database)
{
    PDataBlock* mesh = makeBlock(database, "meshBlock", 24,
                                 {{kDataTypeFloat3, &PRenderType::vertex},
                                  {kDataTypeUshort2, &PRenderType::st},
                                  {kDataTypeUchar4, &PRenderType::color},
                                  {kDataTypeHalf4, &PRenderType::normal}},
                                 1);
    makeBlock(database, "skinBlock", 9, {{kDataTypeUint4, &PRenderType::skinIndices}, {kDataTypeShort, &PRenderType::skinWeights}}, 2);
    // The bytes are written by makeBlock while the block still has its local data; the flag is
    // cleared only afterwards.
    PDataBlock* remote = makeBlock(database, "remoteBlock", 5, {{kDataTypeFloat2, &PRenderType::st}}, 3);
    (void)remote->setLocalData(false);
    remote->setDiscardLocalAfterBind(true);
    PDataBlock* flagged = makeBlock(database, "flaggedBlock", 3, {{kDataTypeInt, &PRenderType::null}}, 4);
    flagged->setRenderTarget(true);
    flagged->setAllocateSystem(true);
    flagged->setPrioritizeRead(false);
    flagged->setAutomaticBind(false);
    (void)flagged->setAllocationStrategy(192);
    // Gets no streams and no data, to cover a block without a layout.
    make<PDataBlock>(database, "emptyBlock");

    makeIndices(database, "byteIndices", kDataTypeUchar, 36, 24);
    PRenderIndexSource* restart = makeIndices(database, "shortIndices", kDataTypeUshort, 30, 24);
    // The restart value lies outside the stored indices, which stay below 24, so none of them acts
    // as a restart.
    restart->setPrimitiveRestart(true, 0xFFFF);
    restart->setPrimitive(kPrimitiveTriangleStrip);
    PRenderIndexSource* wide = makeIndices(database, "wideIndices", kDataTypeUint, 12, 24);
    (void)wide->setLocalData(false);

    PRenderDataSource* source = make<PRenderDataSource>(database, "source");
    const PDataBlockStreamType interleaved[] = {{kDataTypeFloat3, &PRenderType::vertex}, {kDataTypeFloat3, &PRenderType::normal}};
    EXPECT_EQ(source->setInterleavedStreams(2, interleaved, 24), PE_RESULT_NO_ERROR);
    source->setIndexSource(makeIndices(database, "sourceIndices", kDataTypeUshort, 18, 24));
    EXPECT_EQ(source->allocatePackets(3, 2), PE_RESULT_NO_ERROR);
    // The three sizes add up to 18, the number of indices in sourceIndices. List 0 gets separate
    // sizes, while list 1 gets the single count 6.
    const uint32_t sizes[] = {8, 8, 2};
    EXPECT_EQ(source->setPacketList(0, sizes), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->setPacketListElementCount(1, 6), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->setStreamPacketList(0, 1), PE_RESULT_NO_ERROR);

    PSegmentSet* set = make<PSegmentSet>(database, "segments");
    EXPECT_EQ(set->setSegmentCount(2), PE_RESULT_NO_ERROR);
    PRenderDataSource* first = make<PRenderDataSource>(database, "segment0");
    EXPECT_EQ(first->setStreamCount(1, false), PE_RESULT_NO_ERROR);
    PRenderStream* stream = first->getStream(0);
    // The stream refers to meshBlock instead of a block of its own, so the database also holds a
    // reference between two objects.
    EXPECT_EQ(stream->setDataBlock(mesh, 2, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    first->setPrimitive(kPrimitivePoints);
    PRenderDataSource* second = make<PRenderDataSource>(database, "segment1");
    second->setIndexSource(make<PDynamicIndexSource>(database, "dynamicIndices"));
    EXPECT_EQ(set->setRenderDataSource(0, first), PE_RESULT_NO_ERROR);
    EXPECT_EQ(set->setRenderDataSource(1, second), PE_RESULT_NO_ERROR);

    makeTexture(make<PTexture>(database, "colorTexture"), 16, 8, 1, kTexelFormatU8x4, 0, 1);
    PTexture* packed = makeTexture(make<PTexture>(database, "packedTexture"), 5, 3, 1, kTexelFormatU565, 2, 2);
    packed->setWrapS(3);
    packed->setBorderColor(0x80FF4020u);
    packed->setLodBias(-0.5f);
    packed->setMaxAnisotropy(4.0f);
    packed->setMsaaType(2);
    packed->setGammaRemap(true, false, true, false);
    packed->setEnableCompare(true);
    packed->setEnableVertexTexture(true);
    packed->setResolveMSAA(false);
    makeTexture(make<PTexture>(database, "halfTexture"), 4, 4, 1, kTexelFormatF16x4, 2, 3);
    makeTexture(make<PTexture>(database, "floatTexture"), 3, 2, 1, kTexelFormatF32, 1, 4);
    makeTexture(make<PTexture>(database, "dxtTexture"), 8, 8, 1, kTexelFormatDxt1, 3, 5);
    makeTexture(make<PTexture>(database, "dxt5Texture"), 12, 4, 1, kTexelFormatDxt5, 0, 6);
    makeTexture(make<PTexture>(database, "volumeTexture"), 4, 2, 3, kTexelFormatU8x2, 1, 7);
    PTexture* swizzled = makeTexture(make<PTexture>(database, "swizzledTexture"), 2, 2, 1, kTexelFormatU8, 0, 8);
    // Only the first 7 of the 23 allocated bytes are filled and passed on as the block's size.
    // This block is added after makeTexture has run, so its fill loop does not touch it.
    auto* copy = static_cast<uint8_t*>(PMemory::allocate(7 + 16));
    fill(copy, 7, 9);
    EXPECT_EQ(swizzled->addImageBlock(&PTextureImageBlockType::swizzled, copy, 7), PE_RESULT_NO_ERROR);
    // Bypasses makeTexture, so no image block is filled here; local data is switched off before
    // the texture gets its size.
    PTexture* target = make<PTexture>(database, "targetTexture");
    (void)target->setLocalData(false);
    target->setTransient(true);
    EXPECT_EQ(target->initialise2D(64, 32, kTexelFormatDepth24, 0), PE_RESULT_NO_ERROR);
    makeTexture(make<PCubeMapTexture>(database, "cubeTexture"), 4, 4, 1, kTexelFormatU8x3, 2, 10);
}

} // namespace RenderTest
