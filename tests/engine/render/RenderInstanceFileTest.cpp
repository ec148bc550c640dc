/*
 * Saves render instances in the binary and the XML form, loads the bytes into other databases and
 * checks that links, stream maps, counts and drawing come back. The fixture fills its database
 * with a small scene through generate(); a test then saves that scene, may cut or alter the bytes,
 * and loads them into a database from fresh(). Loaded objects are found by name and compared with
 * their neighbours in the same database, or with the originals by value. Damaged XML has to give
 * the corrupt data result, while a cut file only has to fail. The last test copies an instance by
 * clone() instead of through a file.
 */
#include "RenderInstanceTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderLayer.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Ruviv;
using RenderTest::bytesOf;
using RenderTest::textOf;

const PRenderType* const V = &PRenderType::vertex;
const PRenderType* const N = &PRenderType::normal;
const PRenderType* const ST = &PRenderType::st;

class RenderInstanceFileTest : public RenderTest::RenderInstanceFixture
{
protected:
    // Names the databases copy0, copy1 and so on, so that several can exist side by side in one
    // test. GoogleTest makes a new fixture object for each test, so the count starts at 0 again.
    PDatabase* fresh() { return makeDatabase(("copy" + std::to_string(counter++)).c_str()); }

    // A plain instance mapped over two sources and drawn by an index source, and a multi-instance
    // drawn by a primitive, with layers when asked (layer bits last the whole process, so only the
    // test of layers makes them).
    void generate(bool withLayers = false)
    {
        // The inputs are numbered 0 vertex, 1 normal and 2 st. The mesh source supplies the first
        // two and the uv source the third, so the stream map has to span both sources.
        PShaderGroup* group = makeGroup("group", {V, N, ST});
        PShaderInstance* material = makeMaterial("material", group);
        PRenderDataSource* mesh = makeSource("mesh", {V, N}, 4);
        // Two triangles that share the edge between elements 1 and 2. The highest index is 3,
        // which is the last of the four elements in mesh and uv.
        addIndices(mesh, "meshIndices", {0, 1, 2, 2, 1, 3});
        PRenderDataSource* uv = makeSource("uv", {ST}, 4);
        auto* instance = make<PRenderStreamInstance>("instance");
        // A failed ASSERT leaves only generate(), not the test that called it.
        ASSERT_EQ(instance->addSource(mesh, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->addSource(uv, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->setIndices(mesh, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->setShaderInstance(material, true), PE_RESULT_NO_ERROR);
        if (withLayers) {
            ASSERT_EQ(instance->addLayerByName("opaque"), PE_RESULT_NO_ERROR);
        }

        PShaderGroup* points = makeGroup("points", {V});
        // This source gets no index source, so its draw goes by primitive and element count: five
        // points, repeated for the twelve instances set below.
        PRenderDataSource* cloud = makeSource("cloud", {V}, 5);
        cloud->setPrimitive(kPrimitivePoints);
        auto* multi = make<PRenderStreamMultiInstance>("multi");
        multi->setInstanceCount(12);
        ASSERT_EQ(multi->addSource(cloud, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(multi->setIndices(cloud, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(multi->setShaderInstance(makeMaterial("pointMaterial", points), true), PE_RESULT_NO_ERROR);
        if (withLayers) {
            ASSERT_EQ(multi->addLayerByName("opaque"), PE_RESULT_NO_ERROR);
        }
    }

    // For loads that must succeed. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value; tests that want a failure call RenderTest::load() themselves.
    PDatabase* load(const std::vector<uint8_t>& bytes)
    {
        PDatabase* loaded = fresh();
        EXPECT_EQ(RenderTest::load(loaded, bytes), PE_RESULT_NO_ERROR);
        return loaded;
    }

    int counter = 0;
};

TEST_F(RenderInstanceFileTest, BothFormsRoundTripAndLinkUp)
{
    // Layers are needed here because the masks are compared further down.
    generate(true);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> bytes = RenderTest::save(database, binary);
        PDatabase* loaded = load(bytes);
        auto* instance = static_cast<PRenderStreamInstance*>(loaded->findObject("instance"));
        ASSERT_NE(instance, nullptr);
        // The static_cast above does not check the class, so this must hold before the members of
        // the class are relied on.
        ASSERT_TRUE(instance->isA(&PRenderStreamInstance::classDescriptor));
        EXPECT_EQ(instance->getShaderInstance(), loaded->findObject("material"));
        ASSERT_EQ(instance->getSourceCount(), 2u);
        EXPECT_EQ(instance->getSource(0), loaded->findObject("mesh"));
        EXPECT_EQ(instance->getSource(1), loaded->findObject("uv"));
        EXPECT_EQ(instance->getIndices(), loaded->findObject("mesh"));
        // The links-complete hook resolved the map into stream links and checked the indices.
        EXPECT_TRUE(instance->isStreamMapValid());
        EXPECT_TRUE(instance->isDrawable());
        auto* mesh = static_cast<PRenderDataSource*>(loaded->findObject("mesh"));
        auto* uv = static_cast<PRenderDataSource*>(loaded->findObject("uv"));
        // Entry numbers are the input numbers of the shader group: 0 and 1 lead to the two mesh
        // streams, 2 to the only stream of uv. The pointers must be those of the loaded sources,
        // not of the originals.
        EXPECT_EQ(instance->getArrayEntry(0), mesh->getStream(0));
        EXPECT_EQ(instance->getArrayEntry(1), mesh->getStream(1));
        EXPECT_EQ(instance->getArrayEntry(2), uv->getStream(0));
        // The hash follows streams set on the instance, not links a load resolves.
        EXPECT_EQ(instance->getStreamHash(), 0u);
        // Entry 2 already leads to this stream, so the link stays as it was, but the call counts
        // as setting a stream and brings the hash from 0 to that of the original.
        ASSERT_EQ(instance->setStream(2, uv->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->getStreamHash(),
                  static_cast<PRenderStreamInstance*>(database->findObject("instance"))->getStreamHash());
        // Checked apart from the comparison below, which two empty masks would pass as well.
        EXPECT_NE(instance->getLayerMask(), 0u);
        EXPECT_EQ(instance->getLayerMask(),
                  static_cast<PRenderStreamInstance*>(database->findObject("instance"))->getLayerMask());

        auto* multi = static_cast<PRenderStreamMultiInstance*>(loaded->findObject("multi"));
        ASSERT_NE(multi, nullptr);
        ASSERT_TRUE(multi->isA(&PRenderStreamMultiInstance::classDescriptor));
        EXPECT_EQ(multi->getInstanceCount(), 12u);
        // One recorder takes both draws, so the log also shows their order. The multi-instance
        // gives 5 elements and 12 instances; the plain one names the index source it reached
        // through mesh.
        TestSupport::RecordingRenderInterface renderInterface;
        EXPECT_TRUE(multi->draw(renderInterface));
        EXPECT_TRUE(instance->draw(renderInterface));
        EXPECT_EQ(renderInterface.log(" "), "drawArraysInstanced(0,0,5,12) drawIndexSource(meshIndices)");

        // Loading lists the objects of a class in reverse order, so two loads give the same bytes.
        PDatabase* again = load(RenderTest::save(loaded, binary));
        EXPECT_EQ(RenderTest::save(again, binary), bytes);
    }
}

TEST_F(RenderInstanceFileTest, UnsetLinksAndEmptyMapsRoundTrip)
{
    make<PRenderStreamInstance>("empty");
    auto* partial = make<PRenderStreamInstance>("partial");
    // Two source slots without a source and one stream without a mapping. The counts must survive
    // the file although nothing is linked, so the loader cannot take them from resolved links.
    ASSERT_EQ(partial->resizeSources(2, true), PE_RESULT_NO_ERROR);
    ASSERT_EQ(partial->setStreamCount(1), PE_RESULT_NO_ERROR);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* loaded = load(RenderTest::save(database, binary));
        auto* empty = static_cast<PRenderStreamInstance*>(loaded->findObject("empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getShaderInstance(), nullptr);
        EXPECT_EQ(empty->getSourceCount(), 0u);
        EXPECT_EQ(empty->getStreamCount(), 0u);
        auto* copy = static_cast<PRenderStreamInstance*>(loaded->findObject("partial"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getSourceCount(), 2u);
        EXPECT_EQ(copy->getSource(1), nullptr);
        EXPECT_EQ(copy->getStreamCount(), 1u);
        // An entry that was never mapped must come back as unmapped and not as source 0, which
        // would be a valid index here.
        EXPECT_EQ(copy->getStreamMapEntry(0).sourceIndex, PRenderStreamMapEntry::kUnmapped);
    }
}

TEST_F(RenderInstanceFileTest, DamagedElementsFailWithCorruptData)
{
    generate();
    const std::string xml = textOf(RenderTest::save(database, false));
    struct Case
    {
        // Shown in the trace when a case fails. The text in from has to occur in the saved XML,
        // and to takes its place.
        const char* what;
        const char* from;
        const char* to;
    };
    // Some cases rename an attribute, so that the expected name is gone, and others keep the name
    // but give a value that does not fit. With a stream count of 3 the valid ids are 0 to 2, which
    // makes 3 the first one past the end.
    const Case cases[] = {
        {"no stream count", "streamCount=\"3\"", "streamCounts=\"3\""},
        {"a negative stream count", "streamCount=\"3\"", "streamCount=\"-3\""},
        {"a huge stream count", "streamCount=\"3\"", "streamCount=\"2000000000\""},
        {"no shader", "shader=\"#material\"", "shaders=\"#material\""},
        {"a stream id past the count", "<RISTREAM id=\"2\"", "<RISTREAM id=\"3\""},
        {"a negative stream id", "<RISTREAM id=\"2\"", "<RISTREAM id=\"-1\""},
        {"no source count", "sourceCount=\"2\"", "sourceCounts=\"2\""},
        {"a huge source count", "sourceCount=\"2\"", "sourceCount=\"2000000000\""},
        {"a source count the elements do not back", "sourceCount=\"2\"", "sourceCount=\"3\""},
        {"no instance count", "instanceCount=\"12\"", "instanceCounts=\"12\""},
        {"a source without link", "<RENDERINSTANCESOURCE source=", "<RENDERINSTANCESOURCE sources="},
        {"a map entry without source", "<RENDERINSTANCESTREAM sourceID=", "<RENDERINSTANCESTREAM sourceIDs="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first occurrence is changed. If the saved form no longer contains the text, the
        // test stops here rather than loading an undamaged file.
        const size_t at = xml.find(c.from);
        ASSERT_NE(at, std::string::npos) << xml;
        // Each case starts from a new copy of the good text, so damages do not add up.
        std::string damaged = xml;
        damaged.replace(at, std::strlen(c.from), c.to);
        PDatabase* target = fresh();
        // Takes what the failing load prints, and lasts until the end of this pass.
        TestSupport::PrintCapture capture;
        EXPECT_EQ(RenderTest::load(target, bytesOf(damaged)), PE_RESULT_CORRUPT_DATA);
        (void)PDatabaseRegistry::removeDatabase(target->getId());
    }
}

TEST_F(RenderInstanceFileTest, EveryTruncatedPrefixFailsCleanly)
{
    generate();
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> bytes = RenderTest::save(database, binary);
        // The XML ends in a line feed that it can do without, so the text lacking just that byte
        // is not a failing prefix. For 101 bytes, whole is 100 and the longest length tried is 95.
        const size_t whole = binary ? bytes.size() : bytes.size() - 1;
        // Binary files are cut at every length, the XML at every fifth to keep the number of loads
        // down. Length 0 is included, so an empty file must fail too.
        for (size_t length = 0; length < whole; length += binary ? 1 : 5) {
            // Each length gets its own database, removed at the end of the pass so that they do
            // not pile up.
            PDatabase* target = fresh();
            TestSupport::PrintCapture capture;
            const std::vector<uint8_t> prefix(bytes.begin(),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_NE(RenderTest::load(target, prefix), PE_RESULT_NO_ERROR) << length;
            (void)PDatabaseRegistry::removeDatabase(target->getId());
        }
    }
}

// A clone copies the links, the map and the instance count, and checks itself once its links
// complete.
TEST_F(RenderInstanceFileTest, CloneCopiesLinksMapAndCount)
{
    generate();
    auto* multi = static_cast<PRenderStreamMultiInstance*>(database->findObject("multi"));
    // clone() hands the copy back as a PObject, so it has to be cast to the class of the object it
    // was made from.
    PObject* object = nullptr;
    ASSERT_EQ(multi->clone(database, object), PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PRenderStreamMultiInstance*>(object);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getInstanceCount(), 12u);
    EXPECT_EQ(copy->getShaderInstance(), multi->getShaderInstance());
    EXPECT_EQ(copy->getIndices(), multi->getIndices());
    ASSERT_EQ(copy->getSourceCount(), 1u);
    EXPECT_EQ(copy->getSource(0), multi->getSource(0));
    // The cloud source has one stream and the shader group one input, so the only entry maps to
    // source 0, stream 0.
    EXPECT_EQ(copy->getStreamMapEntry(0).sourceIndex, 0u);
    EXPECT_EQ(copy->getStreamMapEntry(0).streamIndex, 0u);
    EXPECT_EQ(copy->getLayerMask(), multi->getLayerMask());
    // The same pointer is expected: the clone lies in the same database and shares the stream
    // rather than owning a copy.
    EXPECT_EQ(copy->getArrayEntry(0), multi->getArrayEntry(0));
    EXPECT_TRUE(copy->isDrawable());
}

} // namespace
