#include "RenderTestSupport.h"
#include "support/PrintCapture.h"

#include "base/PMemory.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "render/PCubeMapTexture.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace Ruviv;
using RenderTest::bytesOf;
using RenderTest::textOf;

class RenderFileTest : public RenderTest::RenderFixture
{
protected:
    PDatabase* fresh() { return makeDatabase(("copy" + std::to_string(counter++)).c_str()); }

    int counter = 0;
};

TEST_F(RenderFileTest, BinaryToXmlToBinaryIsByteIdentical)
{
    RenderTest::generate(database);
    const std::vector<uint8_t> binary = RenderTest::save(database, true);
    PDatabase* fromBinary = fresh();
    ASSERT_EQ(RenderTest::load(fromBinary, binary), PE_RESULT_NO_ERROR);
    const std::vector<uint8_t> xml = RenderTest::save(fromBinary, false);
    PDatabase* fromXml = fresh();
    ASSERT_EQ(RenderTest::load(fromXml, xml), PE_RESULT_NO_ERROR);
    EXPECT_EQ(RenderTest::save(fromXml, true), binary);

    // What was loaded works: links resolved, ownership restored, data in memory order.
    auto* set = static_cast<PSegmentSet*>(fromXml->findObject("segments"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getSegmentCount(), 2u);
    PRenderStream* stream = set->getRenderDataSource(0)->getStream(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->getOwner(), set->getRenderDataSource(0));
    EXPECT_EQ(stream->getRenderType(), &PRenderType::color);
    EXPECT_EQ(std::memcmp(stream->getData(),
                          static_cast<PDataBlock*>(database->findObject("meshBlock"))->getData() + 16, 4),
              0);
    auto* source = static_cast<PRenderDataSource*>(fromXml->findObject("source"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getPacketSizes(0)[2], 2u);
    EXPECT_EQ(source->getStreamPacketList(0), 1u);
    EXPECT_EQ(source->getStreamPacketList(1), PRenderDataSource::kNoPacketList);
    auto* packed = static_cast<PTexture*>(fromXml->findObject("packedTexture"));
    ASSERT_NE(packed, nullptr);
    EXPECT_FALSE(packed->isResolveMSAA());
    EXPECT_EQ(packed->getBorderColor(), 0x80FF4020u);
    EXPECT_EQ(packed->getGammaRemap(), 5u);
    auto* cube = static_cast<PCubeMapTexture*>(fromXml->findObject("cubeTexture"));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(std::memcmp(cube->getFaceImageData(5, 2),
                          static_cast<PCubeMapTexture*>(database->findObject("cubeTexture"))->getFaceImageData(5, 2), 3),
              0);
}

// A stream that knows its size has the blocks it backs made whole at once; one that does not has
// them grow as their bytes come. Either way the load gives the same objects.
TEST_F(RenderFileTest, LoadsTheSameWhetherTheStreamKnowsItsSizeOrNot)
{
    RenderTest::generate(database);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> bytes = RenderTest::save(database, binary);
        PDatabase* known = fresh();
        PDatabase* unknown = fresh();
        ASSERT_EQ(RenderTest::load(known, bytes, true), PE_RESULT_NO_ERROR);
        ASSERT_EQ(RenderTest::load(unknown, bytes, false), PE_RESULT_NO_ERROR);
        EXPECT_EQ(RenderTest::save(known, binary), RenderTest::save(unknown, binary));
    }
}

// Loads every prefix of the form's file, `step` lengths apart, through a stream that does or does
// not know its size; each must fail.
void expectEveryPrefixFails(const std::vector<uint8_t>& bytes, bool binary, bool sizeKnown, size_t step,
                            const std::function<PDatabase*()>& fresh)
{
    // Without its final line feed the XML text is still whole.
    const size_t whole = binary ? bytes.size() : bytes.size() - 1;
    for (size_t length = 0; length < whole; length += step) {
        PDatabase* target = fresh();
        TestSupport::PrintCapture capture;
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(RenderTest::load(target, prefix, sizeKnown), PE_RESULT_NO_ERROR) << length;
        (void)PDatabaseRegistry::removeDatabase(target->getId());
    }
}

TEST_F(RenderFileTest, EveryTruncatedPrefixFailsCleanly)
{
    RenderTest::generate(database);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        expectEveryPrefixFails(RenderTest::save(database, binary), binary, false, 1, [this] { return fresh(); });
    }
}

// With the size known, blocks that the rest of a prefix can hold are made whole before their bytes
// are read; every prefix must still fail cleanly. The XML form's many lengths are sampled.
TEST_F(RenderFileTest, TruncatedPrefixesFailCleanlyWhenTheStreamKnowsItsSize)
{
    RenderTest::generate(database);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        expectEveryPrefixFails(RenderTest::save(database, binary), binary, true, binary ? 1 : 7,
                               [this] { return fresh(); });
    }
}

// A data size above the bytes that follow it, but within the rest of the file, gets its block made
// whole at once; the short data then fails the load, and the block goes.
TEST_F(RenderFileTest, AnOverstatedDataSizeFailsTheLoad)
{
    RenderTest::generate(database);
    std::string xml = textOf(RenderTest::save(database, false));
    const size_t at = xml.find("size=\"672\"");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, std::strlen("size=\"672\""), "size=\"1000\"");
    ASSERT_GT(xml.size(), 1000u);
    for (bool sizeKnown : {false, true}) {
        SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
        PDatabase* target = fresh();
        TestSupport::PrintCapture capture;
        EXPECT_NE(RenderTest::load(target, bytesOf(xml), sizeKnown), PE_RESULT_NO_ERROR);
    }
}

struct CorruptionCase
{
    const char* name;
    const char* from;
    const char* to;
    const char* message;
};

// Each damage would let later code read outside a buffer; each fails the load with 6 and one line
// naming the object.
TEST_F(RenderFileTest, DamagedFilesFailWithCorruptData)
{
    RenderTest::generate(database);
    const std::string xml = textOf(RenderTest::save(database, false));
    const CorruptionCase kCases[] = {
        {"stream past its block", "offset=\"12\" stride=\"28\"", "offset=\"27\" stride=\"28\"", "meshBlock"},
        {"stride past its block", "offset=\"0\" stride=\"8\"", "offset=\"0\" stride=\"9\"", "remoteBlock"},
        {"packet source beyond the lists", "packetSource=\"1\"", "packetSource=\"2\"", "source"},
        {"float index source", "format=\"uchar\"", "format=\"float\"", "float"},
        {"raw block short of its chain", "typename=\"Raw\" size=\"512\"", "typename=\"Raw\" size=\"511\"",
         "colorTexture"},
        {"mip count above 31", "numberMipMapLevels=\"2\"", "numberMipMapLevels=\"32\"", "halfTexture"},
        {"dimensions past 4 GiB", "width=\"64\" height=\"32\"", "width=\"2000000000\" height=\"2000000000\"",
         "targetTexture"},
        {"stream without data type", "dataType=\"float2\"", "dataType=\"float9\"", "remoteBlock"},
    };
    for (const CorruptionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const size_t at = xml.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        std::string damaged = xml;
        damaged.replace(at, std::strlen(c.from), c.to);
        PDatabase* target = fresh();
        TestSupport::PrintCapture capture;
        EXPECT_EQ(RenderTest::load(target, bytesOf(damaged)), PE_RESULT_CORRUPT_DATA);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    }
}

TEST_F(RenderFileTest, UnregisteredBlockTypeIsDiscarded)
{
    PTexture* texture = nullptr;
    ASSERT_EQ(database->createObject("texture", texture), PE_RESULT_NO_ERROR);
    ASSERT_EQ(texture->initialise2D(2, 2, kTexelFormatU8, 0), PE_RESULT_NO_ERROR);
    for (PTextureImageBlockType* type : {&PTextureImageBlockType::swizzled, &PTextureImageBlockType::swizzledPositiveY}) {
        auto* data = static_cast<uint8_t*>(PMemory::allocate(3));
        std::memcpy(data, "abc", 3);
        ASSERT_EQ(texture->addImageBlock(type, data, 3), PE_RESULT_NO_ERROR);
    }
    std::string xml = textOf(RenderTest::save(database, false));
    const size_t at = xml.find("typename=\"Swizzled\"");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 19, "typename=\"Stranger\"");
    PDatabase* target = fresh();
    TestSupport::PrintCapture capture;
    ASSERT_EQ(RenderTest::load(target, bytesOf(xml)), PE_RESULT_NO_ERROR);
    EXPECT_EQ(capture.text(), "Discarding image block type Stranger at load time\n");
    auto* loaded = static_cast<PTexture*>(target->findObject("texture"));
    ASSERT_EQ(loaded->getImageBlockCount(), 2u);
    EXPECT_EQ(loaded->getImageBlock(1)->type, &PTextureImageBlockType::swizzledPositiveY);
}

TEST_F(RenderFileTest, AutomipmapWithoutMipCountLoadsAsAutomipmap)
{
    PTexture* texture = nullptr;
    ASSERT_EQ(database->createObject("texture", texture), PE_RESULT_NO_ERROR);
    texture->setAutomipmap(false);
    ASSERT_EQ(texture->initialise2D(8, 8, kTexelFormatU8, 1), PE_RESULT_NO_ERROR);
    std::string xml = textOf(RenderTest::save(database, false));
    const size_t at = xml.find("numberMipMapLevels=\"1\"");
    ASSERT_NE(at, std::string::npos);
    xml.erase(at, 22);
    // Without a mip count the texture holds one level, so the stored block is larger than needed.
    PDatabase* target = fresh();
    ASSERT_EQ(RenderTest::load(target, bytesOf(xml)), PE_RESULT_NO_ERROR);
    auto* loaded = static_cast<PTexture*>(target->findObject("texture"));
    EXPECT_TRUE(loaded->isAutomipmap());
    EXPECT_EQ(loaded->getNumberMipMapLevels(), 0u);
    EXPECT_EQ(loaded->getMaxMipLevel(), 3u);
}

} // namespace
