/*
 * Checks how a stream instance connects the inputs of a shader group to the streams of its data
 * sources, and which draw follows from that. The usual path is to set a shader instance, add
 * sources, map each input to a source and stream index, and call buildStreamMap, after which
 * getArrayEntry gives the linked streams. With an indices source set, draw issues a call that a
 * recording interface writes down. Other tests cover sources that disagree, links cleared when a
 * source is replaced, the vertex count, and the validation that keeps an instance from being
 * drawn.
 */
#include "RenderInstanceTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Ruviv;
using TestSupport::RecordingRenderInterface;

const PRenderType* const V = &PRenderType::vertex;
const PRenderType* const N = &PRenderType::normal;
const PRenderType* const ST = &PRenderType::st;
const PRenderType* const C = &PRenderType::color;

// Stands in both halves of a map entry, source index and stream index, when the input has no
// stream.
constexpr uint32_t kNone = PRenderStreamMapEntry::kUnmapped;

class PRenderStreamInstanceTest : public RenderTest::RenderInstanceFixture
{
protected:
    // Builds an instance with a shader group and material of its own, named after it. Remapping is
    // off, so the inputs stay unmapped until a test maps them or sets streams. T has to be
    // PRenderStreamInstance or a type derived from it, as the multi-instance tests use.
    template <typename T = PRenderStreamInstance>
    T* makeInstance(const char* name, std::initializer_list<const PRenderType*> inputs)
    {
        auto* instance = make<T>(name);
        PShaderGroup* group = makeGroup((std::string(name) + "Group").c_str(), inputs);
        EXPECT_EQ(
            instance->setShaderInstance(makeMaterial((std::string(name) + "Material").c_str(), group), false),
            PE_RESULT_NO_ERROR);
        return instance;
    }
};

// Inputs are served in order, each taking the first unused stream of its type, searching source by
// source. When all streams of that type are in use, one is shared.
TEST_F(PRenderStreamInstanceTest, AutomaticMappingTakesTheFirstFreeStreamOfEachType)
{
    struct Source
    {
        std::vector<const PRenderType*> types;
        bool packets;
    };
    struct Case
    {
        const char* what;
        std::vector<const PRenderType*> inputs;
        std::vector<Source> sources;
        bool requireAll;
        PResult result;
        // One pair for each shader input, in input order: source index, then stream index.
        std::vector<std::pair<uint32_t, uint32_t>> map;
    };
    // With three V inputs over two V streams, inputs 0 and 1 take streams 0 and 1, and input 2
    // falls back to the one input 0 holds. When a type is missing and all are required, mapping
    // stops there: V keeps its entry, but N stays unmapped although the source has a stream for
    // it. Without that demand the missing input is skipped and N gets {0, 1}. Sources with packets
    // are passed over, so a list of nothing else counts as having no data.
    const Case cases[] = {
        {"inputs in another order",
         {V, N, ST},
         {{{V, ST, N}, false}},
         true,
         PE_RESULT_NO_ERROR,
         {{0, 0}, {0, 2}, {0, 1}}},
        {"two inputs share the only stream",
         {ST, ST},
         {{{V, ST}, false}},
         true,
         PE_RESULT_NO_ERROR,
         {{0, 1}, {0, 1}}},
        {"a reused stream is the lowest input's",
         {V, V, V},
         {{{V, V}, false}},
         true,
         PE_RESULT_NO_ERROR,
         {{0, 0}, {0, 1}, {0, 0}}},
        {"streams of two sources",
         {V, N, ST},
         {{{V, N}, false}, {{ST, C}, false}},
         true,
         PE_RESULT_NO_ERROR,
         {{0, 0}, {0, 1}, {1, 0}}},
        {"the first source wins a type both have",
         {N, N},
         {{{V, N}, false}, {{N, C}, false}},
         true,
         PE_RESULT_NO_ERROR,
         {{0, 1}, {1, 0}}},
        {"a missing type with require all",
         {V, ST, N},
         {{{V, N}, false}},
         true,
         PE_RESULT_INSUFFICIENT_INFORMATION,
         {{0, 0}, {kNone, kNone}, {kNone, kNone}}},
        {"a missing type is left unmapped",
         {V, ST, N},
         {{{V, N}, false}},
         false,
         PE_RESULT_NO_ERROR,
         {{0, 0}, {kNone, kNone}, {0, 1}}},
        {"only sources with packets",
         {V},
         {{{V}, true}, {{V}, true}},
         true,
         PE_RESULT_INSUFFICIENT_DATA,
         {{kNone, kNone}}},
    };
    // Gives the objects of each case names of their own.
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = "case" + std::to_string(counter++);
        auto* instance = make<PRenderStreamInstance>((prefix + "Instance").c_str());
        PShaderGroup* group = make<PShaderGroup>((prefix + "Group").c_str());
        ASSERT_EQ(group->setStreamInputCount(static_cast<uint32_t>(c.inputs.size())), PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < c.inputs.size(); ++i) {
            ASSERT_EQ(group->setStreamInput(i, c.inputs[i]->getName(), c.inputs[i]), PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(instance->setShaderInstance(makeMaterial((prefix + "Material").c_str(), group), false),
                  PE_RESULT_NO_ERROR);
        for (size_t s = 0; s < c.sources.size(); ++s) {
            const std::string name = prefix + "Source" + std::to_string(s);
            auto* source = make<PRenderDataSource>(name.c_str());
            std::vector<PDataBlockStreamType> pairs;
            // Each stream has the same data type, so the cases differ in render types alone.
            for (const PRenderType* type : c.sources[s].types) {
                pairs.push_back(PDataBlockStreamType{kDataTypeFloat3, type});
            }
            ASSERT_EQ(source->setInterleavedStreams(static_cast<uint32_t>(pairs.size()), pairs.data(), 8),
                      PE_RESULT_NO_ERROR);
            // Both sources of the packet case get the same packets, because addSource refuses
            // sources whose packet counts differ.
            if (c.sources[s].packets) {
                ASSERT_EQ(source->allocatePackets(2, 1), PE_RESULT_NO_ERROR);
            }
            ASSERT_EQ(instance->addSource(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        }
        EXPECT_EQ(instance->autoMapStreams(c.requireAll), c.result);
        // The map has one entry for each input even when the mapping failed, so the loop below can
        // also check what a failure leaves behind.
        ASSERT_EQ(instance->getStreamCount(), c.map.size());
        for (uint32_t k = 0; k < c.map.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(instance->getStreamMapEntry(k).sourceIndex, c.map[k].first);
            EXPECT_EQ(instance->getStreamMapEntry(k).streamIndex, c.map[k].second);
        }
    }
}

// The missing shader is reported differently from missing streams. An instance with no sources and
// one whose source has no streams give the same result.
TEST_F(PRenderStreamInstanceTest, MappingNeedsAShaderAndSourcesWithStreams)
{
    auto* bare = make<PRenderStreamInstance>("bare");
    EXPECT_EQ(bare->autoMapStreams(false), PE_RESULT_NOT_INITIALIZED);
    auto* instance = makeInstance("instance", {V});
    EXPECT_EQ(instance->autoMapStreams(false), PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(instance->addSource(make<PRenderDataSource>("empty"), getDefaultLinkHandler()),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->autoMapStreams(false), PE_RESULT_INSUFFICIENT_DATA);
}

// A new shader group with remap maps the streams again and links them at once.
TEST_F(PRenderStreamInstanceTest, ShaderChangeWithRemapLinksTheMappedStreams)
{
    // The source holds its streams in the order V, ST, N while the group asks for V, N, ST, so
    // inputs 1 and 2 must cross over to streams 2 and 1.
    PRenderDataSource* source = makeSource("source", {V, ST, N}, 4);
    auto* instance = make<PRenderStreamInstance>("instance");
    ASSERT_EQ(instance->addSource(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    PShaderGroup* group = makeGroup("group", {V, N, ST});
    ASSERT_EQ(instance->setShaderInstance(makeMaterial("material", group), true), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(instance->isStreamMapValid());
    EXPECT_EQ(instance->getArrayEntry(0), source->getStream(0));
    EXPECT_EQ(instance->getArrayEntry(1), source->getStream(2));
    EXPECT_EQ(instance->getArrayEntry(2), source->getStream(1));

    // The source has no stream for C. Remapping requires all inputs, so the change reports the
    // same result as autoMapStreams(true) would.
    PShaderGroup* missing = makeGroup("missing", {V, C});
    EXPECT_EQ(instance->setShaderInstance(makeMaterial("missingMaterial", missing), true),
              PE_RESULT_INSUFFICIENT_INFORMATION);
}

TEST_F(PRenderStreamInstanceTest, SourcesMustAgreeOnElementsAndPackets)
{
    auto* instance = makeInstance("instance", {V, N});
    ASSERT_EQ(instance->addSource(makeSource("first", {V}, 120), getDefaultLinkHandler()),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->addSource(makeSource("shorter", {N}, 100), getDefaultLinkHandler()),
              PE_RESULT_INVALID_ARGUMENT);
    // The refused source must not leave a slot behind.
    EXPECT_EQ(instance->getSourceCount(), 1u);
    // Its 100 elements differ from the 120 of the first source, but what refuses it is the packet
    // count, as the first source has no packets.
    PRenderDataSource* packed = makeSource("packed", {N}, 100);
    ASSERT_EQ(packed->allocatePackets(2, 1), PE_RESULT_NO_ERROR);
    // A source with packets skips the element check but not the packet count.
    EXPECT_EQ(instance->addSource(packed, getDefaultLinkHandler()), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(instance->addSource(makeSource("same", {N}, 120), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getSourceCount(), 2u);
    EXPECT_EQ(instance->setSource(2, nullptr, getDefaultLinkHandler()), PE_RESULT_OUT_OF_RANGE);
    // A source is free to change when it is the only one.
    EXPECT_EQ(instance->setSource(0, makeSource("longer", {V}, 500), getDefaultLinkHandler()),
              PE_RESULT_INVALID_ARGUMENT);
    // A slot may be emptied with null. That leaves source 0 with nothing to agree with, so the 500
    // elements refused just before are accepted next.
    EXPECT_EQ(instance->setSource(1, nullptr, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->setSource(0, makeSource("alone", {V}, 500), getDefaultLinkHandler()),
              PE_RESULT_NO_ERROR);

    auto* multi = makeInstance<PRenderStreamMultiInstance>("multi", {V});
    // setSource fills an existing slot, so the list is given one first.
    ASSERT_EQ(multi->resizeSources(1, true), PE_RESULT_NO_ERROR);
    // A multi-instance refuses a source with packets even when no other source is there to
    // disagree with.
    EXPECT_EQ(multi->setSource(0, packed, getDefaultLinkHandler()), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(multi->setSource(0, makeSource("plain", {V}, 7), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
}

TEST_F(PRenderStreamInstanceTest, ReplacingASourceUnlinksTheInputsItFed)
{
    PRenderDataSource* first = makeSource("first", {V, N}, 4);
    PRenderDataSource* second = makeSource("second", {ST}, 4);
    auto* instance = makeInstance("instance", {V, N, ST});
    ASSERT_EQ(instance->addSource(first, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->addSource(second, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->autoMapStreams(true), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->buildStreamMap(), PE_RESULT_NO_ERROR);
    // Confirms that the input is linked beforehand, so the null found after the replacement comes
    // from setSource.
    ASSERT_EQ(instance->getArrayEntry(1), first->getStream(1));
    // The replacement has the same stream types, yet the inputs fed by slot 0 are cleared, both
    // link and map entry, and not moved over to it. Input 2, fed by slot 1, keeps both. The
    // cleared inputs have to be mapped again before they supply anything.
    ASSERT_EQ(instance->setSource(0, makeSource("third", {V, N}, 4), getDefaultLinkHandler()),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getArrayEntry(0), nullptr);
    EXPECT_EQ(instance->getArrayEntry(1), nullptr);
    EXPECT_EQ(instance->getArrayEntry(2), second->getStream(0));
    EXPECT_EQ(instance->getStreamMapEntry(0).sourceIndex, kNone);
    EXPECT_EQ(instance->getStreamMapEntry(2).sourceIndex, 1u);
}

TEST_F(PRenderStreamInstanceTest, StreamMapEntriesAreChecked)
{
    auto* instance = makeInstance("instance", {V, N});
    ASSERT_EQ(instance->addSource(makeSource("source", {V, N}, 4), getDefaultLinkHandler()),
              PE_RESULT_NO_ERROR);
    // The arguments are input, source and stream. The input and the source are checked at once:
    // with two inputs and one source, input 2 and source 1 are out of range. The stream number is
    // not, so stream 5 of a two-stream source is accepted until the map is built.
    EXPECT_EQ(instance->setStreamMapEntry(0, 0, 1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->setStreamMapEntry(2, 0, 0), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->setStreamMapEntry(1, 1, 0), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->setStreamMapEntry(1, 0, 5), PE_RESULT_NO_ERROR);
    // Building the map meets the stream that is not there.
    TestSupport::PrintCapture capture;
    EXPECT_EQ(instance->buildStreamMap(), PE_RESULT_INSUFFICIENT_DATA);
    // After a failed build the map must not pass for linked.
    EXPECT_FALSE(instance->isStreamMapValid());
}

// The count is 0 without streams and stays 0 with a stream of no elements. That stream does not
// end the search: once input 1 has 9 elements, the answer is 9.
TEST_F(PRenderStreamInstanceTest, VertexCountComesFromTheFirstVertexStreamWithElements)
{
    PRenderDataSource* empty = makeSource("empty", {V}, 0);
    PRenderDataSource* full = makeSource("full", {N}, 9);
    auto* instance = makeInstance("instance", {V, N});
    EXPECT_EQ(instance->getVertexCount(), 0u);
    // setStream links an input directly, without a source in the instance and without a map.
    ASSERT_EQ(instance->setStream(0, empty->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getVertexCount(), 0u);
    ASSERT_EQ(instance->setStream(1, full->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getVertexCount(), 9u);
}

// Which draw an instance issues: by its kind, its indices source's index source and primitive.
TEST_F(PRenderStreamInstanceTest, DrawDispatchFollowsTheIndicesSource)
{
    // None means that no indices source is set at all; Neither means one that has no index source
    // and no primitive.
    enum class Indices { None, IndexSource, Primitive, Neither };
    struct Case
    {
        const char* what;
        bool multi;
        Indices indices;
        uint32_t instanceCount;
        bool drawn;
        // The exact text of the recorded call, empty when no call is expected.
        const char* log;
    };
    // An instance count of 0 still issues the instanced draw, with 0 copies, and draw returns
    // true. What suppresses the call is an indices source that has nothing to draw by, or no
    // indices source.
    const Case cases[] = {
        {"index source", false, Indices::IndexSource, 0, true, "drawIndexSource(triangles)"},
        {"primitive", false, Indices::Primitive, 0, true, "drawArrays(5,0,6)"},
        {"neither", false, Indices::Neither, 0, false, ""},
        {"no indices link", false, Indices::None, 0, false, ""},
        {"instanced index source", true, Indices::IndexSource, 4, true,
         "drawIndexSourceInstanced(triangles,4)"},
        {"instanced primitive", true, Indices::Primitive, 3, true, "drawArraysInstanced(5,0,6,3)"},
        {"no instances", true, Indices::IndexSource, 0, true, "drawIndexSourceInstanced(triangles,0)"},
        {"instanced without either", true, Indices::Neither, 2, false, ""},
        {"instanced without indices link", true, Indices::None, 2, false, ""},
    };
    PRenderDataSource* geometry = makeSource("geometry", {V, N}, 6);
    PRenderDataSource* indexed = makeSource("indexed", {V}, 6);
    addIndices(indexed, "triangles", {0, 1, 2, 3, 4, 5});
    PRenderDataSource* strip = makeSource("strip", {V}, 6);
    strip->setPrimitive(kPrimitiveTriangleStrip);
    // Has vertices but neither indices nor a primitive, for the Neither cases.
    PRenderDataSource* bare = makeSource("bare", {V}, 6);
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "instance" + std::to_string(counter++);
        // Both kinds are drawn through this base pointer, so the object itself has to settle
        // whether the draw is instanced.
        PRenderStreamInstance* instance = nullptr;
        if (c.multi) {
            auto* multi = makeInstance<PRenderStreamMultiInstance>(name.c_str(), {V, N});
            multi->setInstanceCount(c.instanceCount);
            instance = multi;
        } else {
            instance = makeInstance(name.c_str(), {V, N});
        }
        // The order matters: mapping needs the source in place, and building the map needs the
        // mapping.
        ASSERT_EQ(instance->addSource(geometry, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->autoMapStreams(true), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->buildStreamMap(), PE_RESULT_NO_ERROR);
        PRenderDataSource* indices = c.indices == Indices::IndexSource ? indexed
                                     : c.indices == Indices::Primitive ? strip
                                     : c.indices == Indices::Neither   ? bare
                                                                       : nullptr;
        // Null is accepted and leaves the instance without indices.
        ASSERT_EQ(instance->setIndices(indices, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        RecordingRenderInterface renderInterface;
        EXPECT_EQ(instance->draw(renderInterface), c.drawn);
        EXPECT_EQ(renderInterface.log(" "), c.log);
    }
}

// Indices past the vertices the streams supply would make the draw read outside the vertex
// arrays: such an instance is found out once when its links complete and never drawn.
TEST_F(PRenderStreamInstanceTest, InstanceWhoseIndicesPassItsVerticesIsNotDrawn)
{
    struct Case
    {
        const char* what;
        uint32_t vertices;
        std::vector<uint16_t> indices;
        bool drawable;
        // Text expected among the printed messages; null means that nothing may be printed.
        const char* message;
    };
    // With 4 vertices the valid indices are 0 to 3, so 4 is the first one refused. Streams that
    // supply no vertices refuse any index and print a message of their own.
    const Case cases[] = {
        {"indices within the vertices", 4, {0, 1, 2, 3, 2, 1}, true, nullptr},
        {"an index one past the last vertex",
         4,
         {0, 1, 4},
         false,
         "Render stream instance validation failed\n"},
        {"streams without vertices",
         0,
         {0, 1, 2},
         false,
         "Streams supply no vertices but index source references some\n"},
        // No indices: the vertices are drawn in order, whatever range the source records.
        {"an index source with 0 indices", 4, {}, true, nullptr},
        {"0 indices over streams without vertices", 0, {}, true, nullptr},
    };
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(counter++);
        PRenderDataSource* source = makeSource((name + "Source").c_str(), {V}, c.vertices);
        addIndices(source, (name + "Indices").c_str(), c.indices);
        // The recorded range 0 to 99 passes the 4 or 0 vertices of these cases, so they succeed
        // only if the range is ignored when there are no indices.
        if (c.indices.empty()) {
            // A range as a file may record it beside no indices.
            ASSERT_EQ(source->getIndexSource()->setIndexRange(0, 99), PE_RESULT_NO_ERROR);
        }
        auto* instance = makeInstance((name + "Instance").c_str(), {V});
        ASSERT_EQ(instance->addSource(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        // One source supplies both the vertices and the indices.
        ASSERT_EQ(instance->setIndices(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        // Maps the input by hand; onCloneComplete then links it, so buildStreamMap is not called
        // here.
        ASSERT_EQ(instance->setStreamMapEntry(0, 0, 0), PE_RESULT_NO_ERROR);
        // Set up before the hooks run, because the messages are printed during them.
        TestSupport::PrintCapture capture;
        EXPECT_EQ(instance->onCloneComplete(), PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->onCloneComplete(), PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->isDrawable(), c.drawable);
        RecordingRenderInterface renderInterface;
        // draw reports false and issues nothing for a refused instance, so callers need not ask
        // isDrawable first.
        EXPECT_EQ(instance->draw(renderInterface), c.drawable);
        EXPECT_EQ(renderInterface.calls.size(), c.drawable ? 1u : 0u);
        const std::string printed = capture.text();
        if (c.message != nullptr) {
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            // Reported once although the hook ran twice.
            EXPECT_EQ(printed.find("is not drawn"), printed.rfind("is not drawn")) << printed;
            EXPECT_NE(printed.find(name + "Instance"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
    }
}

// Validation has nothing to compare when either side is missing. The source with 0 vertices is set
// for its indices alone and none of its streams is linked, so indices 0 to 2 pass here; with the
// stream linked, the same data is refused.
TEST_F(PRenderStreamInstanceTest, ValidationPassesWithoutIndicesOrStreams)
{
    auto* instance = makeInstance("instance", {V});
    EXPECT_TRUE(instance->validate());
    PRenderDataSource* source = makeSource("source", {V}, 0);
    addIndices(source, "indices", {0, 1, 2});
    ASSERT_EQ(instance->setIndices(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(instance->validate());
}

// One element per drawn copy: the stream neither gives the vertex count nor bounds the indices.
PRenderType perCopy("TestPerCopyColour", false, true);

TEST_F(PRenderStreamInstanceTest, PerInstanceStreamsAreNotVertices)
{
    PRenderDataSource* mesh = makeSource("mesh", {V}, 6);
    addIndices(mesh, "meshIndices", {0, 1, 2, 3, 4, 5});
    // Two elements against the mesh's 6. As a source it would have to agree with the mesh, so its
    // stream is set directly on the input.
    PRenderDataSource* copies = makeSource("copies", {&perCopy}, 2);
    // The per-copy type comes first on purpose: a count taken from the first stream of any kind
    // would be 2, and the indices up to 5 would then be refused. Passing over it gives 6 vertices,
    // which covers them.
    auto* instance = makeInstance("instance", {&perCopy, V});
    ASSERT_EQ(instance->addSource(mesh, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setIndices(mesh, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setStream(0, copies->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setStream(1, mesh->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getVertexCount(), 6u);
    EXPECT_TRUE(instance->validate());
}

} // namespace
