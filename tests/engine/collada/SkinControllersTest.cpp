/*
 * Checks how skin controllers become skin nodes: which influences a vertex keeps, how joint names
 * are resolved, how joints are renumbered, and the skinned data source, skeleton and joint boxes
 * that result. Most of it runs on one generated document, a triangle bound to a chain of joints,
 * of which a case changes just the parts it is about. convert's callback is used where the result
 * hangs on the document's elements, load where the database is enough. Malformed tables, seed
 * files from the source tree and a glTF model exported by assimp complete the set.
 */
#include "SceneConversionSupport.h"

#include "animation/PAnimationChannel.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PColladaSkins.h"
#include "core/PDataType.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderInstance.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PSkinNode.h"
#include "scene/PJointNode.h"
#include "scene/PSkeleton.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using Names = std::vector<std::string>;

// The parts of a skin document the cases vary; the defaults make a triangle skinned to joints 1
// and 3 of five, joint 1 bound one unit along x.
struct SkinDocument
{
    // Names five joints by their sids. The number a vertex uses is the position in this list, so
    // "b1" is joint 1.
    std::string jointArray = "<Name_array id='skin-names' count='5'>b0 b1 b2 b3 b4</Name_array>";
    // Five matrices of sixteen floats, written row by row. The second has -1 as its x translation,
    // the inverse of a joint standing at x = 1.
    std::string inverseBind = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 -1 0 1 0 0 0 0 1 0 0 0 0 1 "
                              "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "
                              "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    // Switching this off drops only the input that refers to the matrices; the source itself stays
    // in the document.
    bool inverseBindInput = true;
    // The array's count attribute is fixed at 2 in skinDocument, so a replacement should also hold
    // two weights.
    std::string weights = "1 0.5";
    std::string count = "3";
    // Influences per vertex. The sum, 4, times the two inputs gives the eight numbers that v must
    // hold.
    std::string vcount = "1 2 1";
    // Pairs of joint number and weight index. Vertex 0 leans on joint 1 with weight 1, vertex 1 on
    // joints 3 and 1 with 0.5 each, vertex 2 on joint 3 with weight 1.
    std::string v = "1 0  3 1 1 1  3 0";
    // Holds the whole element, tags included, as does skeleton below; an empty string leaves the
    // element out.
    std::string bindShape;
    std::string skeleton = "<skeleton>#Skel</skeleton>";
    bool normals = false;
    int instances = 1;
};

// Puts the parts together without checking them, so a case can produce tables that contradict each
// other.
std::string skinDocument(const SkinDocument& d)
{
    const std::string controller =
        "<library_controllers><controller id='skin'><skin source='#tri'>" + d.bindShape +
        "<source id='skin-joints'>" + d.jointArray +
        "</source><source id='skin-binds'><float_array id='skin-binds-a' count='80'>" + d.inverseBind +
        "</float_array></source><source id='skin-weights'><float_array id='skin-weights-a' count='2'>" +
        d.weights + "</float_array></source><joints><input semantic='JOINT' source='#skin-joints'/>" +
        (d.inverseBindInput ? "<input semantic='INV_BIND_MATRIX' source='#skin-binds'/>" : "") +
        "</joints><vertex_weights count='" + d.count +
        "'><input semantic='JOINT' source='#skin-joints' offset='0'/>"
        "<input semantic='WEIGHT' source='#skin-weights' offset='1'/><vcount>" +
        d.vcount + "</vcount><v>" + d.v + "</v></vertex_weights></skin></controller></library_controllers>";
    // The material answers the triangle's symbol "m", which gives the placed skin something to be
    // drawn with.
    const std::string effect =
        "<library_effects><effect id='fx'><profile_COMMON><technique sid='t'><lambert><diffuse><color>1 0 0 1"
        "</color></diffuse></lambert></technique></profile_COMMON></effect></library_effects>"
        "<library_materials><material id='mat'><instance_effect url='#fx'/></material></library_materials>";
    // Identifiers and sids differ on purpose, so a case can tell which of them found a joint.
    // "Deep" sits one level below the other joints, and "Plain" is a node but no joint.
    std::string nodes =
        "<node id='Skel' sid='b0' type='JOINT'><node id='J1' sid='b1' type='JOINT'/>"
        "<node id='J2' sid='b2' type='JOINT'/><node id='J3' sid='b3' type='JOINT'/>"
        "<node id='J4' sid='b4' type='JOINT'><node id='Deep' sid='b5' type='JOINT'/></node></node>"
        "<node id='Plain'/>";
    // Each placement is a node of its own, Body0, Body1 and so on, instancing the same controller.
    for (int i = 0; i < d.instances; ++i) {
        nodes += "<node id='Body" + std::to_string(i) + "'><instance_controller url='#skin'>" + d.skeleton +
                 "<bind_material><technique_common><instance_material symbol='m' target='#mat'/>"
                 "</technique_common></bind_material></instance_controller></node>";
    }
    return sceneDocument("<library_geometries>" + triangleGeometry("tri", "m", d.normals) +
                             "</library_geometries>" + controller + effect,
                         nodes);
}

// Every value of the stream of that type in the data source, as floats or bytes.
template <typename T> std::vector<T> streamValues(const PRenderDataSource* source, const PRenderType* type)
{
    const uint32_t index = source != nullptr ? source->findStream(type, 0) : 0;
    const PRenderStream* stream = source != nullptr ? source->getStream(index) : nullptr;
    // A null source, a stream that is not there and one without data all give an empty vector, so
    // the caller's comparison fails with readable output.
    if (stream == nullptr || stream->getData() == nullptr) {
        return {};
    }
    // The element size covers all components: three weights of four floats are 3 * 16 / 4 = 12
    // values. T has to match the component type, and the elements are read as packed without gaps.
    const uint32_t count = stream->getElementCount() * stream->getDataType()->getSize() / sizeof(T);
    const auto* data = reinterpret_cast<const T*>(stream->getData());
    return std::vector<T>(data, data + count);
}

// A joint slot without a node shows as "-", which keeps the positions of the others visible. A
// null skin gives an empty list.
Names jointNames(const PSkinNode* skin)
{
    Names names;
    for (uint32_t i = 0; skin != nullptr && i < skin->getJointCount(); ++i) {
        names.emplace_back(skin->getJoint(i) != nullptr ? skin->getJoint(i)->getName() : "-");
    }
    return names;
}

// The triangle's skinned data source, left on the primitive by the conversion.
PRenderDataSource* skinnedSourceOf(PColladaLoader1_4& loader)
{
    auto* geometry = daeCast<domGeometry>(loader.findElement("tri"));
    return geometry != nullptr ? geometry->mesh->triangles.get(0)->skinnedDataSource : nullptr;
}

// The fatal assertion leaves only this helper, so the caller carries on with its other checks. It
// comes before the trace because that reads the node's name.
void expectBox(const PNode* node, std::array<float, 3> minimum, std::array<float, 3> maximum)
{
    ASSERT_NE(node, nullptr);
    SCOPED_TRACE(node->getName());
    EXPECT_FLOAT_EQ(node->getBoundsMinimum().getX(), minimum[0]);
    EXPECT_FLOAT_EQ(node->getBoundsMinimum().getY(), minimum[1]);
    EXPECT_FLOAT_EQ(node->getBoundsMinimum().getZ(), minimum[2]);
    EXPECT_FLOAT_EQ(node->getBoundsMaximum().getX(), maximum[0]);
    EXPECT_FLOAT_EQ(node->getBoundsMaximum().getY(), maximum[1]);
    EXPECT_FLOAT_EQ(node->getBoundsMaximum().getZ(), maximum[2]);
}

// Calls chooseSkinInfluences directly on a table with one entry, apart from any document.
TEST(SkinInfluences, KeepTheFourLargestWeightsNormalised)
{
    struct Case
    {
        const char* name;
        std::vector<float> weights;
        std::vector<float> expectedWeights;
        std::vector<uint32_t> expectedJoints;
    };
    // In the first case the two weights of 0.05 drop out and the kept four sum to 0.9, by which
    // each is divided. Joints 1 and 3 tie at 0.3 and keep their input order. Weights of zero take
    // no slot: in the last case joint 1 moves to the front. Where nothing is left to sum, the
    // weights must be 0, not the outcome of a division by zero.
    const Case cases[] = {
        {"six influences",
         {0.1f, 0.3f, 0.05f, 0.3f, 0.2f, 0.05f},
         {0.3f / 0.9f, 0.3f / 0.9f, 0.2f / 0.9f, 0.1f / 0.9f},
         {1, 3, 4, 0}},
        {"two sum to one", {0.25f, 0.25f}, {0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
        {"zero weights only", {0.0f, 0.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"no influence", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a zero among them", {0.0f, 2.0f}, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Influence m names joint m and weight m.
        std::vector<uint32_t> pairs;
        for (uint32_t m = 0; m < c.weights.size(); ++m) {
            pairs.push_back(m);
            pairs.push_back(m);
        }
        const uint32_t count = static_cast<uint32_t>(c.weights.size());
        PSkinInfluences influences;
        // The table only points into the vectors and the local count, which therefore have to
        // outlive both calls. The single entry starts at pair 0.
        influences.starts = {0};
        influences.counts = &count;
        influences.pairs = pairs.data();
        influences.weights = c.weights.data();
        influences.entryCount = 1;
        PSkinVertexInfluence result;
        chooseSkinInfluences(influences, 0, result);
        for (uint32_t r = 0; r < 4; ++r) {
            EXPECT_FLOAT_EQ(result.weights[r], c.expectedWeights[r]) << "slot " << r;
            EXPECT_EQ(result.joints[r], c.expectedJoints[r]) << "slot " << r;
        }
        // An entry the table does not hold has no influence.
        chooseSkinInfluences(influences, 1, result);
        // result still holds the case's values, so this also shows that the call clears what an
        // earlier one left.
        EXPECT_EQ(result.chosen, 0u);
        EXPECT_FLOAT_EQ(result.weights[0], 0.0f);
    }
}

using SkinFixture = SceneFixture;

// Joints 1 and 3 of five are used: the skin keeps two, renumbered, with their boxes in joint space.
TEST_F(SkinFixture, AnInstanceKeepsTheJointsItsVerticesUseRenumbered)
{
    convert(skinDocument(SkinDocument{}), [&](PColladaLoader1_4& loader) {
        auto* skin = find<PSkinNode>("Body0");
        ASSERT_NE(skin, nullptr);
        // The kept joints stay in the order of the joint array. New number 0 is old joint 1, and
        // new number 1 is old joint 3.
        EXPECT_EQ(jointNames(skin), (Names{"J1", "J3"}));
        ASSERT_NE(skin->getSkeleton(), nullptr);
        // The skeleton takes its name from the source that lists the joints.
        EXPECT_STREQ(skin->getSkeleton()->getName(), "skin-joints");
        ASSERT_EQ(skin->getSkeleton()->getMatrixCount(), 2u);
        // The matrices are renumbered with the joints: the first is now J1's, with the offset of
        // -1.
        EXPECT_FLOAT_EQ(skin->getSkeleton()->getInverseBindMatrix(0)->getTranslation().getX(), -1.0f);

        PRenderDataSource* skinned = skinnedSourceOf(loader);
        ASSERT_NE(skinned, nullptr);
        EXPECT_STREQ(skinned->getName(), "skinSource0");
        auto* set = find<PSegmentSet>("skin");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->getRenderDataSource(0), skinned);
        // Four slots per vertex, unused ones zero. Vertex 1 keeps its two halves.
        EXPECT_EQ(streamValues<float>(skinned, &PRenderType::skinWeights),
                  (std::vector<float>{1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0}));
        // Old numbers 1, then 3 and 1, then 3 become 0, then 1 and 0, then 1. The equal weights of
        // vertex 1 leave joint 3 first, as in the document.
        EXPECT_EQ(streamValues<uint8_t>(skinned, &PRenderType::skinIndices),
                  (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
        // With no bind shape matrix the positions come through unchanged.
        EXPECT_EQ(streamValues<float>(skinned, &PRenderType::skinnableVertex),
                  (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
        ASSERT_NE(skinned->getIndexSource(), nullptr);

        // Joint 1 holds vertices 0 and 1 one unit back along x; joint 3 vertices 1 and 2.
        expectBox(find<PJointNode>("J1"), {-1, 0, 0}, {0, 0, 0});
        expectBox(find<PJointNode>("J3"), {0, 0, 0}, {1, 1, 0});
        // J2 has no vertex leaning on it and so keeps a box of zero size.
        expectBox(find<PJointNode>("J2"), {0, 0, 0}, {0, 0, 0});

        PRenderInstance* drawn = skin->getFirstRenderInstance();
        ASSERT_NE(drawn, nullptr);
        // The node must draw the skinned source, not the triangle's original one.
        EXPECT_EQ(static_cast<PRenderStreamInstance*>(drawn)->getSource(0), skinned);
    });
    // The messages are looked at after the conversion, when everything has been printed.
    EXPECT_EQ(printed.find("Unable to find joint"), std::string::npos) << printed;
}

// Every placement shares the controller's skinned set, but each gets its own skeleton, and the
// joints are all kept since the shared indices cannot follow two renumberings.
TEST_F(SkinFixture, TwoInstancesShareOneSkinnedSetWithTwoSkeletons)
{
    SkinDocument document;
    document.instances = 2;
    ASSERT_EQ(load(skinDocument(document)), PE_RESULT_NO_ERROR) << printed;
    EXPECT_EQ(countOf(&PSkeleton::classDescriptor), 2u);
    EXPECT_EQ(countOf(&PSegmentSet::classDescriptor), 2u); // the triangle's and the skin's
    EXPECT_NE(find<PRenderDataSource>("skinSource0"), nullptr);
    // A second skinned source would have had to take this unique name, so its absence shows that
    // the set was built once.
    EXPECT_EQ(find<PRenderDataSource>("skinSource0-1"), nullptr);
    // J2 and J4 are listed although no vertex uses them, and "Skel" comes first as joint 0.
    const Names all{"Skel", "J1", "J2", "J3", "J4"};
    for (const char* name : {"Body0", "Body1"}) {
        auto* skin = find<PSkinNode>(name);
        ASSERT_NE(skin, nullptr) << name;
        EXPECT_EQ(jointNames(skin), all) << name;
        EXPECT_NE(skin->getFirstRenderInstance(), nullptr) << name;
    }
    EXPECT_NE(find<PSkinNode>("Body0")->getSkeleton(), find<PSkinNode>("Body1")->getSkeleton());
    // These are the document's own numbers, 1, then 3 and 1, then 3, which fit both skeletons
    // because no joint was dropped.
    EXPECT_EQ(streamValues<uint8_t>(find<PRenderDataSource>("skinSource0"), &PRenderType::skinIndices),
              (std::vector<uint8_t>{1, 0, 0, 0, 3, 1, 0, 0, 3, 0, 0, 0}));
}

// The bind shape matrix scales by 2 and moves along x: positions take both, normals only the
// scale and come back to unit length.
TEST_F(SkinFixture, TheBindShapeMatrixMovesPositionsAndTurnsNormals)
{
    SkinDocument document;
    document.normals = true;
    // Written row by row, so the 5 that ends the first row is the move along x.
    document.bindShape = "<bind_shape_matrix>2 0 0 5 0 2 0 0 0 0 2 0 0 0 0 1</bind_shape_matrix>";
    convert(skinDocument(document), [&](PColladaLoader1_4& loader) {
        PRenderDataSource* skinned = skinnedSourceOf(loader);
        ASSERT_NE(skinned, nullptr);
        // (1, 0, 0) doubles to (2, 0, 0) and moves to (7, 0, 0); the origin only moves, to (5, 0,
        // 0).
        EXPECT_EQ(streamValues<float>(skinned, &PRenderType::skinnableVertex),
                  (std::vector<float>{5, 0, 0, 7, 0, 0, 5, 2, 0}));
        // (0, 0, 1) scales to (0, 0, 2) and is brought back to length 1. Had the translation been
        // applied, x would not be 0.
        EXPECT_EQ(streamValues<float>(skinned, &PRenderType::skinnableNormal),
                  (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
        // findStream reports a missing type by returning the stream count. The plain position
        // stream must be gone, replaced by the skinnable one.
        EXPECT_EQ(skinned->findStream(&PRenderType::vertex, 0), skinned->getStreamCount());
        // Positions, normals, weights and joint indices.
        EXPECT_EQ(skinned->getStreamCount(), 4u);
    });
}

TEST_F(SkinFixture, JointsAreFoundBySidIdrefOrNickname)
{
    struct Case
    {
        const char* name;
        std::string jointArray;
        std::string skeleton;
        // Expected names in joint order, with "-" for a slot that found no joint.
        Names joints;
        // An empty list means more than nothing to look for: the case then requires that no such
        // message was printed.
        std::vector<const char*> messages;
    };
    // "b0" is the sid of the skeleton node itself, so the search has to include its root, and "b5"
    // lies two levels down. "J1#tail" is cut at the '#' and finds J1, while "#J2" has nothing
    // before it and finds none. A name that fails leaves its slot empty instead of closing the
    // gap, so "b4" is still joint 4.
    const Case cases[] = {
        {"sids below the skeleton, its root first",
         "<Name_array id='skin-names' count='5'>b0 b1 b2 b3 b5</Name_array>",
         "<skeleton>#Skel</skeleton>",
         {"Skel", "J1", "J2", "J3", "Deep"},
         {}},
        {"IDREF joints by identifier, without a skeleton",
         "<IDREF_array id='skin-ids' count='5'>Skel J1 J2 J3 Deep</IDREF_array>",
         "",
         {"Skel", "J1", "J2", "J3", "Deep"},
         {}},
        {"nicknames up to the '#'",
         "<Name_array id='skin-names' count='5'>Skel J1#tail J2 J3 Deep</Name_array>",
         "<skeleton>#Skel</skeleton>",
         {"Skel", "J1", "J2", "J3", "Deep"},
         {}},
        {"missing and plain nodes",
         "<Name_array id='skin-names' count='5'>b0 Nobody Plain #J2 b4</Name_array>",
         "<skeleton>#Skel</skeleton>",
         {"Skel", "-", "-", "-", "J4"},
         {"Unable to find joint Nobody\n",
          "Unable to find joint Plain, but found node of a non-joint type to use\n",
          "Unable to find joint #J2\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case creates objects of the same names, so each gets its own database; otherwise
        // the lookup of "Body0" could meet an earlier one.
        database = makeDatabase(c.name);
        SkinDocument document;
        document.jointArray = c.jointArray;
        document.skeleton = c.skeleton;
        // Every joint leans on a vertex, so all five stay.
        document.weights = "1 1";
        // The pairs all use weight index 0: vertex 0 leans on joints 0 and 1, vertex 1 on joints 2
        // and 3, vertex 2 on joint 4.
        document.vcount = "2 2 1";
        document.v = "0 0 1 0  2 0 3 0  4 0";
        // A joint that cannot be found costs a message, not the load.
        ASSERT_EQ(load(skinDocument(document)), PE_RESULT_NO_ERROR) << printed;
        EXPECT_EQ(jointNames(find<PSkinNode>("Body0")), c.joints);
        for (const char* message : c.messages) {
            EXPECT_NE(printed.find(message), std::string::npos) << message << printed;
        }
        if (c.messages.empty()) {
            EXPECT_EQ(printed.find("Unable to find joint"), std::string::npos) << printed;
        }
    }
}

// Without inverse bind matrices the skin still gets its weights, but no skeleton and no boxes.
TEST_F(SkinFixture, ASkinWithoutInverseBindMatricesHasNoJointBounds)
{
    SkinDocument document;
    document.inverseBindInput = false;
    convert(skinDocument(document), [&](PColladaLoader1_4& loader) {
        auto* skin = find<PSkinNode>("Body0");
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->getSkeleton(), nullptr);
        // The joints go together with the skeleton: without matrices the skin node lists none.
        EXPECT_EQ(skin->getJointCount(), 0u);
        PRenderDataSource* skinned = skinnedSourceOf(loader);
        ASSERT_NE(skinned, nullptr);
        // With no joints kept there is nothing to renumber, and the indices stay as the document
        // has them.
        EXPECT_EQ(streamValues<uint8_t>(skinned, &PRenderType::skinIndices),
                  (std::vector<uint8_t>{1, 0, 0, 0, 3, 1, 0, 0, 3, 0, 0, 0}));
        // No vertex can be brought into joint space without a matrix, so J1 ends with the zero
        // box.
        expectBox(find<PJointNode>("J1"), {0, 0, 0}, {0, 0, 0});
    });
    EXPECT_NE(printed.find("has no inverse bind matrices"), std::string::npos) << printed;
}

// Tables that point outside their arrays skip the controller with a message; the document still
// loads and nothing reads past an array.
TEST_F(SkinFixture, SkinTablesOutsideTheirArraysSkipTheController)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(SkinDocument&);
        const char* message;
    };
    // The numbers in the messages follow from the defaults: there are 2 weights, 3 vcount values,
    // and 4 influences of 2 numbers needing 8 values in v. The eight inverse bind floats stand
    // against 5 * 16 = 80.
    const Case cases[] = {
        {"weight index out of range", [](SkinDocument& d) { d.v = "1 0  3 1 1 9  3 0"; },
         "names weight 9 of 2"},
        {"count differs from the vcounts", [](SkinDocument& d) { d.count = "4"; },
         "3 vcount values for count 4"},
        {"short v", [](SkinDocument& d) { d.v = "1 0  3 1 1"; }, "needs 8 \"v\" values and has 5"},
        {"short inverse bind matrices", [](SkinDocument& d) { d.inverseBind = "1 0 0 0 0 1 0 0"; },
         "has 8 inverse bind floats for 5 joints"},
        {"name count above the names",
         [](SkinDocument& d) {
             d.jointArray = "<Name_array id='skin-names' count='6'>b0 b1 b2 b3 b4</Name_array>";
         },
         "lists 6 joints but names 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        SkinDocument document;
        // Each case starts from the valid defaults and breaks one table, so the message can only
        // come from that.
        c.change(document);
        convert(skinDocument(document), [&](PColladaLoader1_4& loader) {
            // Skipping leaves nothing half built: there is neither a skinned source nor a segment
            // set. The node itself stays in the graph and draws nothing.
            EXPECT_EQ(skinnedSourceOf(loader), nullptr);
            EXPECT_EQ(find<PSegmentSet>("skin"), nullptr);
            ASSERT_NE(find<PSkinNode>("Body0"), nullptr);
            EXPECT_EQ(find<PSkinNode>("Body0")->getFirstRenderInstance(), nullptr);
        });
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
}

// A joint number past the joints is kept in its byte but grows no box and renumbers to 0.
TEST_F(SkinFixture, AJointNumberPastTheJointsGrowsNoBox)
{
    SkinDocument document;
    // Vertex 0 now names joint 7 of five; the other two vertices are as before.
    document.v = "7 0  3 1 1 1  3 0";
    convert(skinDocument(document), [&](PColladaLoader1_4& loader) {
        // The number 7 does not count as a used joint, so the skin still keeps two.
        EXPECT_EQ(jointNames(find<PSkinNode>("Body0")), (Names{"J1", "J3"}));
        EXPECT_EQ(streamValues<uint8_t>(skinnedSourceOf(loader), &PRenderType::skinIndices),
                  (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
        // Only vertex 1 is left for J1: (1, 0, 0) moved back by one is the origin. If vertex 0 had
        // been counted for it, the minimum would reach x = -1.
        expectBox(find<PJointNode>("J1"), {0, 0, 0}, {0, 0, 0});
    });
}

TEST_F(SkinFixture, ASkinWithoutJointsOrWeightsEndsTheStepWith9)
{
    // The second text has no closing bracket because that element carries attributes.
    for (const char* cut : {"<joints>", "<vertex_weights"}) {
        SCOPED_TRACE(cut);
        database = makeDatabase(cut);
        std::string document = skinDocument(SkinDocument{});
        const std::string close = std::strcmp(cut, "<joints>") == 0 ? "</joints>" : "</vertex_weights>";
        const size_t from = document.find(cut);
        // Removes the element from its opening tag through the end of its closing tag; the length
        // is the closing tag's position plus its size, less the start.
        document.erase(from, document.find(close) + close.size() - from);
        convert(document, [&](PColladaLoader1_4& loader) {
            // The callback runs the step itself in order to see its result code.
            EXPECT_EQ(loader.processControllerInstances(), PE_RESULT_UNKNOWN_ERROR);
            EXPECT_EQ(find<PSegmentSet>("skin"), nullptr);
        });
    }
}

// The fuzzing seeds: a skinned morph and placements of every malformed skin and morph table load
// whole, drawing only what their tables allow.
TEST_F(SkinFixture, SkinAndMorphSeedDocumentsLoadWithinTheirArrays)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    ASSERT_EQ(load(readFile(folder + "skin-morph.dae")), PE_RESULT_NO_ERROR) << printed;
    EXPECT_NE(find<PSkinNode>("Body")->getFirstRenderInstance(), nullptr) << printed;
    EXPECT_NE(find<PSkinNode>("Mixed")->getFirstRenderInstance(), nullptr) << printed;
    database = makeDatabase("hostile");
    ASSERT_EQ(load(readFile(folder + "skin-hostile.dae")), PE_RESULT_NO_ERROR) << printed;
    // These five placements keep their nodes but draw nothing, as in the generated cases of tables
    // that do not fit their arrays.
    for (const char* skipped : {"Nbadweight", "Nshortbind", "Nbadcount", "Nshortv", "Nmanynames"}) {
        ASSERT_NE(find<PSkinNode>(skipped), nullptr) << skipped;
        EXPECT_EQ(find<PSkinNode>(skipped)->getFirstRenderInstance(), nullptr) << skipped;
    }
    // A joint number out of range does not skip the controller, so this one must still draw.
    EXPECT_NE(find<PSkinNode>("Nbadjoint")->getFirstRenderInstance(), nullptr);
}

// A glTF strip of three quads along x skinned to the chain j0 -> j1 -> j2 (a joint a unit), with
// the rotation clip of j1, written by the test and exported by assimp. The exporter keeps the
// joints, weights and inverse bind matrices but writes the clip's sampler without its sources, so
// only the skin is compared; the animation step keys nothing.
TEST_F(SkinFixture, AGltfStripExportedByAssimpKeepsItsJointsWeightsAndBindMatrices)
{
    TestSupport::TempDir folder;
    // Column x of the strip (two vertices, y = 0 and 1) leans on these joints with these weights.
    const std::array<std::array<uint8_t, 4>, 4> columnJoints{
        {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}}};
    // Each row is sorted with the heavier weight first and sums to 1, so choosing and normalising
    // leave it unchanged and it can be compared directly after the load.
    const std::array<std::array<float, 4>, 4> columnWeights{
        {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.75f, 0.25f, 0, 0}, {1, 0, 0, 0}}};
    std::vector<float> positions;
    std::vector<uint8_t> joints;
    std::vector<float> weights;
    for (uint32_t x = 0; x < 4; ++x) {
        // y runs fastest, so vertex 2 * x + y is the one at column x and height y.
        for (const float y : {0.0f, 1.0f}) {
            positions.insert(positions.end(), {static_cast<float>(x), y, 0.0f});
            joints.insert(joints.end(), columnJoints[x].begin(), columnJoints[x].end());
            weights.insert(weights.end(), columnWeights[x].begin(), columnWeights[x].end());
        }
    }
    std::vector<uint16_t> corners;
    for (uint16_t q = 0; q < 3; ++q) {
        // Quad q starts at vertex 2 * q and splits along the diagonal from a + 2 to a + 1: quad 1
        // gives the triangles 2 4 3 and 3 4 5.
        const auto a = static_cast<uint16_t>(2 * q);
        corners.insert(corners.end(), {a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1),
                                       static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                       static_cast<uint16_t>(a + 3)});
    }
    // Joint j sits j units along x: its inverse bind matrix (column major) moves back by j.
    std::vector<float> inverseBinds;
    for (int j = 0; j < 3; ++j) {
        inverseBinds.insert(inverseBinds.end(),
                            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -static_cast<float>(j), 0, 0, 1});
    }
    const std::vector<float> times{0.0f, 0.5f, 1.0f};
    std::vector<float> rotations;
    // Turns about z by 0, 45 and 90 degrees, as quaternions in the order x, y, z, w, which take
    // half the angle.
    for (const float angle : {0.0f, 0.7853982f, 1.5707964f}) {
        rotations.insert(rotations.end(), {0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)});
    }
    std::string buffer;
    std::string views;
    // Records a buffer view and then adds its bytes. The offset is the buffer's size before the
    // data goes in, so the view has to be written first.
    const auto append = [&](const void* data, size_t bytes) {
        views += std::string(views.empty() ? "" : ",") +
                 "{\"buffer\":0,\"byteOffset\":" + std::to_string(buffer.size()) +
                 ",\"byteLength\":" + std::to_string(bytes) + "}";
        buffer.append(static_cast<const char*>(data), bytes);
        // Pads to a multiple of four, 37 bytes to 40 for example, so that the next view starts
        // aligned. The recorded length leaves the padding out.
        buffer.resize((buffer.size() + 3) / 4 * 4, '\0');
    };
    // The order of these calls numbers the views 0 to 6, and the accessors in the JSON below refer
    // to them by number. Moving a call means renumbering there.
    append(positions.data(), positions.size() * sizeof(float));
    append(corners.data(), corners.size() * sizeof(uint16_t));
    append(joints.data(), joints.size());
    append(weights.data(), weights.size() * sizeof(float));
    append(inverseBinds.data(), inverseBinds.size() * sizeof(float));
    append(times.data(), times.size() * sizeof(float));
    append(rotations.data(), rotations.size() * sizeof(float));
    // Binary mode keeps bytes that look like line ends from being translated, which would shift
    // the offsets.
    std::ofstream(folder.file("strip.bin"), std::ios::binary) << buffer;
    // References are by position: node 0 is the strip, and nodes 1 to 3 are j0, j1 and j2, which
    // the skin lists as its joints 0 to 2. The clip targets node 2, j1. The counts follow from the
    // strip: 8 vertices and 3 quads of 6 indices.
    std::ofstream(folder.file("strip.gltf"))
        << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
"nodes":[{"name":"strip","mesh":0,"skin":0},{"name":"j0","children":[2]},
{"name":"j1","translation":[1,0,0],"children":[3]},{"name":"j2","translation":[1,0,0]}],
"meshes":[{"name":"stripMesh","primitives":[{"attributes":{"POSITION":0,"JOINTS_0":2,"WEIGHTS_0":3},"indices":1}]}],
"skins":[{"inverseBindMatrices":4,"joints":[1,2,3],"skeleton":1}],
"animations":[{"name":"bend","channels":[{"sampler":0,"target":{"node":2,"path":"rotation"}}],
"samplers":[{"input":5,"output":6,"interpolation":"LINEAR"}]}],
"buffers":[{"uri":"strip.bin","byteLength":)"
        << buffer.size() << R"(}],"bufferViews":[)" << views << R"(],
"accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[0,0,0],"max":[3,1,0]},
{"bufferView":1,"componentType":5123,"count":18,"type":"SCALAR"},
{"bufferView":2,"componentType":5121,"count":8,"type":"VEC4"},
{"bufferView":3,"componentType":5126,"count":8,"type":"VEC4"},
{"bufferView":4,"componentType":5126,"count":3,"type":"MAT4"},
{"bufferView":5,"componentType":5126,"count":3,"type":"SCALAR","min":[0],"max":[1]},
{"bufferView":6,"componentType":5126,"count":3,"type":"VEC4"}]})";
    const std::string output = folder.file("strip.dae");
    const TestSupport::ChildOutcome outcome =
        TestSupport::runProgram({"/usr/bin/assimp", "export", folder.file("strip.gltf"), output});
    // The test body returns nothing, so here a failed export can end the case at once.
    ASSERT_EQ(outcome.exitCode, 0)
        << "the oracle, assimp export (Debian package assimp-utils), is needed here\n"
        << outcome.output << outcome.errors;
    ASSERT_EQ(load(readFile(output)), PE_RESULT_NO_ERROR) << printed;

    auto* skin = find<PSkinNode>("strip");
    ASSERT_NE(skin, nullptr) << printed;
    // Some vertex uses each of the three joints, so none is dropped and the numbers still match
    // columnJoints.
    EXPECT_EQ(jointNames(skin), (Names{"j0", "j1", "j2"}));
    ASSERT_NE(skin->getSkeleton(), nullptr);
    ASSERT_EQ(skin->getSkeleton()->getMatrixCount(), 3u);
    for (uint32_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const Vectormath::Aos::Matrix4* inverse = skin->getSkeleton()->getInverseBindMatrix(j);
        ASSERT_NE(inverse, nullptr);
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                // The source array is column major while COLLADA text goes row by row, so a
                // transposition on the way would show. For joint 2 the x offset is element 16 * 2
                // + 4 * 3 + 0 = 44, which is -2.
                EXPECT_FLOAT_EQ(inverse->getElem(column, row), inverseBinds[16 * j + 4 * column + row])
                    << column << ", " << row;
            }
        }
    }
    // Every vertex the skin draws keeps the joints and weights of its column, the heavier first.
    ASSERT_NE(skin->getFirstRenderInstance(), nullptr);
    ASSERT_TRUE(skin->getFirstRenderInstance()->isA(&PRenderStreamInstance::classDescriptor));
    const PRenderDataSource* skinned =
        static_cast<PRenderStreamInstance*>(skin->getFirstRenderInstance())->getSource(0);
    const std::vector<float> drawn = streamValues<float>(skinned, &PRenderType::skinnableVertex);
    const std::vector<float> drawnWeights = streamValues<float>(skinned, &PRenderType::skinWeights);
    const std::vector<uint8_t> drawnJoints = streamValues<uint8_t>(skinned, &PRenderType::skinIndices);
    // At least the eight written vertices; the exporter is free to repeat some, so there may be
    // more.
    ASSERT_GE(drawn.size(), 8u * 3u);
    // Three position floats go with four weights and four joint numbers per vertex. The loop below
    // indexes all three vectors by one vertex number and relies on this.
    ASSERT_EQ(drawnWeights.size(), drawn.size() / 3 * 4);
    ASSERT_EQ(drawnJoints.size(), drawnWeights.size());
    for (size_t v = 0; v < drawn.size() / 3; ++v) {
        // The vertex order after the export is not known, so the position tells the column. The
        // value is checked before it indexes the tables.
        const auto x = static_cast<uint32_t>(drawn[3 * v]);
        ASSERT_LT(x, 4u);
        SCOPED_TRACE("vertex at x = " + std::to_string(x));
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(drawnWeights[4 * v + k], columnWeights[x][k]) << "slot " << k;
            // In a slot of weight 0 the joint number has no effect, so it is not compared.
            if (columnWeights[x][k] > 0) {
                EXPECT_EQ(drawnJoints[4 * v + k], columnJoints[x][k]) << "slot " << k;
            }
        }
    }
    // The joints stand at their offsets; no clip survives the export.
    const Vectormath::Aos::Vector3 offset = find<PJointNode>("j2")->getLocalMatrix().getTranslation();
    EXPECT_FLOAT_EQ(offset.getX(), 1.0f);
    EXPECT_EQ(countOf(&PAnimationChannel::classDescriptor), 0u);
    EXPECT_EQ(printed.find("Unable to find joint"), std::string::npos) << printed;
}

} // namespace
} // namespace ColladaTest
