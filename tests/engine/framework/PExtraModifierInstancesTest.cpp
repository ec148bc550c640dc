/*
 * Checks how Extra creates render instances that draw through a modifier network, singly, for a
 * whole segment set or as multi-instances, and how it converts a node's ordinary instances to
 * them. SetUp builds the shared network, materials, node and sources. The tests then inspect the
 * instances linked to a node: their type, name, sources, indices and stream map. Failures are
 * judged by what they leave behind, so object counts and lookups by name in the database must
 * match the state before the call.
 */
#include "ExtraTestSupport.h"

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkCreation.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierNetworkMultiInstance.h"
#include "framework/PExtraRenderInstances.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleRenderNode.h"

#include <cstring>
#include <string>

namespace {

using namespace Ruviv;
using ExtraTest::countObjects;
using ExtraTest::startsWith;

// Index passed to getBuiltInModifierNetwork. The tests rely on this network having exactly one
// output stream, the screen position.
constexpr uint32_t kTransform = 0;

class ModifierInstanceCreationTest : public ExtraTest::ExtraFixture
{
protected:
    void SetUp() override
    {
        ExtraFixture::SetUp();
        network = getBuiltInModifierNetwork(kTransform);
        ASSERT_NE(network, nullptr);
        // The screen position from the network, the normal from the source.
        screen = makeMaterial("screenMaterial",
                              makeGroup("screen", {&PRenderType::screenVertex, &PRenderType::normal}));
        lit = makeMaterial("litMaterial", makeGroup("lit", {&PRenderType::vertex, &PRenderType::normal}));
        node = makeNode("node");
        // The two geometry sources differ on purpose: the first is indexed and the second is not,
        // and their streams come in opposite order. Shader inputs therefore have to be matched by
        // render type, not by stream position.
        first = makeSource("first", {&PRenderType::vertex, &PRenderType::normal}, 4);
        addIndices(first, "firstIndices", {0, 1, 2, 2, 1, 3});
        second = makeSource("second", {&PRenderType::normal, &PRenderType::vertex}, 3);
        // Five elements, more than the two or three instances the multi-instance tests ask for.
        // Its tangent stream matches no input of the screen or lit shader.
        perInstance = makeSource("perInstance", {&PRenderType::tangent}, 5);
    }

    // The isA check also accepts derived classes, so multi-instances pass through here as well.
    // Tests that need the exact class compare getType instead.
    static PModifierNetworkInstance* asModifierInstance(PRenderInstance* instance)
    {
        EXPECT_TRUE(instance->isA(&PModifierNetworkInstance::classDescriptor));
        return static_cast<PModifierNetworkInstance*>(instance);
    }

public:
    // Public because the capture-less lambdas in a test body reach these through a
    // ModifierInstanceCreationTest reference, and a derived test class may not access protected
    // members of its base that way.
    PModifierNetwork* network = nullptr;
    PShaderInstance* screen = nullptr;
    PShaderInstance* lit = nullptr;
    PVisibleRenderNode* node = nullptr;
    PRenderDataSource* first = nullptr;
    PRenderDataSource* second = nullptr;
    PRenderDataSource* perInstance = nullptr;
};

TEST_F(ModifierInstanceCreationTest, CreatorsBuildInstancesDrawnThroughTheNetwork)
{
    // One creator call: multi and segmentSet pick which of the four functions runs, and the rest
    // says what the node must hold afterwards.
    struct Case
    {
        const char* name;
        bool multi;
        bool segmentSet;
        const char* baseName;
        const PClassDescriptor* type;
        uint32_t instances;
    };
    const Case cases[] = {
        {"one source", false, false, "instance", &PModifierNetworkInstance::classDescriptor, 1},
        {"segment set, the null entry skipped", false, true, "instance",
         &PModifierNetworkInstance::classDescriptor, 2},
        {"multi, one source", true, false, "multiInstance", &PModifierNetworkMultiInstance::classDescriptor,
         1},
        {"multi, segment set", true, true, "multiInstance", &PModifierNetworkMultiInstance::classDescriptor,
         2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The node is new for each case, so the instances counted below come from this case's call
        // alone. The counter keeps the names of nodes, sets and sources distinct in the shared
        // database.
        PVisibleRenderNode* target = makeNode(("target" + std::to_string(n)).c_str());
        PSegmentSet* set = c.segmentSet ? makeSet(("set" + std::to_string(n)).c_str(),
                                                  makeSource(("a" + std::to_string(n)).c_str(),
                                                             {&PRenderType::vertex, &PRenderType::normal}, 4),
                                                  makeSource(("b" + std::to_string(n)).c_str(),
                                                             {&PRenderType::normal, &PRenderType::vertex}, 3))
                                        : nullptr;
        // Raised only after every name of this case has been built from it.
        ++n;
        PResult result = PE_RESULT_NO_ERROR;
        if (c.multi) {
            result = c.segmentSet ? Extra::createModifierNetworkMultiInstances(target, set, perInstance,
                                                                               screen, network, 3)
                                  : Extra::createModifierNetworkMultiInstance(target, first, perInstance,
                                                                              screen, network, 3);
        } else {
            result = c.segmentSet ? Extra::createModifierNetworkInstances(target, set, screen, network)
                                  : Extra::createModifierNetworkInstance(target, first, screen, network);
        }
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
        const auto instances = instancesOf(target);
        ASSERT_EQ(instances.size(), c.instances);
        for (PRenderInstance* made : instances) {
            // Compares the exact class, so a plain network instance cannot stand in for a
            // multi-instance, which isA alone would not rule out in the other direction.
            EXPECT_EQ(made->getType(), c.type);
            // Only the start of the name is compared, since a segment set yields two instances
            // with the same base name in one database.
            EXPECT_TRUE(startsWith(made->getName(), c.baseName)) << made->getName();
            PModifierNetworkInstance* instance = asModifierInstance(made);
            EXPECT_EQ(instance->getOwningNode(), target);
            EXPECT_EQ(instance->getNetwork(), network);
            EXPECT_EQ(instance->getShaderInstance(), screen);
            ASSERT_TRUE(instance->isStreamMapValid());
            ASSERT_EQ(instance->getOutputStreams().getCount(), 1u);
            // Entry 0 belongs to the shader's first input, the screen position. It must be the
            // network's own output stream and not a stream of the source.
            EXPECT_EQ(instance->getArrayEntry(0), instance->getOutputStreams().getStream(0))
                << "the screen position comes from the network";
            // Source 0 is the geometry and also supplies the indices. A multi-instance adds the
            // per-instance data as source 1.
            EXPECT_EQ(instance->getSourceCount(), c.multi ? 2u : 1u);
            EXPECT_EQ(instance->getIndices(), instance->getSource(0));
            if (c.multi) {
                EXPECT_EQ(instance->getSource(1), perInstance);
                EXPECT_EQ(static_cast<PModifierNetworkMultiInstance*>(instance)->getInstanceCount(), 3u);
            }
        }
    }
    // Each call leaves out a different argument: the node, the segment set and the per-instance
    // source.
    EXPECT_EQ(Extra::createModifierNetworkInstance(nullptr, first, screen, network),
              PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Extra::createModifierNetworkInstances(node, nullptr, screen, network),
              PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Extra::createModifierNetworkMultiInstance(node, first, nullptr, screen, network, 2),
              PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(ModifierInstanceCreationTest, AFailedInstanceLeavesTheNodeAndTheDatabase)
{
    // A second network, looked up by modifier name, for the case in which multi-instance creation
    // must refuse the network itself.
    PModifierNetwork* cull =
        Extra::createModifierNetwork(database, PModifier::findModifier("CullTriUShortWSTex"));
    ASSERT_NE(cull, nullptr);
    // The tangent input is fed neither by the network nor by the source.
    PShaderInstance* bumped = makeMaterial(
        "bumpedMaterial", makeGroup("bumped", {&PRenderType::screenVertex, &PRenderType::binormal}));
    struct Case
    {
        const char* name;
        // A plain function pointer, to which only lambdas without captures convert. That is why
        // the fixture, the network and the material are passed as arguments.
        PResult (*create)(ModifierInstanceCreationTest&, PModifierNetwork*, PShaderInstance*);
        bool packetNetwork;
        PResult expected;
    };
    // In the first case the network supplies only the screen position and the source only vertex
    // and normal, so the binormal input has no feed.
    const Case cases[] = {
        {"a shader input nothing feeds",
         [](ModifierInstanceCreationTest& t, PModifierNetwork* n, PShaderInstance* s) {
             return Extra::createModifierNetworkInstance(t.node, t.first, s, n);
         },
         false, PE_RESULT_INSUFFICIENT_INFORMATION},
        {"a multi-instance refuses a packet network",
         [](ModifierInstanceCreationTest& t, PModifierNetwork* n, PShaderInstance* s) {
             return Extra::createModifierNetworkMultiInstance(t.node, t.first, t.perInstance, s, n, 2);
         },
         true, PE_RESULT_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken inside the loop, so each case is measured against the state just before its own
        // call.
        const uint32_t before = countObjects<PRenderInstance>(database);
        // The flag selects network and material together. The packet network is paired with the
        // screen material, so that case is not refused over the binormal input.
        EXPECT_EQ(c.create(*this, c.packetNetwork ? cull : network, c.packetNetwork ? screen : bumped),
                  c.expected);
        EXPECT_TRUE(instancesOf(node).empty());
        EXPECT_EQ(countObjects<PRenderInstance>(database), before);
        // Looks for the base names that the creators use, so an instance left in the database
        // without being linked to the node would also be found.
        EXPECT_EQ(database->findObject("instance"), nullptr);
        EXPECT_EQ(database->findObject("multiInstance"), nullptr);
    }
}

TEST_F(ModifierInstanceCreationTest, ConvertsTheNodesSegmentSetInstances)
{
    PSegmentSet* set = makeSet("set", first, second);
    ASSERT_EQ(Extra::createRenderInstances(node, set, lit), PE_RESULT_NO_ERROR);
    // Counted after the ordinary instances exist. Two are replaced by two, so an equal count
    // afterwards means the old ones were deleted, not merely unlinked from the node.
    const uint32_t before = countObjects<PRenderInstance>(database);

    // With no replacement set, each new instance keeps the source of the one it replaces, and the
    // material carries over.
    ASSERT_EQ(Extra::convertToModifierNetworkInstances(node, network, nullptr), PE_RESULT_NO_ERROR);
    const auto instances = instancesOf(node);
    ASSERT_EQ(instances.size(), 2u);
    uint32_t converted = 0;
    for (PRenderInstance* instance : instances) {
        ++converted;
        EXPECT_TRUE(startsWith(instance->getName(), "mni")) << instance->getName();
        PModifierNetworkInstance* mni = asModifierInstance(instance);
        EXPECT_EQ(mni->getNetwork(), network);
        EXPECT_EQ(mni->getShaderInstance(), lit);
        ASSERT_EQ(mni->getSourceCount(), 1u);
        // Either source is accepted, because the test does not depend on the order in which the
        // node links its converted instances.
        EXPECT_TRUE(mni->getSource(0) == first || mni->getSource(0) == second);
        EXPECT_EQ(mni->getIndices(), mni->getSource(0));
        EXPECT_TRUE(mni->isStreamMapValid());
    }
    EXPECT_EQ(converted, 2u);
    EXPECT_EQ(countObjects<PRenderInstance>(database), before) << "the replaced instances are gone";
}

TEST_F(ModifierInstanceCreationTest, ReplacementSetsConvertWhatTheyHave)
{
    PSegmentSet* set = makeSet("set", first, second);
    ASSERT_EQ(Extra::createRenderInstances(node, set, lit), PE_RESULT_NO_ERROR);
    // The replacement has a counterpart of the first source only.
    PRenderDataSource* firstCopy = makeSource("firstCopy", {&PRenderType::vertex, &PRenderType::normal}, 4);
    addIndices(firstCopy, "firstCopyIndices", {0, 1, 2});
    // One segment against the two of the original set. Segments correspond by index, so firstCopy
    // stands in for first, and segment 1 has no replacement.
    auto* replacement = make<PSegmentSet>("replacement");
    ASSERT_EQ(replacement->setSegmentCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(replacement->setRenderDataSource(0, firstCopy), PE_RESULT_NO_ERROR);

    ASSERT_EQ(Extra::convertToModifierNetworkInstances(node, network, replacement), PE_RESULT_NO_ERROR);
    const auto instances = instancesOf(node);
    ASSERT_EQ(instances.size(), 2u);
    uint32_t converted = 0;
    for (PRenderInstance* instance : instances) {
        // The instance without a counterpart must stay an ordinary stream instance that still
        // draws the second source. It remains on the node, which is why two instances are expected
        // while only one is converted.
        if (!instance->isA(&PModifierNetworkInstance::classDescriptor)) {
            EXPECT_EQ(static_cast<PRenderStreamInstance*>(instance)->getSource(0), second);
            continue;
        }
        ++converted;
        auto* mni = static_cast<PModifierNetworkInstance*>(instance);
        ASSERT_EQ(mni->getSourceCount(), 1u);
        EXPECT_EQ(mni->getSource(0), firstCopy);
        // Had the indices stayed with the old source, this would be the original first source,
        // whose six indices differ from the three of the copy.
        EXPECT_EQ(mni->getIndices(), firstCopy) << "the index source follows its source";
    }
    EXPECT_EQ(converted, 1u);

    // A node whose instances come from no segment set converts nothing.
    PVisibleRenderNode* plain = makeNode("plain");
    ASSERT_EQ(Extra::createRenderInstance(
                  plain, makeSource("alone", {&PRenderType::vertex, &PRenderType::normal}, 3), lit),
              PE_RESULT_NO_ERROR);
    // Finding nothing to convert counts as success, so callers cannot tell it from a conversion by
    // the result. The instance on the node is checked for that reason.
    EXPECT_EQ(Extra::convertToModifierNetworkInstances(plain, network, nullptr), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instancesOf(plain).size(), 1u);
    EXPECT_FALSE(instancesOf(plain)[0]->isA(&PModifierNetworkInstance::classDescriptor));
}

} // namespace
