/*
 * Tests modifier descriptors: their registry, the built-in set, the checks made on construction,
 * and descriptors that own their data. A descriptor names its kernel, input and output streams and
 * parameters; registering it puts it at the head of a linked list that findModifier searches by
 * name. No kernel is run here, so the kernels passed in do nothing. Most tests compare lookups and
 * stream counts with tables of expected values, while the write-back test reads the messages a
 * constructor prints.
 */
#include "animation/PModifier.h"

#include "ModifierTestSupport.h"
#include "support/PrintCapture.h"
#include "animation/PModifierConversion.h"
#include "animation/PModifierCullTri.h"
#include "animation/PModifierMorph.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierOwned.h"
#include "animation/PModifierRegistry.h"
#include "base/PPointerList.h"
#include "core/PDataType.h"
#include "render/PRenderType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using AnimationTest::ModifierFixture;

// Fills the kernel argument of plain, non-packet descriptors.
void noKernel(const void*, uint32_t, const void* const*, void* const*, const PModifierStreamContext&) {}

// Moves on by one character after each hit, so overlapping hits count as well: "aa" is found twice
// in "aaa". The text sought must not be empty, as an empty one matches at every position.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

using PModifierRegistry = ModifierFixture;

// Besides refusing the duplicate, the registry must keep answering with the first object. Lookup
// is case-sensitive, takes null and answers null, and a descriptor without a name cannot be
// registered at all.
TEST_F(PModifierRegistry, DuplicateNameIsRefusedAndTheFirstStays)
{
    PModifier* first = PModifier::findModifier("Skin");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, getSceneModifier(4));
    const PModifierStreamDefinition definition{&PRenderType::vertex, kDataTypeFloat3, 0};
    PModifier second("Skin", nullptr, &noKernel, 1, 1, &definition, &definition, 0, nullptr, 0);
    EXPECT_EQ(PModifier::registerModifier(&second), PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(PModifier::findModifier("Skin"), first);
    EXPECT_EQ(PModifier::findModifier(nullptr), nullptr);
    EXPECT_EQ(PModifier::findModifier("skin"), nullptr);

    PModifier unnamed(nullptr, nullptr, &noKernel, 1, 1, &definition, &definition, 0, nullptr, 0);
    EXPECT_EQ(PModifier::registerModifier(&unnamed), PE_RESULT_INSUFFICIENT_DATA);
}

// The evaluation keeps the stream addresses of the modifier it runs in arrays of kMaxStreams: a
// modifier with more inputs or outputs is kept out of the registry and out of every network.
TEST_F(PModifierRegistry, ModifiersWithMoreStreamsThanTheEvaluationHoldsAreRefused)
{
    // One entry more than the limit, so even the refused descriptors point at real definitions for
    // each stream they declare.
    const std::vector<PModifierStreamDefinition> definitions(PModifier::kMaxStreams + 1,
                                                             {&PRenderType::vertex, kDataTypeFloat3, 0});
    auto* network = make<PModifierNetwork>("wide");
    // Makes the single slot 0 that each case tries to fill.
    ASSERT_EQ(network->setModifierCount(1), PE_RESULT_NO_ERROR);
    struct Case
    {
        const char* name;
        uint32_t inputs;
        uint32_t outputs;
        PResult expected;
    };
    const Case kCases[] = {
        {"WideAtTheLimit", PModifier::kMaxStreams, PModifier::kMaxStreams, PE_RESULT_NO_ERROR},
        {"WideInputs", PModifier::kMaxStreams + 1, 1, PE_RESULT_INVALID_ARGUMENT},
        {"WideOutputs", 1, PModifier::kMaxStreams + 1, PE_RESULT_INVALID_ARGUMENT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PModifier wide(c.name, nullptr, &noKernel, c.inputs, c.outputs, definitions.data(), definitions.data(), 0,
                       nullptr, 0);
        EXPECT_EQ(PModifier::registerModifier(&wide), c.expected);
        EXPECT_EQ(PModifier::findModifier(c.name) != nullptr, c.expected == PE_RESULT_NO_ERROR);
        // The network applies the limit by itself and returns the same code as the registry. On
        // refusal the slot stays empty, which shows because each case starts with a cleared slot.
        EXPECT_EQ(network->setModifier(0, &wide), c.expected);
        EXPECT_EQ(network->getEntry(0)->modifier, c.expected == PE_RESULT_NO_ERROR ? &wide : nullptr);
        // The descriptor lives only for this round of the loop, so the network must drop its
        // pointer before the object is destroyed.
        ASSERT_EQ(network->setModifier(0, nullptr), PE_RESULT_NO_ERROR);
    }
}

TEST_F(PModifierRegistry, EveryBuiltInIsRegisteredOnceUnderItsName)
{
    uint32_t registered = 0;
    for (PModifier* m = PModifier::getFirst(); m != nullptr; m = m->getNext()) {
        // Finding each entry by its own name also proves the names unique: with two alike, the
        // search could return only one of them, and the other would fail here.
        EXPECT_EQ(PModifier::findModifier(m->getName()), m) << m->getName();
        ++registered;
    }
    // The four groups must account for the whole list, so a built-in that is left out, registered
    // twice or added without raising its group's count breaks the sum.
    EXPECT_EQ(registered,
              kSceneModifierCount + kMorphModifierCount + kConversionModifierCount + kCullTriModifierCount);
    // Newest first: the last culling modifier heads the list.
    EXPECT_STREQ(PModifier::getFirst()->getName(), "CullTriUIntLSUntex");

    uint32_t fromFloat = 0;
    // Conversions are chained a second time through their own links, apart from the main list.
    // Base type 0 is expected on the input side here and on the output side in the list below.
    for (PModifier* m = PModifier::getFirstFromFloatConversion(); m != nullptr; m = m->getNextConversion()) {
        EXPECT_EQ(getRenderDataType(m->getInput(0)->dataTypeId)->getBaseType(), 0u) << m->getName();
        ++fromFloat;
    }
    uint32_t toFloat = 0;
    for (PModifier* m = PModifier::getFirstToFloatConversion(); m != nullptr; m = m->getNextConversion()) {
        EXPECT_EQ(getRenderDataType(m->getOutput(0)->dataTypeId)->getBaseType(), 0u) << m->getName();
        ++toFloat;
    }
    EXPECT_EQ(fromFloat, 17u);
    EXPECT_EQ(toFloat, 17u);
    // Like the main list, this one is headed by a known entry, which fixes the order as well as
    // the number.
    EXPECT_STREQ(PModifier::getFirstFromFloatConversion()->getName(), "Float3To11_11_10");
}

// What one built-in must report about itself. The table takes samples from every group: scene,
// morph, conversion and culling modifiers.
struct DescriptorCase
{
    const char* name;
    uint32_t inputs;
    uint32_t outputs;
    // Null where the output has no fixed render type, as for the morph and conversion rows.
    const PRenderType* firstOutput;
    uint32_t parameters;
    // Settles several expectations at once: the output primitive, the index output and the packet
    // sizing are present for packet modifiers and absent for the others.
    bool packet;
};
const DescriptorCase kDescriptorCases[] = {
    {"ScreenTransform", 1, 1, &PRenderType::screenVertex, 0, false},
    {"objectToWorldNormals", 1, 1, &PRenderType::worldNormal, 0, false},
    {"BasicMaterialLight", 2, 1, &PRenderType::color, 1, false},
    {"Skin", 4, 2, &PRenderType::worldVertex, 0, false},
    {"SkinLocalTangent", 5, 3, &PRenderType::vertex, 0, false},
    {"SkinVertexLocal", 3, 1, &PRenderType::vertex, 0, false},
    {"Morph43", 4, 1, nullptr, 1, false},
    {"Half2ToFloat2", 1, 1, nullptr, 0, false},
    {"CullTriUShortWSTex", 4, 3, &PRenderType::worldVertex, 0, true},
    {"CullTriUIntLSUntex", 3, 2, &PRenderType::vertex, 0, true},
};

TEST_F(PModifierRegistry, DescriptorsCarryTheirStreamsAndKind)
{
    for (const DescriptorCase& c : kDescriptorCases) {
        SCOPED_TRACE(c.name);
        const PModifier* m = PModifier::findModifier(c.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getInputCount(), c.inputs);
        EXPECT_EQ(m->getOutputCount(), c.outputs);
        EXPECT_EQ(m->getOutput(0)->renderType, c.firstOutput);
        // Asking for the index equal to the count, one past the last stream, must give null and
        // not read beyond the array. "Skin" has outputs 0 and 1, so 2 is the index tried.
        EXPECT_EQ(m->getOutput(c.outputs), nullptr);
        EXPECT_EQ(m->getInput(c.inputs), nullptr);
        EXPECT_EQ(m->getParameterCount(), c.parameters);
        EXPECT_EQ(m->isPacketModifier(), c.packet);
        EXPECT_EQ(m->getOutputPrimitive(), c.packet ? 4u : PModifier::kNoPrimitive);
        EXPECT_EQ(m->getIndexOutput() != nullptr, c.packet);
        EXPECT_EQ(m->getPacketSizing() != nullptr, c.packet);
        EXPECT_EQ(m->getInstanceMemorySize(), 0u);
        EXPECT_EQ(m->getJobScratchSize(), 0u);
    }
    const PModifier* light = PModifier::findModifier("BasicWorldMaterialLight");
    EXPECT_STREQ(light->getParameter(0)->name, "color");
    EXPECT_EQ(light->getParameter(0)->type, 1u);
    EXPECT_EQ(light->getParameter(0)->count, 2u);
    EXPECT_EQ(light->getParameter(1), nullptr);
    const PModifier* skin = PModifier::findModifier("Skin");
    // The second argument is where the search starts, and a failed search returns the count. The
    // skin indices are input 3 of 4: from 0 the answer is 3, from 4 it is 4. In the same way, a
    // colour output that "Skin" lacks gives 2, its number of outputs.
    EXPECT_EQ(skin->findInput(&PRenderType::skinIndices, 0), 3u);
    EXPECT_EQ(skin->findInput(&PRenderType::skinIndices, 4), 4u);
    EXPECT_EQ(skin->findOutput(&PRenderType::color, 0), 2u);
}

// The names are joined into one string, so the order of the results is checked along with the
// members. Each name is followed by a space, hence the one at the end of the expected text.
TEST_F(PModifierRegistry, FindsEveryModifierWithAnOutput)
{
    PPointerList list;
    ASSERT_EQ(PModifier::findModifiersWithOutput(&PRenderType::screenVertex, list), PE_RESULT_NO_ERROR);
    std::string names;
    for (PPointerList::Iterator it(list); it.isValid(); it.next()) {
        names += static_cast<PModifier*>(it.get())->getName();
        names += ' ';
    }
    EXPECT_EQ(names, "SkinToScreenTransform WorldScreenTransform ScreenTransform4f ScreenTransform ");
}

// Write-back ids tie an output to the input it is written back to. Id 0 means no tie: the rows
// repeat it freely and expect no message for it. The last three fields count the messages of each
// kind.
struct WriteBackCase
{
    const char* label;
    uint32_t inputIds[3];
    uint32_t outputIds[3];
    // Counts pairs, not outputs. Two outputs with one id make one message; three with id 3 make
    // three, for the pairs 0-1, 0-2 and 1-2.
    size_t duplicateOutput;
    size_t duplicateInput;
    // Outputs whose id is carried by no input, such as id 7 in the third row.
    size_t unmatched;
};
const WriteBackCase kWriteBackCases[] = {
    {"two outputs share id 2, one input carries it", {0, 2, 0}, {2, 2, 0}, 1, 0, 0},
    {"two inputs carry the id of one output", {5, 5, 0}, {5, 0, 0}, 0, 1, 0},
    {"an output id no input carries", {0, 0, 0}, {0, 7, 0}, 0, 0, 1},
    {"every id paired once", {1, 2, 0}, {2, 1, 0}, 0, 0, 0},
    {"three outputs share an id", {3, 0, 0}, {3, 3, 3}, 3, 0, 0},
};

// Needs no fixture, because the checks run in the constructor and nothing is registered.
TEST(PModifierWriteBack, ValidationPrintsOneLinePerFault)
{
    for (const WriteBackCase& c : kWriteBackCases) {
        SCOPED_TRACE(c.label);
        PModifierStreamDefinition inputs[3];
        PModifierStreamDefinition outputs[3];
        for (uint32_t i = 0; i < 3; ++i) {
            inputs[i] = {&PRenderType::vertex, kDataTypeFloat3, c.inputIds[i]};
            outputs[i] = {&PRenderType::vertex, kDataTypeFloat3, c.outputIds[i]};
        }
        // Has to exist before the descriptor is constructed, as the messages are printed during
        // construction. A new capture each round keeps the counts of one case out of the next.
        TestSupport::PrintCapture capture;
        PModifier modifier("Checked", nullptr, &noKernel, 3, 3, inputs, outputs, 0, nullptr, 0);
        const std::string text = capture.text();
        EXPECT_EQ(countOf(text, "Modifier (Checked) has duplicate output writeback stream ID"),
                  c.duplicateOutput);
        EXPECT_EQ(countOf(text, "Modifier (Checked) has duplicate input writeback stream ID"),
                  c.duplicateInput);
        EXPECT_EQ(
            countOf(text, "Modifier (Checked) has no matching input stream for output writeback stream ID"),
            c.unmatched);
    }
    // The loop only counts fragments; this last case pins the whole text, including the id, the
    // line end and the absence of any other message.
    TestSupport::PrintCapture capture;
    const PModifierStreamDefinition in[] = {{nullptr, kDataTypeFloat3, 0}};
    const PModifierStreamDefinition out[] = {{nullptr, kDataTypeFloat3, 9}};
    PModifier modifier("Lonely", nullptr, &noKernel, 1, 1, in, out, 0, nullptr, 0);
    EXPECT_EQ(capture.text(),
              "Modifier (Lonely) has no matching input stream for output writeback stream ID 9\n");
}

// Its different signature is what selects the packet constructor of PModifierOwned; the other
// kernel gives a plain modifier.
uint64_t noPacketKernel(const void*, const uint32_t*, const void* const*, void* const*, const PModifierPacketWork&)
{
    return 0;
}

// An owned descriptor is built up at run time. Counts are set before the entries, names are
// copied, and the two kinds of kernel differ in whether an index output is allowed.
TEST_F(PModifierRegistry, OwnedDescriptorsHoldTheirOwnDefinitions)
{
    {
        PModifierOwned owned(nullptr, &noKernel);
        EXPECT_STREQ(owned.getName(), "unnamedModifier");
        char name[] = "RuntimeMorph";
        ASSERT_EQ(owned.setName(name), PE_RESULT_NO_ERROR);
        // Changing the caller's array after the call shows that the descriptor keeps its own copy
        // of the name.
        name[0] = 'X';
        EXPECT_STREQ(owned.getName(), "RuntimeMorph");
        ASSERT_EQ(owned.setInputCount(2), PE_RESULT_NO_ERROR);
        ASSERT_EQ(owned.setOutputCount(1), PE_RESULT_NO_ERROR);
        ASSERT_EQ(owned.setParameterCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(owned.setInput(1, {&PRenderType::normal, kDataTypeFloat3, 0}), PE_RESULT_NO_ERROR);
        // Valid indices end at the count minus one, so with two inputs index 2 is refused. The
        // output and parameter setters follow the same rule.
        EXPECT_EQ(owned.setInput(2, {}), PE_RESULT_OUT_OF_RANGE);
        EXPECT_EQ(owned.setOutput(0, {&PRenderType::color, kDataTypeFloat4, 0}), PE_RESULT_NO_ERROR);
        EXPECT_EQ(owned.setOutput(1, {}), PE_RESULT_OUT_OF_RANGE);
        EXPECT_EQ(owned.setParameter(0, {"tint", 1, 1}), PE_RESULT_NO_ERROR);
        EXPECT_EQ(owned.setParameter(1, {}), PE_RESULT_OUT_OF_RANGE);
        // Growing from two inputs to three must keep what was set at index 1 and give the new
        // entry at index 2 an empty definition.
        ASSERT_EQ(owned.setInputCount(3), PE_RESULT_NO_ERROR);
        EXPECT_EQ(owned.getInput(1)->renderType, &PRenderType::normal);
        EXPECT_EQ(owned.getInput(2)->renderType, nullptr);
        EXPECT_EQ(owned.findOutput(&PRenderType::color, 0), 0u);
        // A plain modifier has no index output: switching it on is the wrong type of request, and
        // setting one finds nothing to set.
        EXPECT_EQ(owned.enableIndexOutput(true), PE_RESULT_WRONG_TYPE);
        EXPECT_EQ(owned.setIndexOutput({}), PE_RESULT_OUT_OF_RANGE);
        ASSERT_EQ(PModifier::registerModifier(&owned), PE_RESULT_NO_ERROR);
        EXPECT_EQ(PModifier::findModifier("RuntimeMorph"), &owned);
        // A null name restores the default, even after registration. That is why the lookup after
        // this block asks for "unnamedModifier" and not for "RuntimeMorph".
        ASSERT_EQ(owned.setName(nullptr), PE_RESULT_NO_ERROR);
        EXPECT_STREQ(owned.getName(), "unnamedModifier");
    }
    // The destructor took it out of the registry.
    EXPECT_EQ(PModifier::findModifier("unnamedModifier"), nullptr);

    PModifierOwned packet(nullptr, &noPacketKernel, nullptr, 4);
    EXPECT_TRUE(packet.isPacketModifier());
    // Enabling creates the index output with data type 37 as its default; the definition can be
    // replaced only while it is enabled. Disabling takes it away again, so the getter returns
    // null.
    ASSERT_EQ(packet.enableIndexOutput(true), PE_RESULT_NO_ERROR);
    ASSERT_NE(packet.getIndexOutput(), nullptr);
    EXPECT_EQ(packet.getIndexOutput()->dataTypeId, 37u);
    EXPECT_EQ(packet.setIndexOutput({&PRenderType::vertexIndex, kDataTypeUshort, 0}), PE_RESULT_NO_ERROR);
    EXPECT_EQ(packet.getIndexOutput()->renderType, &PRenderType::vertexIndex);
    ASSERT_EQ(packet.enableIndexOutput(false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(packet.getIndexOutput(), nullptr);
}

} // namespace
