/*
 * Runs modifier networks over small meshes and checks what an instance binds, computes, stores and
 * draws. An instance takes sources, a network and a shader, and from them builds a stream map that
 * says which shader inputs read network outputs and which read source streams. A frame then goes
 * through prepareForRender, process or kick, and isProcessComplete, in that order; the last step
 * also gives the job descriptor back to a shared pool. Further tests cover refusal of work that
 * cannot run, reuse of held descriptors, file round trips, cloning and the draw call chosen by
 * render.
 */
#include "ModifierInstanceTestSupport.h"

#include "animation/PModifier.h"
#include "animation/PModifierJobMemoryPool.h"
#include "animation/PModifierKernels.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkCreation.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierNetworkMultiInstance.h"
#include "animation/PModifierSetup.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "support/RecordingRenderInterface.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using AnimationTest::StreamSpec;

// Index of the built-in network used by most tests here: it has one input, the three-float vertex
// stream, and one output, a four-float screenVertex stream.
constexpr uint32_t kTransformSlot = 0;

// Builds a network of a single modifier and returns it prepared. The count comes before the
// modifier because slot 0 must exist first, and prepare comes last because it works on the
// finished contents. EXPECT is used since gtest's ASSERT macros can't return from a function that
// has a result.
PModifierNetwork* oneModifierNetwork(PDatabase* database, const char* name, const PModifier* modifier)
{
    PModifierNetwork* network = nullptr;
    EXPECT_EQ(database->createObject<PModifierNetwork>(name, network), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->setModifierCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->setModifier(0, modifier), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    return network;
}

// A transform whose instance memory leaves no room for a batch in the work area.
const PModifierStreamDefinition kVertexInput[] = {{&PRenderType::vertex, kDataTypeFloat3, 0}};
const PModifierStreamDefinition kScreenOutput[] = {{&PRenderType::screenVertex, kDataTypeFloat4, 0}};
// Setup function, kernel and streams fit together as a working transform; the 240000 at the end is
// what keeps it from running.
PModifier hugeMemoryTransform("TestHugeMemoryTransform", &setupObjectClipTransform, &transformPoint3ToFloat4,
                              1, 1, kVertexInput, kScreenOutput, 0, nullptr, 240000);

class PModifierNetworkInstanceTest : public AnimationTest::ModifierInstanceFixture
{
protected:
    // Stream 0 holds grid positions and stream 1 constant texture coordinates. Tests rely on this
    // order when they compare bindings with getStream(0) or getStream(1).
    PRenderDataSource* meshSource(const char* name, uint32_t count)
    {
        return makeSource(name, count,
                          {{&PRenderType::vertex, kDataTypeFloat3, AnimationTest::gridPositions(count)},
                           {&PRenderType::st, kDataTypeFloat2, std::vector<float>(size_t(count) * 2, 0.5f)}});
    }
    // Recomputes each vertex on its own path and compares it with output stream 0. The positions
    // must hold three floats for each of the instance's getMaxElementCount vertices. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void expectTransformed(const PModifierNetworkInstance& instance, const std::vector<float>& positions)
    {
        const PRenderStream* output = instance.getOutputStreams().getStream(0);
        ASSERT_NE(output, nullptr);
        const auto* values = reinterpret_cast<const float*>(output->getData());
        // The node's matrix is applied first and the camera's view projection second, so the order
        // of the factors matters.
        const Vectormath::Aos::Matrix4 clip = camera->getViewProjection() * node->getGlobalMatrix();
        const uint32_t count = instance.getMaxElementCount();
        for (uint32_t v = 0; v < count; ++v) {
            const Vectormath::Aos::Vector4 expected = AnimationTest::transformPoint(
                clip, positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
            for (int c = 0; c < 4; ++c) {
                // Output vertices are four floats apart and input positions three, hence the
                // different strides. A small tolerance is allowed because the kernel may round
                // differently from this reference.
                ASSERT_NEAR(values[4 * v + c], expected[c], 1e-4f) << "vertex " << v << " component " << c;
            }
        }
    }
};

TEST_F(PModifierNetworkInstanceTest, TransformsEveryVertexAcrossBatches)
{
    // Three batches of the work area and a partial one.
    constexpr uint32_t kCount = 10001;
    PRenderDataSource* source = meshSource("mesh", kCount);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex, &PRenderType::st});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, getBuiltInModifierNetwork(kTransformSlot), shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_TRUE(instance->isStreamMapValid());
    EXPECT_EQ(instance->getOutputStreams().getCount(), 1u);
    EXPECT_EQ(instance->getArrayEntry(0), instance->getOutputStreams().getStream(0));
    // The transform produces no st stream, so the second shader input is bound straight to the
    // source.
    EXPECT_EQ(instance->getArrayEntry(1), source->getStream(1));
    EXPECT_EQ(instance->getMaxElementCount(), kCount);
    // Four floats take 16 bytes per vertex, rounded up to whole 128-byte blocks: 10001 * 16 =
    // 160016 bytes become 1251 blocks, or 160128 bytes.
    EXPECT_EQ(instance->getMemorySizeForProcess(), (kCount * 16 + 127) / 128 * 128);

    // A frame needs this order: prepareForRender sets it up for frame 1 and the camera, kick runs
    // the work, and isProcessComplete collects the result. No render interface is needed for any
    // of them here.
    ASSERT_TRUE(instance->prepareForRender(1, camera));
    ASSERT_TRUE(instance->kick(nullptr, nullptr, nullptr));
    ASSERT_TRUE(instance->isProcessComplete(nullptr));
    EXPECT_FALSE(instance->hasJobInFlight());
    // The network has no index output, so the count reported is the number of vertices.
    EXPECT_EQ(instance->getLastIndexCount(), kCount);
    expectTransformed(*instance, AnimationTest::gridPositions(kCount));
}

// The opaque queue sorts by the instance's stream hash: for a network instance the key of the
// sources that feed its inputs (the engine's name hash of each source with seed stream x 1973,
// XOR-ed, low 16 bits shifted right by 4), whatever streams the shader reads.
TEST_F(PModifierNetworkInstanceTest, TheStreamHashIsTheKeyOfTheNetworkInputsSources)
{
    const auto nameHash = [](uint32_t seed, const char* name) {
        uint32_t h = seed;
        for (const char* c = name; *c != '\0'; ++c) {
            // Keeping the low five bits makes upper and lower case letters hash alike. With seed
            // 0, "key" gives 11, then 11 * 33 + 5 = 368, then 368 * 33 + 25 = 12169.
            h = h * 33 + (static_cast<uint32_t>(*c) & 31);
        }
        return h;
    };
    // Two names are tried so that a hash that ignores the source's name can't pass.
    for (const char* name : {"keyMesh", "otherMesh"}) {
        SCOPED_TRACE(name);
        PRenderDataSource* source = meshSource(name, 8);
        PShaderInstance* shader =
            makeShader((std::string(name) + "Shader").c_str(), {&PRenderType::screenVertex, &PRenderType::st});
        PResult result = PE_RESULT_NO_ERROR;
        PModifierNetworkInstance* instance = makeInstance((std::string(name) + "Instance").c_str(), {source},
                                                          getBuiltInModifierNetwork(kTransformSlot), shader, result);
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
        uint32_t expected = 0;
        for (uint32_t i = 0; i < instance->getModifierInputCount(); ++i) {
            const PModifierInputPair pair = instance->getModifierInput(i);
            ASSERT_EQ(pair.source, 0u);
            // The transform network reads stream 0, so the seed is 0 and the name alone decides
            // the key. With more inputs the XOR makes their order irrelevant.
            expected ^= nameHash(pair.stream * 1973, name);
        }
        // Masking to 16 bits and dropping the low 4 leaves a 12-bit key.
        EXPECT_EQ(instance->getStreamHash(), (expected & 0xFFFFu) >> 4);
    }
}

TEST_F(PModifierNetworkInstanceTest, BindsShaderInputsToOutputsOrSources)
{
    // Stream 0 is the vertex stream and stream 1 the texture coordinates; the numbers in
    // sourceStreamOf refer to these.
    PRenderDataSource* source = meshSource("mesh", 16);
    struct Case
    {
        const char* name;
        std::vector<const PRenderType*> inputs;
        uint32_t outputStreams;
        // Per shader input: the output stream it reads, or -1 for the source stream named next.
        std::vector<int> outputOf;
        std::vector<int> sourceStreamOf;
    };
    // Output streams are made for what the shader reads, not for what the network could write: two
    // inputs of type screenVertex share one stream, and a shader that reads none gets no output
    // stream at all.
    const Case cases[] = {
        {"output and source", {&PRenderType::screenVertex, &PRenderType::st}, 1, {0, -1}, {-1, 1}},
        {"two inputs share one output",
         {&PRenderType::screenVertex, &PRenderType::screenVertex},
         1,
         {0, 0},
         {-1, -1}},
        {"no output of the type falls back to the source",
         {&PRenderType::st, &PRenderType::vertex},
         0,
         {-1, -1},
         {1, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PShaderInstance* shader = makeShader(("shader" + std::to_string(n)).c_str(), c.inputs);
        PResult result = PE_RESULT_NO_ERROR;
        PModifierNetworkInstance* instance =
            makeInstance(("instance" + std::to_string(n++)).c_str(), {source},
                         getBuiltInModifierNetwork(kTransformSlot), shader, result);
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->getOutputStreams().getCount(), c.outputStreams);
        for (uint32_t k = 0; k < c.inputs.size(); ++k) {
            // The two vectors run in step with the shader's inputs; sourceStreamOf[k] is looked at
            // only when outputOf[k] is negative.
            const PRenderStream* expected =
                c.outputOf[k] >= 0 ? instance->getOutputStreams().getStream(uint32_t(c.outputOf[k]))
                                   : source->getStream(uint32_t(c.sourceStreamOf[k]));
            EXPECT_EQ(instance->getArrayEntry(k), expected) << "input " << k;
        }
        // The network's own input is bound to the vertex stream in each case, even when no shader
        // input uses the result.
        EXPECT_EQ(instance->getModifierInput(0).source, 0u);
        EXPECT_EQ(instance->getModifierInput(0).stream, 0u);
    }
}

TEST_F(PModifierNetworkInstanceTest, NetworkInputsOfOneTypeTakeStreamsInOrder)
{
    // Morph23 has two inputs of the same type, so the type alone can't tell them apart and the
    // order of the source's streams decides.
    PModifierNetwork* morph = oneModifierNetwork(database, "morph", PModifier::findModifier("Morph23"));
    PShaderInstance* shader = makeShader("shader", {&PRenderType::vertex});
    struct Case
    {
        const char* name;
        uint32_t vertexStreams;
        uint32_t second;
    };
    // With two vertex streams the inputs take 0 and 1. With one, the second input falls back to
    // stream 0, and the shared stream counts once as a unique input.
    const Case cases[] = {{"two streams", 2, 1}, {"one stream", 1, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twelve floats are four vertices of three floats, so values[0] and values[11] below are
        // the first and the last float written.
        std::vector<StreamSpec> streams(
            c.vertexStreams, StreamSpec{&PRenderType::vertex, kDataTypeFloat3, std::vector<float>(12, 1.0f)});
        PRenderDataSource* source = makeSource(("targets" + std::to_string(n)).c_str(), 4, streams);
        PResult result = PE_RESULT_NO_ERROR;
        PModifierNetworkInstance* instance =
            makeInstance(("instance" + std::to_string(n++)).c_str(), {source}, morph, shader, result);
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->getModifierInput(0).stream, 0u);
        EXPECT_EQ(instance->getModifierInput(1).stream, c.second);
        EXPECT_EQ(instance->getUniqueInputCount(), c.vertexStreams);
        // Without weights both targets count fully: 1 + 1 per float.
        ASSERT_TRUE(instance->prepareForRender(1, camera));
        ASSERT_TRUE(instance->kick(nullptr, nullptr, nullptr));
        ASSERT_TRUE(instance->isProcessComplete(nullptr));
        const auto* values =
            reinterpret_cast<const float*>(instance->getOutputStreams().getStream(0)->getData());
        EXPECT_FLOAT_EQ(values[0], 2.0f);
        EXPECT_FLOAT_EQ(values[11], 2.0f);
    }
}

TEST_F(PModifierNetworkInstanceTest, SettingALargerNetworkKeepsOrDiscardsThePairs)
{
    PRenderDataSource* source = meshSource("mesh", 4);
    PModifierNetwork* skin = getBuiltInModifierNetwork(3);
    for (bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discard" : "keep");
        auto* instance = make<PModifierNetworkInstance>(discard ? "discarding" : "keeping");
        ASSERT_EQ(instance->addSource(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->setNetwork(getBuiltInModifierNetwork(kTransformSlot), true), PE_RESULT_NO_ERROR);
        // Stream 1 is chosen so that a kept pair can be told from one that was reset or bound
        // again to stream 0.
        ASSERT_EQ(instance->setModifierInput(0, 0, 1), PE_RESULT_NO_ERROR);
        // Refused because the transform network has a single input. The next call is refused
        // because only source 0 was added.
        EXPECT_EQ(instance->setModifierInput(1, 0, 0), PE_RESULT_OUT_OF_RANGE);
        EXPECT_EQ(instance->setModifierInput(0, 1, 0), PE_RESULT_OUT_OF_RANGE);
        // Keeping preserves the pair of input 0 and leaves the inputs the new network adds
        // unbound. Discarding unbinds input 0 as well.
        ASSERT_EQ(instance->setNetwork(skin, discard), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->getModifierInputCount(), skin->getNetworkInputCount());
        EXPECT_EQ(instance->getModifierInput(0).stream, discard ? PModifierInputPair::kUnbound : 1u);
        for (uint32_t i = 1; i < instance->getModifierInputCount(); ++i) {
            EXPECT_EQ(instance->getModifierInput(i).source, PModifierInputPair::kUnbound);
        }
    }
}

TEST_F(PModifierNetworkInstanceTest, OutputIndexSourceFollowsTheNetwork)
{
    // This modifier writes indices, so an instance that runs it needs an index source of its own
    // for the result.
    PModifierNetwork* cull =
        oneModifierNetwork(database, "cull", PModifier::findModifier("CullTriUShortWSTex"));
    auto* instance = make<PModifierNetworkInstance>("skin01");
    ASSERT_EQ(instance->setNetwork(cull, true), PE_RESULT_NO_ERROR);
    ASSERT_NE(instance->getOutputIndexSource(), nullptr);
    // The index source is named after its instance plus "_RIS" and can be found in the database
    // under that name.
    EXPECT_STREQ(instance->getOutputIndexSource()->getName(), "skin01_RIS");
    EXPECT_EQ(instance->getOutputIndexSource()->getPrimitive(), 4u);
    EXPECT_EQ(database->findObject("skin01_RIS"), instance->getOutputIndexSource());
    // A network without index output removes the index source from the instance and from the
    // database, so a pointer fetched earlier must not be used after this call.
    ASSERT_EQ(instance->setNetwork(getBuiltInModifierNetwork(kTransformSlot), true), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getOutputIndexSource(), nullptr);
    EXPECT_EQ(database->findObject("skin01_RIS"), nullptr);
}

TEST_F(PModifierNetworkInstanceTest, WorkThatDoesNotFitTheAreaIsRefusedAndReportsComplete)
{
    // The modifier has to be registered before a network is built with it.
    ASSERT_EQ(PModifier::registerModifier(&hugeMemoryTransform), PE_RESULT_NO_ERROR);
    PModifierNetwork* network = oneModifierNetwork(database, "huge", &hugeMemoryTransform);
    PRenderDataSource* source = meshSource("mesh", 64);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance = makeInstance("instance", {source}, network, shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    // Preparing still succeeds; the lack of room only shows once process tries to set up the work.
    ASSERT_TRUE(instance->prepareForRender(1, camera));
    uint32_t notified = 0;
    // The pair is a place to write and the value to write there when the work is done. It is
    // written on refusal too, so code waiting for the 7 does not wait for ever.
    EXPECT_FALSE(instance->process(nullptr, {&notified, 7}));
    EXPECT_EQ(notified, 7u);
    EXPECT_TRUE(instance->isProcessComplete(nullptr));
    EXPECT_EQ(instance->getLastIndexCount(), 0u);
    // The descriptor went back to the pool.
    EXPECT_EQ(getModifierJobMemoryPool().getFreeBytes(),
              getModifierJobMemoryPool().getChunkCount() * PModifierJobMemoryPool::kChunkSize);
    // The registry is reached through static functions and outlasts this test, so the entry is
    // taken out again.
    PModifier::unregisterModifier(&hugeMemoryTransform);
}

TEST_F(PModifierNetworkInstanceTest, InstanceWithoutOutputsCompletesAtOnce)
{
    PRenderDataSource* source = meshSource("mesh", 8);
    // The shader reads the source's own vertex type, which the transform does not produce, so no
    // output stream is needed and there is nothing to compute.
    PShaderInstance* shader = makeShader("shader", {&PRenderType::vertex});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, getBuiltInModifierNetwork(kTransformSlot), shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getOutputStreams().getCount(), 0u);
    EXPECT_EQ(instance->getMemorySizeForProcess(), 0u);
    uint32_t notified = 0;
    // With no work to do, process succeeds without a preceding prepareForRender and writes the
    // notification before it returns.
    EXPECT_TRUE(instance->process(nullptr, {&notified, 3}));
    EXPECT_EQ(notified, 3u);
    EXPECT_FALSE(instance->hasJobInFlight());
}

TEST_F(PModifierNetworkInstanceTest, HeldDescriptorIsReusedNextFrame)
{
    PRenderDataSource* source = meshSource("mesh", 100);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, getBuiltInModifierNetwork(kTransformSlot), shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_TRUE(instance->prepareForRender(1, camera));
    // process is used instead of kick and completion is not asked for, so the descriptor is still
    // held when the second frame begins.
    ASSERT_TRUE(instance->process(nullptr, {}));
    ASSERT_TRUE(instance->hasJobInFlight());
    const size_t freeAfterFirst = getModifierJobMemoryPool().getFreeBytes();
    ASSERT_TRUE(instance->prepareForRender(2, camera));
    ASSERT_TRUE(instance->process(nullptr, {}));
    // Equal free bytes show that the second frame took no further memory from the pool, although
    // the first was never collected.
    EXPECT_EQ(getModifierJobMemoryPool().getFreeBytes(), freeAfterFirst);
    EXPECT_EQ(instance->getLastIndexCount(), 100u);
    ASSERT_TRUE(instance->isProcessComplete(nullptr));
    // One completion call returns one descriptor, which accounts for both frames.
    EXPECT_EQ(getModifierJobMemoryPool().getFreeBytes(), freeAfterFirst + instance->getDescriptorSize());
}

TEST_F(PModifierNetworkInstanceTest, DescriptorSizeIsWholeBlocks)
{
    PRenderDataSource* source = meshSource("mesh", 10);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, getBuiltInModifierNetwork(kTransformSlot), shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getDescriptorSize() % 128, 0u);
    // Taking off 127 allows for rounding to blocks of 128 bytes. If the two parts came to 300
    // bytes, the bound would be 173 and the smallest size to pass would be 256.
    EXPECT_GE(instance->getDescriptorSize(),
              modifierJobFixedSize(1) + modifierStreamTailSize(1, 1, 1, 1) - 127);
    // The output read by the shader counts as external; an internal one would be an output that
    // only the network itself needs.
    EXPECT_EQ(instance->getExternalOutputCount(), 1u);
    EXPECT_EQ(instance->getInternalOutputCount(), 0u);
}

TEST_F(PModifierNetworkInstanceTest, CompletionChecksTheBuildAgainstTheSources)
{
    PRenderDataSource* source = meshSource("mesh", 50);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, getBuiltInModifierNetwork(kTransformSlot), shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    // A stored count larger than the sources would read past them: the build is made again.
    instance->setMaxElementCount(5000);
    // Completion is called directly, without making a clone, to run the check on an instance whose
    // stored count has just been changed.
    ASSERT_EQ(instance->onCloneComplete(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getMaxElementCount(), 50u);
    EXPECT_TRUE(instance->isStreamMapValid());
    // A source stream whose data type changed no longer matches the unique input.
    PDataBlock* block = source->getStream(0)->getDataBlock();
    // The block belongs to the source, so the instance isn't told of the change. The mismatch
    // comes to light at the next completion, which fails instead of building again.
    ASSERT_EQ(block->setStreamDataType(0, getRenderDataType(kDataTypeFloat4)), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->onCloneComplete(), PE_RESULT_CORRUPT_DATA);
}

TEST_F(PModifierNetworkInstanceTest, MultiInstanceRefusesPacketNetworksAndSources)
{
    PRenderDataSource* source = meshSource("mesh", 4);
    PRenderDataSource* packets = meshSource("packets", 4);
    // Allocating packets turns an otherwise ordinary mesh into a packet source, which the
    // multi-instance refuses.
    ASSERT_EQ(packets->allocatePackets(2, 1), PE_RESULT_NO_ERROR);
    PModifierNetwork* cull =
        oneModifierNetwork(database, "cull", PModifier::findModifier("CullTriUShortWSTex"));
    auto* instance = make<PModifierNetworkMultiInstance>("multi");
    // Makes one source slot, so index 1 below is out of range while index 0 can be filled.
    ASSERT_EQ(instance->resizeSources(1, true), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->setSource(1, source, getDefaultLinkHandler()), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->setSource(0, packets, getDefaultLinkHandler()), PE_RESULT_INVALID_ARGUMENT);
    ASSERT_EQ(instance->setSource(0, source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setNetwork(getBuiltInModifierNetwork(kTransformSlot), true), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->setNetwork(cull, true), PE_RESULT_INVALID_ARGUMENT);
    // A refused network leaves the previous one in place.
    EXPECT_EQ(instance->getNetwork(), getBuiltInModifierNetwork(kTransformSlot));
}

TEST_F(PModifierNetworkInstanceTest, ClipTransformBlocksAreSharedWithinAFrame)
{
    auto* instance = make<PModifierNetworkInstance>("instance");
    // The setup function takes the object's matrix from the owning node, so the node has to be set
    // before the first call.
    instance->setOwningNode(node, &instanceList);
    uint32_t size = 0;
    void* first = setupObjectClipTransform(5, instance, camera, size);
    ASSERT_NE(first, nullptr);
    // Sixteen floats of 4 bytes each.
    EXPECT_EQ(size, 64u);
    // The first argument is the frame number. Within frame 5 the same block comes back; frame 6
    // needs another one, as the camera or node may have moved in between.
    EXPECT_EQ(setupObjectClipTransform(5, instance, camera, size), first);
    EXPECT_NE(setupObjectClipTransform(6, instance, camera, size), first);
    const Vectormath::Aos::Matrix4 clip = camera->getViewProjection() * node->getGlobalMatrix();
    const auto* block = static_cast<const float*>(setupObjectClipTransform(6, instance, camera, size));
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // The block is stored column by column, so element r of column c is at 4 * c + r.
            EXPECT_NEAR(block[4 * c + r], clip.getCol(c)[r], 1e-5f);
        }
    }
    // Frame 7 has no block yet, so an earlier result can't hide the missing camera. Failure is
    // reported by a null block and a size of 0.
    EXPECT_EQ(setupObjectClipTransform(7, instance, nullptr, size), nullptr);
    EXPECT_EQ(size, 0u);
}

} // namespace

namespace {

class PModifierNetworkInstanceFileTest : public AnimationTest::ModifierInstanceFixture
{
protected:
    // A built instance of the transform network over 40 vertices, saved and read into a new
    // database; the loaded instance, placed on the same node.
    PModifierNetworkInstance* roundTrip(bool binary, bool built, PResult& loaded)
    {
        // The names here are fixed, so a second call within one test needs a fresh fixture.
        PRenderDataSource* source =
            makeSource("mesh", 40,
                       {{&PRenderType::vertex, kDataTypeFloat3, AnimationTest::gridPositions(40)},
                        {&PRenderType::st, kDataTypeFloat2, std::vector<float>(80, 0.25f)}});
        PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex, &PRenderType::st});
        PResult result = PE_RESULT_NO_ERROR;
        original = makeInstance("skin01", {source}, getBuiltInModifierNetwork(0), shader, result);
        EXPECT_EQ(result, PE_RESULT_NO_ERROR);
        EXPECT_TRUE(original->prepareForRender(1, camera));
        EXPECT_TRUE(original->kick(nullptr, nullptr, nullptr));
        EXPECT_TRUE(original->isProcessComplete(nullptr));
        // The expected bytes are copied before the stream map is cleared, while the output streams
        // still exist.
        expected = AnimationTest::outputBytes(*original);
        if (!built) {
            // Without its stream map the instance is saved without the built data, and the loader
            // has to build it.
            original->clearStreamMap();
        }
        const std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
        text = std::string(bytes.begin(), bytes.end());
        PDatabase* copy = makeDatabase(binary ? "binaryCopy" : "textCopy");
        loaded = AnimationTest::load(copy, bytes);
        auto* instance = static_cast<PModifierNetworkInstance*>(copy->findObject("skin01"));
        if (instance != nullptr) {
            // The loaded instance gets the same node and instance list by hand, so its transform,
            // and with it its output, can be compared with the original's.
            instance->setOwningNode(node, &instanceList);
        }
        return instance;
    }

    // Filled by roundTrip for the test to compare against: the instance that was saved, the bytes
    // it produced, and the saved file as a string. The pointer is valid until the next TearDown.
    PModifierNetworkInstance* original = nullptr;
    std::vector<uint8_t> expected;
    std::string text;
};

TEST_F(PModifierNetworkInstanceFileTest, LoadedInstancesDrawTheSameWithOrWithoutTheCompileElement)
{
    struct Case
    {
        const char* name;
        bool binary;
        bool built;
    };
    const Case cases[] = {{"binary, built", true, true},
                          {"text, built", false, true},
                          {"text, not built", false, false},
                          {"binary, not built", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty database, because roundTrip creates objects under fixed
        // names. The previous case's pointers end here.
        TearDown();
        SetUp();
        // Starts as an error so that a load that never reports a result can't pass.
        PResult loaded = PE_RESULT_UNKNOWN_ERROR;
        PModifierNetworkInstance* instance = roundTrip(c.binary, c.built, loaded);
        ASSERT_EQ(loaded, PE_RESULT_NO_ERROR);
        ASSERT_NE(instance, nullptr);
        if (!c.binary) {
            // The built data has an element of its own in the text form, present exactly when the
            // stream map existed at saving.
            EXPECT_EQ(text.find("MODIFIERNETWORKINSTANCECOMPILE") != std::string::npos, c.built);
        }
        // Either form is built once its links are complete.
        ASSERT_TRUE(instance->isStreamMapValid());
        EXPECT_EQ(instance->getMaxElementCount(), 40u);
        EXPECT_EQ(instance->getOutputStreams().getCount(), 1u);
        // Here 40 vertices of 16 bytes make 640 bytes, exactly five blocks of 128.
        EXPECT_EQ(instance->getMemorySizeForProcess(), original->getMemorySizeForProcess());
        EXPECT_EQ(instance->getUniqueInputCount(), 1u);
        EXPECT_EQ(instance->getArrayEntry(0), instance->getOutputStreams().getStream(0));
        ASSERT_TRUE(instance->prepareForRender(2, camera));
        ASSERT_TRUE(instance->kick(nullptr, nullptr, nullptr));
        ASSERT_TRUE(instance->isProcessComplete(nullptr));
        // Compared byte for byte without tolerance: the same kernel on the same inputs must give
        // the same result.
        EXPECT_EQ(AnimationTest::outputBytes(*instance), expected);
    }
}

TEST_F(PModifierNetworkInstanceFileTest, TruncatedFilesFailWithoutCrashing)
{
    PResult loaded = PE_RESULT_UNKNOWN_ERROR;
    // Called to fill the database with a built instance; the loaded copy itself is not used
    // further.
    ASSERT_NE(roundTrip(false, true, loaded), nullptr);
    // The text form is read element by element, so every cut stops inside the instance's content.
    const std::vector<uint8_t> bytes = AnimationTest::save(database, false);
    // Cuts every 61 bytes, starting with an empty file. The loop stops before the full length, so
    // each load sees an incomplete file and has to fail. Each cut gets its own database name.
    for (size_t length = 0; length < bytes.size(); length += 61) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        PDatabase* copy = makeDatabase(("cut" + std::to_string(length)).c_str());
        EXPECT_NE(
            AnimationTest::load(copy, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length))),
            PE_RESULT_NO_ERROR);
    }
}

} // namespace

namespace {

TEST_F(PModifierNetworkInstanceTest, OneModifierNetworksAreNamedAfterTheModifier)
{
    // The new network takes the modifier's name plus "_Network" and comes back already prepared,
    // so it can be given to an instance at once.
    const PModifier* skin = PModifier::findModifier("Skin");
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    PModifierNetwork* first = Extra::createModifierNetwork(database, skin, &result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->getName(), "Skin_Network");
    EXPECT_TRUE(first->isPrepared());
    EXPECT_EQ(first->getNetworkInputCount(), 4u);
    // The plain name is taken by now, so the second network must get a different one. The result
    // pointer may be left out.
    PModifierNetwork* second = Extra::createModifierNetwork(database, skin);
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(second->getName(), "Skin_Network");
    // A null modifier is reported through the result as well as by the null return.
    EXPECT_EQ(Extra::createModifierNetwork(database, nullptr, &result), nullptr);
    EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
}

} // namespace

namespace {

TEST_F(PModifierNetworkInstanceTest, DrawsTheOutputStreamsOnceOrInstanced)
{
    PRenderDataSource* source =
        makeSource("mesh", 6, {{&PRenderType::vertex, kDataTypeFloat3, AnimationTest::gridPositions(6)}});
    PRenderIndexSource* indices = make<PRenderIndexSource>("indices");
    ASSERT_EQ(indices->setIndexFormat(getRenderDataType(kDataTypeUshort), 6, 4), PE_RESULT_NO_ERROR);
    // Six unsigned short indices take 12 bytes. The format must be set first, as it gives the
    // index source its storage.
    std::memset(indices->getIndices(), 0, 12);
    // Has a primitive but no indices, to show that the mere presence of an index source is not
    // enough for an indexed draw.
    PRenderIndexSource* withoutData = make<PRenderIndexSource>("withoutData");
    withoutData->setPrimitive(4);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex});
    struct Case
    {
        const char* name;
        bool multi;
        PRenderIndexSource* indexSource;
        uint32_t count;
        const char* call;
    };
    // The draw call depends on two things: whether the index source holds indices, and whether the
    // instance is a multi-instance with an index source attached. The count is ignored in the
    // plain cases.
    const Case cases[] = {
        {"plain, arrays", false, nullptr, 0, "drawArrays("},
        {"plain, indexed", false, indices, 0, "drawIndexSource("},
        {"multi, indexed", true, indices, 3, "drawIndexSourceInstanced("},
        {"multi, index source without indices", true, withoutData, 3, "drawArraysInstanced("},
        // Without an index source the mesh is drawn once, whatever the count.
        {"multi, no index source", true, nullptr, 3, "drawArrays("},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index source is attached before setIndices below hands the source to the instance.
        source->setIndexSource(c.indexSource);
        source->setPrimitive(4);
        PModifierNetworkInstance* instance = nullptr;
        const std::string name = "instance" + std::to_string(n++);
        if (c.multi) {
            auto* multi = make<PModifierNetworkMultiInstance>(name.c_str());
            // The count exists only on the derived type, so it is set before the pointer is stored
            // as the base type used by the rest of the loop.
            multi->setInstanceCount(c.count);
            instance = multi;
        } else {
            instance = make<PModifierNetworkInstance>(name.c_str());
        }
        instance->setOwningNode(node, &instanceList);
        // Wired up by hand, in the order sources, network, shader, so that both instance types go
        // through the same steps.
        ASSERT_EQ(instance->addSource(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->setIndices(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->setNetwork(getBuiltInModifierNetwork(kTransformSlot), true), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->setShaderInstance(shader, true), PE_RESULT_NO_ERROR);
        TestSupport::RecordingRenderInterface recorder;
        ASSERT_TRUE(instance->prepareForRender(1, camera));
        ASSERT_TRUE(instance->kick(&recorder, nullptr, nullptr));
        ASSERT_TRUE(instance->isProcessComplete(&recorder));
        // Drops what kick and completion may have recorded, so the single call counted below comes
        // from render.
        recorder.clearLog();
        EXPECT_TRUE(instance->render(recorder, 0));
        ASSERT_EQ(recorder.calls.size(), 1u) << recorder.log();
        // Matches the start of the recorded call. The opening bracket in the expected text
        // matters: without it, "drawIndexSource" would also match "drawIndexSourceInstanced".
        EXPECT_EQ(recorder.calls[0].rfind(c.call, 0), 0u) << recorder.log();
        // Detaches the index source so that the next case doesn't start with this one's.
        source->setIndexSource(nullptr);
    }
}

} // namespace

namespace {

TEST_F(PModifierNetworkInstanceTest, ClonesDrawTheSame)
{
    PRenderDataSource* source = meshSource("mesh", 30);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex, &PRenderType::st});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, getBuiltInModifierNetwork(kTransformSlot), shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    // The original runs to completion first, so its output is there to compare with and no job is
    // in flight while it is cloned.
    ASSERT_TRUE(instance->prepareForRender(1, camera));
    ASSERT_TRUE(instance->kick(nullptr, nullptr, nullptr));
    ASSERT_TRUE(instance->isProcessComplete(nullptr));
    PObject* copy = nullptr;
    ASSERT_EQ(instance->clone(nullptr, copy), PE_RESULT_NO_ERROR);
    auto* clone = static_cast<PModifierNetworkInstance*>(copy);
    // The clone is placed on the same node by hand, as equal output needs an equal transform.
    clone->setOwningNode(node, &instanceList);
    ASSERT_TRUE(clone->isStreamMapValid());
    EXPECT_EQ(clone->getNetwork(), instance->getNetwork());
    EXPECT_EQ(clone->getModifierInput(0).stream, 0u);
    EXPECT_EQ(clone->getMaxElementCount(), 30u);
    // Network and bindings carry over, but the clone has output streams of its own. Its first
    // shader input must point at them; if it still pointed at the original's, drawing the clone
    // would show the original's vertices.
    EXPECT_NE(clone->getOutputStreams().getStream(0), instance->getOutputStreams().getStream(0));
    EXPECT_EQ(clone->getArrayEntry(0), clone->getOutputStreams().getStream(0));
    ASSERT_TRUE(clone->prepareForRender(2, camera));
    ASSERT_TRUE(clone->kick(nullptr, nullptr, nullptr));
    ASSERT_TRUE(clone->isProcessComplete(nullptr));
    EXPECT_EQ(AnimationTest::outputBytes(*clone), AnimationTest::outputBytes(*instance));
}

} // namespace

namespace {

TEST_F(PModifierNetworkInstanceTest, SkinningWithoutJointsDoesNotRun)
{
    // The data lists are left empty because the kernel never gets to read them; only the types and
    // formats matter for the binding.
    PRenderDataSource* source = makeSource("skinned", 8,
                                           {{&PRenderType::skinnableVertex, kDataTypeFloat3, {}},
                                            {&PRenderType::skinnableNormal, kDataTypeFloat3, {}},
                                            {&PRenderType::skinWeights, kDataTypeFloat4, {}},
                                            {&PRenderType::skinIndices, kDataTypeUchar4, {}}});
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex, &PRenderType::color});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, getBuiltInModifierNetwork(4), shader, result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getOutputStreams().getCount(), 2u);
    // Besides the two outputs the shader reads, the network has two that stay internal, used
    // between its modifiers.
    EXPECT_EQ(instance->getInternalOutputCount(), 2u);
    // The node is no skin node: the palette cannot be built, so the frame is refused rather than
    // run without it.
    EXPECT_FALSE(instance->prepareForRender(1, camera));
    // Without a successful prepareForRender, process refuses as well. Completion still answers
    // true, so a caller that waits for this instance is not held up.
    EXPECT_FALSE(instance->process(nullptr, {}));
    EXPECT_TRUE(instance->isProcessComplete(nullptr));
}

} // namespace
