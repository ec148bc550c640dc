/*
 * Exercises modifier network instances that work on meshes split into packets: how their packet
 * plan is built, cloned, stored, loaded, changed by setters and drawn. packetInstance builds a
 * source, a shader and an instance in the fixture's database; runFrame then prepares, kicks and
 * waits for one frame, leaving the indices in indexMemory. The storage tests start with
 * drawStrips, which keeps a reference plan and the bytes drawn, and expectDrawsAsSaved holds a
 * loaded copy against both. Two further tests drive requestRenderInterfaceProcess and process by
 * hand, to see work being refused and to read the packet header before the work completes.
 */
#include "ModifierInstanceTestSupport.h"

#include "animation/PModifier.h"
#include "animation/PModifierJobDescriptor.h"
#include "animation/PModifierJobMemoryPool.h"
#include "animation/PModifierKernels.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierSetup.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "support/PrintCapture.h"
#include "support/RecordingRenderInterface.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using AnimationTest::MeshPacket;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector4;

// Packet 0: a quad whose first triangle faces the camera and whose second is wound the other way;
// packet 1: one triangle facing the camera.
const std::vector<MeshPacket> kTwoPackets = {
    {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 2, 3}},
    {{2, 0, 0, 3, 0, 0, 2, 1, 0}, {0, 1, 2}},
};

// The transform whose instance memory leaves no room for a packet in the work area.
const PModifierStreamDefinition kVertexInput[] = {{&PRenderType::vertex, kDataTypeFloat3, 0}};
const PModifierStreamDefinition kScreenOutput[] = {{&PRenderType::screenVertex, kDataTypeFloat4, 0}};
// Registered by address in one test and unregistered at its end; static storage keeps that address
// good in between.
PModifier hugePacketTransform("TestHugePacketTransform", &setupObjectClipTransform, &transformPoint3ToFloat4,
                              1, 1, kVertexInput, kScreenOutput, 0, nullptr, 240000);

// Every value of an instance's packet plan, as text.
std::string describePlan(const PModifierNetworkInstance& instance)
{
    std::string text;
    // int64_t takes both the unsigned sizes and the signed index count without wrapping, so a
    // count of -16 reads "indexCountForProcess=-16 " in the text.
    const auto add = [&text](const char* name, int64_t value) {
        text += std::string(name) + "=" + std::to_string(value) + " ";
    };
    add("packets", instance.getPacketCount());
    add("elements", instance.getMaxElementCount());
    add("indices", instance.getIndexCapacity());
    add("indexCountForProcess", instance.getIndexCountForProcess());
    add("memory", instance.getMemorySizeForProcess());
    add("descriptor", instance.getDescriptorSize());
    add("packetOutput", instance.getMaxPacketOutputSize());
    add("packetIndexOutput", instance.getMaxPacketIndexOutputSize());
    add("temporary", instance.getMaxTemporaryBufferSize());
    add("inputPacket", instance.getTotalInputPacketSize());
    // The three loops run to the instance's own counts, so a differing count changes the number of
    // entries in the text and two plans with different array lengths never compare equal.
    for (uint32_t u = 0; u < instance.getUniqueInputCount(); ++u) {
        add("sizeId", instance.getPacketSizeId(u));
    }
    for (uint32_t c = 0; c < instance.getPacketSizeCount(); ++c) {
        add("source", instance.getPacketInput(c)->source);
        add("list", instance.getPacketInput(c)->list);
    }
    for (uint32_t i = 0; i < instance.getPacketModifierInputCount(); ++i) {
        add("sizeSource", instance.getPacketSizeSource(i));
        add("elementSize", instance.getInputElementSize(i));
        add("realign", instance.getInputRealignFlag(i));
    }
    return text;
}

// The instance's element in a text file.
std::string instanceElement(const std::vector<uint8_t>& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    // The space after the name matters: without it the search would also match longer element
    // names that begin the same way, such as MODIFIERNETWORKINSTANCECOMPILE.
    const size_t begin = text.find("<MODIFIERNETWORKINSTANCE ");
    // If begin is npos this search starts past the end and gives npos too. The closing tag itself
    // is left out of the result, and a missing element yields an empty string.
    const size_t end = text.find("</MODIFIERNETWORKINSTANCE>", begin);
    return begin != std::string::npos && end != std::string::npos ? text.substr(begin, end - begin) : "";
}

// Adds packet meshes, 16-bit index memory and a saved reference drawing to the general instance
// fixture. A test that builds two instances shares one indexMemory between them, so the indices of
// the first must be read or copied before the second runs.
class PModifierPacketInstanceTest : public AnimationTest::ModifierInstanceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the node used on the next line comes from it. The
        // bounds enclose kTwoPackets, whose vertices span 0 to 3 in x and 0 to 1 in y at z = 0.
        ModifierInstanceFixture::SetUp();
        node->setBounds(Point3(-1.0f, -1.0f, -1.0f), Point3(4.0f, 2.0f, 1.0f));
    }

    PModifierNetworkInstance* packetInstance(const char* name, const std::vector<MeshPacket>& packets,
                                             PModifierNetwork* network, PResult& result)
    {
        // Source and shader names derive from the instance name, so instances with different names
        // can share a database. The temporary string behind c_str() lives until the end of the
        // full expression, long enough for the call.
        PRenderDataSource* source = makePacketSource((std::string(name) + "Mesh").c_str(), packets);
        PShaderInstance* shader =
            makeShader((std::string(name) + "Shader").c_str(), {&PRenderType::screenVertex});
        // The build's outcome comes back through result, and the instance is returned even when
        // the build fails, so callers check result before they rely on the plan.
        return makeInstance(name, {source}, network, shader, result);
    }

    // One frame with index memory of the executor's kind, 16-bit.
    bool runFrame(PModifierNetworkInstance& instance, uint32_t frame)
    {
        // The count is negative for this kind of index memory, so it is negated to get the number
        // of entries: -16 gives 16. The 0xEEEE filling lets a test tell entries that were written
        // from those that were not. Refilling on each call also wipes the previous frame's
        // indices.
        indexMemory.assign(static_cast<size_t>(-instance.getIndexCountForProcess()), 0xEEEE);
        // The && chain fixes the order: a kick follows only a successful prepare, and completion
        // is asked for only after a successful kick. Output may be read once this has returned
        // true.
        return instance.prepareForRender(frame, camera) &&
               instance.kick(nullptr, nullptr, indexMemory.data()) && instance.isProcessComplete(nullptr);
    }

    // A culled strip of 9 packets in `database`, drawn once, its plan and output kept; cleared
    // unless built.
    void drawStrips(bool built)
    {
        PResult result = PE_RESULT_NO_ERROR;
        PModifierNetworkInstance* instance =
            packetInstance("skin01", AnimationTest::stripPackets(9), makeCullNetwork("cull"), result);
        EXPECT_EQ(result, PE_RESULT_NO_ERROR);
        EXPECT_TRUE(runFrame(*instance, 1));
        // Bytes and plan are copied while the build is still in place, since clearStreamMap below
        // empties the packet arrays that describePlan reads.
        drawn = AnimationTest::producedBytes(*instance);
        plan = describePlan(*instance);
        // Clearing after the drawing leaves an instance that is saved without its plan. The copy
        // loaded from it has to build its own, which must still equal the plan kept here.
        if (!built) {
            instance->clearStreamMap();
        }
    }

    // The instance loaded into copy holds the saved plan and draws what the saved one drew.
    void expectDrawsAsSaved(PDatabase* copy)
    {
        auto* loaded = static_cast<PModifierNetworkInstance*>(copy->findObject("skin01"));
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // statement.
        ASSERT_NE(loaded, nullptr);
        // The loaded instance is hung on the fixture's own node, so it is drawn with the same
        // transform as the saved one and the output can be compared byte for byte.
        loaded->setOwningNode(node, &instanceList);
        ASSERT_TRUE(loaded->isStreamMapValid());
        EXPECT_EQ(describePlan(*loaded), plan);
        ASSERT_TRUE(runFrame(*loaded, 2));
        EXPECT_EQ(AnimationTest::producedBytes(*loaded), drawn);
        // Detaches the instance from the node and list, which belong to the fixture and outlive a
        // copy database that the caller removes.
        loaded->setOwningNode(nullptr, &instanceList);
    }

    // Target of the indices: kick and requestRenderInterfaceProcess receive its data pointer, so
    // it must not be resized until the work has completed.
    std::vector<uint16_t> indexMemory;
    // Output of the instance drawn by drawStrips, the reference for loaded copies.
    std::vector<uint8_t> drawn;
    // Text from describePlan for the same instance, taken before any clearing.
    std::string plan;
};

// Each expected number follows from kTwoPackets. Totals such as the 7 vertices and 9 indices add
// up both packets, while the per-packet maxima come from packet 0, the larger one with 4 vertices
// and 6 indices.
TEST_F(PModifierPacketInstanceTest, BuildsThePacketPlanFromTheSizing)
{
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        packetInstance("skin01", kTwoPackets, makeCullNetwork("cull"), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_TRUE(instance->isStreamMapValid());
    EXPECT_EQ(instance->getPacketCount(), 2u);
    // Vertices: 4 and 3; indices: 6 and 3.
    EXPECT_EQ(instance->getMaxElementCount(), 7u);
    EXPECT_EQ(instance->getIndexCapacity(), 9u);
    // Negative as runFrame expects, and its size of 16 leaves room beyond the capacity of 9
    // indices.
    EXPECT_EQ(instance->getIndexCountForProcess(), -16);
    EXPECT_EQ(instance->getMaxPacketOutputSize(), 4u);
    EXPECT_EQ(instance->getMaxPacketIndexOutputSize(), 6u);
    // Comes to 48 bytes.
    EXPECT_EQ(instance->getMaxTemporaryBufferSize(), (8u + 8u) * 2u + 16u);
    // Largest packets: 4 vertices of 12 + 12 + 8 bytes, 6 indices of 2.
    EXPECT_EQ(instance->getTotalInputPacketSize(), 4u * 32u + 6u * 2u);
    // There are two size classes because streams in a packet come in two lengths: the three vertex
    // inputs share one element count and the indices have another. Class 0 therefore reads packet
    // list 0 and class 1 reads list 1.
    ASSERT_EQ(instance->getPacketSizeCount(), 2u);
    EXPECT_EQ(instance->getPacketInput(0)->list, 0u);
    EXPECT_EQ(instance->getPacketInput(1)->list, 1u);
    ASSERT_EQ(instance->getPacketModifierInputCount(), 4u);
    // One entry for each packet-modifier input, in input order: two float3 inputs of 12 bytes, a
    // float2 of 8 and a 16-bit index of 2. The classes array below is parallel to it.
    const uint32_t sizes[] = {12, 12, 8, 2};
    const uint32_t classes[] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(instance->getPacketSizeSource(i), classes[i]);
        EXPECT_EQ(instance->getInputElementSize(i), sizes[i]);
        EXPECT_EQ(instance->getInputRealignFlag(i), 1);
    }
    ASSERT_NE(instance->getOutputIndexSource(), nullptr);
    EXPECT_STREQ(instance->getOutputIndexSource()->getName(), "skin01_RIS");
    EXPECT_EQ(instance->getDescriptorSize() % 128, 0u);
    // Clearing has to empty the packet arrays as well, so that their counts fall back to zero
    // along with the stream map.
    instance->clearStreamMap();
    EXPECT_EQ(instance->getPacketSizeCount(), 0u);
    EXPECT_EQ(instance->getPacketModifierInputCount(), 0u);
}

TEST_F(PModifierPacketInstanceTest, CullsPacketByPacketAndDrawsTheIndicesProduced)
{
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        packetInstance("instance", kTwoPackets, makeCullNetwork("cull"), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_TRUE(runFrame(*instance, 1));
    // The back-facing triangle of packet 0 is gone; each packet's vertices are compacted and its
    // indices follow the vertices of the packets before it.
    EXPECT_EQ(instance->getLastIndexCount(), 6u);
    // getLastIndexCount gives the vertices produced and getLastSecondCount the indices, whatever
    // the names suggest. Here both are 6: three vertices and three indices from each packet.
    EXPECT_EQ(instance->getLastSecondCount(), 6u);
    const std::vector<uint16_t> expectedIndices = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::vector<uint16_t>(indexMemory.begin(), indexMemory.begin() + 6), expectedIndices);
    // The entry after the last index still holds the filling, so the packets wrote no further than
    // the six indices counted.
    EXPECT_EQ(indexMemory[6], 0xEEEE);
    // Packet 0 loses its fourth vertex (1, 1, 0), which only the culled triangle used, and keeps
    // vertices 0 to 2. The triangle of packet 1 thus starts at output vertex 3, and its local
    // indices 0, 1, 2 become 3, 4, 5.
    const float kept[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
    const Matrix4 clip = camera->getViewProjection() * node->getGlobalMatrix();
    // Stream 0 holds the screen positions as four floats for each vertex, hence the 4 * v + c
    // below.
    const auto* screen = reinterpret_cast<const float*>(instance->getOutputStreams().getStream(0)->getData());
    for (uint32_t v = 0; v < 6; ++v) {
        const Vector4 expected = AnimationTest::transformPoint(clip, kept[v][0], kept[v][1], kept[v][2]);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(screen[4 * v + c], expected[c], 1e-4f) << "vertex " << v << " component " << c;
        }
    }
    EXPECT_EQ(instance->getOutputIndexSource()->getCount(), 6u);

    TestSupport::RecordingRenderInterface recorder;
    EXPECT_TRUE(instance->draw(recorder));
    ASSERT_EQ(recorder.calls.size(), 1u) << recorder.log();
    // rfind with position 0 can match only at the start, which makes this a prefix test that
    // ignores the arguments of the call.
    EXPECT_EQ(recorder.calls[0].rfind("drawIndexSource(", 0), 0u) << recorder.log();
}

// The order 0, 2, 1 reverses the winding of a triangle that would otherwise face the camera. The
// frame must still succeed with zero counts, and draw must return true without issuing a call.
TEST_F(PModifierPacketInstanceTest, EveryTriangleCulledDrawsNothing)
{
    // Only the back-facing triangle.
    const std::vector<MeshPacket> backFacing = {{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1}}};
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        packetInstance("instance", backFacing, makeCullNetwork("cull"), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_TRUE(runFrame(*instance, 1));
    EXPECT_EQ(instance->getLastIndexCount(), 0u);
    EXPECT_EQ(instance->getLastSecondCount(), 0u);
    TestSupport::RecordingRenderInterface recorder;
    EXPECT_TRUE(instance->draw(recorder));
    EXPECT_TRUE(recorder.calls.empty()) << recorder.log();
}

TEST_F(PModifierPacketInstanceTest, ManyPacketsKeepTheirOrder)
{
    PResult result = PE_RESULT_NO_ERROR;
    const std::vector<MeshPacket> packets = AnimationTest::stripPackets(40);
    PModifierNetworkInstance* instance = packetInstance("instance", packets, makeCullNetwork("cull"), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_TRUE(runFrame(*instance, 1));
    // Each strip keeps its triangles of one winding; the indices stay below the vertices produced.
    EXPECT_GT(instance->getLastSecondCount(), 0u);
    // Triangles are kept or dropped whole, so the index count stays a multiple of three.
    EXPECT_EQ(instance->getLastSecondCount() % 3, 0u);
    for (uint32_t i = 0; i < instance->getLastSecondCount(); ++i) {
        ASSERT_LT(indexMemory[i], instance->getLastIndexCount()) << "index " << i;
    }
    // A copy is needed because the second frame refills indexMemory. The same input must give the
    // same bytes again, so neither the frame number nor the earlier run may influence the packets'
    // order in the output.
    const std::vector<uint8_t> first = AnimationTest::producedBytes(*instance);
    ASSERT_TRUE(runFrame(*instance, 2));
    EXPECT_EQ(AnimationTest::producedBytes(*instance), first);
}

TEST_F(PModifierPacketInstanceTest, ClonesBuildTheirOwnPacketPlan)
{
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        packetInstance("instance", AnimationTest::stripPackets(12), makeCullNetwork("cull"), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_TRUE(runFrame(*instance, 1));
    const std::vector<uint8_t> drawn = AnimationTest::producedBytes(*instance);
    PObject* copy = nullptr;
    // The clone arrives through the PObject reference and has no node yet; setOwningNode comes
    // before the frame because the clone must be drawn with the same transform as the original.
    ASSERT_EQ(instance->clone(nullptr, copy), PE_RESULT_NO_ERROR);
    auto* clone = static_cast<PModifierNetworkInstance*>(copy);
    clone->setOwningNode(node, &instanceList);
    ASSERT_TRUE(clone->isStreamMapValid());
    EXPECT_EQ(clone->getPacketSizeCount(), instance->getPacketSizeCount());
    EXPECT_EQ(clone->getMaxElementCount(), instance->getMaxElementCount());
    // Sharing the output index source would let one instance's frame overwrite the indices and
    // count of the other.
    EXPECT_NE(clone->getOutputIndexSource(), instance->getOutputIndexSource());
    ASSERT_TRUE(runFrame(*clone, 2));
    EXPECT_EQ(AnimationTest::producedBytes(*clone), drawn);
}

TEST_F(PModifierPacketInstanceTest, SavedPacketPlansLoadAsStored)
{
    for (const bool built : {true, false}) {
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (binary ? "binary" : "text") << (built ? ", built" : ", not built"));
            // Restarting the fixture by hand gives each of the four combinations an empty
            // database, so the names "skin01" and "copy" can be used again. The calls stay
            // balanced with those the test framework makes around the body.
            TearDown();
            SetUp();
            drawStrips(built);
            const std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
            if (!binary) {
                const std::string text(bytes.begin(), bytes.end());
                // Each of these elements must be present exactly when the instance was saved
                // built. The space after MODIFIERNETWORKINSTANCEPACKET keeps that entry from
                // matching the longer PACKETSIZE names.
                for (const char* element :
                     {"MODIFIERNETWORKINSTANCECOMPILE", "MODIFIERNETWORKINSTANCEPACKETSIZEIDS",
                      "MODIFIERNETWORKINSTANCEPACKETSIZESOURCES", "MODIFIERNETWORKINSTANCEPACKET ",
                      "MODIFIERNETWORKINSTANCEINPUTELEMENTSIZES",
                      "MODIFIERNETWORKINSTANCEINPUTREALIGNFLAGS"}) {
                    EXPECT_EQ(text.find(element) != std::string::npos, built) << element;
                }
            }
            PDatabase* copy = makeDatabase("copy");
            TestSupport::PrintCapture capture;
            ASSERT_EQ(AnimationTest::load(copy, bytes), PE_RESULT_NO_ERROR);
            // Loading must print nothing in either state: a stored plan is accepted as it stands,
            // and a missing one is no cause for a message.
            EXPECT_EQ(capture.text(), "");
            expectDrawsAsSaved(copy);
            if (built && !binary) {
                // Saved again, the loaded instance writes the element it was read from.
                EXPECT_EQ(instanceElement(AnimationTest::save(copy, false)), instanceElement(bytes));
            }
        }
    }
}

// Damaged or stale plans in the text form: a plan that does not fit its sources is made again (and
// reported), a plan that lacks a required part fails the load; neither ever reads past an array.
TEST_F(PModifierPacketInstanceTest, StoredPacketPlansAreCheckedAgainstTheSources)
{
    // One edit of the saved text and what the load must make of it.
    struct Case
    {
        const char* name;
        // Text to look for, matched exactly, including spaces and line breaks; the first
        // occurrence is the one replaced.
        const char* from;
        const char* to;
        // What load itself returns. Rows with PE_RESULT_NO_ERROR must also draw like the saved
        // instance afterwards.
        PResult result;
        // A piece of the expected output. An empty string demands that nothing is printed, and
        // nullptr leaves the output unchecked.
        const char* message;
        // The file loads but its completion refuses the stored build: the instance stays unbuilt
        // until it is built again from its sources.
        bool refused = false;
    };
    const char* const kMadeAgain = "the stored packet plan does not fit the sources";
    // The strings depend on what drawStrips saves: 9 packets, 6 indices at most from a packet, 48
    // temporary bytes, two size classes and four inputs. Changing the strip mesh or the cull
    // network means changing these rows too. Rows that misspell a name, such as packetInputLest,
    // make a required part missing without disturbing the rest of the file.
    const Case cases[] = {
        {"packet output too small", "maxPacketOutputSize=\"6\"", "maxPacketOutputSize=\"1\"",
         PE_RESULT_NO_ERROR, kMadeAgain},
        {"no temporary buffer", "maxTemporaryBufferSize=\"48\"", "maxTemporaryBufferSize=\"0\"",
         PE_RESULT_NO_ERROR, kMadeAgain},
        {"packets of another mesh", "packetCount=\"9\"", "packetCount=\"900\"", PE_RESULT_NO_ERROR,
         kMadeAgain},
        {"size source out of range", "0 0 0 1 </MODIFIERNETWORKINSTANCEPACKETSIZESOURCES>",
         "0 0 0 77 </MODIFIERNETWORKINSTANCEPACKETSIZESOURCES>", PE_RESULT_NO_ERROR, kMadeAgain},
        {"size id out of range", "0 0 0 1 </MODIFIERNETWORKINSTANCEPACKETSIZEIDS>",
         "0 0 0 4000000000 </MODIFIERNETWORKINSTANCEPACKETSIZEIDS>", PE_RESULT_NO_ERROR, kMadeAgain},
        {"packet list that does not exist", "packetInputList=\"1\"", "packetInputList=\"9\"",
         PE_RESULT_NO_ERROR, kMadeAgain},
        {"realign flags wrong", "1 1 1 1 </MODIFIERNETWORKINSTANCEINPUTREALIGNFLAGS>",
         "0 0 0 0 </MODIFIERNETWORKINSTANCEINPUTREALIGNFLAGS>", PE_RESULT_NO_ERROR, kMadeAgain},
        {"element sizes left out",
         "<MODIFIERNETWORKINSTANCEINPUTELEMENTSIZES >\n12 12 8 2 "
         "</MODIFIERNETWORKINSTANCEINPUTELEMENTSIZES>",
         "", PE_RESULT_NO_ERROR, ""},
        {"realign flags left out",
         "<MODIFIERNETWORKINSTANCEINPUTREALIGNFLAGS >\n1 1 1 1 "
         "</MODIFIERNETWORKINSTANCEINPUTREALIGNFLAGS>",
         "", PE_RESULT_NO_ERROR, ""},
        {"stored as a stream instance", "packetModifierCount=\"1\"", "packetModifierCount=\"0\"",
         PE_RESULT_NO_ERROR, nullptr},
        {"no size ids", "<MODIFIERNETWORKINSTANCEPACKETSIZEIDS >", "<MODIFIERNETWORKINSTANCEPACKETSIZEIDX >",
         PE_RESULT_CORRUPT_DATA, "MODIFIERNETWORKINSTANCEPACKETSIZEIDS"},
        {"no size sources", "<MODIFIERNETWORKINSTANCEPACKETSIZESOURCES >",
         "<MODIFIERNETWORKINSTANCEPACKETSIZESOURCEX >", PE_RESULT_CORRUPT_DATA,
         "MODIFIERNETWORKINSTANCEPACKETSIZESOURCES"},
        {"fewer packet elements than sizes", "packetSizeCount=\"2\"", "packetSizeCount=\"3\"",
         PE_RESULT_CORRUPT_DATA, "MODIFIERNETWORKINSTANCEPACKET with"},
        {"packet element without its list", "packetInputList=\"1\"", "packetInputLest=\"1\"",
         PE_RESULT_CORRUPT_DATA, "MODIFIERNETWORKINSTANCEPACKET with"},
        {"huge size count", "packetSizeCount=\"2\"", "packetSizeCount=\"2000000000\"", PE_RESULT_CORRUPT_DATA,
         "packetSizeCount"},
        {"no temporary buffer size", "maxTemporaryBufferSize=", "maxTemporaryBuffer=", PE_RESULT_CORRUPT_DATA,
         "maxTemporaryBufferSize"},
        {"network input without its unique input", "0 1 2 3 </MODIFIERNETWORKINSTANCEUNIQUEMODIFIERINPUT>",
         "0 1 2 9 </MODIFIERNETWORKINSTANCEUNIQUEMODIFIERINPUT>", PE_RESULT_NO_ERROR, "has no unique input",
         true},
        {"size ids short of the unique inputs", "0 0 0 1 </MODIFIERNETWORKINSTANCEPACKETSIZEIDS>",
         "0 0 </MODIFIERNETWORKINSTANCEPACKETSIZEIDS>", PE_RESULT_CORRUPT_DATA, nullptr},
    };
    // A single save serves all cases; each one damages its own copy of the text.
    drawStrips(true);
    const std::vector<uint8_t> bytes = AnimationTest::save(database, false);
    const std::string text(bytes.begin(), bytes.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = text;
        const size_t at = damaged.find(c.from);
        // Stops the test when the saved form no longer contains the text to damage, since an
        // unchanged file would prove nothing about the case.
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, std::strlen(c.from), c.to);
        // The name can be used for each case because the database is removed at the end of the
        // pass.
        PDatabase* copy = makeDatabase("damaged");
        TestSupport::PrintCapture capture;
        ASSERT_EQ(AnimationTest::load(copy, std::vector<uint8_t>(damaged.begin(), damaged.end())), c.result);
        if (c.message != nullptr) {
            EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
            // An empty message is found in any text, so the check above passes trivially for it.
            // This one adds the missing half: output is empty exactly when the message is.
            EXPECT_EQ(capture.text().empty(), *c.message == 0) << capture.text();
        }
        // With the fourth network input pointing at unique input 9, the load succeeds but leaves
        // no valid stream map, so prepareForRender must decline. An explicit buildStreamMap then
        // restores the plan from the sources, and the common check below applies again.
        if (c.refused) {
            auto* loaded = static_cast<PModifierNetworkInstance*>(copy->findObject("skin01"));
            ASSERT_NE(loaded, nullptr);
            EXPECT_FALSE(loaded->isStreamMapValid());
            EXPECT_FALSE(loaded->prepareForRender(2, camera));
            ASSERT_EQ(loaded->buildStreamMap(), PE_RESULT_NO_ERROR);
        }
        if (c.result == PE_RESULT_NO_ERROR) {
            expectDrawsAsSaved(copy);
        }
        (void)PDatabaseRegistry::removeDatabase(copy->getId());
    }
}

// Every prefix of the file in both forms fails its load with a result, never a crash.
TEST_F(PModifierPacketInstanceTest, TruncatedPacketPlansFailWithAResult)
{
    drawStrips(true);
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
        TestSupport::PrintCapture quiet;
        // Samples the prefixes from the empty file upward, in steps of 3 bytes for binary and 7
        // for text. n stays below the full size, so the intact file, which would load, is not
        // among them.
        for (size_t n = 0; n < bytes.size(); n += binary ? 3 : 7) {
            PDatabase* copy = makeDatabase("truncated");
            EXPECT_NE(AnimationTest::load(copy, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n))),
                      PE_RESULT_NO_ERROR)
                << n;
            (void)PDatabaseRegistry::removeDatabase(copy->getId());
        }
    }
}

TEST_F(PModifierPacketInstanceTest, WorkThatDoesNotFitIsRefusedAndReportsComplete)
{
    // Registration comes before the network that uses the modifier is made, and is undone at the
    // end so that the process-wide registry does not carry it into other tests.
    ASSERT_EQ(PModifier::registerModifier(&hugePacketTransform), PE_RESULT_NO_ERROR);
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        packetInstance("instance", kTwoPackets, makeCullNetwork("huge", &hugePacketTransform), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    indexMemory.assign(16, 0xEEEE);
    ASSERT_TRUE(instance->prepareForRender(1, camera));
    uint32_t notified = 0;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uintptr_t handle = 1;
    ASSERT_TRUE(instance->requestRenderInterfaceProcess(nullptr, nullptr, indexMemory.data(), handle));
    EXPECT_EQ(handle, 0u);
    // The refusal shows in the return value alone: the notification value 5 is still written and
    // isProcessComplete still answers true, so a caller waiting on either one is not left hanging.
    EXPECT_FALSE(instance->process(nullptr, {&notified, 5}));
    EXPECT_EQ(notified, 5u);
    EXPECT_TRUE(instance->isProcessComplete(nullptr));
    EXPECT_EQ(instance->getLastIndexCount(), 0u);
    // Nothing was written and the descriptor went back to the pool.
    EXPECT_EQ(indexMemory, std::vector<uint16_t>(16, 0xEEEE));
    // All chunks of the pool being free means that no descriptor is still held.
    EXPECT_EQ(getModifierJobMemoryPool().getFreeBytes(),
              getModifierJobMemoryPool().getChunkCount() * PModifierJobMemoryPool::kChunkSize);
    PModifier::unregisterModifier(&hugePacketTransform);
}

// A render interface with an extension record for packet jobs and its own processed draw.
class ExtendedRenderInterface : public TestSupport::RecordingRenderInterface
{
public:
    bool getExtensionRecord(const void*& data, uint32_t& size) override
    {
        // Hands out the address of the member itself. The packet header is later expected to carry
        // this same pointer, so the interface object has to outlive the work.
        data = record;
        size = sizeof(record);
        return true;
    }
    PResult drawProcessed(uintptr_t handle) override
    {
        calls.push_back("drawProcessed(" + std::to_string(handle) + ")");
        return PE_RESULT_NO_ERROR;
    }

    // The contents do not matter to the test, which compares just the address and the size of 80
    // bytes.
    uint8_t record[80] = {};
};

// The caller's options and the render interface's extension record reach the packet header, the
// extension gets its room before the temporary buffer, which holds what the options ask for; a
// packet instance is rendered through the interface's processed draw.
TEST_F(PModifierPacketInstanceTest, OptionsAndTheExtensionRecordTravelInThePacketHeader)
{
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        packetInstance("instance", kTwoPackets, makeCullNetwork("cull"), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    ExtendedRenderInterface extended;
    TestSupport::RecordingRenderInterface plain;
    PModifierProcessOptions options;
    // Distinct values show which option ends up in which header word.
    for (uint32_t v = 0; v < 6; ++v) {
        options.values[v] = 100 + v;
    }
    options.temporaryBytes = 4096;
    struct Case
    {
        const char* what;
        PRenderInterface* renderInterface;
        const PModifierProcessOptions* options;
        bool extension;
    };
    // The third row expects no extension in the header: the record is passed on only when the
    // caller also gives options.
    const Case kCases[] = {{"options and an extension", &extended, &options, true},
                           {"options without an extension", &plain, &options, false},
                           {"an extension without options", &extended, nullptr, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        indexMemory.assign(static_cast<size_t>(-instance->getIndexCountForProcess()), 0xEEEE);
        ASSERT_TRUE(instance->prepareForRender(1, camera));
        uintptr_t handle = 1;
        ASSERT_TRUE(instance->requestRenderInterfaceProcess(c.renderInterface, nullptr, indexMemory.data(), handle));
        ASSERT_TRUE(instance->process(c.renderInterface, {}, c.options));
        ASSERT_NE(instance->getDescriptor(), nullptr);
        // The header lies inside the descriptor, so it is read after process has filled it and
        // before isProcessComplete finishes the work.
        const PModifierPacketTailHeader& header = *getPacketTail(instance->getDescriptor()).header;
        // Header words 0 to 3 take option values 0, 5, 3 and 4 in that order, hence 100, 105, 103,
        // 104. Without options all four are zero.
        const uint32_t expectedOptions[4] = {c.options != nullptr ? 100u : 0u, c.options != nullptr ? 105u : 0u,
                                             c.options != nullptr ? 103u : 0u, c.options != nullptr ? 104u : 0u};
        for (uint32_t w = 0; w < 4; ++w) {
            EXPECT_EQ(header.options[w], expectedOptions[w]) << "option word " << w;
        }
        EXPECT_EQ(header.extensionData, c.extension ? static_cast<const void*>(extended.record) : nullptr);
        EXPECT_EQ(header.extensionSize, c.extension ? sizeof(extended.record) : 0u);
        if (c.extension) {
            // The order in the work area is extension, temporary buffer, state. The temporary
            // buffer may start only after the 80 bytes of the record, and the state only after the
            // 4096 bytes asked for plus 128 more.
            EXPECT_GE(header.temporaryOffset, header.extensionOffset + sizeof(extended.record));
            EXPECT_GE(header.stateOffset, header.temporaryOffset + options.temporaryBytes + 128);
        } else {
            EXPECT_EQ(header.extensionOffset, 0u);
        }
        ASSERT_TRUE(instance->isProcessComplete(c.renderInterface));
        // Neither options nor extension changes the result: the same six vertices as in a plain
        // frame.
        EXPECT_EQ(instance->getLastIndexCount(), 6u);
    }
    EXPECT_TRUE(instance->render(extended, 7));
    EXPECT_EQ(extended.callsStartingWith("draw"), std::vector<std::string>{"drawProcessed(7)"});
    // The default processed draw (the OpenGL back-end's) refuses with 24 and draws nothing.
    EXPECT_FALSE(instance->render(plain, 7));
    EXPECT_TRUE(plain.callsStartingWith("draw").empty()) << plain.log();
}

// The packet plan's sizes and array entries are set as given; an entry past its array (or past the
// packet-modifier inputs) is refused with 3, and an array a stream-mode instance lacks with 21.
TEST_F(PModifierPacketInstanceTest, PacketPlanSettersAreBounded)
{
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* packets = packetInstance("packets", kTwoPackets, makeCullNetwork("cull"), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    // Uses a built-in network on a source of three vertices, which gives an instance in stream
    // mode that has none of the packet arrays.
    PModifierNetworkInstance* stream = makeInstance(
        "plainInstance", {makeSource("plain", 3, {{&PRenderType::vertex, kDataTypeFloat3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}})},
        getBuiltInModifierNetwork(0), makeShader("streamShader", {&PRenderType::screenVertex}), result);
    ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    // Four different numbers, so a setter that stored into a neighbouring field would be noticed.
    // They no longer fit the mesh, and the instance is not run after this.
    packets->setMaxPacketOutputSize(11);
    packets->setMaxPacketIndexOutputSize(12);
    packets->setMaxTemporaryBufferSize(13);
    packets->setTotalInputPacketSize(14);
    EXPECT_EQ(packets->getMaxPacketOutputSize(), 11u);
    EXPECT_EQ(packets->getMaxPacketIndexOutputSize(), 12u);
    EXPECT_EQ(packets->getMaxTemporaryBufferSize(), 13u);
    EXPECT_EQ(packets->getTotalInputPacketSize(), 14u);

    const uint32_t uniques = packets->getUniqueInputCount();
    const uint32_t classes = packets->getPacketSizeCount();
    const uint32_t inputs = packets->getPacketModifierInputCount();
    // The loop below uses count - 1 as an index, which would wrap around to a huge value for a
    // count of zero.
    ASSERT_GT(uniques, 0u);
    ASSERT_GT(inputs, 0u);
    using Setter = PResult (*)(PModifierNetworkInstance&, uint32_t);
    struct Case
    {
        const char* what;
        Setter set;
        uint32_t count;
    };
    // Lambdas without captures convert to the plain function pointer type Setter, so five setters
    // with different arguments fit one table. Each is paired with the length of the array it
    // writes.
    const Case kCases[] = {
        {"packet size id", [](PModifierNetworkInstance& i, uint32_t at) { return i.setPacketSizeId(at, 0); }, uniques},
        {"packet input",
         [](PModifierNetworkInstance& i, uint32_t at) { return i.setPacketInput(at, {0, 0}); }, classes},
        {"packet size source",
         [](PModifierNetworkInstance& i, uint32_t at) { return i.setPacketSizeSource(at, 0); }, inputs},
        {"input element size",
         [](PModifierNetworkInstance& i, uint32_t at) { return i.setInputElementSize(at, 24); }, inputs},
        {"realign flag", [](PModifierNetworkInstance& i, uint32_t at) { return i.setInputRealignFlag(at, 1); },
         inputs},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Tries both sides of the limit: the last entry is accepted and the one after it refused.
        // For the stream instance even index 0 is refused, with a different result, because the
        // array itself is absent.
        EXPECT_EQ(c.set(*packets, c.count - 1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(c.set(*packets, c.count), PE_RESULT_OUT_OF_RANGE);
        EXPECT_EQ(c.set(*stream, 0), PE_RESULT_NOT_INITIALIZED);
    }
    // The value 24 differs from the 2 bytes the plan had for the last input, so this shows that
    // the accepted call really stored it.
    EXPECT_EQ(packets->getInputElementSize(inputs - 1), 24u);
    EXPECT_EQ(packets->getInputRealignFlag(inputs - 1), 1);
}

// The source has the vertex, normal, st and index streams but no division into packets, so the
// cull network cannot be planned on it. makeInstance still returns the unbuilt instance, which
// must refuse to process and yet report completion, so waiting on it ends.
TEST_F(PModifierPacketInstanceTest, SourceWithoutPacketListsIsNotBuilt)
{
    PRenderDataSource* source =
        makeSource("plain", 3,
                   {{&PRenderType::vertex, kDataTypeFloat3, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
                    {&PRenderType::normal, kDataTypeFloat3, {}},
                    {&PRenderType::st, kDataTypeFloat2, {}},
                    {&PRenderType::triangleVertexIndex, kDataTypeUshort, {}}});
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex});
    PResult result = PE_RESULT_NO_ERROR;
    PModifierNetworkInstance* instance =
        makeInstance("instance", {source}, makeCullNetwork("cull"), shader, result);
    EXPECT_EQ(result, PE_RESULT_NOT_INITIALIZED);
    EXPECT_FALSE(instance->isStreamMapValid());
    EXPECT_FALSE(instance->process(nullptr, {}));
    EXPECT_TRUE(instance->isProcessComplete(nullptr));
}

} // namespace
