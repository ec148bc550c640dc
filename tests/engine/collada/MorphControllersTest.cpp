/*
 * Checks how COLLADA morph controllers become modifier networks, weights objects and animation
 * records. Most tests write a document as text from a MorphDocument, bring it into the fixture's
 * database, and look up the results by names such as "Face0_MorphSegment0" and "Face0_Weights",
 * which are formed from the node's id. The blending trees are also tested alone, without a
 * document. One order runs through weights and sources alike: the base comes first and the targets
 * follow.
 */
#include "SceneConversionSupport.h"

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaMorphs.h"
#include "core/PDataType.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"
#include "render/PRenderType.h"

#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using Names = std::vector<std::string>;

// A morph "blend" of the triangle "base" (positions and normals) towards the targets named, placed
// by the node "Face".
struct MorphDocument
{
    // Left empty, the method attribute is not written at all, which is a case of its own next to
    // NORMALIZED.
    std::string method;
    std::string names = "t1 t2";
    // The counts go into the text as given and are not worked out from the lists. A test that
    // changes a list must set its count too, unless the mismatch is the point.
    int nameCount = 2;
    std::string weights = "0.25 0.5";
    int weightCount = 2;
    std::string targets = triangleGeometry("t1", "", true) + triangleGeometry("t2", "", true);
    int instances = 1;
};

// Joins the base, the targets, the controller "blend" and one node per instance, numbered from
// "Face0". Tests depend on this text, by ids such as "blend-weights" or by searching for a whole
// piece of markup to replace, so a change here reaches them.
std::string morphDocument(const MorphDocument& d)
{
    const std::string n = std::to_string(d.nameCount);
    const std::string w = std::to_string(d.weightCount);
    const std::string controller =
        "<library_controllers><controller id='blend'><morph source='#base'" +
        (d.method.empty() ? std::string() : " method='" + d.method + "'") +
        "><source id='blend-targets'><IDREF_array id='blend-targets-a' count='" + n + "'>" + d.names +
        "</IDREF_array><technique_common><accessor source='#blend-targets-a' count='" + n +
        "'><param name='IDREF' type='IDREF'/></accessor></technique_common></source>"
        "<source id='blend-weights'><float_array id='blend-weights-a' count='" +
        w + "'>" + d.weights + "</float_array><technique_common><accessor source='#blend-weights-a' count='" +
        w +
        "'><param name='MORPH_WEIGHT' type='float'/></accessor></technique_common></source>"
        "<targets><input semantic='MORPH_TARGET' source='#blend-targets'/>"
        "<input semantic='MORPH_WEIGHT' source='#blend-weights'/></targets></morph></controller>"
        "</library_controllers>";
    std::string nodes;
    for (int i = 0; i < d.instances; ++i) {
        nodes += "<node id='Face" + std::to_string(i) + "'><instance_controller url='#blend'/></node>";
    }
    return sceneDocument("<library_geometries>" + triangleGeometry("base", "", true) + d.targets +
                             "</library_geometries>" + controller,
                         nodes);
}

// A null object gives an empty list, so a comparison reports a missing weights object instead of
// crashing on it.
std::vector<float> weightsOf(const PMorphModifierWeightsUserDataObject* object)
{
    std::vector<float> values;
    for (uint32_t i = 0; object != nullptr && i < object->getWeightCount(); ++i) {
        values.push_back(object->getWeight(i));
    }
    return values;
}

// Lists the names in entry order. An entry without a modifier shows as "-" so that later names
// keep their places, and a null network gives an empty list.
Names modifierNames(const PModifierNetwork* network)
{
    Names names;
    for (uint32_t i = 0; network != nullptr && i < network->getModifierCount(); ++i) {
        const PModifier* modifier = network->getEntry(i)->modifier;
        names.emplace_back(modifier != nullptr ? modifier->getName() : "-");
    }
    return names;
}

using MorphFixture = SceneFixture;

TEST_F(MorphFixture, TreesReduceByFourWithNoSingleInput)
{
    struct Case
    {
        uint32_t n;
        std::vector<uint32_t> inputs;
    };
    // Each list holds the input counts in entry order, level by level. For 17 streams the first
    // level is 4, 4, 4, 3, 2; its five results go into 3 and 2, and those two into a root of 2.
    // The remainder is spread so that no modifier is left with one input: 5 is 3 + 2, not 4 + 1.
    const Case cases[] = {
        {2, {2}},
        {3, {3}},
        {4, {4}},
        {5, {3, 2, 2}},
        {6, {4, 2, 2}},
        {9, {4, 3, 2, 3}},
        {17, {4, 4, 4, 3, 2, 3, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The count has to be known first, because the network is sized before addMorphTree fills
        // it. next then runs from 0 to exactly that count.
        const uint32_t k = countMorphTreeModifiers(c.n);
        ASSERT_EQ(k, c.inputs.size());
        PModifierNetwork* network = nullptr;
        ASSERT_EQ(database->createObject(("tree" + std::to_string(c.n)).c_str(), network),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(network->setModifierCount(k), PE_RESULT_NO_ERROR);
        uint32_t next = 0;
        ASSERT_EQ(addMorphTree(*network, &PRenderType::vertex, kDataTypeFloat3, c.n, next),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(next, k);
        uint32_t firstLevelInputs = 0;
        for (uint32_t m = 0; m < k; ++m) {
            const PModifierNetworkEntry* entry = network->getEntry(m);
            ASSERT_EQ(entry->modifier->getInputCount(), c.inputs[m]) << "modifier " << m;
            // The name is made of the input count and the component count, so three inputs of
            // float3 give "Morph33".
            EXPECT_EQ(entry->modifier->getName(), "Morph" + std::to_string(c.inputs[m]) + "3");
            for (uint32_t j = 0; j < c.inputs[m]; ++j) {
                firstLevelInputs +=
                    entry->connections[j].sourceModifier == PModifierConnection::kNetworkInput ? 1 : 0;
            }
        }
        // Every stream enters once, and every other input reads an earlier modifier: one network input
        // per target, the rest of the inputs one per modifier below the root.
        EXPECT_EQ(firstLevelInputs, c.n);
        // The root is the last entry. Its first input may read the network directly only when the
        // tree is that single modifier.
        EXPECT_EQ(network->getEntry(k - 1)->connections[0].sourceModifier ==
                      PModifierConnection::kNetworkInput,
                  k == 1);
    }
    EXPECT_STREQ(findMorphModifier(&PRenderType::vertex, kDataTypeFloat2, 2)->getName(), "Morph22");
    EXPECT_STREQ(findMorphModifier(&PRenderType::vertex, kDataTypeFloat4, 4)->getName(), "Morph44");
    // A scalar type and a single input have no modifier: the look-up answers null rather than
    // falling back on a near match.
    EXPECT_EQ(findMorphModifier(&PRenderType::vertex, kDataTypeFloat, 2), nullptr);
    EXPECT_EQ(findMorphModifier(&PRenderType::vertex, kDataTypeFloat3, 1), nullptr);
}

TEST_F(MorphFixture, WeightsStartFromTheBaseOrAddToIt)
{
    struct Case
    {
        const char* method;
        std::vector<float> weights;
    };
    // NORMALIZED leaves the base what the targets do not use, 1 - 0.25 - 0.5 = 0.25, and a missing
    // method means the same. RELATIVE keeps the base at 1 and adds the targets to it.
    const Case cases[] = {
        {"", {0.25f, 0.25f, 0.5f}}, {"NORMALIZED", {0.25f, 0.25f, 0.5f}}, {"RELATIVE", {1, 0.25f, 0.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        database = makeDatabase(c.method[0] != '\0' ? c.method : "plain");
        MorphDocument document;
        document.method = c.method;
        // An ASSERT inside the lambda leaves just the lambda, so the loop still goes on to the
        // next method.
        convert(morphDocument(document), [&](PColladaLoader1_4& loader) {
            EXPECT_EQ(weightsOf(find<PMorphModifierWeightsUserDataObject>("Face0_Weights")), c.weights);
            ASSERT_EQ(loader.getAnimatedTargets().size(), 1u);
            const colladaAnimatedTarget& record = loader.getAnimatedTargets()[0];
            EXPECT_EQ(record.targetName, "#Face0_Weights");
            // Three values for two targets, because the base's weight is part of the record.
            EXPECT_EQ(record.valueCount, 3u);
            ASSERT_NE(record.targetType, nullptr);
            EXPECT_EQ(record.element, loader.findElement("blend-weights"));
            // The record reads the same weights back when nothing animates them.
            ASSERT_NE(record.reader, nullptr);
            // The -1 fill makes a slot that the reader did not write stand out, as no expected
            // weight is negative.
            std::vector<float> read(3, -1.0f);
            record.reader(record, read.data(), nullptr, 0, 0.0f);
            EXPECT_EQ(read, c.weights);
        });
    }
}

// One target: the positions blend in one two-input float3 modifier ahead of the transform network,
// drawn from the base's and the target's unindexed segments.
TEST_F(MorphFixture, ASegmentDrawsItsTargetsThroughTheTreesAndTheTransform)
{
    // The target is named "#t1" here and "t1" in other tests; both forms must be found.
    MorphDocument document;
    document.names = "#t1";
    document.nameCount = 1;
    document.weights = "0.5";
    document.weightCount = 1;
    document.targets = triangleGeometry("t1", "", true);
    ASSERT_EQ(load(morphDocument(document)), PE_RESULT_NO_ERROR) << printed;
    auto* node = find<PRenderNode>("Face0");
    ASSERT_NE(node, nullptr);
    auto* instance = find<PModifierNetworkInstance>("Face0_MorphSegment0");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(node->getFirstRenderInstance(), instance);
    ASSERT_EQ(instance->getSourceCount(), 2u);
    auto* base = find<PSegmentSet>("Unindexed-base");
    auto* target = find<PSegmentSet>("Unindexed-t1");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(target, nullptr);
    // The sources have to follow the order of the weights, base and then target, or a weight would
    // scale the wrong shape.
    EXPECT_EQ(instance->getSource(0), base->getRenderDataSource(0));
    EXPECT_EQ(instance->getSource(1), target->getRenderDataSource(0));
    // The lit transform reads positions twice and normals once; each reading gets its own tree.
    const PModifierNetwork* network = instance->getNetwork();
    // A blend of the base with one target is a "Morph23": two inputs of three components. The
    // trees stand before the modifiers that read them. This ASSERT also ends the test when the
    // network is missing, before the loop below would dereference it.
    ASSERT_EQ(modifierNames(network),
              (Names{"Morph23", "Morph23", "Morph23", "ScreenTransform", "BasicLight"}));
    // Entries from 3 on are the transform network. One that still read a network input would
    // bypass the blending.
    for (uint32_t m = 3; m < network->getModifierCount(); ++m) {
        for (uint32_t j = 0; j < network->getEntry(m)->modifier->getInputCount(); ++j) {
            EXPECT_NE(network->getEntry(m)->connections[j].sourceModifier, PModifierConnection::kNetworkInput)
                << network->getEntry(m)->modifier->getName() << " input " << j;
        }
    }
    EXPECT_NE(instance->findUserDataOfType(&PMorphModifierWeightsUserDataObject::classDescriptor), nullptr);
    EXPECT_EQ(weightsOf(find<PMorphModifierWeightsUserDataObject>("Face0_Weights")),
              (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(MorphFixture, TwoInstancesGetTwoWeightsObjectsOverSharedSegments)
{
    MorphDocument document;
    document.instances = 2;
    convert(morphDocument(document), [&](PColladaLoader1_4& loader) {
        // Each instance has weights of its own and so a record of its own, while the geometry does
        // not depend on the instance. Source 1, the first target, must therefore be the same
        // object for both.
        EXPECT_NE(find<PMorphModifierWeightsUserDataObject>("Face0_Weights"), nullptr);
        EXPECT_NE(find<PMorphModifierWeightsUserDataObject>("Face1_Weights"), nullptr);
        EXPECT_EQ(loader.getAnimatedTargets().size(), 2u);
        EXPECT_EQ(find<PModifierNetworkInstance>("Face0_MorphSegment0")->getSource(1),
                  find<PModifierNetworkInstance>("Face1_MorphSegment0")->getSource(1));
    });
    EXPECT_NE(find<PSegmentSet>("Unindexed-t1"), nullptr);
    EXPECT_EQ(find<PSegmentSet>("Unindexed-t1-1"), nullptr);
}

// Targets holding only their "vertices" are cut into the base's triangles.
TEST_F(MorphFixture, VerticesOnlyTargetsTakeTheBasePrimitives)
{
    MorphDocument document;
    std::string t1 = triangleGeometry("t1", "", true);
    // Cuts from the opening of the triangles element through its closing tag; the length is the
    // end position plus the tag's length, less the start. This fits a geometry with one such
    // element.
    t1.erase(t1.find("<triangles"),
             t1.find("</triangles>") + std::string("</triangles>").size() - t1.find("<triangles"));
    std::string t2 = triangleGeometry("t2", "", true);
    t2.erase(t2.find("<triangles"),
             t2.find("</triangles>") + std::string("</triangles>").size() - t2.find("<triangles"));
    document.targets = t1 + t2;
    ASSERT_EQ(load(morphDocument(document)), PE_RESULT_NO_ERROR) << printed;
    auto* instance = find<PModifierNetworkInstance>("Face0_MorphSegment0");
    ASSERT_NE(instance, nullptr);
    // Three sources, the base and two targets, show that the targets got segments without bringing
    // triangles of their own.
    EXPECT_EQ(instance->getSourceCount(), 3u);
    EXPECT_EQ(modifierNames(instance->getNetwork())[0], "Morph33");
}

TEST_F(MorphFixture, MalformedTargetsFailWith6)
{
    // Four corners and two triangles, against the single triangle of the base, so the vertices of
    // the two cannot be paired.
    const std::string fourCorners =
        "<geometry id='t1'><mesh><source id='t1-p'><float_array id='t1-pa' count='12'>0 0 0 1 0 0 0 1 0 1 1 0"
        "</float_array><technique_common><accessor source='#t1-pa' count='4' stride='3'><param name='X' "
        "type='float'/><param name='Y' type='float'/><param name='Z' "
        "type='float'/></accessor></technique_common>"
        "</source><vertices id='t1-v'><input semantic='POSITION' source='#t1-p'/></vertices><triangles "
        "count='2'>"
        "<input semantic='VERTEX' source='#t1-v' offset='0'/><p>0 1 2 1 3 "
        "2</p></triangles></mesh></geometry>";
    struct Case
    {
        const char* name;
        MorphDocument document;
    };
    Case cases[] = {{"a target that is no geometry", {}},
                    {"fewer weights than targets", {}},
                    {"a target of other vertex counts", {}},
                    {"an unknown target", {}}};
    // Each case spoils one thing. "blend" exists but is the controller itself, the single weight
    // stands under a count of 2, and "nothing" is no id in the document.
    cases[0].document.names = "t1 blend";
    cases[1].document.weights = "0.25";
    cases[2].document.names = "t1";
    cases[2].document.nameCount = 1;
    cases[2].document.weights = "1";
    cases[2].document.weightCount = 1;
    cases[2].document.targets = fourCorners;
    cases[3].document.names = "t1 nothing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        convert(morphDocument(c.document), [&](PColladaLoader1_4& loader) {
            // A failed morph must leave neither the segment instance nor the weights object
            // behind.
            EXPECT_EQ(find<PModifierNetworkInstance>("Face0_MorphSegment0"), nullptr);
            EXPECT_EQ(find<PMorphModifierWeightsUserDataObject>("Face0_Weights"), nullptr);
            auto* instance = daeCast<domControllerInstance>(loader.findElement("Face0")->getFirstChild());
            ASSERT_NE(instance, nullptr);
            // The direct call shows the result code itself. Its last argument is the
            // instance_controller element, the first child of the node.
            EXPECT_EQ(processMorphControllerInstance(loader, find<PRenderNode>("Face0"), *instance),
                      PE_RESULT_CORRUPT_DATA);
        });
    }
}

// A skin over a relative morph: the targets' positions take the bind shape's scale and only the
// base its move; the skinned source, holding just the weights and joints in corner order, is drawn
// last, and the skinning network runs behind the trees.
TEST_F(MorphFixture, ASkinOverAMorphRunsItsSkinningBehindTheTrees)
{
    // A weight of 1 on a relative target adds the whole target to the base, so the target must
    // hold a pure offset. If it took the bind shape's move of 5 as well, the drawn shape would be
    // moved by 10.
    MorphDocument morph;
    morph.method = "RELATIVE";
    morph.names = "t1";
    morph.nameCount = 1;
    morph.weights = "1";
    morph.weightCount = 1;
    std::string document = morphDocument(morph);
    const std::string skin =
        "<controller id='skin'><skin source='#blend'><bind_shape_matrix>2 0 0 5 0 2 0 0 0 0 2 0 0 0 0 1"
        "</bind_shape_matrix><source id='skin-joints'><Name_array id='skin-names' count='1'>Bone</Name_array>"
        "</source><source id='skin-binds'><float_array id='skin-binds-a' count='16'>1 0 0 0 0 1 0 0 0 0 1 0 "
        "0 0 0 1"
        "</float_array></source><source id='skin-weights'><float_array id='skin-weights-a' count='1'>1"
        "</float_array></source><joints><input semantic='JOINT' source='#skin-joints'/>"
        "<input semantic='INV_BIND_MATRIX' source='#skin-binds'/></joints><vertex_weights count='3'>"
        "<input semantic='JOINT' source='#skin-joints' offset='0'/><input semantic='WEIGHT' "
        "source='#skin-weights' "
        "offset='1'/><vcount>1 1 1</vcount><v>0 0 0 0 0 0</v></vertex_weights></skin></controller>";
    document.insert(document.find("</library_controllers>"), skin);
    // This must match what morphDocument writes for one instance, character by character:
    // string::replace throws std::out_of_range when the search finds nothing.
    const std::string placed = "<node id='Face0'><instance_controller url='#blend'/></node>";
    document.replace(document.find(placed), placed.size(),
                     "<node id='Bone' type='JOINT'/><node id='Body'><instance_controller url='#skin'>"
                     "<skeleton>#Bone</skeleton><bind_material><technique_common/></bind_material>"
                     "</instance_controller></node>");
    ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
    auto* instance = find<PModifierNetworkInstance>("Body_MorphSegment0");
    ASSERT_NE(instance, nullptr) << printed;
    ASSERT_EQ(instance->getSourceCount(), 3u);
    const PRenderDataSource* skinned = instance->getSource(2);
    ASSERT_NE(skinned, nullptr);
    ASSERT_EQ(skinned->getStreamCount(), 2u);
    EXPECT_EQ(skinned->getStream(0)->getRenderType(), &PRenderType::skinWeights);
    EXPECT_EQ(skinned->getStream(1)->getRenderType(), &PRenderType::skinIndices);
    // One element per corner of the triangle; vcount gives each corner a single influence.
    EXPECT_EQ(skinned->getStream(0)->getElementCount(), 3u);
    // Reads nine floats, three positions without gaps, so the source must have at least three
    // vertices. A missing stream or missing data gives an empty list.
    const auto positions = [](const PRenderDataSource* source) {
        const PRenderStream* stream = source->getStream(source->findStream(&PRenderType::skinnableVertex, 0));
        const auto* data = stream != nullptr ? reinterpret_cast<const float*>(stream->getData()) : nullptr;
        return data != nullptr ? std::vector<float>(data, data + 9) : std::vector<float>{};
    };
    // The matrix scales by 2 and moves x by 5. The base corner (1, 0, 0) becomes (7, 0, 0), while
    // the same corner of the target becomes (2, 0, 0), scaled but not moved.
    EXPECT_EQ(positions(instance->getSource(0)), (std::vector<float>{5, 0, 0, 7, 0, 0, 5, 2, 0}));
    EXPECT_EQ(positions(instance->getSource(1)), (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 2, 0}));
    const Names names = modifierNames(instance->getNetwork());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "Morph23");
    // find gives 0 for a name that starts with "Morph", so the last modifier must not be part of a
    // tree. The size check above keeps back() valid.
    EXPECT_NE(names.back().find("Morph"), 0u);
}

} // namespace
} // namespace ColladaTest
