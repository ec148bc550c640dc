/*
 * Checks how modifier networks are built, validated, prepared, saved and generated for a shader,
 * using modifiers found by name in the registry. A test sets the entry count, fills the entries,
 * connects inputs to outputs of earlier entries and then calls prepare, which numbers the inputs
 * left open and derives the counts, offsets and maps the later checks read. Saving and cloning are
 * tested on prepared networks, and damaged files must not yield a prepared one. The expected
 * numbers follow from the order of the entries, so moving an entry changes them.
 */
#include "animation/PModifierNetwork.h"

#include "ModifierTestSupport.h"
#include "animation/PModifier.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using AnimationTest::ModifierFixture;

// As a connection's source this means the stream comes from outside the network, and the output
// number is then the network input's index.
constexpr uint32_t kNet = PModifierConnection::kNetworkInput;

// Fills the kernel argument of a hand-made modifier. It does nothing because that test only
// prepares its network and never evaluates it.
void noKernel(const void*, uint32_t, const void* const*, void* const*, const PModifierStreamContext&) {}

using PModifierNetworkTest = ModifierFixture;

// One expected link, read as target then source: {2, 1, 0, 1} says that input 1 of modifier 2
// reads output 1 of modifier 0.
struct Connection
{
    uint32_t modifier, input, sourceModifier, sourceOutput;
};
struct BuiltInCase
{
    const char* name;
    std::vector<std::string> modifiers;
    std::vector<Connection> connections;
    // Counts the inputs no link feeds. For skinTransformLight, Skin brings 4, WorldScreenTransform
    // 1 and BasicWorldLight 2, and three links leave 7 - 3 = 4.
    uint32_t networkInputs;
};

TEST_F(PModifierNetworkTest, BuiltInNetworksAreMadeAsTabled)
{
    // The position in this table is the slot number passed to getBuiltInModifierNetwork, so rows
    // must stay in slot order.
    const BuiltInCase cases[] = {
        {"transform", {"ScreenTransform"}, {}, 1},
        {"transformLight", {"ScreenTransform", "BasicLight"}, {}, 3},
        {"transformColorLight", {"ScreenTransform", "BasicMaterialLight"}, {}, 3},
        {"skinTransform", {"Skin", "WorldScreenTransform"}, {{1, 0, 0, 0}}, 4},
        {"skinTransformLight",
         {"Skin", "WorldScreenTransform", "BasicWorldLight"},
         {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 1}},
         4},
        {"skinTransformColorLight",
         {"Skin", "WorldScreenTransform", "BasicWorldMaterialLight"},
         {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 1}},
         4},
        {"skinTransformLocal", {"SkinLocal"}, {}, 4},
        {"skinVertexTransformLocal", {"SkinVertexLocal"}, {}, 3},
        {"skinTangentTransformLocal", {"SkinLocalTangent"}, {}, 5},
    };
    for (uint32_t slot = 0; slot < 9; ++slot) {
        const BuiltInCase& c = cases[slot];
        SCOPED_TRACE(c.name);
        const PModifierNetwork* network = getBuiltInModifierNetwork(slot);
        ASSERT_NE(network, nullptr);
        EXPECT_STREQ(network->getName(), c.name);
        EXPECT_TRUE(network->isPrepared());
        // Fatal on mismatch, because the loop below uses the network's own count to index the
        // expected names.
        ASSERT_EQ(network->getModifierCount(), c.modifiers.size());
        for (uint32_t m = 0; m < network->getModifierCount(); ++m) {
            EXPECT_EQ(network->getEntry(m)->modifier->getName(), c.modifiers[m]);
        }
        for (const Connection& k : c.connections) {
            const PModifierConnection& got = network->getEntry(k.modifier)->connections[k.input];
            EXPECT_EQ(got.sourceModifier, k.sourceModifier);
            EXPECT_EQ(got.sourceOutput, k.sourceOutput);
        }
        EXPECT_EQ(network->getNetworkInputCount(), c.networkInputs);
    }
    // Nine slots are numbered 0 to 8, so 9 is the first one past the end and gives null.
    EXPECT_EQ(getBuiltInModifierNetwork(9), nullptr);
    EXPECT_EQ(getBuiltInModifierNetwork(2)->getUniqueParameterCount(), 1u);
}

TEST_F(PModifierNetworkTest, ConnectionsAreCheckedAgainstIndexTypeAndOrder)
{
    PModifierNetwork* network = make<PModifierNetwork>("checked");
    // Entry 2 is deliberately left empty, so the table can name an entry that is in range but
    // holds no modifier.
    ASSERT_EQ(network->setModifierCount(3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("Skin")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(1, PModifier::findModifier("WorldScreenTransform")), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->setModifier(3, nullptr), PE_RESULT_OUT_OF_RANGE);
    struct Case
    {
        const char* label;
        uint32_t modifier, input, source, output;
        PResult expected;
    };
    // All rows run on the same network in order, so a successful row changes the connection the
    // next one starts from. Out of range, empty entry and wrong order or type each have their own
    // result code.
    const Case cases[] = {
        {"earlier output of the same type", 1, 0, 0, 0, PE_RESULT_NO_ERROR},
        {"network input unchecked", 1, 0, kNet, 7, PE_RESULT_NO_ERROR},
        {"modifier past the entries", 3, 0, 0, 0, PE_RESULT_OUT_OF_RANGE},
        {"empty entry", 2, 0, 0, 0, PE_RESULT_INSUFFICIENT_DATA},
        {"input past the inputs", 1, 1, 0, 0, PE_RESULT_OUT_OF_RANGE},
        {"source past the entries", 1, 0, 5, 0, PE_RESULT_OUT_OF_RANGE},
        {"empty source", 0, 0, 2, 0, PE_RESULT_INSUFFICIENT_DATA},
        {"output past the outputs", 1, 0, 0, 2, PE_RESULT_OUT_OF_RANGE},
        {"source at the same index", 1, 0, 1, 0, PE_RESULT_INVALID_ARGUMENT},
        {"later source of the same type", 0, 0, 1, 0, PE_RESULT_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(network->connectInput(c.modifier, c.input, c.source, c.output), c.expected);
    }
    // Indices input (uchar4) from a float3 output: a type mismatch.
    PModifierNetwork* second = make<PModifierNetwork>("mismatch");
    ASSERT_EQ(second->setModifierCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setModifier(0, PModifier::findModifier("SkinLocal")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setModifier(1, PModifier::findModifier("Skin")), PE_RESULT_NO_ERROR);
    // The source is the earlier entry and both indices are in range, which leaves the type as the
    // only reason to refuse.
    EXPECT_EQ(second->connectInput(1, 3, 0, 0), PE_RESULT_INVALID_ARGUMENT);
    // By render type: WorldScreenTransform's WorldVertex input from Skin's WorldVertex output.
    EXPECT_EQ(network->connectInputByRenderType(1, 0, &PRenderType::worldVertex), PE_RESULT_NO_ERROR);
    // The second row of the table had pointed this input at the network, so a source of 0 shows
    // that the call above made the link.
    EXPECT_EQ(network->getEntry(1)->connections[0].sourceModifier, 0u);
    EXPECT_EQ(network->connectInputByRenderType(0, 1, &PRenderType::worldVertex), PE_RESULT_INVALID_ARGUMENT);
    // A render type that cannot be matched gives insufficient data, unlike the invalid argument of
    // the call before it.
    EXPECT_EQ(network->connectInputByRenderType(1, 0, &PRenderType::color), PE_RESULT_INSUFFICIENT_DATA);
}

TEST_F(PModifierNetworkTest, PrepareTrimsAndNumbersInputs)
{
    PModifierNetwork* network = make<PModifierNetwork>("trimmed");
    // With no entries at all, prepare succeeds but the network does not count as prepared, so
    // callers have to ask isPrepared and not rely on the result alone.
    EXPECT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(network->isPrepared());
    ASSERT_EQ(network->setModifierCount(3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("BasicMaterialLight")), PE_RESULT_NO_ERROR);
    // Entry 1 stays empty between two filled ones. Prepare keeps only the entries before the first
    // gap, so this modifier is dropped and the count falls from 3 to 1.
    ASSERT_EQ(network->setModifier(2, PModifier::findModifier("BasicWorldMaterialLight")),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(network->isPrepared());
    EXPECT_EQ(network->getModifierCount(), 1u);
    ASSERT_EQ(network->getNetworkInputCount(), 2u);
    EXPECT_EQ(network->getNetworkInput(0)->renderType, &PRenderType::vertex);
    EXPECT_EQ(network->getNetworkInput(1)->index, 1u);
    EXPECT_EQ(network->getNetworkInput(1)->elementSize, 12u);
    // Prepare writes the assigned number back into the open connection: the second input of the
    // only modifier becomes network input 1.
    EXPECT_EQ(network->getEntry(0)->connections[1].sourceOutput, 1u);
    EXPECT_EQ(network->getOutputCount(), 1u);
    EXPECT_EQ(network->getTotalOutputElementSize(), 16u);
    // -1 stands for no packet modifier, and in that case there is no primary input map either.
    EXPECT_EQ(network->getFirstPacketModifier(), -1);
    EXPECT_EQ(network->getPrimaryInputMap(), nullptr);

    // Two modifiers that both declare "color" give one unique parameter.
    ASSERT_EQ(network->setModifierCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(1, PModifier::findModifier("BasicWorldMaterialLight")),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->getUniqueParameterCount(), 1u);
    EXPECT_STREQ(network->getUniqueParameter(0)->name, "color");
    EXPECT_EQ(network->getNetworkInputCount(), 4u);
    // Numbering runs on across modifiers: entry 0 holds network inputs 0 and 1, so the first input
    // of entry 1 gets 2 and the total is 4.
    EXPECT_EQ(network->getEntry(1)->connections[0].sourceOutput, 2u);

    ASSERT_EQ(network->setModifier(0, nullptr), PE_RESULT_NO_ERROR);
    // With the first entry empty, trimming leaves nothing. Unlike the network that never had
    // entries, this one reports an error, and its count is 0 afterwards.
    EXPECT_EQ(network->prepare(), PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(network->getModifierCount(), 0u);
}

TEST_F(PModifierNetworkTest, PacketModifiersGiveThePrimaryInputMap)
{
    PModifierNetwork* network = make<PModifierNetwork>("packets");
    ASSERT_EQ(network->setModifierCount(3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("Skin")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(1, PModifier::findModifier("objectToWorldNormals")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(2, PModifier::findModifier("CullTriUShortWSTex")), PE_RESULT_NO_ERROR);
    // Only this input is linked; the other inputs of all three modifiers become network inputs
    // when prepared.
    ASSERT_EQ(network->connectInput(2, 0, 0, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    // The two vertex modifiers come first, so the packet part starts at index 2 and holds one
    // modifier.
    EXPECT_EQ(network->getFirstPacketModifier(), 2);
    EXPECT_EQ(network->getPacketModifierCount(), 1u);
    EXPECT_EQ(network->getPacketInputCount(), 4u);
    EXPECT_EQ(network->getPacketOutputCount(), 3u);
    ASSERT_NE(network->getPacketIndexOutput(), nullptr);
    EXPECT_EQ(network->getPacketIndexOutput()->renderType, &PRenderType::vertexIndex);
    const uint32_t* map = network->getPrimaryInputMap();
    ASSERT_NE(map, nullptr);
    // Skin's input 0 is network input 0; objectToWorldNormals' is network input 4.
    EXPECT_EQ(map[0], 0u);
    // The map has one element per modifier ahead of the first packet modifier, not one per input.
    // Skin takes network inputs 0 to 3, so the next modifier's first input is number 4.
    EXPECT_EQ(map[1], 4u);
    // With the packet modifier first there is no map.
    PModifierNetwork* first = make<PModifierNetwork>("packetFirst");
    ASSERT_EQ(first->setModifierCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(first->setModifier(0, PModifier::findModifier("CullTriUIntLSTex")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(first->prepare(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first->getFirstPacketModifier(), 0);
    EXPECT_EQ(first->getPrimaryInputMap(), nullptr);
}

TEST_F(PModifierNetworkTest, WriteBackPairsMatchInputAndOutputIds)
{
    // The last field is an id that ties an input to the output written back over it. The vertex
    // streams share id 3, while the normals both have 0, which means no pairing.
    const PModifierStreamDefinition inputs[] = {{&PRenderType::vertex, kDataTypeFloat3, 3},
                                                {&PRenderType::normal, kDataTypeFloat3, 0}};
    // Listed in the opposite order from the inputs, so a match by position would give a wrong
    // pair.
    const PModifierStreamDefinition outputs[] = {{&PRenderType::normal, kDataTypeFloat3, 0},
                                                 {&PRenderType::vertex, kDataTypeFloat3, 3}};
    const PModifierParameterDefinition parameters[] = {{nullptr, 0, 1}, {nullptr, 0, 1}};
    PModifier inPlace("InPlace", nullptr, &noKernel, 2, 2, inputs, outputs, 2, parameters, 20);
    PModifierNetwork* network = make<PModifierNetwork>("writeBack");
    ASSERT_EQ(network->setModifierCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("ScreenTransform")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(1, &inPlace), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    // One pair, although the normals also have equal ids: an id of 0 is never matched.
    ASSERT_EQ(network->getWriteBackPairCount(), 1u);
    // Pair members are numbered over the whole network. ScreenTransform uses network input 0 and
    // output 0, so the in-place vertex is input 0 + 1 = 1, and as the second output of its
    // modifier it is output 1 + 1 = 2.
    EXPECT_EQ(network->getWriteBackPair(0)->networkInput, 1u);
    EXPECT_EQ(network->getWriteBackPair(0)->output, 2u);
    // Unnamed parameters are never merged.
    EXPECT_EQ(network->getUniqueParameterCount(), 2u);
    // ScreenTransform takes no instance memory, so the second modifier's block starts at 0.
    EXPECT_EQ(network->getEntry(1)->instanceMemoryOffset, 0u);
    // The modifier asks for 20 bytes but the total is 32, so the total includes padding and is not
    // a plain sum of the requested sizes.
    EXPECT_EQ(network->getInstanceMemoryTotal(), 32u);
}

TEST_F(PModifierNetworkTest, RoundTripsThroughBothFileForms)
{
    PModifierNetwork* network = make<PModifierNetwork>("saved");
    ASSERT_EQ(network->setModifierCount(3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("Skin")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(1, PModifier::findModifier("WorldScreenTransform")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(2, PModifier::findModifier("BasicWorldMaterialLight")),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->connectInput(1, 0, 0, 0), PE_RESULT_NO_ERROR);
    // Input 0 of this modifier stays open while input 1 is linked, so the file has to carry both
    // network inputs and real links.
    ASSERT_EQ(network->connectInput(2, 1, 0, 1), PE_RESULT_NO_ERROR);
    network->setStreamingStrategy(PModifierStreamingStrategy::LargeBatches);
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    // The same checks run on the XML and the binary form, each loaded into a database of its own
    // so that the lookup by name cannot find the original.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
        PDatabase* copy = makeDatabase(binary ? "binaryCopy" : "xmlCopy");
        ASSERT_EQ(AnimationTest::load(copy, bytes), PE_RESULT_NO_ERROR);
        auto* loaded = static_cast<PModifierNetwork*>(copy->findObject("saved"));
        ASSERT_NE(loaded, nullptr);
        // Nothing here calls prepare on the loaded network, so loading has to do it.
        EXPECT_TRUE(loaded->isPrepared());
        EXPECT_EQ(loaded->getStreamingStrategy(), PModifierStreamingStrategy::LargeBatches);
        ASSERT_EQ(loaded->getModifierCount(), 3u);
        ASSERT_EQ(loaded->getNetworkInputCount(), network->getNetworkInputCount());
        for (uint32_t m = 0; m < 3; ++m) {
            // Compares pointers: the loaded entry must refer to the very same registered modifier,
            // not to a copy of it.
            EXPECT_EQ(loaded->getEntry(m)->modifier, network->getEntry(m)->modifier);
            // Open inputs are compared too, so their network input numbers have to survive the
            // trip along with the links.
            for (uint32_t i = 0; i < network->getEntry(m)->modifier->getInputCount(); ++i) {
                EXPECT_EQ(loaded->getEntry(m)->connections[i].sourceModifier,
                          network->getEntry(m)->connections[i].sourceModifier);
                EXPECT_EQ(loaded->getEntry(m)->connections[i].sourceOutput,
                          network->getEntry(m)->connections[i].sourceOutput);
            }
        }
    }
    // The clone is prepared with the same graph.
    PObject* clone = nullptr;
    ASSERT_EQ(network->clone(nullptr, clone), PE_RESULT_NO_ERROR);
    auto* copied = static_cast<PModifierNetwork*>(clone);
    EXPECT_TRUE(copied->isPrepared());
    EXPECT_EQ(copied->getStreamingStrategy(), PModifierStreamingStrategy::LargeBatches);
    // This is the link made by hand above, input 2.1 from output 1 of Skin, and it must be present
    // without connecting the clone again.
    EXPECT_EQ(copied->getEntry(2)->connections[1].sourceOutput, 1u);
    EXPECT_EQ(copied->getNetworkInputCount(), network->getNetworkInputCount());
}

TEST_F(PModifierNetworkTest, TwoUnconnectedInputsSaveAsNetworkInputsZeroAndOne)
{
    PModifierNetwork* network = make<PModifierNetwork>("lit");
    ASSERT_EQ(network->setModifierCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("BasicLight")), PE_RESULT_NO_ERROR);
    // Needed before saving, because the stream numbers searched for below are assigned by prepare.
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    const std::vector<uint8_t> bytes = AnimationTest::save(database, false);
    const std::string text(bytes.begin(), bytes.end());
    // In the file the network itself is written as modifier -1, with the network input's number as
    // the stream.
    EXPECT_NE(text.find("modifier=\"-1\" stream=\"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("modifier=\"-1\" stream=\"1\""), std::string::npos) << text;
}

// One way to damage a saved file: the first occurrence of one text is replaced by another, leaving
// the rest of the XML intact.
struct BadFileCase
{
    const char* label;
    const char* from;
    const char* to;
};
const BadFileCase kBadFiles[] = {
    {"unknown modifier", "name=\"BasicLight\"", "name=\"NoSuchModifier\""},
    {"missing modifierCount", "modifierCount=", "modifierTotal="},
    {"missing connection attribute", "stream=\"1\"", "strand=\"1\""},
    {"more entries declared than present", "modifierCount=\"1\"", "modifierCount=\"5\""},
};

TEST_F(PModifierNetworkTest, DamagedFilesFailWithCorruptData)
{
    PModifierNetwork* network = make<PModifierNetwork>("lit");
    ASSERT_EQ(network->setModifierCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("BasicLight")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    const std::vector<uint8_t> bytes = AnimationTest::save(database, false);
    const std::string text(bytes.begin(), bytes.end());
    int n = 0;
    for (const BadFileCase& c : kBadFiles) {
        SCOPED_TRACE(c.label);
        // Each case starts from the intact text, so the damage never adds up.
        std::string damaged = text;
        const size_t at = damaged.find(c.from);
        // Stops if the saved form no longer contains the text to damage; replacing at npos would
        // throw.
        ASSERT_NE(at, std::string::npos) << text;
        damaged.replace(at, std::strlen(c.from), c.to);
        PDatabase* copy = makeDatabase(("damaged" + std::to_string(n++)).c_str());
        // Any result other than success passes here.
        EXPECT_NE(AnimationTest::load(copy, std::vector<uint8_t>(damaged.begin(), damaged.end())),
                  PE_RESULT_NO_ERROR);
        auto* loaded = static_cast<PModifierNetwork*>(copy->findObject("lit"));
        // A failed load may or may not leave the object in the database. If it does, the object
        // must not claim to be prepared, since its graph is incomplete.
        if (loaded != nullptr) {
            EXPECT_FALSE(loaded->isPrepared());
        }
    }
}

TEST_F(PModifierNetworkTest, BuildForShaderSuppliesMissingStreams)
{
    PRenderDataSource* source = make<PRenderDataSource>("mesh");
    const PDataBlockStreamType streams[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                            {kDataTypeFloat3, &PRenderType::normal}};
    ASSERT_EQ(source->setInterleavedStreams(2, streams, 4), PE_RESULT_NO_ERROR);
    PModifierNetwork* network = make<PModifierNetwork>("built");
    // The shader reads positions (present), clip positions and colours (missing).
    const PRenderType* shaderInputs[] = {&PRenderType::vertex, &PRenderType::screenVertex,
                                         &PRenderType::color};
    // Streams the source already has need no modifier, so three shader inputs lead to only two
    // entries: ScreenTransform for the clip positions and BasicLight for the colours.
    ASSERT_EQ(network->buildForShader(*source, shaderInputs, 3, 4), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->getModifierCount(), 2u);
    EXPECT_STREQ(network->getEntry(0)->modifier->getName(), "ScreenTransform");
    EXPECT_STREQ(network->getEntry(1)->modifier->getName(), "BasicLight");
    // Nothing registered produces a binormal.
    const PRenderType* binormal[] = {&PRenderType::binormal};
    // A stream that no modifier can supply is an error of its own, distinct from the invalid
    // argument given below for an empty list of shader inputs.
    EXPECT_EQ(network->buildForShader(*source, binormal, 1, 1), PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(network->buildForShader(*source, nullptr, 0, 1), PE_RESULT_INVALID_ARGUMENT);
}

} // namespace
